#include "ui/window_front_end.h"

#include "ui/main_window.h"

#include <QString>

namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void WindowFrontEnd::inWindow(std::function<void()> call, bool wait) {
    if (requests_.inOwnerThread()) {
        call();
        return;
    }
    requests_.post(std::move(call), wait);
}

void WindowFrontEnd::notice(std::string_view text, std::string_view title, NoticeKind kind) {
    // The texts are copied before the hand-over: the run's own strings go on
    // changing in its thread.
    inWindow([this, t = std::string(text), c = std::string(title),
              kind] { window_.showNotice(Text(t), Text(c), kind); },
             true);
}

bool WindowFrontEnd::ask(std::string_view text, std::string_view title) {
    bool answer = false;
    inWindow([this, &answer, t = std::string(text),
              c = std::string(title)] { answer = window_.askQuestion(Text(t), Text(c)); },
             true);
    return answer;
}

void WindowFrontEnd::setStatus(std::string_view text) {
    inWindow([this, t = std::string(text)] { window_.showStatus(Text(t)); }, false);
}

void WindowFrontEnd::hideStatus() {
    inWindow([this] { window_.hideStatus(); }, false);
}

void WindowFrontEnd::setProgress(int position) {
    inWindow([this, position] { window_.setBar(position); }, false);
}

void WindowFrontEnd::setConnectLabel(std::string_view text) {
    inWindow([this, t = std::string(text)] { window_.setConnectLabel(Text(t)); }, false);
}

void WindowFrontEnd::controlsBack() {
    // Waited for, so the controls are back before the run lets go of busy.
    inWindow([this] { window_.giveControlsBack(); }, true);
}
