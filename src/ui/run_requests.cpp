/*
 * Hands calls from a worker thread to the serving thread through one mutex-guarded queue. Each
 * post takes the next ticket, and done_ holds the ticket of the last call run, so a waiting poster
 * wakes once done_ reaches its own. runStarted and runEnded bracket a run so that
 * serveUntilRunEnded knows when to stop.
 */
#include "ui/run_requests.h"

void RunRequests::runStarted() {
    const std::lock_guard lock(mutex_);
    going_ = true;
}

void RunRequests::post(std::function<void()> call, bool wait) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = ++posted_;
    queue_.push_back({std::move(call), ticket});
    changed_.notify_all();
    if (wait) {
        changed_.wait(lock, [&] { return done_ >= ticket; });
    }
}

void RunRequests::runEnded() {
    const std::lock_guard lock(mutex_);
    going_ = false;
    changed_.notify_all();
}

void RunRequests::serve() {
    // Re-entry from a call's nested event loop returns here, and the outer loop keeps the order.
    if (serving_) {
        return;
    }
    serving_ = true;
    for (;;) {
        Request request;
        {
            const std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                break;
            }
            request = std::move(queue_.front());
            queue_.pop_front();
        }
        request.call();
        const std::lock_guard lock(mutex_);
        done_ = request.ticket;
        changed_.notify_all();
    }
    serving_ = false;
}

void RunRequests::serveUntilRunEnded() {
    for (;;) {
        serve();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty() || !going_; });
        if (!going_ && queue_.empty()) {
            return;
        }
    }
}

bool RunRequests::runGoingOn() const {
    const std::lock_guard lock(mutex_);
    return going_;
}
