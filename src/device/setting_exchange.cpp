// The exchange, answer acceptance and answer readers of the settings and
// maintenance commands.

#include "device/setting_exchange.h"

#include <cstdio>
#include <cstring>

namespace {

bool IsBlank(char c) {
    // These are the same characters isspace accepts in the C locale.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// DigitValue returns -1 for any character that is not a digit of `base`; letters count only in
// base 16. For example, 'b' gives 11 in base 16 and -1 in base 10.
int DigitValue(char c, unsigned base) {
    int digit = -1;
    if (c >= '0' && c <= '9') {
        digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
    }
    return digit;
}

// Reads blanks, an optional sign and digits of `base` from `*text`. False when
// no digit follows or the magnitude passes `limit`.
bool ScanNumber(const char** text, unsigned base, bool allowSign, std::uint64_t limit,
                bool* negative, std::uint64_t* magnitude) {
    // The scan works on a copy, so `*text` moves only when the number is accepted.
    const char* p = *text;
    while (IsBlank(*p)) {
        ++p;
    }
    *negative = false;
    if (allowSign && (*p == '+' || *p == '-')) {
        *negative = *p == '-';
        ++p;
    }
    // "0x" is skipped only when a hexadecimal digit follows it. "0xg" therefore reads as 0 and
    // stops at 'x'.
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2], 16) >= 0) {
        p += 2;
    }
    std::uint64_t value = 0;
    const char* first = p;
    // The terminating null has no digit value, so the loop never reads past the end of the string.
    for (int digit = DigitValue(*p, base); digit >= 0; digit = DigitValue(*++p, base)) {
        value = value * base + static_cast<unsigned>(digit);
        // The check after each digit keeps the value far below 64-bit overflow, since no limit
        // passed in exceeds 0xFFFFFFFF. For example, "4294967296" fails on its last digit.
        if (value > limit) {
            return false;
        }
    }
    // Blanks or a sign with no digit after them fail without moving `*text`.
    if (p == first) {
        return false;
    }
    *magnitude = value;
    *text = p;
    return true;
}

// A number without sign up to 0xFFFFFFFF.
bool ScanUnsignedInBase(const char** text, unsigned base, std::uint32_t* value) {
    const char* p = *text;
    bool negative = false;
    std::uint64_t magnitude = 0;
    // Signs are not accepted, so "-5" fails at the '-'.
    if (!ScanNumber(&p, base, false, 0xFFFFFFFFULL, &negative, &magnitude)) {
        return false;
    }
    *value = static_cast<std::uint32_t>(magnitude);
    *text = p;
    return true;
}

} // namespace

SettingExchange::SettingExchange(DeviceLink& link, const char* command, char terminator,
                                 std::uint32_t timeoutMs, std::uint32_t capacity) {
    // The capacity is capped at the buffer's 128 bytes. For example, 32 lets DeviceCommand fill at
    // most 32 bytes.
    std::uint32_t length = capacity < sizeof answer ? capacity : sizeof answer;
    result = DeviceCommand(link, command, terminator, timeoutMs, answer, &length, &elapsed);
}

bool SettingExchange::contains(std::string_view piece) const {
    return std::string_view(answer).find(piece) != std::string_view::npos;
}

bool SetAccepted(const DeviceLink& link, const SettingExchange& exchange) {
    if (exchange.result <= 0) {
        return false;
    }
    // The acceptance text depends on the firmware: "OK" when newFirmware is set, otherwise a
    // carriage return followed by '>'.
    return link.info.newFirmware != 0 ? exchange.contains("OK") : exchange.contains("\r>");
}

const char* AfterFirstCr(const char* answer) {
    const char* cr = std::strchr(answer, '\r');
    return cr != nullptr ? cr + 1 : answer;
}

std::string_view LineAfterFirstCr(const char* answer, std::size_t max) {
    const char* start = AfterFirstCr(answer);
    // A line feed is skipped only when a carriage return was found. For example, "get\r\nABC\r>"
    // yields "ABC".
    if (start != answer && *start == '\n') {
        ++start;
    }
    std::size_t length = std::strcspn(start, "\r");
    // A line feed just before the next carriage return or the end is dropped, so "x\r12\n" yields
    // "12".
    if (length > 0 && start[length - 1] == '\n') {
        --length;
    }
    return {start, length < max ? length : max};
}

bool ScanInt(const char** text, std::int32_t* value) {
    const char* p = *text;
    bool negative = false;
    std::uint64_t magnitude = 0;
    // The limit lets "-2147483648" through, while the second test rejects a positive 2147483648.
    if (!ScanNumber(&p, 10, true, 0x80000000ULL, &negative, &magnitude) ||
        (!negative && magnitude > 0x7FFFFFFFULL)) {
        return false;
    }
    *value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                      : static_cast<std::int32_t>(magnitude);
    *text = p;
    return true;
}

bool ScanUnsigned(const char** text, std::uint32_t* value) {
    return ScanUnsignedInBase(text, 10, value);
}

bool ScanHex(const char** text, std::uint32_t* value) {
    return ScanUnsignedInBase(text, 16, value);
}

bool HasControlCharacter(std::string_view text) {
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        // Tab counts here too, like every character below 32 and DEL.
        if (code < 32 || code == 127) {
            return true;
        }
    }
    return false;
}

std::string LogSafe(std::string_view text) {
    std::string safe;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (c == '\r') {
            safe += "\\r";
        } else if (c == '\n') {
            safe += "\\n";
        } else if (code < 32 || code == 127) {
            // A tab is logged as "\x09"; four characters and the terminator fit in the 8-byte
            // buffer.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
            safe += escaped;
        } else {
            safe += c;
        }
    }
    return safe;
}

int RefuseControlCharacters(DeviceLink& link, const char* operation, std::string_view value) {
    // The value passes through LogSafe, so the refused text cannot split the log line.
    ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                  "%s refused \"%s\": a control character cannot be sent in a command (error %d)",
                  operation, LogSafe(value).c_str(), kDeviceOutOfRange);
    return kDeviceOutOfRange;
}
