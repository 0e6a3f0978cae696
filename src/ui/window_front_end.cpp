#include "ui/window_front_end.h"

#include "ui/main_window.h"

#include <QMetaObject>
#include <QString>
#include <QThread>

namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void WindowFrontEnd::inWindow(std::function<void()> call, bool wait) {
    if (QThread::currentThread() == window_.thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(&window_, std::move(call),
                              wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void WindowFrontEnd::notice(std::string_view text, std::string_view title, NoticeKind kind) {
    inWindow([this, t = Text(text), c = Text(title), kind] { window_.showNotice(t, c, kind); },
             true);
}

bool WindowFrontEnd::ask(std::string_view text, std::string_view title) {
    bool answer = false;
    inWindow(
        [this, &answer, t = Text(text), c = Text(title)] { answer = window_.askQuestion(t, c); },
        true);
    return answer;
}

void WindowFrontEnd::setStatus(std::string_view text) {
    inWindow([this, t = Text(text)] { window_.showStatus(t); }, false);
}

void WindowFrontEnd::hideStatus() {
    inWindow([this] { window_.hideStatus(); }, false);
}

void WindowFrontEnd::setProgress(int position) {
    inWindow([this, position] { window_.setBar(position); }, false);
}

void WindowFrontEnd::setConnectLabel(std::string_view text) {
    inWindow([this, t = Text(text)] { window_.setConnectLabel(t); }, false);
}

void WindowFrontEnd::controlsBack() {
    // Waited for, so the controls are back before the run lets go of busy.
    inWindow([this] { window_.giveControlsBack(); }, true);
}
