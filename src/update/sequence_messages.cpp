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

int LoaderErrorBox(UpdateState& state, std::string_view title, int code) {
    return ErrorBox(state, {LoaderErrorText(Names(state), code), std::string(title)}, code);
}

bool Ask(UpdateState& state, const BoxText& box) {
    return FrontEnd(state).ask(box.text, box.title);
}
