/*
 * Supplies the monotonic millisecond clock, plain and pumped waits, and the local UTC offset.
 * MsWait reports each fixed pause to an optional recorder, held under a mutex, then waits like
 * MsPollWait. That wait sleeps for short waits or when no pump is set, otherwise serves the pump
 * until the time has passed.
 */
#include "transport/timing.h"

#include "base/calendar_time.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

struct WaitRecording {
    WaitRecorder recorder = nullptr;
    void* context = nullptr;
};
std::mutex gWaitRecordingLock;
WaitRecording gWaitRecording;

// The pair is copied under the lock and called outside it, so a recorder may call SetWaitRecorder
// without deadlock.
void RecordWait(std::uint32_t ms) {
    WaitRecording recording;
    {
        std::lock_guard guard(gWaitRecordingLock);
        recording = gWaitRecording;
    }
    if (recording.recorder != nullptr) {
        recording.recorder(recording.context, ms);
    }
}

void SleepMs(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

std::uint32_t MsClock() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Wraps every 2^32 ms. Unsigned differences still work: a start of 0xFFFFFFF0 and a now of
    // 0x10 give 32.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

void SetWaitRecorder(WaitRecorder recorder, void* context) {
    std::lock_guard guard(gWaitRecordingLock);
    gWaitRecording = WaitRecording{recorder, context};
}

int MsWait(std::uint32_t milliseconds, const MessagePump* pump) {
    RecordWait(milliseconds);
    return MsPollWait(milliseconds, pump);
}

int MsPollWait(std::uint32_t milliseconds, const MessagePump* pump) {
    if (milliseconds < kPumpingWaitMs || pump == nullptr || pump->serve == nullptr) {
        SleepMs(milliseconds);
        return 0;
    }
    const std::uint32_t start = MsClock();
    for (;;) {
        const std::uint32_t elapsed = MsClock() - start;
        if (elapsed >= milliseconds) {
            return 0;
        }
        // Each call asks serve to wait at most the remaining time; the loop re-reads the clock
        // after it.
        pump->serve(pump->context, milliseconds - elapsed);
    }
}

std::int32_t LocalUtcOffset() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    std::tm utc{};
    LocalCalendarTime(now, local);
    UtcCalendarTime(now, utc);
    const std::int32_t daylightSeconds = local.tm_isdst > 0 ? 3600 : 0;
    utc.tm_isdst = 0;
    // The UTC broken-down time read back as standard local time.
    const std::time_t utcAsLocal = std::mktime(&utc);
    // mktime reads the UTC fields as standard local time, so now minus it is the standard offset.
    // For UTC+1 in summer that is 3600, plus 3600 for daylight, giving 7200.
    return static_cast<std::int32_t>(now - utcAsLocal) + daylightSeconds;
}
