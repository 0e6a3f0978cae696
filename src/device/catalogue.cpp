/*
 * Holds the per-type update properties in a table indexed by DeviceType value, and turns an
 * instrument's version text into a DeviceIdentity. IdentifyDevice reads the first word and the
 * "major.minor[sub]" digits through ReadVersionFields, ReadVersionDigits and ReadNumber. It then
 * upper-cases the word, finds its type with DeviceTypeFromCode, and hands type and version number
 * to SetDeviceIdentity, which copies the table row and one of two loader layouts. The name lookups
 * give the first entry of their table for an out-of-range value instead of reading past the table.
 */
#include "device/catalogue.h"

#include <array>
#include <cctype>
#include <string>

namespace {

// How SetDeviceIdentity decides firmware support: never, always, or only once the reported version
// number reaches minimumVersion.
enum Support : std::uint8_t { Never, Always, FromVersion };

// One row per DeviceType; the flag fields hold 0 or 1 and are copied into the DeviceIdentity
// fields of the same names.
struct TypeEntry {
    const char* code;
    const char* name;
    std::uint8_t savesSettings;
    std::uint8_t erasesData;
    std::uint8_t updateErasesData;
    std::uint8_t checksBattery;
    std::uint8_t serviceLogin;
    std::uint8_t hasClock;
    std::uint8_t postInit;
    std::uint8_t calibrationNotice;
    std::int32_t restartWaitMs;
    Support support;
    // Compared with major * 100 + minor * 10 + sub, so 103 means version 1.03; read only when
    // support is FromVersion.
    std::uint32_t minimumVersion;
};

// Row i must describe DeviceType value i, because Entry indexes the array by the enum value; the
// rows for 0 (UNKNOWN) and 16 (END) are never matched by DeviceTypeFromCode, which searches only 1
// to 15.
constexpr std::array<TypeEntry, 17> kTypes{{
    // code        name              sav era upd bat svc clk pst cal  wait  supported
    {"UNKNOWN", "UNKNOWN", 0, 0, 0, 0, 0, 0, 0, 0, 7000, Never, 0},
    {"KV3", "Kv3", 1, 0, 1, 1, 0, 1, 1, 0, 1000, Never, 0},
    {"KV3B", "Kv3b", 1, 0, 1, 1, 0, 1, 1, 0, 1000, Always, 0},
    {"KV30", "Kv30", 1, 1, 1, 1, 0, 1, 1, 0, 6000, FromVersion, 103},
    {"FH", "FieldHub", 1, 1, 1, 1, 0, 0, 1, 0, 6000, FromVersion, 105},
    {"LH", "LinkHub", 1, 1, 1, 0, 0, 0, 1, 0, 4000, Never, 0},
    {"VLITE", "Vapora Lite", 1, 0, 0, 0, 1, 0, 0, 0, 8500, FromVersion, 118},
    {"TP", "Thermik Pro", 1, 1, 1, 1, 0, 1, 0, 0, 7000, Always, 0},
    {"CR70", "Lumex CR-70", 1, 1, 1, 0, 0, 1, 0, 1, 3000, FromVersion, 150},
    {"SM", "Stomex Meter", 1, 1, 1, 1, 0, 1, 0, 0, 7000, Always, 0},
    {"TERRO-TE", "Digital Sensor", 0, 0, 0, 0, 0, 0, 0, 0, 1000, Always, 0},
    {"SXIG", "Sorbex IG", 1, 1, 1, 0, 0, 1, 0, 0, 2000, Always, 0},
    {"R3B", "Vapora Series 3", 1, 0, 0, 0, 1, 0, 0, 0, 2000, FromVersion, 351},
    {"TCD", "TCD", 1, 0, 0, 1, 0, 0, 0, 0, 7000, Always, 0},
    {"FC", "FieldCheck", 1, 1, 1, 1, 0, 1, 0, 0, 2000, Always, 0},
    {"VS4", "Vapora 4", 1, 1, 1, 0, 1, 1, 0, 0, 4000, Always, 0},
    {"END", "END", 0, 0, 0, 0, 0, 0, 0, 0, 0, Never, 0},
}};

// Address map and loader rate copied into DeviceIdentity; SetDeviceIdentity picks kVs4Layout for
// VS4 and kCommonLayout for every other type, Unknown included.
struct LoaderLayout {
    std::uint32_t flashStart;
    std::uint32_t flashEnd;
    std::uint8_t fiveDigitAddresses;
    std::uint32_t infoStart;
    std::uint32_t infoSegments;
    std::uint32_t infoSegmentSize;
    std::uint32_t loaderBaud;
};

constexpr LoaderLayout kCommonLayout{0x1100, 0xF9FF, 0, 0x1000, 2, 128, 9600};
// Its flash end 0x1FF00 has five hexadecimal digits, and this is the only layout with
// fiveDigitAddresses set.
constexpr LoaderLayout kVs4Layout{0x2100, 0x1FF00, 1, 0x1000, 3, 64, 57600};

// Indexed by LoggerKind value, so the order must follow that enum; LoggerKindName gives entry 0
// for any value past entry 11.
constexpr std::array<const char*, 12> kLoggerKindNames{
    "Unknown",        "Unknown Logger",   "Kv3",        "Kv30",
    "FieldHub",       "LinkHub",          "Kv3b",       "Generic",
    "TERRO Comm Dev", "TERRO Calibrator", "FieldCheck", "END of List"};

// Entry 0 is the unknown name and radio mode m sits at index m + 1, so the modes 0 to 8 fill
// indices 1 to 9.
constexpr std::array<const char*, 10> kRadioModeNames{"Unknown Radio Mode",
                                                      "Radio Off",
                                                      "No Radio Module Installed",
                                                      "Radio Module Not Supported",
                                                      "Transmit Only",
                                                      "Two-way 6:00-18:00",
                                                      "Two-way 24-hour",
                                                      "Transmit + Two-way",
                                                      "Confirmed Delivery Transmit",
                                                      "CD Transmit + Two-way"};

// Out-of-range values, negative ones included, fall back to the UNKNOWN row, so every caller gets
// a real row with non-null strings.
const TypeEntry& Entry(DeviceType type) {
    const auto index = static_cast<int>(type);
    return index >= 0 && index < static_cast<int>(kTypes.size()) ? kTypes[index] : kTypes[0];
}

// The fields of "%s %d.%1d%1d" that a version text holds.
struct VersionFields {
    // 1 for the word plus the number of version digits read; IdentifyDevice needs at least 3
    // (word, major and minor).
    int count = 0;
    std::string word;
    VersionDigits digits;
};

bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

void SkipSpace(std::string_view text, std::size_t& at) {
    while (at < text.size() && IsSpace(text[at])) {
        ++at;
    }
}

// Reads a decimal number of at most `width` characters (0: any), after white
// space and, unless the width is 1, an optional sign. The value saturates just
// above `limit`; a negative number other than 0 or a value above `limit` is
// not read.
bool ReadNumber(std::string_view text, std::size_t& at, std::size_t width, std::uint32_t limit,
                std::uint32_t* value) {
    SkipSpace(text, at);
    bool negative = false;
    std::size_t used = 0;
    // A width of 1 takes no sign, so in "1.-4" the minor number is unreadable rather than read as
    // negative.
    if (at < text.size() && (text[at] == '+' || text[at] == '-') && width != 1) {
        negative = text[at] == '-';
        ++at;
        ++used;
    }
    const std::size_t first = at;
    std::uint64_t number = 0;
    while (at < text.size() && IsDigit(text[at]) && (width == 0 || used < width)) {
        number = number * 10U + static_cast<std::uint64_t>(text[at] - '0');
        // Clamping to limit + 1 keeps the 64-bit accumulator from overflowing on a long digit run
        // while still failing the check below; with limit 9 and width 0, "12" reads 1, then 12,
        // stored as 10, and the call fails.
        if (number > limit) {
            number = std::uint64_t{limit} + 1U;
        }
        ++at;
        ++used;
    }
    // Fails when no digit was read; "-0" is accepted as 0. On failure `at` may already have moved
    // past a sign or digits.
    if (at == first || number > limit || (negative && number != 0)) {
        return false;
    }
    *value = static_cast<std::uint32_t>(number);
    return true;
}

VersionFields ReadVersionFields(std::string_view text) {
    VersionFields fields;
    std::size_t at = 0;
    SkipSpace(text, at);
    // The word runs up to the next white space, so "TCD 1.04" gives "TCD", while "TCD1.04" is one
    // word with no digits after it (count 1).
    const std::size_t wordStart = at;
    while (at < text.size() && !IsSpace(text[at])) {
        ++at;
    }
    // Blank text leaves count at 0.
    if (at == wordStart) {
        return fields;
    }
    fields.word = std::string(text.substr(wordStart, at - wordStart));
    fields.digits = ReadVersionDigits(text, at);
    fields.count = 1 + fields.digits.count;
    return fields;
}

} // namespace

