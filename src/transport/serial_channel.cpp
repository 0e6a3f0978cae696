/*
 * Opens, drives and closes one serial port through the platform backend, keeping all state on the
 * SerialChannel it is given. QSOpen opens and configures the port and prepares the read-ahead
 * buffer. QSWait fills that buffer until a terminator byte arrives. QSRead hands out the buffered
 * answer first, then reads the port directly. QSWrite sends bytes, and QSClose undoes QSOpen,
 * freeing only a buffer the channel allocated itself. A refused operation leaves its code in
 * channel.systemError, and the fault and advice functions below turn a status and that code into a
 * log code, a fault kind and a sentence for the user.
 */
#include "transport/serial_channel.h"

#include "transport/serial_backend.h"
#include "transport/timing.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace {

// Module name for log lines written when the port is not open, so its name may not apply.
constexpr const char* kSerialModule = "QuenSerial";
// The read-ahead buffer never holds more than this, so its text stays NUL-terminated.
constexpr std::uint32_t kReadAheadMax = kReadBufferSize - 1;
// One read interval of the port: a read waits at most this long for the first byte.
constexpr std::uint32_t kReadIntervalMs = 100;

// Log lines about an opening or open port carry the port's name as their module.
const char* Module(const SerialChannel& channel) {
    return channel.portName.c_str();
}

// Keeps the system's failure on the channel, for the messages and the log.
void NoteSystemError(SerialChannel& channel, int error) {
    // Keeps both the classified fault and the raw code; QSOpen resets it to empty before each
    // attempt, so an earlier failure cannot colour later advice.
    channel.systemError = {serial_backend::FaultOf(error), error};
}

// The status of an operation the operating system refused with `error`.
int SystemFailure(SerialChannel& channel, int error) {
    // The caller gets only kSerialSystemError; the detail stays on the channel for SerialLogCode
    // and the advice functions.
    NoteSystemError(channel, error);
    return kSerialSystemError;
}

// Writing NUL at index 0 empties the buffer's text as well as its length; it is skipped when no
// buffer exists yet. answerReady is left as it is.
void EmptyReadAhead(SerialChannel& channel) {
    if (channel.readBuffer != nullptr) {
        channel.readBuffer[0] = '\0';
    }
    channel.readLength = 0;
}

// Every exchange is a round trip, so bytes the driver holds back cost time on
// every command; ports without such a setting carry on as they are.
void AskForLowLatency(SerialChannel& channel) {
    const serial_backend::LowLatency latency =
        serial_backend::RequestLowLatency(channel.portHandle.native(), channel.portName.c_str());
    // Kept so QSClose can put the timer back; QSClose acts only on values above 0.
    channel.adapterLatencyMs = latency.previousMs;
    if (latency.driverFlag) {
        ErrorLogPrint(channel.log, kLogDetail, Module(channel),
                      "QSOpen set the driver to low latency");
    } else {
        ErrorLogPrint(channel.log, kLogDetail, Module(channel),
                      "QSOpen found no low-latency setting in the driver (error %d)",
                      latency.error);
    }
    if (latency.previousMs > 0) {
        ErrorLogPrint(channel.log, kLogDetail, Module(channel),
                      "QSOpen lowered the adapter's latency timer from %d ms to 1 ms",
                      static_cast<int>(latency.previousMs));
    }
}

} // namespace

// Any port this handle still holds is closed before it takes over the other's, so no descriptor is
// dropped open; a self-move changes nothing.
PortHandle& PortHandle::operator=(PortHandle&& other) noexcept {
    if (this != &other) {
        if (isOpen()) {
            serial_backend::Close(native_);
        }
        native_ = other.release();
    }
    return *this;
}

// Closing on destruction is what lets a local PortHandle, such as a port probe, close itself when
// it goes.
PortHandle::~PortHandle() {
    if (isOpen()) {
        serial_backend::Close(native_);
    }
}

