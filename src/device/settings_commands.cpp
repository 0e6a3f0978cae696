// The single-setting commands: device name, serial number, measurement
// interval, PADC frequency, sensor ports, data parameter, build information
// and radio mode. Each reads with one "get" and writes with one "set".

#include "device/settings_commands.h"

#include "device/device_session.h"
#include "device/setting_exchange.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Every exchange in this file waits at most this long for the '>' prompt and keeps an answer of at
// most this many characters.
constexpr std::uint32_t kSettingTimeoutMs = 1000;
constexpr std::uint32_t kSettingAnswerSize = 32;
// Compared with link.info.firmwareVersion in PADCCommand: old firmware below this number has no
// PADC command at all.
constexpr std::int32_t kOldFirmwareWithHertz = 165;
constexpr std::size_t kPortCount = 5;
constexpr std::int32_t kPortValueMax = 255;

// A setting held as one signed number.
struct NumberSetting {
    // Name put in front of every failure logged for this setting by Failed.
    const char* operation;
    // Capability bit that NumberCommand requires in link.info.capabilities before any exchange,
    // for reads and writes alike.
    std::uint32_t capability;
    const char* readCommand;    // current firmware
    // Used only when OldFirmware is true; when null, the old firmware gets readCommand as well.
    const char* oldReadCommand; // old firmware; null: the same
    const char* writeCommand;   // "set -w %d\r"
    // Same rule as oldReadCommand: null sends writeCommand to old firmware too.
    const char* oldWriteCommand;
    // True: the number is scanned from the text after the answer's first carriage return; false:
    // from the answer's first character.
    bool valueAfterFirstCr; // otherwise read from the answer's start
    // True: a negative write value fails with kDeviceOutOfRange before anything is sent.
    bool refuseNegative;
    // Passed to Accepted: true decides a "set" with SetAccepted; false requires "OK" in the
    // answer.
    bool oldFirmwarePrompt; // the old firmware accepts with the bare prompt
    const char* setText;    // "... %d (%d ms)"
    const char* foundText;  // "... %d (%d ms)"
    const char* notFoundText;
};

constexpr NumberSetting kWake{"WakeCommand",
                              kCapInterval,
                              "get -w\r",
                              nullptr,
                              "set -w %d\r",
                              nullptr,
                              true,
                              true,
                              true,
                              "WakeCommand set device measurment interval to %d (%d ms)",
                              "WakeCommand found device measurement interval %d (%d ms)",
                              "WakeCommand could not find device measurement interval (%d ms)"};

// The only setting here with both old-firmware commands: old firmware reads with "hertz\r" and
// writes with "set -p %d\r".
constexpr NumberSetting kPadc{"PADCCommand",
                              kCapInterval,
                              "get -padc\r",
                              "hertz\r",
                              "set -padc %d\r",
                              "set -p %d\r",
                              true,
                              true,
                              true,
                              "PADCCommand set device PADC %d Hz (%d ms)",
                              "PADCCommand found device PADC %d Hz (%d ms)",
                              "PADCCommand could not find device PADC value (%d ms)"};

// Reads its number from the answer's start, lets negative values through, and counts a "set" as
// accepted only when "OK" appears.
constexpr NumberSetting kDataParameter{
    "DataParameterCommand",
    kCapDataParameter,
    "get -data\r",
    nullptr,
    "set -data %d\r",
    nullptr,
    false,
    false,
    false,
    "DataParameterCommand set data parameter to %d (%d ms)",
    "DataParameterCommand found data parameter %d (%d ms)",
    "DataParameterCommand could not find device data parameter (%d ms)"};

// Read like the data parameter, but a "set" is decided by SetAccepted, so no "OK" is needed.
constexpr NumberSetting kRmode{"RmodeCommand",
                               kCapRadioMode,
                               "get -r\r",
                               nullptr,
                               "set -r %d\r",
                               nullptr,
                               false,
                               false,
                               true,
                               "RmodeCommand set rmode to %d (%d ms)",
                               "RmodeCommand found rmode %d (%d ms)",
                               "RmodeCommand could not find device rmode (%d ms)"};

bool HasCapability(const DeviceLink& link, std::uint32_t capability) {
    return (link.info.capabilities & capability) != 0;
}

bool OldFirmware(const DeviceLink& link) {
    // Any nonzero newFirmware counts as current firmware, which picks the main commands in
    // NumberCommand and allows serial-number writes.
    return link.info.newFirmware == 0;
}