// Works like "%d.%1d%1d": "1.04" gives major 1, minor 0, sub 4 and count 3; "2.5" gives count 2
// with sub left at 0; a third digit, such as the 5 in "1.045", is left unread.
VersionDigits ReadVersionDigits(std::string_view text, std::size_t at) {
    VersionDigits digits;
    if (!ReadNumber(text, at, 0, kVersionMajorMax, &digits.major)) {
        return digits;
    }
    digits.count = 1;
    // The dot must follow the major number directly: "1 .04" stops with count 1.
    if (at >= text.size() || text[at] != '.') {
        return digits;
    }
    ++at;
    if (!ReadNumber(text, at, 1, 9, &digits.minor)) {
        return digits;
    }
    digits.count = 2;
    if (ReadNumber(text, at, 1, 9, &digits.sub)) {
        digits.count = 3;
    }
    return digits;
}

// Example: 1, 0, 4 gives 104; the kVersionMajorMax cap on the major number keeps the sum within
// the int32 range.
std::int32_t VersionNumber(const VersionDigits& digits) {
    return static_cast<std::int32_t>(digits.major * 100U + digits.minor * 10U + digits.sub);
}

// Exact, case-sensitive match against the codes of 1 to 15 only; IdentifyDevice upper-cases the
// word first.
DeviceType DeviceTypeFromCode(std::string_view word) {
    for (int value = 1; value <= 15; ++value) {
        if (word == kTypes[value].code) {
            return static_cast<DeviceType>(value);
        }
    }
    return DeviceType::Unknown;
}

