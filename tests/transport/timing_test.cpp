/*
 * Checks the timing helpers. Fixed waits serve a message pump only from 170 ms on. The wait
 * recorder sees fixed pauses but not polling waits. MsWait lasts at least its time. LocalUtcOffset
 * follows a time zone set for the test.
 */
#include "transport/timing.h"

#include "support/time_zone.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

void CountCall(void* context, std::uint32_t maxWaitMs) {
    auto* calls = static_cast<int*>(context);
    ++*calls;
    // Sleeps at most 20 ms per call, so each pump call hands control back to the outer wait
    // quickly.
    MsWait(maxWaitMs < 20 ? maxWaitMs : 20); // a short sleep, as an idle event loop would
}

TEST(Timing, OnlyWaitsOf170MsAndMoreServeTheMessagePump) {
    int calls = 0;
    const MessagePump pump{&CountCall, &calls};
    // 169 ms lies just below the threshold, so the pump is never called; 170 ms is the first
    // length that serves it.
    EXPECT_EQ(MsWait(169, &pump), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(MsWait(170, &pump), 0);
    EXPECT_GT(calls, 0);
    calls = 0;
    EXPECT_EQ(MsWait(200), 0);
    EXPECT_EQ(calls, 0);
    const MessagePump empty{};
    EXPECT_EQ(MsWait(200, &empty), 0);
}

void RecordWaitLength(void* context, std::uint32_t ms) {
    static_cast<std::vector<std::uint32_t>*>(context)->push_back(ms);
}

TEST(Timing, TheRecorderSeesFixedPausesButNotPolling) {
    std::vector<std::uint32_t> recorded;
    SetWaitRecorder(&RecordWaitLength, &recorded);
    MsWait(3);
    MsPollWait(2);
    MsWait(1);
    SetWaitRecorder(nullptr, nullptr);
    MsWait(1);
    // Only 3 and 1 appear: MsPollWait is not recorded, and neither is the wait after the recorder
    // is cleared.
    EXPECT_EQ(recorded, (std::vector<std::uint32_t>{3, 1}));
}

TEST(Timing, MsWaitReturnsOnlyAfterItsTime) {
    const std::uint32_t start = MsClock();
    MsWait(180);
    EXPECT_GE(MsClock() - start, 180U);
}

TEST(Timing, LocalUtcOffsetFollowsTheTimeZone) {
    struct Case {
        const char* zone;
        std::int32_t offset;
    };
    // Offsets are seconds east of UTC: the POSIX zone "IST-5:30" is 5.5 × 3600 = 19800 ahead, and
    // "BRT3" is 3 × 3600 = 10800 behind.
    for (const Case& c : {Case{"UTC0", 0}, Case{"IST-5:30", 19800}, Case{"BRT3", -10800}}) {
        const TimeZoneOverride zone(c.zone);
        EXPECT_EQ(LocalUtcOffset(), c.offset) << c.zone;
    }
}

} // namespace
