#include "window/run_channel.h"

#include "window/window_view.h"

#include <string>
#include <thread>

struct RunChannel::Shared {
    std::mutex lock;
    std::condition_variable done;
    bool open = true;
    RunPresenter presenter;
    std::thread::id windowThread = std::this_thread::get_id();
};

RunChannel::RunChannel(WindowView& view, RunPresenter presenter)
    : view_(view), shared_(std::make_shared<Shared>()) {
    shared_->presenter = std::move(presenter);
}

RunChannel::~RunChannel() {
    close();
}

void RunChannel::close() {
    const std::lock_guard guard(shared_->lock);
    shared_->open = false;
    shared_->done.notify_all();
}

bool RunChannel::inWindow(std::function<void()> call, bool wait) {
    const std::shared_ptr<Shared> shared = shared_;
    if (std::this_thread::get_id() == shared->windowThread) {
        call();
        return true;
    }
    // Done is set in the window's thread after the call; the worker waits for
    // it or for the channel to close.
    auto finished = std::make_shared<bool>(false);
    std::function<void()> carried = [shared, finished, call = std::move(call)] {
        {
            const std::lock_guard guard(shared->lock);
            if (!shared->open) {
                return;
            }
        }
        call();
        const std::lock_guard guard(shared->lock);
        *finished = true;
        shared->done.notify_all();
    };
    {
        // What the call carries is ordered before the window's thread takes
        // the lock to run it, whatever the toolkit's queue does (a race
        // checker cannot see into a toolkit built without it).
        const std::lock_guard guard(shared->lock);
    }
    view_.post(std::move(carried));
    if (!wait) {
        return true;
    }
    std::unique_lock guard(shared->lock);
    shared->done.wait(guard, [&] { return *finished || !shared->open; });
    return *finished;
}

void RunChannel::notice(std::string_view text, std::string_view title, NoticeKind kind) {
    inWindow([p = &shared_->presenter, t = std::string(text), c = std::string(title),
              kind] { p->notice(t, c, kind); },
             true);
}

bool RunChannel::ask(std::string_view text, std::string_view title) {
    auto answer = std::make_shared<bool>(false);
    const bool answered = inWindow([p = &shared_->presenter, answer, t = std::string(text),
                                    c = std::string(title)] { *answer = p->ask(t, c); },
                                   true);
    return answered && *answer;
}

void RunChannel::setStatus(std::string_view text) {
    inWindow([p = &shared_->presenter, t = std::string(text)] { p->setStatus(t); }, false);
}

void RunChannel::hideStatus() {
    inWindow([p = &shared_->presenter] { p->hideStatus(); }, false);
}

void RunChannel::setProgress(int position) {
    inWindow([p = &shared_->presenter, position] { p->setProgress(position); }, false);
}

void RunChannel::setConnectLabel(std::string_view text) {
    inWindow([p = &shared_->presenter, t = std::string(text)] { p->setConnectLabel(t); }, false);
}

void RunChannel::controlsBack() {
    // Waited for, so the controls are back before the run lets go of busy.
    inWindow([p = &shared_->presenter] { p->controlsBack(); }, true);
}
