#pragma once
// Reading the key="value" lines of a settings file. A key counts only at the
// start of a line and only when `="` follows it at once, so a value that holds
// the letters of another key (a logger named "snow" before its "sn" line) is
// never taken for that key. A value runs to the last double quote of its line,
// so a value that holds a quote reads back whole. When a key appears twice the
// first line counts. A line without a closing quote (a file cut off in the
// middle of a value) does not count: its value might be cut.

#include "base/fixed_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The value of the first line "key=\"value\"", without its quotes.
std::optional<std::string_view> SettingsValue(std::string_view text, std::string_view key);

// A text key into `field`, at most `capacity` characters (longer values are
// cut). The field is emptied first; the key counts as found only when its value
// is not empty.
bool SettingsTakeText(std::string_view text, std::string_view key, char* field,
                      std::size_t capacity);

template <std::size_t N>
bool SettingsTakeText(std::string_view text, std::string_view key, FixedText<N>& field,
                      std::size_t capacity = N - 1) {
    return SettingsTakeText(text, key, field.data(), capacity < N - 1 ? capacity : N - 1);
}

// A decimal number: leading blanks, an optional sign, digits (none reads as
// 0); beyond the 32-bit range it stops at the range's end. Found whenever the
// key's line is there; a missing key leaves `value` as it was.
bool SettingsTakeNumber(std::string_view text, std::string_view key, std::int32_t* value);

// Five blank-separated numbers from 0 to 255 (ports, ADC factors), stored only
// when all five read.
bool SettingsTakeFive(std::string_view text, std::string_view key,
                      std::array<std::uint8_t, 5>* values);

// "cal%02d" and the like: the key of entry `index` of a numbered list.
FixedText<16> SettingsNumberedKey(std::string_view prefix, std::size_t index);
