/*
 * Stands in for the serial backend and the timing functions with one process-wide Line. That Line
 * holds the script still to answer, the bytes the host may read, a write count and a virtual
 * millisecond clock. Script resets the line, each Write moves the next scripted answer into the
 * readable bytes, and Read drains them. Waits and empty reads advance the clock instead of
 * sleeping. Once the write count passes kWritesMax, both Read and Write fail with EIO, which
 * FaultOf reports as PortGone.
 */
#include "fake_line.h"

#include "transport/serial_backend.h"
#include "transport/timing.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

struct Line {
    std::string_view script; // answers not yet given
    std::string pending;     // bytes the host may read
    // Counts every Write since the last Script, including the failing ones, because the count is
    // raised before the limit is checked.
    unsigned writes = 0;
    // Only waits and empty reads advance it, and Script leaves it as it was.
    std::uint32_t clockMs = 0;
};

// A function-local static, so the line exists from its first use whichever function asks first.
Line& TheLine() {
    static Line line;
    return line;
}

// The backend's reads wait this long for the first byte.
constexpr std::uint32_t kReadIntervalMs = 100;

void NextAnswer(Line& line) {
    if (line.script.empty()) {
        return;
    }
    // With script "OK\x1e$", the first call appends "OK" and leaves "$". The second call finds no
    // separator, appends "$" and empties the script. Two adjacent separators give an empty answer,
    // which is silence for that write.
    const std::size_t end = line.script.find(fake_line::kSeparator);
    line.pending += line.script.substr(0, end);
    line.script.remove_prefix(end == std::string_view::npos ? line.script.size() : end + 1);
}

} // namespace

void fake_line::Script(std::string_view answers) {
    Line& line = TheLine();
    line.script = answers;
    line.pending.clear();
    line.writes = 0;
}

std::uint32_t MsClock() {
    return TheLine().clockMs;
}

int MsWait(std::uint32_t milliseconds, const MessagePump*) {
    TheLine().clockMs += milliseconds;
    return 0;
}

int MsPollWait(std::uint32_t milliseconds, const MessagePump*) {
    TheLine().clockMs += milliseconds;
    return 0;
}

void SetWaitRecorder(WaitRecorder, void*) {}

std::int32_t LocalUtcOffset() {
    return 0;
}

namespace serial_backend {

int Open(const char*, PortHandle& handle) {
    handle = PortHandle(1);
    return 0;
}
int Close(PortHandle::Native) {
    return 0;
}
int SetQueueSizes(PortHandle::Native, std::uint32_t, std::uint32_t) {
    return 0;
}
int ReadLineSettings(PortHandle::Native) {
    return 0;
}
int ApplyLineSettings(PortHandle::Native, std::uint32_t) {
    return 0;
}
int ApplyTimeouts(PortHandle::Native) {
    return 0;
}
int SetBaud(PortHandle::Native, std::uint32_t) {
    return 0;
}
void SetDtr(PortHandle::Native, bool) {}
void ClearErrors(PortHandle::Native) {}
void DiscardInput(PortHandle::Native) {
    TheLine().pending.clear();
}

int Read(PortHandle::Native, void* destination, std::uint32_t capacity, std::uint32_t* received) {
    Line& line = TheLine();
    *received = 0;
    // The write count is checked here too, so once writes fail, every read fails as well.
    if (line.writes > fake_line::kWritesMax) {
        return EIO;
    }
    if (line.pending.empty()) {
        // An empty read costs one read interval of virtual time, so a host polling for an answer
        // that never comes reaches its timeout without real waiting.
        line.clockMs += kReadIntervalMs;
        return 0;
    }
    // Copies at most `capacity` bytes; the rest stays in `pending` for the next Read.
    const std::size_t n = line.pending.size() < capacity ? line.pending.size() : capacity;
    std::memcpy(destination, line.pending.data(), n);
    line.pending.erase(0, n);
    *received = static_cast<std::uint32_t>(n);
    return 0;
}

int Write(PortHandle::Native, const void*, std::uint32_t count, std::uint32_t* written) {
    Line& line = TheLine();
    *written = 0;
    // With the pre-increment, write number kWritesMax + 1 is the first to fail, and it reports
    // nothing written.
    if (++line.writes > fake_line::kWritesMax) {
        return EIO;
    }
    *written = count;
    // The answer is appended after any bytes the host has not read yet.
    NextAnswer(line);
    return 0;
}

LowLatency RequestLowLatency(PortHandle::Native, const char*) {
    return {};
}
void RestoreLatencyTimer(const char*, std::int32_t) {}

SerialFault FaultOf(int errorCode) {
    // Any nonzero code, EIO included, counts as a lost port.
    return errorCode == 0 ? SerialFault::None : SerialFault::PortGone;
}
std::string PermissionAdvice(std::string_view) {
    return {};
}

} // namespace serial_backend
