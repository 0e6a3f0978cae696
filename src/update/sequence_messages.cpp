/*
 * Thin helpers through which the sequences speak to the front end; each error box returns the code
 * it is given, so a step can end with its call.
 */
#include "update/sequence_messages.h"

TextNames Names(const UpdateState& state) {
    return {state.caption, state.instrumentName, state.portDisplayName};
}

void Status(UpdateState& state, const std::string& text) {
    FrontEnd(state).setStatus(text);
    FrontEnd(state).pump(0);
}

int ErrorBox(UpdateState& state, const BoxText& box, int code) {
    FrontEnd(state).notice(box.text, box.title, NoticeKind::Error);
    return code;
}

// The cause is stored first, so RunUpdateSequence reports it when the returned code is negative.
int ErrorBox(UpdateState& state, const BoxText& box, const Outcome& cause, int code) {
    state.outcome = cause;
    return ErrorBox(state, box, code);
}

// The box shows OutcomeBoxCode of the cause, while the returned code is the cause's own status.
int LoaderErrorBox(UpdateState& state, std::string_view title, const Outcome& cause) {
    return ErrorBox(state,
                    {LoaderErrorText(Names(state), OutcomeBoxCode(cause)), std::string(title)},
                    cause, cause.code);
}

bool Ask(UpdateState& state, const BoxText& box) {
    return FrontEnd(state).ask(box.text, box.title);
}
