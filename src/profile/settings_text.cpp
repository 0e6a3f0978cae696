// Reading the key="value" lines of a settings file.

#include "profile/settings_text.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Characters of a five-number value that are read; the writer's longest is
// "255 255 255 255 255".
constexpr std::size_t kFiveTextMax = 63;

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The line that starts at `start`, without its line end.
std::string_view LineAt(std::string_view text, std::size_t start) {
    std::size_t end = start;
    while (end < text.size() && !IsLineEnd(text[end])) {
        ++end;
    }
    return text.substr(start, end - start);
}

// The value of `line` when it is "key=\"...\"": up to its last quote.
std::optional<std::string_view> ValueOfLine(std::string_view line, std::string_view key) {
    // The key must start the line and be followed at once by ="; blanks around the '=' give no
    // match. The value runs to the last quote, so name="a"b" gives a"b.
    if (line.size() < key.size() + 2 || line.substr(0, key.size()) != key ||
        line.substr(key.size(), 2) != "=\"") {
        return std::nullopt;
    }
    const std::string_view rest = line.substr(key.size() + 2);
    const std::size_t close = rest.rfind('"');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return rest.substr(0, close);
}

// Reads an unsigned decimal number that makes up all of `word`.
bool ReadByte(std::string_view word, std::uint8_t* value) {
    // from_chars into unsigned takes no sign, so "+5" and "-5" are refused, and "256" fails the
    // range check.
    unsigned number = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
    if (word.empty() || error != std::errc{} || end != word.data() + word.size() || number > 255) {
        return false;
    }
    *value = static_cast<std::uint8_t>(number);
    return true;
}

} // namespace

// The first line carrying the key wins. Each pass moves past the line and its line ends. A line
// that starts on a character other than a line end is never empty, so the loop always advances.
std::optional<std::string_view> SettingsValue(std::string_view text, std::string_view key) {
    if (key.empty()) {
        return std::nullopt;
    }
    std::size_t start = 0;
    while (start < text.size()) {
        const std::string_view line = LineAt(text, start);
        if (const auto value = ValueOfLine(line, key)) {
            return value;
        }
        start += line.size();
        while (start < text.size() && IsLineEnd(text[start])) {
            ++start;
        }
    }
    return std::nullopt;
}

bool SettingsTakeText(std::string_view text, std::string_view key, char* field,
                      std::size_t capacity) {
    // The field is emptied first, so a missing key leaves it as an empty string.
    field[0] = '\0';
    const auto value = SettingsValue(text, key);
    if (!value) {
        return false;
    }
    // A NUL inside the value would end the field there anyway.
    const std::string_view kept = value->substr(0, std::min(value->size(), capacity));
    const std::size_t length = ::strnlen(kept.data(), kept.size());
    std::memcpy(field, kept.data(), length);
    // Up to capacity characters are copied and the terminator goes after them, so field needs room
    // for capacity + 1 chars. An empty value returns false even though the key was found.
    field[length] = '\0';
    return length > 0;
}

bool SettingsTakeNumber(std::string_view text, std::string_view key, std::int32_t* value) {
    auto found = SettingsValue(text, key);
    if (!found) {
        return false;
    }
    std::string_view digits = *found;
    while (!digits.empty() && IsBlank(digits.front())) {
        digits.remove_prefix(1);
    }
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Digits are read up to the first other character and capped at 2147483648 at each step, so
    // nothing overflows. "99999999999" gives 2147483647, "-99999999999" gives -2147483648, and a
    // value with no digits gives 0 and true.
    std::int64_t number = 0;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            break;
        }
        number = std::min(number * 10 + (c - '0'), kLimit);
    }
    number = negative ? -number : std::min(number, kLimit - 1);
    *value = static_cast<std::int32_t>(number);
    return true;
}

bool SettingsTakeFive(std::string_view text, std::string_view key,
                      std::array<std::uint8_t, 5>* values) {
    auto found = SettingsValue(text, key);
    if (!found) {
        return false;
    }
    // Only the first 63 characters are read. Each of five blank-separated words must be a number
    // from 0 to 255. Words after the fifth are ignored, and "1 2 3 4" fails on the empty fifth
    // word.
    std::string_view rest = found->substr(0, std::min(found->size(), kFiveTextMax));
    // The numbers go into a local array, so *values is left untouched when any word fails.
    std::array<std::uint8_t, 5> read{};
    for (std::uint8_t& number : read) {
        while (!rest.empty() && IsBlank(rest.front())) {
            rest.remove_prefix(1);
        }
        std::size_t length = 0;
        while (length < rest.size() && !IsBlank(rest[length])) {
            ++length;
        }
        if (!ReadByte(rest.substr(0, length), &number)) {
            return false;
        }
        rest.remove_prefix(length);
    }
    *values = read;
    return true;
}

FixedText<16> SettingsNumberedKey(std::string_view prefix, std::size_t index) {
    FixedText<16> key;
    // The index takes at least two digits: "cal" with 3 gives "cal03", and with 123 gives
    // "cal123". snprintf cuts off anything that does not fit the buffer.
    std::snprintf(key.data(), key.chars.size(), "%.*s%02u", static_cast<int>(prefix.size()),
                  prefix.data(), static_cast<unsigned>(index));
    return key;
}