bool IsInstrumentType(DeviceType type) {
    const auto value = static_cast<int>(type);
    return value >= 1 && value <= 15;
}

const char* DeviceTypeCode(DeviceType type) {
    return Entry(type).code;
}
const char* DeviceTypeName(DeviceType type) {
    return Entry(type).name;
}
bool UpdateErasesData(DeviceType type) {
    return Entry(type).updateErasesData != 0;
}

const char* LoggerKindName(LoggerKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < kLoggerKindNames.size() ? kLoggerKindNames[index] : kLoggerKindNames[0];
}

// Example: mode 3 reads index 4, "Transmit Only"; a negative mode or one of 9 or above gives index
// 0.
const char* RadioModeName(int mode) {
    if (mode < 0 || mode + 1 >= static_cast<int>(kRadioModeNames.size())) {
        return kRadioModeNames[0];
    }
    return kRadioModeNames[static_cast<std::size_t>(mode) + 1];
}

// Clears the whole record first, so fields not set here, versionText among them, are empty
// afterwards; a null `identity` does nothing.
void SetDeviceIdentity(DeviceType type, std::uint32_t version, DeviceIdentity* identity) {
    if (identity == nullptr) {
        return;
    }
    *identity = DeviceIdentity{};
    if (!IsInstrumentType(type)) {
        type = DeviceType::Unknown;
    }
    const TypeEntry& entry = Entry(type);
    identity->type = type;
    identity->version = version;
    identity->name.assign(entry.name);
    identity->restartWaitMs = entry.restartWaitMs;
    identity->savesSettings = entry.savesSettings;
    identity->erasesData = entry.erasesData;
    identity->checksBattery = entry.checksBattery;
    identity->serviceLogin = entry.serviceLogin;
    identity->hasClock = entry.hasClock;
    identity->postInit = entry.postInit;
    identity->calibrationNotice = entry.calibrationNotice;
    // Example: a VLITE reporting 117 is below its 118 and unsupported, while 118 is supported;
    // Always rows ignore the version and Never rows are never supported.
    identity->firmwareSupported = entry.support == Always ||
                                  (entry.support == FromVersion && version >= entry.minimumVersion);

    const LoaderLayout& layout = type == DeviceType::VS4 ? kVs4Layout : kCommonLayout;
    identity->flashStart = layout.flashStart;
    identity->flashEnd = layout.flashEnd;
    identity->fiveDigitAddresses = layout.fiveDigitAddresses;
    identity->infoStart = layout.infoStart;
    identity->infoSegments = layout.infoSegments;
    identity->infoSegmentSize = layout.infoSegmentSize;
    identity->loaderBaud = layout.loaderBaud;
}

// A text without any dot is accepted as an Unknown device with version 0 and status 1. Otherwise
// status 1 needs a word, a major and a minor number, a word of at most kCodeWordMax characters,
// and a known code.
int IdentifyDevice(const char* text, DeviceIdentity* identity) {
    if (identity == nullptr || text == nullptr || *text == '\0') {
        return kIdentifyMissingArgument;
    }
    const std::string_view versionText(text);
    if (versionText.find('.') == std::string_view::npos) {
        SetDeviceIdentity(DeviceType::Unknown, 0, identity);
        identity->versionText.assign(versionText);
        return 1;
    }
    const VersionFields fields = ReadVersionFields(versionText);
    // A first word longer than any code word could be is not a version text.
    if (fields.count < 3 || fields.word.size() > kCodeWordMax) {
        // On this path `identity` is left untouched.
        return kIdentifyUnknown;
    }
    std::string code = fields.word;
    // Upper-casing lets "tcd 1.04" match the code TCD, while versionText still keeps the text as
    // received.
    for (char& c : code) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const DeviceType type = DeviceTypeFromCode(code);
    // The value is never negative because the major number was capped, so the cast to unsigned
    // keeps it; "KV30 1.03" gives 103, which meets the KV30 minimum.
    const auto version = static_cast<std::uint32_t>(VersionNumber(fields.digits));
    SetDeviceIdentity(type, version, identity);
    identity->versionText.assign(versionText);
    // An unknown code still leaves `identity` filled with the UNKNOWN row, the version and the
    // text.
    return type == DeviceType::Unknown ? kIdentifyUnknown : 1;
}