// Accepted "set": "OK", or the bare prompt from the old firmware where it answers so.
bool Accepted(const DeviceLink& link, const SettingExchange& exchange, bool oldFirmwarePrompt) {
    // A non-positive result means the exchange itself failed, so the answer is never examined.
    if (exchange.result <= 0) {
        return false;
    }
    return oldFirmwarePrompt ? SetAccepted(link, exchange) : exchange.contains("OK");
}

// The status of a "set" whose answer was not accepted.
int Refused(const SettingExchange& exchange) {
    // Keeps a transport failure's own code; an answer that arrived but was not accepted becomes
    // kDeviceNotUnderstood.
    return exchange.result <= 0 ? exchange.result : kDeviceNotUnderstood;
}

// Logs at error level and hands the status back, so callers can end with a single return.
int Failed(DeviceLink& link, const char* operation, int result, int elapsed) {
    ErrorLogPrint(link.commandLog, kLogError, LinkModule(link), "%s failed with error %d (%d ms)",
                  operation, result, elapsed);
    return result;
}

// Shared path of the four numeric settings. Write: check the sign, format the command, send and
// check acceptance. Read: send, then scan one integer.
int NumberCommand(DeviceLink& link, const NumberSetting& setting, std::int32_t* value,
                  int direction) {
    // The null check comes before the capability check, so a null value gives
    // kDeviceMissingArgument even on an instrument without the capability.
    if (value == nullptr) {
        return kDeviceMissingArgument;
    }
    if (!HasCapability(link, setting.capability)) {
        return kDeviceCheckFailed;
    }
    const bool old = OldFirmware(link);
    // Any direction other than kDirectionRead is handled as a write.
    if (direction != kDirectionRead) {
        if (setting.refuseNegative && *value < 0) {
            return Failed(link, setting.operation, kDeviceOutOfRange, 0);
        }
        const char* format = old && setting.oldWriteCommand != nullptr ? setting.oldWriteCommand
                                                                       : setting.writeCommand;
        // snprintf truncates rather than overflows; a formatted command with a 32-bit value fits
        // easily in 48 bytes.
        char command[48];
        std::snprintf(command, sizeof command, format, *value);
        const SettingExchange set(link, command, '>', kSettingTimeoutMs, kSettingAnswerSize);
        if (!Accepted(link, set, setting.oldFirmwarePrompt)) {
            return Failed(link, setting.operation, Refused(set), set.elapsed);
        }
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link), setting.setText, *value,
                      set.elapsed);
        return kDeviceOk;
    }
    const char* command =
        old && setting.oldReadCommand != nullptr ? setting.oldReadCommand : setting.readCommand;
    const SettingExchange get(link, command, '>', kSettingTimeoutMs, kSettingAnswerSize);
    if (get.result <= 0) {
        return Failed(link, setting.operation, get.result, get.elapsed);
    }
    // For kWake and kPadc the text before the first carriage return is skipped and the number is
    // taken from after it.
    const char* text = setting.valueAfterFirstCr ? AfterFirstCr(get.answer) : get.answer;
    std::int32_t found = 0;
    // ScanInt advances text past what it reads; when no integer is found, *value keeps its
    // previous contents.
    if (!ScanInt(&text, &found)) {
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link), setting.notFoundText,
                      get.elapsed);
        return Failed(link, setting.operation, kDeviceNotUnderstood, get.elapsed);
    }
    *value = found;
    ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link), setting.foundText, found,
                  get.elapsed);
    return kDeviceOk;
}

// A setting held as text, read from the line after the answer's first
// carriage return.
template <std::size_t N>
struct TextSetting {
    const char* operation;
    const char* readCommand;
    const char* writeCommand; // "set -sn %s\r"
    const char* setText;      // "... \"%s\" (%d ms)"
    const char* foundText;
};

