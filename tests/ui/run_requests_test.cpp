// The hand-over between a run's thread and the window's: every request is
// run once, in the order posted, in the serving thread; a waiting post
// returns only after its request has run; serving until the run has ended
// leaves nothing behind.

#include "ui/run_requests.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(RunRequests, EveryRequestRunsOnceInOrderInTheServingThread) {
    RunRequests requests;
    const std::thread::id server = std::this_thread::get_id();
    std::vector<int> seen;
    bool allInServer = true;
    requests.runStarted();
    std::thread run([&] {
        EXPECT_FALSE(requests.inOwnerThread());
        for (int i = 0; i < 500; ++i) {
            const bool wait = i % 7 == 0;
            int seenBefore = -1;
            requests.post(
                [&, i] {
                    allInServer = allInServer && std::this_thread::get_id() == server;
                    seen.push_back(i);
                },
                wait);
            if (wait) {
                // Waited for: it has run, and so has everything before it.
                requests.post([&] { seenBefore = static_cast<int>(seen.size()); }, true);
                EXPECT_GE(seenBefore, i + 1);
            }
        }
        requests.runEnded();
    });
    EXPECT_TRUE(requests.inOwnerThread());
    requests.serveUntilRunEnded();
    run.join();
    EXPECT_FALSE(requests.runGoingOn());
    EXPECT_TRUE(allInServer);
    ASSERT_EQ(seen.size(), 500U);
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
    }
}

TEST(RunRequests, ARequestServedFromWithinARequestIsNotReentered) {
    RunRequests requests;
    std::vector<int> order;
    requests.runStarted();
    std::thread run([&] {
        requests.post(
            [&] {
                order.push_back(1);
                requests.serve(); // a modal box's own event loop serving again
                order.push_back(2);
            },
            true);
        requests.post([&] { order.push_back(3); }, true);
        requests.runEnded();
    });
    requests.serveUntilRunEnded();
    run.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

} // namespace
