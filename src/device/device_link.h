#pragma once
// The device link: one connection to one instrument running its normal
// firmware, with everything learned about it, and DeviceCommand, the single
// command exchange (purge, send, wait, read, classify, retry) on which every
// instrument command is built.

#include "base/fixed_text.h"
#include "log/error_log.h"
#include "transport/serial_channel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

// Statuses of the instrument command protocol; positive values are success.
inline constexpr int kDeviceOk = 1;
inline constexpr int kDeviceCheckFailed = -1;      // lacks the capability, or a check failed
inline constexpr int kDeviceMissingArgument = -10; // or an unknown link kind
inline constexpr int kDeviceOutOfRange = -11;
inline constexpr int kDeviceReadOnly = -12;     // the setting cannot be written here
inline constexpr int kDeviceNotSupported = -13; // instrument, firmware or link kind
inline constexpr int kDeviceNotListening = -20; // or the host cannot change its baud rate
inline constexpr int kDeviceNoAnswer = -21;     // no answer at all, or the port closed or failed
inline constexpr int kDeviceSilent = -22;       // no answer on the last attempt
inline constexpr int kDeviceRadioCommandMode = -23;
inline constexpr int kDeviceNotUnderstood = -30;
inline constexpr int kDeviceEmptyAnswer = -31;
inline constexpr int kDeviceEcho = -32;
inline constexpr int kDeviceRelayActive = -33;
inline constexpr int kDeviceErrorAnswer = -34;
inline constexpr int kDeviceSomeFailed = -35;
inline constexpr int kDeviceEmptyName = -36;
inline constexpr int kDeviceIdentityMismatch = -37;
inline constexpr int kDeviceCancelled = -40;
inline constexpr int kDeviceNoRadio = -45;
inline constexpr int kDeviceNameBadCharacter = -50; // space, control character, 127 or 255
inline constexpr int kDeviceNameBadPunctuation = -51;
inline constexpr int kDeviceNameReserved = -52;
inline constexpr int kDeviceNameEmpty = -53;
inline constexpr int kDeviceNameTooLong = -54;
inline constexpr int kDeviceNoMemory = -60;
inline constexpr int kDeviceDataFlashBroken = -65;
inline constexpr int kDeviceLoaderListening = -80; // the loader answered "+..."
inline constexpr int kDeviceLoaderWaiting = -81;   // the loader answered "$"

// Link kinds of a ConnectRequest. 4, 20, 40, 100, 110 and 120 are known kinds
// that are refused with kDeviceNotSupported.
inline constexpr std::uint8_t kLinkNone = 0;
inline constexpr std::uint8_t kLinkSerial = 10;
inline constexpr std::uint8_t kLinkRadio = 30;

// Baud table: a session's rate is chosen by its index.
inline constexpr std::array<std::uint32_t, 8> kBaudTable{0,     1200,  9600,   19200,
                                                         38400, 57600, 115200, 230400};
inline constexpr std::uint8_t kBaud9600Index = 2;
// The rate at `index`, 0 outside the table.
std::uint32_t BaudFromIndex(std::uint32_t index);

// Sizes of the link's text fields (characters plus the NUL).
inline constexpr std::size_t kDeviceNameSize = 9;
inline constexpr std::size_t kDeviceNameMax = kDeviceNameSize - 1;
inline constexpr std::uint32_t kAnswerSize = 2048; // DeviceCommand's answer buffer holds this + NUL

// haveMask bits: which settings have been obtained (or written).
inline constexpr std::uint32_t kHaveName = 0x1;
inline constexpr std::uint32_t kHaveSerialNumber = 0x2;
inline constexpr std::uint32_t kHaveVersion = 0x4;
inline constexpr std::uint32_t kHaveTrait = 0x8;
inline constexpr std::uint32_t kHaveInterval = 0x10;
inline constexpr std::uint32_t kHavePorts = 0x20;
inline constexpr std::uint32_t kHavePadc = 0x40;
inline constexpr std::uint32_t kHaveDataParameter = 0x100;
inline constexpr std::uint32_t kHaveRadioMode = 0x200;
inline constexpr std::uint32_t kHaveRadioChannel = 0x400;
inline constexpr std::uint32_t kHaveRadioSubchannel = 0x800;
inline constexpr std::uint32_t kHaveRadioVersion = 0x1000;
inline constexpr std::uint32_t kHaveAdc30 = 0x2000000;
inline constexpr std::uint32_t kHaveAdc15 = 0x4000000;
inline constexpr std::uint32_t kHaveBuildInfo = 0x8000000;

