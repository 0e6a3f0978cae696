#pragma once
// The run's side of the window: an update run executes in a worker thread and
// every call it makes is carried into the window's thread through
// WindowView::post(). Notices, questions and the return of the controls wait
// there for the window; the status line, the bar and the connect label go
// without waiting. Once closed (the window going away), waiting calls return
// at once (a question answers Cancel) and calls still queued are dropped, so
// a run never waits for a window that is gone.

#include "update/front_end.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class WindowView;

// The window's handlers of what the run shows, called in the window's thread.
struct RunPresenter {
    std::function<void(std::string_view text, std::string_view title, NoticeKind kind)> notice;
    std::function<bool(std::string_view text, std::string_view title)> ask;
    std::function<void(std::string_view text)> setStatus;
    std::function<void()> hideStatus;
    std::function<void(int position)> setProgress;
    std::function<void(std::string_view text)> setConnectLabel;
    std::function<void()> controlsBack;
};

class RunChannel : public UpdateFrontEnd {
public:
    RunChannel(WindowView& view, RunPresenter presenter);
    ~RunChannel() override;
    RunChannel(const RunChannel&) = delete;
    RunChannel& operator=(const RunChannel&) = delete;

    void notice(std::string_view text, std::string_view title, NoticeKind kind) override;
    bool ask(std::string_view text, std::string_view title) override;
    void setStatus(std::string_view text) override;
    void hideStatus() override;
    void setProgress(int position) override;
    void setConnectLabel(std::string_view text) override;
    void controlsBack() override;

    // Runs `call` in the window's thread later, unless the channel is closed
    // by then.
    void later(std::function<void()> call) { inWindow(std::move(call), false); }
    // From now on nothing reaches the window and no call waits for it.
    void close();

private:
    struct Shared;
    // Runs `call` in the window's thread; with `wait`, returns when it has run
    // (true) or the channel was closed first (false).
    bool inWindow(std::function<void()> call, bool wait);

    WindowView& view_;
    std::shared_ptr<Shared> shared_;
};