// No null check here: SNCommand and QuenBuildCommand check value first.
template <std::size_t N>
int TextCommand(DeviceLink& link, const TextSetting<N>& setting, FixedText<N>* value,
                int direction) {
    if (direction != kDirectionRead) {
        // A setting with control characters is refused before any command is built, since they
        // would break the "\r"-terminated command.
        if (HasControlCharacter(value->view())) {
            return RefuseControlCharacters(link, setting.operation, value->view());
        }
        // N characters of text plus room for the command words and "\r", for example "set -sn "
        // and "set -build ".
        char command[N + 32];
        std::snprintf(command, sizeof command, setting.writeCommand, value->c_str());
        const SettingExchange set(link, command, '>', kSettingTimeoutMs, kSettingAnswerSize);
        if (!Accepted(link, set, false)) {
            return Failed(link, setting.operation, Refused(set), set.elapsed);
        }
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link), setting.setText,
                      value->c_str(), set.elapsed);
        return kDeviceOk;
    }
    const SettingExchange get(link, setting.readCommand, '>', kSettingTimeoutMs,
                              kSettingAnswerSize);
    if (get.result <= 0) {
        return Failed(link, setting.operation, get.result, get.elapsed);
    }
    // The line is cut to FixedText<N>::kCapacity, so the assign below cannot overflow the
    // destination.
    const std::string_view found = LineAfterFirstCr(get.answer, FixedText<N>::kCapacity);
    // An empty line counts as not understood and leaves *value unchanged.
    if (found.empty()) {
        return Failed(link, setting.operation, kDeviceNotUnderstood, get.elapsed);
    }
    value->assign(found);
    ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link), setting.foundText,
                  LogSafe(found).c_str(), get.elapsed);
    return kDeviceOk;
}

// A FixedText<16> holds at most 15 characters of serial number.
constexpr TextSetting<16> kSerialNumber{"SNCommand", "get -sn\r", "set -sn %s\r",
                                        "SNCommand set device serial number to \"%s\" (%d ms)",
                                        "SNCommand found device serial number \"%s\" (%d ms)"};

constexpr TextSetting<17> kBuildInfo{"QuenBuildCommand", "get -build\r", "set -build %s\r",
                                     "QuenBuildCommand set QuenBuild number to \"%s\" (%d ms)",
                                     "QuenBuildCommand found QuenBuild info \"%s\" (%d ms)"};

} // namespace

// Same shape as NumberCommand, but the name is checked by ValidateDeviceName before sending, and a
// "set" is decided by SetAccepted.
int NameCommand(DeviceLink& link, FixedText<kDeviceNameSize>* value, int direction) {
    if (value == nullptr) {
        return kDeviceMissingArgument;
    }
    if (direction != kDirectionRead) {
        const int valid = ValidateDeviceName(link, value->c_str());
        // An invalid name is logged and its validation status is returned without anything being
        // sent.
        if (valid != kDeviceOk) {
            ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                          "NameCommand: \"%s\" is an illegal device name (error %d)",
                          LogSafe(value->view()).c_str(), valid);
            return valid;
        }
        char command[kDeviceNameSize + 16];
        std::snprintf(command, sizeof command, "set -i %s\r", value->c_str());
        const SettingExchange set(link, command, '>', kSettingTimeoutMs, kSettingAnswerSize);
        if (!Accepted(link, set, true)) {
            return Failed(link, "NameCommand", Refused(set), set.elapsed);
        }
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "NameCommand set device name to \"%s\" (%d ms)", value->c_str(), set.elapsed);
        return kDeviceOk;
    }
    const SettingExchange get(link, "get -i\r", '>', kSettingTimeoutMs, kSettingAnswerSize);
    // Checked before the general failure test so that an empty answer is reported as
    // kDeviceEmptyName without an error line in the log.
    if (get.result == kDeviceEmptyAnswer) {
        return kDeviceEmptyName; // an uninitialised logger has no name yet
    }
    if (get.result <= 0) {
        return Failed(link, "NameCommand", get.result, get.elapsed);
    }
    char name[kDeviceNameSize] = {};
    // %8s skips leading whitespace and stops at whitespace or after 8 characters; this relies on
    // kDeviceNameSize having room for those plus the terminator.
    if (std::sscanf(AfterFirstCr(get.answer), "%8s", name) != 1) {
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "NameCommand couldn't find device name (%d ms)", get.elapsed);
        return Failed(link, "NameCommand", kDeviceNotUnderstood, get.elapsed);
    }
    value->assign(name);
    ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                  "NameCommand found device named \"%s\" (%d ms)", LogSafe(name).c_str(),
                  get.elapsed);
    return kDeviceOk;
}

int SNCommand(DeviceLink& link, FixedText<16>* value, int direction) {
    if (value == nullptr) {
        return kDeviceMissingArgument;
    }
    // Only writes need current firmware; reads go ahead on any firmware.
    if (direction != kDirectionRead && OldFirmware(link)) {
        return kDeviceCheckFailed;
    }
    return TextCommand(link, kSerialNumber, value, direction);
}