// Returns 1 on success. Order matters: open, queue sizes, a settings read proving the device is a
// serial port, 8N1 at the chosen rate, timeouts, DTR, error clear, low latency, and only then the
// buffer. Each refusal returns at once with the port still held in portHandle.
int QSOpen(SerialChannel& channel, const char* name, std::uint32_t baud) {
    if (channel.portHandle.isOpen()) {
        ErrorLogPrint(channel.log, kLogTraffic, kSerialModule,
                      "QSOpen found port \"%d\" already open",
                      static_cast<int>(channel.portHandle.native()));
        QSClose(channel);
        MsPollWait(100);
    }
    // A null name is stored as empty, so Module and the log never read a null pointer.
    channel.portName.assign(name != nullptr ? name : "");
    channel.systemError = {};

    int error = serial_backend::Open(channel.portName.c_str(), channel.portHandle);
    if (error != 0) {
        ErrorLogPrint(channel.log, kLogError, Module(channel),
                      "QSOpen failed to open comm port (error %d)", error);
        return SystemFailure(channel, error);
    }
    const PortHandle::Native handle = channel.portHandle.native();
    // A refusal here is only logged; opening goes on with the driver's queue sizes.
    error = serial_backend::SetQueueSizes(handle, kReadBufferSize, kReadBufferSize);
    if (error != 0) {
        ErrorLogPrint(channel.log, kLogTraffic, Module(channel),
                      "QSOpen failed to set buffer size on comm port (error %d)", error);
    }
    error = serial_backend::ReadLineSettings(handle);
    if (error != 0) {
        ErrorLogPrint(channel.log, kLogError, Module(channel),
                      "QSOpen failed to retreive DCB on comm port (error %d)", error);
        return SystemFailure(channel, error);
    }
    // A baud of 0 means kDefaultBaud; hostBaud is what QSHostBaud compares later requests against.
    channel.hostBaud = baud != 0 ? baud : kDefaultBaud;
    error = serial_backend::ApplyLineSettings(handle, channel.hostBaud);
    if (error != 0) {
        ErrorLogPrint(channel.log, kLogError, Module(channel),
                      "QSOpen failed to apply DCB on comm port (error %d)", error);
        return SystemFailure(channel, error);
    }
    error = serial_backend::ApplyTimeouts(handle);
    if (error != 0) {
        ErrorLogPrint(channel.log, kLogError, Module(channel),
                      "QSOpen failed to set timeouts on comm port (error %d)", error);
        return SystemFailure(channel, error);
    }
    serial_backend::SetDtr(handle, true);
    serial_backend::ClearErrors(handle);
    AskForLowLatency(channel);

    // A caller may hand in its own buffer before QSOpen; otherwise one of kReadBufferSize bytes is
    // allocated without throwing, and failure returns kSerialNoBuffer.
    if (channel.readBuffer == nullptr) {
        channel.ownedReadBuffer.reset(new (std::nothrow) char[kReadBufferSize]);
        if (!channel.ownedReadBuffer) {
            return kSerialNoBuffer;
        }
        channel.readBuffer = channel.ownedReadBuffer.get();
        channel.readBufferOwned = true;
    } else if (channel.readBuffer != channel.ownedReadBuffer.get()) {
        // A caller's buffer is marked not owned, so QSClose leaves it alone.
        channel.readBufferOwned = false;
    }
    // Cleared in full, so the read-ahead starts empty and NUL-terminated.
    std::memset(channel.readBuffer, 0, kReadBufferSize);
    channel.readLength = 0;
    channel.answerReady = false;
    ErrorLogPrint(channel.log, kLogDetail, Module(channel),
                  "QSOpen successfully opened and configured comm port at %d baud",
                  static_cast<int>(channel.hostBaud));
    return 1;
}

// Returns 0 when nothing is open, 1 when closed, else a system failure. The handle is released
// first, so the PortHandle cannot close it a second time.
int QSClose(SerialChannel& channel) {
    if (!channel.portHandle.isOpen()) {
        return 0;
    }
    const PortHandle::Native handle = channel.portHandle.release();
    serial_backend::SetDtr(handle, false);
    const int error = serial_backend::Close(handle);
    // The latency timer is restored by name after the port is closed; resetting to -1 stops a
    // second restore.
    if (channel.adapterLatencyMs > 0) {
        serial_backend::RestoreLatencyTimer(channel.portName.c_str(), channel.adapterLatencyMs);
        channel.adapterLatencyMs = -1;
    }
    // Only a buffer this channel allocated is freed; a caller's buffer keeps its contents and
    // readLength.
    if (channel.readBufferOwned) {
        channel.ownedReadBuffer.reset();
        channel.readBuffer = nullptr;
        channel.readBufferOwned = false;
        channel.readLength = 0;
    }
    // All cleanup above runs even when closing fails, so the channel counts as closed either way.
    if (error != 0) {
        ErrorLogPrint(channel.log, kLogError, Module(channel),
                      "QSClose failed to close comm port (error %d)", error);
        return SystemFailure(channel, error);
    }
    ErrorLogPrint(channel.log, kLogDetail, Module(channel), "QSClose closed comm port");
    return 1;
}