// capabilities bits: what the instrument supports (UpdateCapabilities). The
// other bits of a type's value are carried along and not tested.
inline constexpr std::uint32_t kCapBaudChange = 0x1;
inline constexpr std::uint32_t kCapInterval = 0x10; // measurement interval and PADC commands
inline constexpr std::uint32_t kCapPorts = 0x20;
inline constexpr std::uint32_t kCapTrait = 0x40; // "get -trait"
inline constexpr std::uint32_t kCapRadio = 0x100;
inline constexpr std::uint32_t kCapRadioMode = 0x200;
inline constexpr std::uint32_t kCapClock = 0x1000;
inline constexpr std::uint32_t kCapAdcCal = 0x10000;
inline constexpr std::uint32_t kCapDataParameter = 0x20000;
inline constexpr std::uint32_t kCapBuildInfo = 0x40000;
inline constexpr std::uint32_t kCapClockSeconds = 0x80000; // "set -sec" / "get -sec"
inline constexpr std::uint32_t kCapAdcShort = 0x100000;    // one slope and one offset

// trait values.
inline constexpr std::uint32_t kTraitKnown = 0x4000;
inline constexpr std::uint32_t kTraitRadio = 0x4001;

// Attempts per command when the options leave them at 0.
inline constexpr std::uint32_t kDefaultSerialTries = 3;
inline constexpr std::uint32_t kDefaultRadioTries = 5;

struct LinkOptions {
    std::uint8_t keepPortOpen = 0; // a failed connect or a disconnect keeps the port (at 9600)
    // Attempts per command on a direct serial link and over the radio, 1 to 12.
    std::uint32_t serialTries = kDefaultSerialTries;
    std::uint32_t radioTries = kDefaultRadioTries;
    std::uint8_t reportProgress = 0; // long operations call the progress hook
    std::int8_t traceMode = 0;       // 0 none, 1 answers, 2 commands, 3 both
    std::uint32_t extraWait = 0;     // ms added to every command's time-out, at most 30000
};
inline constexpr std::uint32_t kMaxTries = 12;
inline constexpr std::uint32_t kMaxExtraWaitMs = 30000;

struct ConnectRequest {
    // A device path. Sized like the serial channel's port name, so a path is
    // refused rather than cut to the name of another port.
    FixedText<64> portName;
    std::uint8_t linkKind = kLinkNone;
    std::uint8_t baudIndex = 0; // in: the rate wanted (0 means 9600); out: 2 when it stays at 9600
    FixedText<kDeviceNameSize> deviceName; // device to log in to over the radio; may be empty
    std::int32_t radioChannel = 0;
    std::int32_t radioSubchannel = 0;
    std::uint8_t configureRadio = 0; // configure the local radio module first
};

struct DeviceInfo {
    std::uint32_t haveMask = 0;
    std::uint32_t capabilities = 0;
    std::uint8_t typeCode = 0; // a LoggerKind
    FixedText<32> typeName;
    // Answers "get -ver"; clear for the old firmware that only knows "show".
    std::uint8_t newFirmware = 0;
    FixedText<kDeviceNameSize> deviceName;
    FixedText<16> serialNumber;
    FixedText<24> versionText;        // type word, a space, version digits (at most 20 characters)
    std::int32_t firmwareVersion = 0; // 1.23 is 123; -1 after a failed "show"
    std::uint32_t trait = 0;
    FixedText<17> buildInfo;
    std::int32_t measurementInterval = 0;
    std::array<std::uint8_t, 5> ports{};
    std::int32_t padc = 0;
    std::array<std::uint8_t, 5> adc30Slopes{};
    std::array<std::uint8_t, 5> adc30Offsets{};
    std::array<std::uint8_t, 5> adc15Slopes{};
    std::array<std::uint8_t, 5> adc15Offsets{};
    std::int32_t dataParameter = 0;
    std::int32_t radioMode = 0;
    std::int32_t radioChannel = 0;    // 0 to 6
    std::int32_t radioSubchannel = 0; // 0 to 65535
    FixedText<9> radioVersion;        // 4 hexadecimal digits
};
inline constexpr std::size_t kVersionTextMax = 20;

