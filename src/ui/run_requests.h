#pragma once
// The hand-over between an update run in its worker thread and the window's
// thread, free of any window toolkit. The worker posts each front-end call
// and, where an answer is due, waits until the window has run it; the window
// runs what is posted at moments of its own choosing (a short timer while a
// run goes on, or a loop of its own when it must see the run to its end). One
// mutex of ours guards the queue, so the hand-over is visible to
// ThreadSanitizer too, which cannot see into a toolkit built without it.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class RunRequests {
public:
    // Made in the thread that will serve the requests.
    RunRequests() : owner_(std::this_thread::get_id()) {}
    RunRequests(const RunRequests&) = delete;
    RunRequests& operator=(const RunRequests&) = delete;

    // True in the serving thread, whose own calls need no hand-over.
    [[nodiscard]] bool inOwnerThread() const { return std::this_thread::get_id() == owner_; }

    // Before a run's worker starts: the run is going on.
    void runStarted();
    // Worker: queues `call`; with `wait`, returns once it has been run.
    void post(std::function<void()> call, bool wait);
    // Worker, after its last post: the run has ended.
    void runEnded();

    // Serving thread: runs every queued call in order. A call that opens a
    // nested event loop (a modal box) is not re-entered from it.
    void serve();
    // Serving thread: serves until the run has ended, sleeping while nothing
    // is queued.
    void serveUntilRunEnded();
    [[nodiscard]] bool runGoingOn() const;

private:
    struct Request {
        std::function<void()> call;
        std::uint64_t ticket;
    };

    const std::thread::id owner_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Request> queue_;
    std::uint64_t posted_ = 0;
    std::uint64_t done_ = 0;
    bool going_ = false;
    bool serving_ = false; // owner thread only
};
