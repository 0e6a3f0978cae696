#pragma once
// The window's side of an update run. The run executes in a worker thread;
// every call is handed over to the window's thread through RunRequests, and
// the worker waits there for notices, questions and the controls given back
// until the window has done them. Calls made in the window's thread itself
// (start-up notices, the close guard) go straight through.

#include "ui/run_requests.h"

#include "update/front_end.h"

#include <functional>

class MainWindow;

class WindowFrontEnd : public UpdateFrontEnd {
public:
    WindowFrontEnd(MainWindow& window, RunRequests& requests)
        : window_(window), requests_(requests) {}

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
    RunRequests& requests_;
};
