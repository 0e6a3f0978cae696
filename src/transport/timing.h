#pragma once
// The millisecond clock, the waits and the local time offset that every layer uses.

#include <cstdint>

// Monotonic milliseconds, truncated to 32 bits; take differences with unsigned arithmetic.
std::uint32_t MsClock();

// A front end that must stay responsive during long waits gives the contexts
// of a run a pump: `serve` waits at most `maxWaitMs` for the front end's
// events and dispatches them. The run owns it; every channel of the run points
// at it, so two runs on two ports each serve their own.
struct MessagePump {
    void (*serve)(void* context, std::uint32_t maxWaitMs) = nullptr;
    void* context = nullptr;
};

// Waits `milliseconds`. Below 170 ms, or without a pump, it only sleeps; from
// 170 ms on it keeps the front end's events served through `pump` while it
// waits. Returns 0 when the time has passed.
int MsWait(std::uint32_t milliseconds, const MessagePump* pump = nullptr);

// A pause while polling for bytes that have not come yet: the same wait as
// MsWait, but not one of the protocol's fixed pauses, so it is not recorded.
int MsPollWait(std::uint32_t milliseconds, const MessagePump* pump = nullptr);

// Lets a benchmark (or a test) see every fixed pause of the protocol: the
// recorder is told the length of each MsWait before it starts. Null removes it.
using WaitRecorder = void (*)(void* context, std::uint32_t milliseconds);
void SetWaitRecorder(WaitRecorder recorder, void* context);

// Seconds to add to a UTC count to get local wall-clock time, daylight hour included.
std::int32_t LocalUtcOffset();

// Long waits go through the pump from this many milliseconds on.
inline constexpr std::uint32_t kPumpingWaitMs = 170;
