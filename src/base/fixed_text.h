#pragma once
// A text field of a plain record: N bytes of storage, always NUL-terminated,
// so at most N - 1 characters are kept and longer text is cut.

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

template <std::size_t N>
struct FixedText {
    static_assert(N > 0);
    static constexpr std::size_t kCapacity = N - 1;

    std::array<char, N> chars{};

    // Keeps the first kCapacity characters of `text`; returns false when it had to cut.
    bool assign(std::string_view text) {
        const std::size_t n = text.size() < kCapacity ? text.size() : kCapacity;
        std::memcpy(chars.data(), text.data(), n);
        chars[n] = '\0';
        return n == text.size();
    }
    void clear() { chars.fill('\0'); }

    [[nodiscard]] std::string_view view() const {
        return {chars.data(), ::strnlen(chars.data(), N)};
    }
    [[nodiscard]] const char* c_str() const { return chars.data(); }
    [[nodiscard]] char* data() { return chars.data(); }
    [[nodiscard]] bool empty() const { return chars[0] == '\0'; }
    [[nodiscard]] std::size_t size() const { return view().size(); }

    friend bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }
};
