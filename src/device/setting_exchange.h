#pragma once
// What the settings and maintenance commands share: one exchange with an
// answer buffer of its own, the acceptance of a "set", and the reading of
// numbers and text out of an instrument's answer. Instrument answers are
// untrusted: every reader here stays inside the answer and refuses numbers
// that do not fit instead of wrapping them.

#include "device/device_link.h"

#include <cstdint>
#include <string>
#include <string_view>

// Largest answer buffer these commands use (the ADC calibration's).
inline constexpr std::uint32_t kSettingAnswerMax = 128;

// One DeviceCommand with its own answer buffer of `capacity` bytes (at most
// kSettingAnswerMax).
struct SettingExchange {
    char answer[kSettingAnswerMax] = {};
    int result = 0;
    int elapsed = 0;

    SettingExchange(DeviceLink& link, const char* command, char terminator, std::uint32_t timeoutMs,
                    std::uint32_t capacity);
    [[nodiscard]] bool contains(std::string_view piece) const;
};

// True when the answer to a "set" says it was taken: "OK" from the current
// firmware, the bare prompt (carriage return, ">") from the old one.
bool SetAccepted(const DeviceLink& link, const SettingExchange& exchange);

// The text after the answer's first carriage return, or the whole answer when
// it has none.
const char* AfterFirstCr(const char* answer);

// The characters after the first carriage return up to the next one (a line
// feed after the carriage return is not part of it); at most `max` of them.
std::string_view LineAfterFirstCr(const char* answer, std::size_t max);

// Reads a decimal number as "%d" does (blanks skipped, optional sign) and
// moves `text` past it. False, with `text` unchanged, when there is none or it
// does not fit in 32 bits.
bool ScanInt(const char** text, std::int32_t* value);
// The same for a number that must not be negative, up to 0xFFFFFFFF.
bool ScanUnsigned(const char** text, std::uint32_t* value);
// A hexadecimal number as "%x" reads it, up to 0xFFFFFFFF.
bool ScanHex(const char** text, std::uint32_t* value);

// True when `text` holds a character that would break the one-line command
// it is written into: a control character or DEL.
bool HasControlCharacter(std::string_view text);

// `text` for a log line, its control characters written as \r, \n or \xNN.
std::string LogSafe(std::string_view text);

// Logs the refusal of a text value that holds a control character and returns
// kDeviceOutOfRange: such a value is never written into a command line.
int RefuseControlCharacters(DeviceLink& link, const char* operation, std::string_view value);