// Progress hook phases.
inline constexpr int kProgressRunning = 1;
inline constexpr int kProgressFinished = 2;
inline constexpr int kProgressQueryAttempt = 4;

enum class HookAnswer { Continue, Stop };

// Called only when reportProgress is set; Stop cancels the operation.
using ProgressHook = std::function<HookAnswer(std::uint32_t total, std::uint32_t done, int phase)>;
// Receives every command sent (trace modes 2, 3) and every answer (modes 1, 3).
using TraceHook = std::function<void(std::string_view text)>;

// The caller's hooks. Left empty, progress answers Continue and trace does nothing.
struct LinkHooks {
    ProgressHook progress;
    TraceHook trace;
};

struct DeviceLink : SerialChannel {
    std::int32_t status = 0; // 1 after creation, -60 when a buffer could not be allocated
    LinkOptions options;
    DeviceInfo info;
    ConnectRequest request; // its linkKind tells whether a connection exists
    std::uint32_t tries = 0;
    std::int32_t resets = 0;               // reset counter of old firmware ("Resets:")
    std::unique_ptr<char[]> answer;        // kAnswerSize + 1 bytes
    std::unique_ptr<char[]> ownReadBuffer; // kReadBufferSize bytes; readBuffer points here
    ErrorLog* commandLog = nullptr;
    LinkHooks hooks;
};

// Initialises a caller-provided record.
void DeviceLinkCreate(DeviceLink* link, ErrorLog* log);
// Disconnects if connected and frees the buffers; bit 0 of `flags` also
// deletes the record, which must then have come from `new`. Accepts null.
void DeviceLinkFree(DeviceLink* link, unsigned flags);
// `set` 0 copies the options out; otherwise validates (-11) and stores them.
int DeviceLinkOptions(DeviceLink& link, LinkOptions* options, int set);

// One exchange: sends `command` (NUL-terminated, normally ending in "\r"),
// waits `timeoutMs` (+ extraWait) for `terminator`, reads and classifies the
// answer, retrying silence and error answers up to `tries` attempts.
// `answer` (may be null) receives the text; `answerLength` is in: its
// capacity, out: the length stored. `elapsedMs` (may be null) receives the
// time spent. Returns the number of bytes received or a negative status.
int DeviceCommand(DeviceLink& link, const char* command, char terminator, std::uint32_t timeoutMs,
                  char* answer, std::uint32_t* answerLength, int* elapsedMs);

// Hands the `count` bytes received for `command` to a caller's `answer` of
// *answerLength bytes (either may be null): at most its capacity - 1 are
// copied and terminated, the length stored goes back in *answerLength, and a
// cut is logged. A failed exchange hands over no bytes.
void DeliverAnswer(const char* received, std::uint32_t count, char* answer,
                   std::uint32_t* answerLength, ErrorLog* log, const char* module,
                   const char* command);

// 1, or a negative name error (-50 to -54).
int ValidateDeviceName(const DeviceLink& link, const char* name);

// Sets capabilities from typeCode, newFirmware and firmwareVersion.
void UpdateCapabilities(DeviceLink& link);

// Calls the progress hook when reportProgress is set; false when it says stop.
bool DeviceProgress(DeviceLink& link, std::uint32_t total, std::uint32_t done, int phase);
// Hands a command (`isCommand`) or an answer to the trace hook, as traceMode asks.
void DeviceTrace(DeviceLink& link, std::string_view text, bool isCommand);

// Module name of the link's log lines: its port name.
inline const char* LinkModule(const DeviceLink& link) {
    return link.portName.c_str();
}
