/*
 * Sets up, configures and tears down a DeviceLink, and holds the checks and lookups the command
 * layer uses on it. DeviceLinkCreate must run first: it allocates the answer and read buffers and
 * records -60 in `status` when either fails, and DeviceLinkFree undoes it, disconnecting first
 * when a connection exists. UpdateCapabilities derives the capability bits from the type, firmware
 * flag and version already stored in `info`. DeviceProgress and DeviceTrace call the caller's
 * hooks only when the options ask for it.
 */
#include "device/device_link.h"

#include "device/catalogue.h"
#include "device/device_session.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

namespace {

// Words the instruments take as commands or answers; no device may be named so.
constexpr std::array<std::string_view, 25> kReservedNames{
    "ERROR", "Unsupported", "volt",   "show", "yes",  "hertz", "time", "dump", "erase",
    "login", "logout",      "query",  "help", "temp", "scan",  "term", "ping", "post",
    "get",   "set",         "teltst", "ack",  "nack", "OK",    "boot"};

// Any of these characters in a device name gives kDeviceNameBadPunctuation.
constexpr std::string_view kNamePunctuation = "?\\\"/<>*|:;,";

// Capabilities added from a firmware version on.
struct VersionStep {
    std::int32_t fromVersion;
    std::uint32_t bits;
};

// ORs in every step whose fromVersion the version reaches, so step order does not matter: Kv30 at
// 112 gets 0x7737 | 0x8800 | 0x40 | 0x80 = 0xFFF7.
std::uint32_t AddSteps(std::uint32_t base, std::int32_t version,
                       std::initializer_list<VersionStep> steps) {
    for (const VersionStep& step : steps) {
        if (version >= step.fromVersion) {
            base |= step.bits;
        }
    }
    return base;
}

} // namespace

// Index 0 also gives 0; index 2 gives 9600.
std::uint32_t BaudFromIndex(std::uint32_t index) {
    return index < kBaudTable.size() ? kBaudTable[index] : 0;
}

void DeviceLinkCreate(DeviceLink* link, ErrorLog* log) {
    if (link == nullptr) {
        return;
    }
    link->status = kDeviceOk;
    link->options = LinkOptions{}; // nothing kept or traced, 3 serial and 5 radio tries
    link->log = log;
    link->commandLog = log;
    link->request = ConnectRequest{};
    link->info = DeviceInfo{};
    link->resets = 0;
    // Matches the serial default; DeviceLinkOptions later sets tries from serialTries.
    link->tries = kDefaultSerialTries;

    // The nothrow allocation turns a failure into null, which the check below reports as
    // kDeviceNoMemory instead of throwing.
    link->answer.reset(new (std::nothrow) char[kAnswerSize + 1]);
    link->ownReadBuffer.reset(new (std::nothrow) char[kReadBufferSize]);
    if (!link->answer || !link->ownReadBuffer) {
        link->status = kDeviceNoMemory;
    } else {
        link->answer[0] = '\0';
        std::memset(link->ownReadBuffer.get(), 0, kReadBufferSize);
    }
    // Null when that allocation failed.
    link->readBuffer = link->ownReadBuffer.get();
    link->readBufferOwned = false;
    link->readLength = 0;
    link->answerReady = false;
    link->portHandle = PortHandle{};
    link->hostBaud = 0;
    link->portName.clear();
}

void DeviceLinkFree(DeviceLink* link, unsigned flags) {
    if (link == nullptr) {
        return;
    }
    // keepPortOpen is cleared first so the disconnect does not keep the port open; QSClose then
    // closes whatever is still open.
    if (link->request.linkKind != kLinkNone) {
        link->options.keepPortOpen = 0;
        DisconnectDevice(*link);
    }
    // The port may still be open (kept by keepPortOpen, or never identified).
    QSClose(*link);
    link->request.linkKind = kLinkNone;
    link->readBuffer = nullptr;
    link->readLength = 0;
    link->answer.reset();
    link->ownReadBuffer.reset();
    // Only bit 0 decides deletion; other bits are ignored.
    if ((flags & 1U) != 0) {
        delete link;
    }
}

