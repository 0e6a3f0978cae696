#pragma once
// The loader context: the serial channel to an instrument's resident loader
// (QuenBSL), the firmware image to program and the framed command exchange
// that every loader operation is built on.

#include "base/fixed_text.h"
#include "log/error_log.h"
#include "transport/serial_channel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

struct EmbeddedFirmware;

// Statuses of the loader client (besides the serial layer's negated system errors).
inline constexpr int kBSLRefusedCommand = -1;   // the loader answered "-", "?" or anything but "+"
inline constexpr int kBSLMissingArgument = -10; // no reply buffer, payload, port name or image
inline constexpr int kBSLBadParameter = -11;    // payload too long, null hand-off, protected range
inline constexpr int kBSLNotAttached = -21;     // no port attached, or nothing was read
inline constexpr int kBSLNoAttempt = -22;       // `tries` is 0
inline constexpr int kBSLStopped = -40;         // the progress hook asked to stop
inline constexpr int kBSLNoMemory = -60;        // a buffer could not be allocated
inline constexpr int kBSLLoaderActive = -80;    // the loader already holds a connection
inline constexpr int kBSLLoaderWaiting = -81;   // the loader waits for a connection
inline constexpr int kBSLInvalidImage = -100;   // not a valid TI-Text file
inline constexpr int kBSLImageCheckFailed = -101; // the embedded image failed its length or sum
inline constexpr int kBSLImageOutOfRange = -102;  // the image holds data the loader cannot write
inline constexpr int kBSLFirmwareRefused = -110;  // "ERROR", or no "#" after "P"
inline constexpr int kBSLLoaderMissing = -112;    // "QuenBSL MISSING", no answer, or no "$" prompt

// Module name of every log line of the loader client.
inline constexpr const char* kBSLModule = "QuenBSL";

inline constexpr std::size_t kBSLFrameBufferSize = 544;
inline constexpr std::uint32_t kBSLMaxWords = 128;       // word-form payload limit
inline constexpr std::uint32_t kBSLMaxTextPayload = 512; // text-form payload limit
inline constexpr std::size_t kBSLReplySize = 21;         // at least this much room for a reply
inline constexpr std::size_t kBSLVectorCount = 16;

// Called during erasing ('X') and writing ('W') while `showProgress` is set:
// `phase` 1 while the operation runs, 2 once at its end; `total` and `done`
// count segments or image characters. Returning false stops the operation
// with kBSLStopped.
inline constexpr int kBSLProgressRunning = 1;
inline constexpr int kBSLProgressFinished = 2;
using BSLProgressHook =
    std::function<bool(std::uint32_t total, std::uint32_t done, int phase, char operation)>;

struct BSLContext : SerialChannel {
    std::int32_t loaderVersion = 0;    // reported by the loader at connection
    FixedText<65> imageName;           // display name of the image, "TCD 1.04"
    std::int32_t imageVersion = 0;     // from the name of a loaded file; 0 for the embedded image
    std::uint8_t imageType = 0;        // DeviceType code the image is for
    std::int32_t status = 0;           // 0, or the failure of BSLCreate (-60, -101)
    std::uint32_t imageLength = 0;     // characters in imageText
    std::unique_ptr<char[]> imageText; // segments "@AAAAA" + words, NUL-terminated
    std::array<std::int32_t, kBSLVectorCount> vectors{}; // words for 0xFFE0..0xFFFE; 15 is reset
    ErrorLog* loaderLog = nullptr;
    bool connected = false;                // a port is attached and commands may be sent
    bool showProgress = false;             // call progressHook during erasing and writing
    std::uint32_t tries = 3;               // attempts of every loader step
    std::unique_ptr<char[]> commandBuffer; // frame assembly
    std::unique_ptr<char[]> blockBuffer;   // one "W" block of image text
    BSLProgressHook progressHook;          // supplied by the caller; none means "go on"
    // The lender's channel while a port is lent (BSLHandOff): every loader
    // operation then runs on it, its handle, read-ahead buffer and state, so
    // both sides see the same bytes and the loader never owns the port.
    SerialChannel* lentPort = nullptr;
    bool loaderMissing = false; // the firmware answered "QuenBSL MISSING" at the last BSLConnect
};

// The channel the loader talks on: the lent one, or the context's own.
inline SerialChannel& BSLPort(BSLContext& context) {
    return context.lentPort != nullptr ? *context.lentPort : context;
}

// Fills the caller's `context` with an embedded image (the build's own when
// `image` is null) and returns it; the caller reads `status` afterwards (-60
// no buffers, -101 image check failed).
BSLContext* BSLCreate(BSLContext* context, ErrorLog* log, const EmbeddedFirmware* image = nullptr);

// Disconnects and releases the buffers; bit 0 of `flags` also deletes the
// context, which must then have come from `new`. Accepts null.
void BSLFree(BSLContext* context, unsigned flags);

// Closes an owned port: 0 when none was attached, else the close's result.
// A lent port is given back to its owner instead, still open (0).
int BSLDisconnect(BSLContext* context);

// Borrows the open channel of another layer (the comm device's link) by
// reference; 1, or -11 for a missing argument or a channel that is not open.
// The lender keeps the port: it must outlive the loan.
int BSLHandOff(BSLContext* context, SerialChannel* port, const char* portName, bool showProgress,
               std::uint32_t tries);

// Gives a lent port back without touching it; 1.
int BSLRelease(BSLContext* context);

// One framed exchange with the loader, word form: `count` values as 4 (or 5
// with `fiveDigits`) upper-case hex digits each. Returns the answer's length
// when it begins with "+", otherwise -1 (or -21, -11).
int BSLCommand(BSLContext* context, char letter, const std::uint32_t* words, std::uint32_t count,
               char terminator, char* reply, std::uint32_t* elapsedMs, bool fiveDigits);

// Text form: the payload is the first `length` characters of `text` (null only
// for 'g'). Returns the answer's length when it begins with "+", -1 for a
// refusal, or the transport's code (-21 when nothing came back).
int BSLCommand(BSLContext* context, char letter, const char* text, std::uint32_t length,
               char terminator, char* reply, std::uint32_t* elapsedMs);
