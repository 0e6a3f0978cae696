#pragma once
// How the instrument's parts read what the host sends: command lines ended by
// a carriage return, and hexadecimal numbers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A command line being gathered; longer lines are marked, not kept.
struct SimLineBuffer {
    std::string text;
    bool overflow = false;

    // Adds one byte; true when it was the carriage return that ends the line.
    bool add(std::uint8_t byte, std::size_t max) {
        if (byte == '\r') {
            return true;
        }
        if (text.size() < max) {
            text.push_back(static_cast<char>(byte));
        } else {
            overflow = true;
        }
        return false;
    }
    // Hands the finished line over and starts the next one.
    std::string take(bool* tooLong) {
        std::string line = std::move(text);
        *tooLong = overflow;
        text.clear();
        overflow = false;
        return line;
    }
};

// Value of a hexadecimal digit of either case; -1 for any other character.
inline int SimHexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// 1 to `maxDigits` hexadecimal digits and nothing else.
inline bool SimReadHex(std::string_view digits, std::size_t maxDigits, std::uint32_t* value) {
    if (digits.empty() || digits.size() > maxDigits) {
        return false;
    }
    std::uint32_t v = 0;
    for (const char c : digits) {
        const int d = SimHexDigit(c);
        if (d < 0) {
            return false;
        }
        v = v << 4U | static_cast<std::uint32_t>(d);
    }
    *value = v;
    return true;
}