// The read-ahead from QSWait comes first. With readLength 10 and capacity 4, four bytes are
// copied, six dropped, and answerReady is set, so the call returns 4 without touching the port.
// With readLength 3, capacity 8 and no complete answer, three are copied and the port is read for
// up to 5 more, waiting at most one read interval.
int QSRead(SerialChannel& channel, void* destination, std::uint32_t capacity,
           std::uint32_t* received) {
    std::uint32_t delivered = 0;
    if (received != nullptr) {
        *received = 0;
    }
    // No buffer means QSOpen never succeeded, or QSClose freed an owned one.
    if (channel.readBuffer == nullptr) {
        return kSerialNoBuffer;
    }
    auto* out = static_cast<char*>(destination);
    if (channel.readLength > 0) {
        delivered = channel.readLength;
        if (delivered > capacity) {
            delivered = capacity;
            channel.answerReady = true; // the rest of the answer is discarded
        }
        std::memcpy(out, channel.readBuffer, delivered);
        EmptyReadAhead(channel);
        ErrorLogPrint(channel.log, kLogTraffic, Module(channel),
                      "QSRead read %d bytes from gReadBuffer", static_cast<int>(delivered));
    }
    // Set before the port checks, so a caller still learns of buffered bytes copied out when
    // kSerialClosed is returned below.
    if (received != nullptr) {
        *received = delivered;
    }
    if (channel.answerReady) {
        channel.answerReady = false;
        return static_cast<int>(delivered);
    }
    if (!channel.portHandle.isOpen()) {
        ErrorLogPrint(channel.log, kLogError, kSerialModule,
                      "QSRead tried to read from a closed port");
        return kSerialClosed;
    }
    // A full destination skips the port read.
    if (delivered < capacity) {
        std::uint32_t count = 0;
        const int error = serial_backend::Read(channel.portHandle.native(), out + delivered,
                                               capacity - delivered, &count);
        // A read refusal reports kSerialClosed, which SerialFaultFromStatus maps to PortGone; the
        // system's code is still kept on the channel.
        if (error != 0) {
            ErrorLogPrint(channel.log, kLogError, Module(channel),
                          "QSRead ReadFile failed (error %d)", error);
            NoteSystemError(channel, error);
            return kSerialClosed;
        }
        delivered += count;
    }
    if (received != nullptr) {
        *received = delivered;
    }
    ErrorLogPrint(channel.log, kLogTraffic, Module(channel), "QSRead read %d btyes",
                  static_cast<int>(delivered));
    return static_cast<int>(delivered);
}

// Returns the count the backend reports, which can be below `count` when its write time limit runs
// out; a refusal reports kSerialClosed, as reads do.
int QSWrite(SerialChannel& channel, const void* data, std::uint32_t count, std::uint32_t* written) {
    if (written != nullptr) {
        *written = 0;
    }
    if (!channel.portHandle.isOpen()) {
        ErrorLogPrint(channel.log, kLogError, kSerialModule,
                      "QSWrite tried to write to a closed port");
        return kSerialClosed;
    }
    std::uint32_t sent = 0;
    const int error = serial_backend::Write(channel.portHandle.native(), data, count, &sent);
    if (error != 0) {
        ErrorLogPrint(channel.log, kLogError, Module(channel),
                      "QSWrite WriteFile failed (error %d)", error);
        NoteSystemError(channel, error);
        return kSerialClosed;
    }
    if (written != nullptr) {
        *written = sent;
    }
    ErrorLogPrint(channel.log, kLogTraffic, Module(channel), "QSWrite wrote %d bytes",
                  static_cast<int>(sent));
    return static_cast<int>(sent);
}

