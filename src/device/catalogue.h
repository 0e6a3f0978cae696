#pragma once
// The instrument types this program can update, with the properties that
// steer an update, and the identity record built from an instrument's version text.

#include "base/fixed_text.h"

#include <cstdint>
#include <string_view>

enum class DeviceType : std::int8_t {
    Unknown = 0,
    KV3 = 1,
    KV3B = 2,
    KV30 = 3,
    FH = 4,
    LH = 5,
    VLITE = 6,
    TP = 7,
    CR70 = 8,
    SM = 9,
    TERRO_TE = 10,
    SXIG = 11,
    R3B = 12,
    TCD = 13,
    FC = 14,
    VS4 = 15,
    End = 16, // closes the tables; not an instrument type
};

// Kinds of answering device that the version command tells apart. Numbered
// differently from DeviceType on purpose: the instruments report these numbers.
enum class LoggerKind : std::uint8_t {
    Unknown = 0,
    UnknownLogger = 1,
    Kv3 = 2,
    Kv30 = 3,
    FieldHub = 4,
    LinkHub = 5,
    Kv3b = 6,
    Generic = 7,
    TerroCommDev = 8,
    TerroCalibrator = 9,
    FieldCheck = 10,
    End = 11,
};

struct DeviceIdentity {
    DeviceType type = DeviceType::Unknown;
    FixedText<33> name;        // display name of `type`
    FixedText<22> versionText; // as received, e.g. "TCD 1.04"
    std::uint32_t version = 0; // major * 100 + minor * 10 + sub
    std::int32_t restartWaitMs = 0;
    std::uint8_t savesSettings = 0;
    std::uint8_t erasesData = 0;
    std::uint8_t checksBattery = 0;
    std::uint8_t serviceLogin = 0;
    std::uint8_t hasClock = 0;
    std::uint8_t firmwareSupported = 0;
    std::uint8_t postInit = 0;
    std::uint8_t calibrationNotice = 0;
    std::uint32_t flashStart = 0;
    std::uint32_t flashEnd = 0;
    std::uint8_t fiveDigitAddresses = 0;
    std::uint32_t infoStart = 0;
    std::uint32_t infoSegments = 0;
    std::uint32_t infoSegmentSize = 0;
    std::uint32_t loaderBaud = 0;
};

// Statuses of IdentifyDevice.
inline constexpr int kIdentifyOk = 1;
inline constexpr int kIdentifyMissingArgument = -10;
inline constexpr int kIdentifyUnknown = -30;

// Longest code word IdentifyDevice reads; a longer first word is refused.
inline constexpr std::size_t kCodeWordMax = 19;

// The type 1 to 15 whose code is exactly `word` (callers upper-case it); Unknown if none.
DeviceType DeviceTypeFromCode(std::string_view word);

// True for the instrument types 1 to 15.
bool IsInstrumentType(DeviceType type);

// Code word and display name of 0 to 16; out-of-range values give those of 0.
const char* DeviceTypeCode(DeviceType type);
const char* DeviceTypeName(DeviceType type);

// Whether updating this type erases its measurement data (for the warnings).
bool UpdateErasesData(DeviceType type);

const char* LoggerKindName(LoggerKind kind);

// Display name of an instrument's radio mode number ("rmode"): 0 radio off,
// 1 no module installed, 2 module not supported, 3 transmit only, 4 two-way
// 6:00-18:00, 5 two-way 24-hour, 6 transmit + two-way, 7 confirmed delivery
// transmit, 8 CD transmit + two-way; any other number is unknown.
const char* RadioModeName(int mode);

// The numbers of a version "major.minor[sub]", read the way "%d.%1d%1d" reads
// them; `count` says how many were read (0 to 3).
struct VersionDigits {
    int count = 0;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t sub = 0;
};

// Largest major number an instrument can report: its version number
// major * 100 + minor * 10 + sub still fits a signed 32-bit field.
inline constexpr std::uint32_t kVersionMajorMax = 21474835;

// Reads the version that starts at `at` in `text` (after white space). A
// negative major number or one above kVersionMajorMax is unreadable (count 0),
// never a wrapped number.
VersionDigits ReadVersionDigits(std::string_view text, std::size_t at);

// major * 100 + minor * 10 + sub; never negative for digits read above.
std::int32_t VersionNumber(const VersionDigits& digits);

// Fills `identity` from the catalogue; a type outside 1 to 15 becomes Unknown.
void SetDeviceIdentity(DeviceType type, std::uint32_t version, DeviceIdentity* identity);

// Parses a version text such as "TCD 1.04". Returns 1, -10 for a missing or
// empty argument, -30 for an unreadable text or an unknown code word.
int IdentifyDevice(const char* text, DeviceIdentity* identity);
