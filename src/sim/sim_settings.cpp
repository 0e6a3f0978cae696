// The "get"/"set" handlers that every setting shares: they check the value's
// form, keep it in the settings store and answer in the type's line form.

#include "sim/sim_settings.h"

#include "sim/sim_instrument.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The rver value that marks an instrument without a radio module; radio gets and sets answer it as
// a value, not as an error.
constexpr std::string_view kNoRadio = "No Radio";
constexpr std::string_view kRadioVersionKey = "rver";
// Forbidden in a device name on top of blanks, control characters and non-ASCII bytes, which
// NameValid refuses by their byte value.
constexpr std::string_view kNameForbidden = "?\\\"/<>*|:;,";
constexpr std::size_t kNameMax = 8;
constexpr std::size_t kListEntryMax = 100;
// A Ports value holds exactly this many numbers.
constexpr std::size_t kPorts = 5;
constexpr std::uint32_t kByteMax = 255;

// Only blanks and tabs separate numbers and list entries.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A whole decimal number with an optional sign, within 32 bits.
bool ReadSigned(std::string_view text, std::int32_t* value) {
    // "+7" is read as 7; a lone "+" leaves nothing and fails. A minus sign is taken by from_chars
    // itself, and a number beyond 32 bits fails with an out-of-range error.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

// No sign at all: "-1" and "+1" both fail, as do empty text and trailing characters such as "12a".
bool ReadUnsigned(std::string_view text, std::uint32_t* value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

// Blank-separated numbers from 0 to 255.
bool ReadBytes(std::string_view text, std::vector<std::uint32_t>* numbers) {
    // "3 0 1 0 2" yields five numbers and true; empty or all-blank text yields none and true; "3
    // 256" or "3 x" fails.
    while (!text.empty()) {
        while (!text.empty() && IsBlank(text.front())) {
            text.remove_prefix(1);
        }
        std::size_t length = 0;
        while (length < text.size() && !IsBlank(text[length])) {
            ++length;
        }
        // Only blanks were left at the end of the text.
        if (length == 0) {
            break;
        }
        std::uint32_t n = 0;
        if (!ReadUnsigned(text.substr(0, length), &n) || n > kByteMax) {
            return false;
        }
        numbers->push_back(n);
        text.remove_prefix(length);
    }
    return true;
}

// Calibration factors followed by their checksum, the sum of the factors modulo 256.
bool CalibrationValid(std::string_view text, std::size_t factors) {
    // For two factors, "100 200 44" is valid since 300 modulo 256 is 44; a wrong count of numbers
    // fails before any sum.
    std::vector<std::uint32_t> numbers;
    if (!ReadBytes(text, &numbers) || numbers.size() != factors + 1) {
        return false;
    }
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < factors; ++i) {
        sum += numbers[i];
    }
    return sum % 256 == numbers[factors];
}

// One to eight printable ASCII characters: "LOG_01" passes, "my log" fails on the blank, "a:b" on
// the colon.
bool NameValid(std::string_view name) {
    if (name.empty() || name.size() > kNameMax) {
        return false;
    }
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F || kNameForbidden.find(c) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Whether `value` is what a "set" of this kind accepts.
bool ValueValid(const SimSetting& setting, std::string_view value) {
    std::int32_t number = 0;
    std::vector<std::uint32_t> ports;
    // Fixed and the radio kinds are refused here: Set handles Radio values on a path of its own
    // before this check.
    switch (setting.kind) {
    case SimValueKind::Text:
        // The limit counts bytes of the text, from 1 to the setting's size.
        return !value.empty() && value.size() <= setting.size;
    case SimValueKind::Name:
        return NameValid(value);
    case SimValueKind::Number:
        return ReadSigned(value, &number);
    case SimValueKind::Count:
        return ReadSigned(value, &number) && number >= 0;
    case SimValueKind::Ports:
        return ReadBytes(value, &ports) && ports.size() == kPorts;
    case SimValueKind::AdcLong:
        // Five slope-offset pairs make ten factors, eleven numbers with the checksum; AdcShort
        // takes three.
        return CalibrationValid(value, 10);
    case SimValueKind::AdcShort:
        return CalibrationValid(value, 2);
    case SimValueKind::List:
        return !value.empty() && value.size() <= kListEntryMax;
    case SimValueKind::Fixed:
    case SimValueKind::Radio:
    case SimValueKind::RadioVersion:
        break;
    }
    return false;
}

// "cal" and 3 give the store key "cal.3".
std::string ListKey(std::string_view key, std::uint32_t index) {
    return std::string(key) + "." + std::to_string(index);
}

// "N" or "N TEXT" of a list command: the entry number and what follows it.
bool SplitEntry(const SimSetting& setting, std::string_view argument, std::uint32_t* index,
                std::string_view* rest) {
    // The entry number runs to the first blank: "3 text" gives 3 and "text"; "3x" fails, and so
    // does an index equal to or above the list's size.
    std::size_t digits = 0;
    while (digits < argument.size() && !IsBlank(argument[digits])) {
        ++digits;
    }
    if (!ReadUnsigned(argument.substr(0, digits), index) || *index >= setting.size) {
        return false;
    }
    *rest = argument.substr(digits);
    while (!rest->empty() && IsBlank(rest->front())) {
        rest->remove_prefix(1);
    }
    return true;
}

bool Available(const SimInstrument& instrument, const SimSetting& setting) {
    // A setting with since 123 is "Unsupported" on version "1.22" (122); since 0 is available on
    // every version.
    return SimVersionNumber(instrument.version) >= setting.since;
}

bool HasRadio(const SimInstrument& instrument) {
    return instrument.setting(kRadioVersionKey) != kNoRadio;
}

void AnswerStored(SimInstrument& instrument, std::string_view value) {
    // An empty or absent stored value gets SimAnswerEmpty instead of a value answer.
    if (value.empty()) {
        SimAnswerEmpty(instrument);
    } else {
        SimAnswerValue(instrument, value);
    }
}

void AnswerSet(SimInstrument& instrument) {
    // The old Kv3 firmware answers an accepted "set" with only its prompt.
    if (instrument.config.oldFirmware) {
        SimAnswerPrompt(instrument);
    } else {
        SimAnswerOk(instrument);
    }
}

// The radio module's channel and subchannel, which the module itself reads
// back through its AT commands.
void StoreRadio(SimInstrument& instrument, const SimSetting& setting, std::uint32_t value) {
    // Stored in decimal, as Get expects, and mirrored into the radio state that the module's AT
    // commands read.
    instrument.settings[std::string(setting.key)] = std::to_string(value);
    if (setting.key == "radio.channel") {
        instrument.radio.channel = value;
    } else if (setting.key == "radio.subchannel") {
        instrument.radio.subchannel = value;
    }
}

void Get(SimInstrument& instrument, const SimCommand& command, const SimSetting& setting) {
    if (!Available(instrument, setting)) {
        SimAnswerError(instrument, "Unsupported");
        return;
    }
    switch (setting.kind) {
    case SimValueKind::Name:
        // The name is answered through deviceName rather than straight from the "name" key.
        AnswerStored(instrument, instrument.deviceName());
        return;
    case SimValueKind::List: {
        std::uint32_t index = 0;
        std::string_view rest;
        // A "get" of a list takes only the entry number: "get -cal 2 x" is an error.
        if (!SplitEntry(setting, command.argument, &index, &rest) || !rest.empty()) {
            SimAnswerError(instrument, "ERROR");
            return;
        }
        AnswerStored(instrument, instrument.setting(ListKey(setting.key, index)));
        return;
    }
    case SimValueKind::Radio:
    case SimValueKind::RadioVersion: {
        if (!HasRadio(instrument)) {
            SimAnswerValue(instrument, kNoRadio);
            return;
        }
        const std::string stored = instrument.setting(setting.key);
        std::uint32_t value = 0;
        // The radio version, or a stored value that is not a plain decimal number, is answered as
        // stored; a channel stored as "26" is answered "1A".
        if (setting.kind == SimValueKind::RadioVersion || !ReadUnsigned(stored, &value)) {
            AnswerStored(instrument, stored);
            return;
        }
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(value));
        SimAnswerValue(instrument, hex);
        return;
    }
    default:
        AnswerStored(instrument, instrument.setting(setting.key));
        return;
    }
}

// The instruments with a service login take a new serial number only after it.
bool SerialNumberLocked(const SimInstrument& instrument, const SimSetting& setting) {
    // Only these three models lock the serial number, and only until the service login.
    const std::string_view code = instrument.model.code;
    return setting.key == "sn" && (code == "VLITE" || code == "R3B" || code == "VS4") &&
           !instrument.firmware.serviceLogin;
}

void Set(SimInstrument& instrument, const SimCommand& command, const SimSetting& setting) {
    // Availability is checked first, so a setting the version lacks answers "Unsupported" even
    // where the serial-number lock would also apply.
    if (!Available(instrument, setting)) {
        SimAnswerError(instrument, "Unsupported");
        return;
    }
    if (SerialNumberLocked(instrument, setting)) {
        SimAnswerError(instrument, "ERROR");
        return;
    }
    if (setting.kind == SimValueKind::Radio) {
        std::uint32_t value = 0;
        if (!HasRadio(instrument)) {
            SimAnswerValue(instrument, kNoRadio);
        } else if (!SimReadHex(command.argument, 8, &value) || value > setting.size) {
            SimAnswerError(instrument, "ERROR");
        } else {
            StoreRadio(instrument, setting, value);
            // The Kv3 confirms both the change and its storing in the module.
            SimAnswerValue(instrument, instrument.model.code == "KV3" ? "OK\r\rOK" : "OK");
        }
        return;
    }
    std::string key(setting.key);
    std::string_view value = command.argument;
    // For a list the stored key becomes "cal.N" and the value checked and stored is the text after
    // the entry number, so "set -cal 2" with nothing after it fails the non-empty check.
    if (setting.kind == SimValueKind::List) {
        std::uint32_t index = 0;
        if (!SplitEntry(setting, command.argument, &index, &value)) {
            SimAnswerError(instrument, "ERROR");
            return;
        }
        key = ListKey(setting.key, index);
    }
    // The refuseSerial fault makes every serial number fail as if malformed.
    if (!ValueValid(setting, value) || (setting.key == "sn" && instrument.faults.refuseSerial)) {
        SimAnswerError(instrument, "ERROR");
        return;
    }
    // Stored as written, not normalised: a Number set to "+5" is answered "+5" by the next "get".
    instrument.settings[key] = std::string(value);
    AnswerSet(instrument);
}

void GiveFactoryValue(SimInstrument& instrument, const SimSetting& setting) {
    if (setting.kind != SimValueKind::List) {
        if (!setting.factory.empty()) {
            // try_emplace never overwrites, so a value already set or loaded stays; an empty
            // factory value leaves the key absent.
            instrument.settings.try_emplace(std::string(setting.key), setting.factory);
        }
        return;
    }
    std::string_view entries = setting.factory;
    // Factory "a|b|c" on a list of size 2 gives "cal.0" = "a" and "cal.1" = "b" and drops "c";
    // "a||b" gives entry 1 an empty value.
    for (std::uint32_t index = 0; index < setting.size && !entries.empty(); ++index) {
        const std::size_t bar = entries.find('|');
        instrument.settings.try_emplace(ListKey(setting.key, index), entries.substr(0, bar));
        // Without a further "|" the whole remainder was the last entry, and the loop ends.
        entries.remove_prefix(bar == std::string_view::npos ? entries.size() : bar + 1);
    }
}

// Only settings for which this holds go into infoSettings, so only they are touched by
// SimForgetInfoSettings.
bool KeptInInfo(const SimSetting& setting) {
    switch (setting.kind) {
    case SimValueKind::Fixed:
    case SimValueKind::Radio:
    case SimValueKind::RadioVersion:
        return false;
    default:
        return !setting.outsideInfo;
    }
}

} // namespace

