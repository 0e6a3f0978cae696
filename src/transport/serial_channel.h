#pragma once
// One serial port: open with the instruments' line format, write, wait for an
// answer's terminator, read. The device link and the loader context both begin
// with a SerialChannel, so these operations serve both protocols.

#include "base/fixed_text.h"
#include "log/error_log.h"
#include "transport/timing.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The statuses of the serial operations. An operating-system failure returns
// kSerialSystemError; the system's own number travels in the channel's
// systemError, never in the status.
inline constexpr int kSerialClosed = -21;     // port closed, or a read or write failed
inline constexpr int kSerialNoBuffer = -60;   // no read-ahead buffer
inline constexpr int kSerialNoName = -6;      // baud change on a channel without a port name
inline constexpr int kSerialSystemError = -7; // the operating system refused: see systemError

// What a failed status means to the user, whatever the operating system.
enum class SerialFault {
    None,          // not a failure
    PortMissing,   // no such device
    PortInUse,     // another program holds the port
    NoPermission,  // the user may not open the device
    PortGone,      // the port closed or the device went away mid-exchange
    NotSerialPort, // the name is a file or device that is no serial port
    IsFolder,      // the name is a folder
    Other,
};

// An operating-system failure: what it means to the user and the system's own
// number (errno, or GetLastError on Windows), kept for the log and for support.
struct SystemError {
    SerialFault kind = SerialFault::None; // None: no system failure
    int number = 0;
};

inline constexpr std::uint32_t kReadBufferSize = 2048;
inline constexpr std::uint32_t kDefaultBaud = 9600;

// The operating system's handle of an open port; closes it when dropped.
class PortHandle {
public:
    using Native = std::intptr_t;
    static constexpr Native kNone = -1;

    PortHandle() = default;
    explicit PortHandle(Native native) : native_(native) {}
    PortHandle(PortHandle&& other) noexcept : native_(other.release()) {}
    PortHandle& operator=(PortHandle&& other) noexcept;
    PortHandle(const PortHandle&) = delete;
    PortHandle& operator=(const PortHandle&) = delete;
    ~PortHandle();

    [[nodiscard]] bool isOpen() const { return native_ != kNone; }
    [[nodiscard]] Native native() const { return native_; }
    Native release() {
        const Native n = native_;
        native_ = kNone;
        return n;
    }

private:
    Native native_ = kNone;
};

struct SerialChannel {
    ErrorLog* log = nullptr;
    PortHandle portHandle;
    std::uint32_t hostBaud = 0;
    FixedText<64> portName;
    char* readBuffer = nullptr; // read-ahead buffer of kReadBufferSize bytes, NUL-terminated
    bool answerReady = false;   // the read-ahead buffer holds a complete answer
    bool readBufferOwned = false;

    // Bytes held in the read-ahead buffer. Answers may contain NUL bytes, so the
    // count, not the terminating NUL, says how much the buffer holds.
    std::uint32_t readLength = 0;
    // Storage behind readBufferOwned, released by QSClose.
    std::unique_ptr<char[]> ownedReadBuffer;
    // The USB adapter's latency timer as it was before QSOpen lowered it, put
    // back by QSClose; -1 when nothing was changed.
    std::int32_t adapterLatencyMs = -1;
    // Served during the long waits of every layer on this channel; not owned
    // (the update run's hooks record). Null: waits only sleep.
    const MessagePump* pump = nullptr;
    // The system's failure behind the last kSerialSystemError (or a read or
    // write that lost the port); cleared by every QSOpen.
    SystemError systemError;
};

int QSOpen(SerialChannel& channel, const char* name, std::uint32_t baud);
int QSClose(SerialChannel& channel);
int QSRead(SerialChannel& channel, void* destination, std::uint32_t capacity,
           std::uint32_t* received);
int QSWrite(SerialChannel& channel, const void* data, std::uint32_t count, std::uint32_t* written);
int QSPurge(SerialChannel& channel, int mode);
int QSWait(SerialChannel& channel, std::uint32_t msTimeout, char terminator);
int QSHostBaud(SerialChannel& channel, std::uint32_t baud);

// The number a log line gives for `status` of an operation on `channel`: for a
// refusal of the system its own number, negated as the log has always shown
// it; else the status.
int SerialLogCode(const SerialChannel& channel, int status);

// The fault behind a status of any serial operation after the port was open;
// `system` is the channel's systemError, read for kSerialSystemError.
SerialFault SerialFaultFromStatus(int status, const SystemError& system);
// The fault behind a failed QSOpen: the system's (a port that was never open
// cannot have been lost).
SerialFault SerialOpenFault(int status, const SystemError& system);

// One sentence that tells the user what to do about `status` on `portName`,
// for example which group to join when the device is not accessible.
std::string SerialFaultAdvice(int status, const SystemError& system, std::string_view portName);
// What the user can do to be allowed to open `portName` (which group to join).
std::string PortPermissionAdvice(std::string_view portName);

// The same for the status of a failed QSOpen.
std::string SerialOpenAdvice(int status, const SystemError& system, std::string_view portName);