// Mode 1 also discards what the driver holds; any mode empties the read-ahead. Always returns 0.
int QSPurge(SerialChannel& channel, int mode) {
    if (mode == 1 && channel.portHandle.isOpen()) {
        serial_backend::DiscardInput(channel.portHandle.native());
    }
    EmptyReadAhead(channel);
    return 0;
}

// Returns the terminator as an unsigned value (a '\r' gives 13), 0 on timeout with what did arrive
// left in readLength for QSRead, or kSerialClosed on a read refusal.
int QSWait(SerialChannel& channel, std::uint32_t msTimeout, char terminator) {
    if (!channel.portHandle.isOpen()) {
        ErrorLogPrint(channel.log, kLogError, kSerialModule,
                      "QSWait tried to operate on a closed port");
        return kSerialClosed;
    }
    if (channel.readBuffer == nullptr) {
        return kSerialNoBuffer;
    }
    // The program's one clock, so that a test can run it virtual.
    const std::uint32_t start = MsClock();
    // The read-ahead buffer is refilled from its start: a wait that brings
    // nothing must not leave an earlier answer behind for QSRead.
    EmptyReadAhead(channel);
    std::uint32_t fill = 0;
    std::uint32_t emptyReads = 0;
    long long elapsedMs = 0;
    for (;;) {
        std::uint32_t count = 0;
        // Reading at most kReadAheadMax - fill keeps the NUL below in range: with a buffer of N
        // bytes, fill reaches at most N - 1.
        if (fill < kReadAheadMax) {
            const int error =
                serial_backend::Read(channel.portHandle.native(), channel.readBuffer + fill,
                                     kReadAheadMax - fill, &count);
            if (error != 0) {
                ErrorLogPrint(channel.log, kLogError, Module(channel),
                              "QSWait ReadFile failed (error %d)", error);
                NoteSystemError(channel, error);
                return kSerialClosed;
            }
        } else {
            // A full buffer asks for nothing; pass one read interval so the
            // wait still ends on time instead of spinning.
            MsPollWait(kReadIntervalMs);
        }
        if (count > 0) {
            fill += count;
            channel.readBuffer[fill] = '\0';
            channel.readLength = fill;
            // The whole buffer is searched each time, so a terminator is found wherever it falls
            // among earlier reads.
            if (std::memchr(channel.readBuffer, terminator, fill) != nullptr) {
                channel.answerReady = true;
                ErrorLogPrint(channel.log, kLogTraffic, Module(channel),
                              "QSWait found '%c' in %d ms", terminator,
                              static_cast<int>(elapsedMs));
                return static_cast<unsigned char>(terminator);
            }
            continue; // arriving data never ends the wait on time
        }
        // Time is checked only after a read that brought nothing, and such a read itself waits up
        // to one read interval, so a wait can end up to about 100 ms past msTimeout.
        elapsedMs = MsClock() - start;
        if (elapsedMs > static_cast<long long>(msTimeout)) {
            ErrorLogPrint(channel.log, kLogTraffic, Module(channel),
                          "QSWait read %d bytes, but never found '%c' in %d ms",
                          static_cast<int>(fill), terminator, static_cast<int>(elapsedMs));
            return 0;
        }
        // Long waits poll more slowly after the first half second, keeping
        // the window responsive in between.
        if (emptyReads > 4 && msTimeout > 400) {
            // emptyReads is counted after this test, so the 200 ms pauses begin at the sixth empty
            // read. A 300 ms wait never pauses; a 1000 ms wait does.
            MsPollWait(200, channel.pump);
        }
        ++emptyReads;
    }
}

// Returns 0 when the rate already matches, before the name or port is checked, so even a closed
// channel answers 0 then. hostBaud changes only after the backend accepts, so a refusal keeps the
// old rate.
int QSHostBaud(SerialChannel& channel, std::uint32_t baud) {
    if (baud == channel.hostBaud) {
        return 0;
    }
    if (channel.portName.empty()) {
        return kSerialNoName;
    }
    if (!channel.portHandle.isOpen()) {
        ErrorLogPrint(channel.log, kLogError, kSerialModule,
                      "QSHostBaud tried to operate on a closed port");
        return kSerialClosed;
    }
    const int error = serial_backend::SetBaud(channel.portHandle.native(), baud);
    if (error != 0) {
        ErrorLogPrint(channel.log, kLogError, Module(channel),
                      "QSHostBaud failed to apply new baud rate \"%d\" (error %d)",
                      static_cast<int>(baud), error);
        return SystemFailure(channel, error);
    }
    channel.hostBaud = baud;
    return 1;
}