void SimForgetInfoSettings(SimInstrument& instrument) {
    // Each key is erased first because GiveFactoryValue only fills absent keys; for a list every
    // entry key up to its size goes, not only those the factory value names.
    for (const SimSetting& setting : instrument.infoSettings) {
        if (setting.kind == SimValueKind::List) {
            for (std::uint32_t index = 0; index < setting.size; ++index) {
                instrument.settings.erase(ListKey(setting.key, index));
            }
        } else {
            instrument.settings.erase(std::string(setting.key));
        }
        // The name and serial number are left absent after the erase instead of getting a factory
        // value.
        if (setting.key != "name" && setting.key != "sn") {
            GiveFactoryValue(instrument, setting);
        }
    }
    // Set only on the digital sensor, whose address and calibration live in the comm device's
    // store.
    if (instrument.forgetHostedSettings) {
        instrument.forgetHostedSettings();
    }
}

void SimAddSettings(SimInstrument& instrument, std::span<const SimSetting> settings) {
    for (const SimSetting& setting : settings) {
        // Factory values go in before any handler is added, so the first "get" already finds them.
        GiveFactoryValue(instrument, setting);
        if (KeptInInfo(setting)) {
            instrument.infoSettings.push_back(setting);
        }
        // The old Kv3 firmware only writes its settings; it shows them on its "show" page.
        if (!instrument.config.oldFirmware) {
            // Each handler holds its own copy of the SimSetting it serves.
            instrument.table.add(
                "get", setting.option,
                [setting](SimInstrument& i, const SimCommand& c) { Get(i, c, setting); });
        }
        // Fixed and RadioVersion settings get no "set" handler in the table.
        if (setting.kind != SimValueKind::Fixed && setting.kind != SimValueKind::RadioVersion) {
            instrument.table.add(
                "set", setting.option,
                [setting](SimInstrument& i, const SimCommand& c) { Set(i, c, setting); });
        }
    }
}

std::uint32_t SimVersionNumber(std::string_view version) {
    std::uint32_t major = 0;
    const std::size_t dot = version.find('.');
    // Without a dot substr takes the whole text, so "3" is 300; text not starting with digits,
    // such as "v1", gives 0.
    if (!ReadUnsigned(version.substr(0, dot), &major)) {
        return 0;
    }
    std::uint32_t number = major * 100;
    if (dot != std::string_view::npos) {
        const std::string_view digits = version.substr(dot + 1);
        constexpr std::array<std::uint32_t, 2> kWeights{10, 1};
        // At most two digits after the dot, stopping at the first non-digit: "1.2x" is 120 and
        // "1.234" is 123.
        for (std::size_t i = 0; i < digits.size() && i < kWeights.size(); ++i) {
            if (digits[i] < '0' || digits[i] > '9') {
                break;
            }
            number += static_cast<std::uint32_t>(digits[i] - '0') * kWeights[i];
        }
    }
    return number;
}

void SimAnswerPrompt(SimInstrument& instrument) {
    instrument.line->send("\r>");
}

bool SimSettingsConfigValid(const SimConfig& config) {
    // The old firmware switch is refused for every type other than "KV3".
    return !config.oldFirmware || config.type == "KV3";
}
