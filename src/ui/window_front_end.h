#pragma once
// The window's side of an update run. The run executes in a worker thread;
// every call is carried over to the window's thread, and the worker waits
// there for notices and questions until the user has answered. Calls made in
// the window's thread itself (start-up notices, the close guard) go straight
// through.

#include "update/front_end.h"

#include <functional>

class MainWindow;

class WindowFrontEnd : public UpdateFrontEnd {
public:
    explicit WindowFrontEnd(MainWindow& window) : window_(window) {}

    void notice(std::string_view text, std::string_view title, NoticeKind kind) override;
    bool ask(std::string_view text, std::string_view title) override;
    void setStatus(std::string_view text) override;
    void hideStatus() override;
    void setProgress(int position) override;
    void setConnectLabel(std::string_view text) override;
    void controlsBack() override;

private:
    // Runs `call` in the window's thread; `wait` blocks the worker until done.
    void inWindow(std::function<void()> call, bool wait);

    MainWindow& window_;
};
