#pragma once
// The millisecond clock, the waits and the local time offset that every layer uses.

#include <cstdint>

// Monotonic milliseconds, truncated to 32 bits; take differences with unsigned arithmetic.
std::uint32_t MsClock();

// Waits `milliseconds`. Below 170 ms it only sleeps; from 170 ms on it keeps
// the front end's events served through the message-pump hook while it waits.
// Returns 0 when the time has passed.
int MsWait(std::uint32_t milliseconds);

// A pause while polling for bytes that have not come yet: the same wait as
// MsWait, but not one of the protocol's fixed pauses, so it is not recorded.
int MsPollWait(std::uint32_t milliseconds);

// Lets a benchmark (or a test) see every fixed pause of the protocol: the
// recorder is told the length of each MsWait before it starts. Null removes it.
using WaitRecorder = void (*)(void* context, std::uint32_t milliseconds);
void SetWaitRecorder(WaitRecorder recorder, void* context);

// Seconds to add to a UTC count to get local wall-clock time, daylight hour included.
std::int32_t LocalUtcOffset();

// A front end that must stay responsive during long waits installs a hook that
// waits at most `maxWaitMs` for its events and dispatches them (the Qt window
// serves its event loop). Without a hook, MsWait sleeps. Pass null to remove it.
using MessagePumpHook = void (*)(void* context, std::uint32_t maxWaitMs);
void SetMessagePumpHook(MessagePumpHook hook, void* context);

// Long waits go through the hook from this many milliseconds on.
inline constexpr std::uint32_t kPumpingWaitMs = 170;