namespace {

// The fault of an operation the system refused; one the backend does not
// know is still a failure.
SerialFault SystemFault(const SystemError& system) {
    // An unclassified code gives Other, which AdviceFor answers with the system's own message and
    // number.
    return system.kind == SerialFault::None ? SerialFault::Other : system.kind;
}

// The code of a failure after the sentence, for support: "[error 5]" (the
// system's own number) or "[error -60]" (a status of this layer).
std::string CodeNote(int code) {
    return " [error " + std::to_string(code) + "]";
}

// Each known fault gets its own sentence; Other falls through to text chosen by the status. A
// system failure with code 5 reads "Port X could not be used: <system message>. Check the port and
// try again. [error 5]".
std::string AdviceFor(SerialFault fault, int status, const SystemError& system,
                      const std::string& port) {
    switch (fault) {
    case SerialFault::None:
        return {};
    case SerialFault::PortMissing:
        return "There is no port " + port +
               ". Check that the cable or adapter is plugged in and pick the port again "
               "(quenbsl-cli ports lists them).";
    case SerialFault::PortInUse:
        return "Port " + port +
               " is in use by another program. Close that program (or its terminal session) "
               "and try again.";
    case SerialFault::NoPermission:
        return "You may not open " + port + ". " + serial_backend::PermissionAdvice(port);
    case SerialFault::PortGone:
        return "The connection on " + port +
               " was lost. Check the cable and that the instrument is powered, then try again.";
    case SerialFault::NotSerialPort:
        return port +
               " is not a serial port. Name the port the instrument's cable or adapter is on "
               "(quenbsl-cli ports lists them).";
    case SerialFault::IsFolder:
        return port + " is a folder, not a serial port. Name the port the instrument's cable or "
                      "adapter is on (quenbsl-cli ports lists them).";
    case SerialFault::Other:
        break;
    }
    if (status == kSerialSystemError) {
        // The system's own words and number for its code; the advice does not depend on them.
        return "Port " + port +
               " could not be used: " + std::system_category().message(system.number) +
               ". Check the port and try again." + CodeNote(system.number);
    }
    if (status == kSerialNoBuffer) {
        return "There was not enough memory to use port " + port + "." + CodeNote(status);
    }
    return "Port " + port + " could not be set up. Check the port and try again." +
           CodeNote(status);
}

} // namespace

// A system failure logs as its negated system code (5 becomes -5); other statuses, or a system
// failure with no stored code, log as they are.
int SerialLogCode(const SerialChannel& channel, int status) {
    return status == kSerialSystemError && channel.systemError.number != 0
               ? -channel.systemError.number
               : status;
}

// For any operation's status: counts and QSWait's 0 are no fault, and kSerialClosed, which read,
// write and wait refusals return, means the connection was lost.
SerialFault SerialFaultFromStatus(int status, const SystemError& system) {
    if (status >= 0) {
        return SerialFault::None;
    }
    if (status == kSerialClosed) {
        return SerialFault::PortGone;
    }
    return status == kSerialSystemError ? SystemFault(system) : SerialFault::Other;
}

// For QSOpen's status, kSerialClosed has no special meaning; only system refusals keep their
// classified fault, and kSerialNoBuffer becomes Other, answered with the memory sentence.
SerialFault SerialOpenFault(int status, const SystemError& system) {
    if (status >= 0) {
        return SerialFault::None;
    }
    return status == kSerialSystemError ? SystemFault(system) : SerialFault::Other;
}

std::string PortPermissionAdvice(std::string_view portName) {
    return serial_backend::PermissionAdvice(portName);
}

std::string SerialFaultAdvice(int status, const SystemError& system, std::string_view portName) {
    return AdviceFor(SerialFaultFromStatus(status, system), status, system, std::string(portName));
}

// Differs from SerialFaultAdvice only in classifying the status as an open attempt.
std::string SerialOpenAdvice(int status, const SystemError& system, std::string_view portName) {
    return AdviceFor(SerialOpenFault(status, system), status, system, std::string(portName));
}