int DeviceLinkOptions(DeviceLink& link, LinkOptions* options, int set) {
    if (options == nullptr) {
        return kDeviceMissingArgument;
    }
    // Any non-zero `set` writes.
    if (set == 0) {
        *options = link.options;
        return kDeviceOk;
    }
    // Everything is validated before anything is stored, so a rejected call leaves the old options
    // in place.
    if (options->serialTries > kMaxTries || options->radioTries > kMaxTries ||
        options->traceMode < 0 || options->traceMode > 3 || options->extraWait > kMaxExtraWaitMs) {
        return kDeviceOutOfRange;
    }
    link.options = *options;
    // A try count of 0 means the default: 3 serial, 5 radio.
    if (link.options.serialTries == 0) {
        link.options.serialTries = kDefaultSerialTries;
    }
    if (link.options.radioTries == 0) {
        link.options.radioTries = kDefaultRadioTries;
    }
    // Only the serial count becomes the active count here.
    link.tries = link.options.serialTries;
    return kDeviceOk;
}

int ValidateDeviceName(const DeviceLink& /*link*/, const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return kDeviceNameEmpty;
    }
    // strnlen reads at most kDeviceNameMax + 1 characters, enough to tell a 9-character name from
    // an 8-character one without scanning further.
    const std::string_view text(name, ::strnlen(name, kDeviceNameMax + 1));
    if (text.size() > kDeviceNameMax) {
        return kDeviceNameTooLong;
    }
    // Exact, case-sensitive match: "OK" is refused, "ok" is not.
    if (std::find(kReservedNames.begin(), kReservedNames.end(), text) != kReservedNames.end()) {
        return kDeviceNameReserved;
    }
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        // Space and every control character are 32 or below.
        if (code <= 32 || code == 127 || code == 255) {
            return kDeviceNameBadCharacter;
        }
        if (kNamePunctuation.find(c) != std::string_view::npos) {
            return kDeviceNameBadPunctuation;
        }
    }
    return kDeviceOk;
}

void UpdateCapabilities(DeviceLink& link) {
    DeviceInfo& info = link.info;
    const std::int32_t version = info.firmwareVersion;
    std::uint32_t capabilities = 0;
    // Kinds without a case of their own (Unknown, UnknownLogger, LinkHub, Generic, End) get the
    // default set.
    switch (static_cast<LoggerKind>(info.typeCode)) {
    case LoggerKind::Kv3:
        // For Kv3 only newFirmware matters, not the version number.
        capabilities = info.newFirmware != 0 ? 0x371F : 0x331C;
        break;
    case LoggerKind::Kv30:
        capabilities =
            AddSteps(0x7737, version,
                     {{118, 0xE00000}, {114, 0x70000}, {112, 0x8800}, {108, 0x40}, {105, 0x80}});
        break;
    case LoggerKind::FieldHub:
        // 0x20000 is kCapDataParameter, added from version 109.
        capabilities = AddSteps(0x4503, version, {{109, 0x20000}, {105, 0x80}});
        break;
    case LoggerKind::Kv3b:
        // From 204 on, Kv3b adds kCapBuildInfo.
        capabilities = AddSteps(0x74BE, version, {{204, 0x40000}});
        break;
    case LoggerKind::TerroCommDev:
        capabilities = 0x3007;
        break;
    case LoggerKind::TerroCalibrator:
        capabilities = 0x10026;
        break;
    case LoggerKind::FieldCheck:
        capabilities = 0x1D3083;
        break;
    default:
        capabilities = 0x1005;
        break;
    }
    info.capabilities = capabilities;
}

bool DeviceProgress(DeviceLink& link, std::uint32_t total, std::uint32_t done, int phase) {
    // Without reportProgress or a hook the operation always continues.
    if (link.options.reportProgress == 0 || !link.hooks.progress) {
        return true;
    }
    return link.hooks.progress(total, done, phase) == HookAnswer::Continue;
}

void DeviceTrace(DeviceLink& link, std::string_view text, bool isCommand) {
    // Bit 2 of traceMode selects commands and bit 1 answers, so mode 3 traces both.
    const int wanted = isCommand ? 2 : 1;
    if ((link.options.traceMode & wanted) != 0 && link.hooks.trace) {
        link.hooks.trace(text);
    }
}
