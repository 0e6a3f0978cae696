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

// Status values beside the negated operating-system error codes.
inline constexpr int kSerialClosed = -21;   // port closed, or a read or write failed
inline constexpr int kSerialNoBuffer = -60; // no read-ahead buffer
inline constexpr int kSerialNoName = -6;    // baud change on a channel without a port name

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
    // Served during the long waits of every layer on this channel; not owned
    // (the update run's hooks record). Null: waits only sleep.
    const MessagePump* pump = nullptr;
};

int QSOpen(SerialChannel& channel, const char* name, std::uint32_t baud);
int QSClose(SerialChannel& channel);
int QSRead(SerialChannel& channel, void* destination, std::uint32_t capacity,
           std::uint32_t* received);
int QSWrite(SerialChannel& channel, const void* data, std::uint32_t count, std::uint32_t* written);
int QSPurge(SerialChannel& channel, int mode);
int QSWait(SerialChannel& channel, std::uint32_t msTimeout, char terminator);
int QSHostBaud(SerialChannel& channel, std::uint32_t baud);

// What a failed status means to the user, whatever the operating system.
enum class SerialFault {
    None,         // not a failure
    PortMissing,  // no such device
    PortInUse,    // another program holds the port
    NoPermission, // the user may not open the device
    PortGone,     // the port closed or the device went away mid-exchange
    Other,
};
SerialFault SerialFaultFromStatus(int status);

// One sentence that tells the user what to do about `status` on `portName`,
// for example which group to join when the device is not accessible.
std::string SerialFaultAdvice(int status, std::string_view portName);