int QuenBuildCommand(DeviceLink& link, FixedText<17>* value, int direction) {
    if (value == nullptr) {
        return kDeviceMissingArgument;
    }
    // Unlike the serial number, build information needs its capability for reads and writes alike.
    if (!HasCapability(link, kCapBuildInfo)) {
        return kDeviceCheckFailed;
    }
    return TextCommand(link, kBuildInfo, value, direction);
}

int WakeCommand(DeviceLink& link, std::int32_t* value, int direction) {
    return NumberCommand(link, kWake, value, direction);
}

int PADCCommand(DeviceLink& link, std::int32_t* value, int direction) {
    // The early return applies to writes as well, and *value is set to -1 in both directions.
    // Example: newFirmware 0 with firmwareVersion 160 gives -1 and kDeviceCheckFailed; with 170
    // the read goes on through "hertz\r".
    if (value != nullptr && HasCapability(link, kCapInterval) && OldFirmware(link) &&
        link.info.firmwareVersion < kOldFirmwareWithHertz) {
        *value = -1; // the old firmware learned "hertz" in 1.65
        return kDeviceCheckFailed;
    }
    return NumberCommand(link, kPadc, value, direction);
}

int DataParameterCommand(DeviceLink& link, std::int32_t* value, int direction) {
    return NumberCommand(link, kDataParameter, value, direction);
}

int RmodeCommand(DeviceLink& link, std::int32_t* value, int direction) {
    return NumberCommand(link, kRmode, value, direction);
}

int PortsCommand(DeviceLink& link, std::array<std::uint8_t, 5>* value, int direction) {
    if (value == nullptr) {
        return kDeviceMissingArgument;
    }
    if (!HasCapability(link, kCapPorts)) {
        // Only a read zeroes the array; the values given for a write are left as they are.
        if (direction == kDirectionRead) {
            value->fill(0);
        }
        return kDeviceCheckFailed;
    }
    // An alias of *value: the clamped values stored by the read are what the final log line shows.
    const std::array<std::uint8_t, 5>& ports = *value;
    if (direction != kDirectionRead) {
        char command[48];
        // Each uint8_t is promoted to int; the longest form, "set -ports 255 255 255 255 255\r",
        // is 31 characters and fits the 48-byte buffer.
        std::snprintf(command, sizeof command, "set -ports %d %d %d %d %d\r", ports[0], ports[1],
                      ports[2], ports[3], ports[4]);
        const SettingExchange set(link, command, '>', kSettingTimeoutMs, kSettingAnswerSize);
        if (!Accepted(link, set, false)) {
            return Failed(link, "PortsCommand", Refused(set), set.elapsed);
        }
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "PortsCommand set ports to %d %d %d %d %d (%d ms)", ports[0], ports[1],
                      ports[2], ports[3], ports[4], set.elapsed);
        return kDeviceOk;
    }
    const SettingExchange get(link, "get -ports\r", '>', kSettingTimeoutMs, kSettingAnswerSize);
    if (get.result <= 0) {
        return Failed(link, "PortsCommand", get.result, get.elapsed);
    }
    std::array<std::int32_t, kPortCount> found{};
    std::size_t count = 0;
    const char* text = get.answer;
    // Integers are scanned from the answer's start, one after another, stopping at the first one
    // that cannot be read.
    while (count < kPortCount && ScanInt(&text, &found[count])) {
        ++count;
    }
    // Fewer than five numbers leaves *value unchanged; for example, an answer with three numbers
    // logs "3 of 5".
    if (count < kPortCount) {
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "PortsCommand only found %d of %d ports (%d ms)", static_cast<int>(count),
                      static_cast<int>(kPortCount), get.elapsed);
        return Failed(link, "PortsCommand", kDeviceNotUnderstood, get.elapsed);
    }
    for (std::size_t i = 0; i < kPortCount; ++i) {
        // A port value is one byte: larger values are kept as 255, negative ones as 0.
        const std::int32_t clamped =
            found[i] > kPortValueMax ? kPortValueMax : (found[i] < 0 ? 0 : found[i]);
        (*value)[i] = static_cast<std::uint8_t>(clamped);
    }
    // Logs the stored values after clamping, not the raw numbers: a device reporting 300 is logged
    // as 255.
    ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                  "PortsCommand: ports are %d %d %d %d %d (%d ms)", ports[0], ports[1], ports[2],
                  ports[3], ports[4], get.elapsed);
    return kDeviceOk;
}
