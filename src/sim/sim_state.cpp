// State file, one item a line:
//   QuenBSL simulator state 1
//   type TCD / version 1.03 / next-version 1.04 / mode loader|firmware
//   code-good 1 / wrote 0 / conflict 0 / clock-offset -3600
//   erased 1000 1080 1100 ...          segments the loader erased (hexadecimal)
//   setting KEY VALUE                  %XX escapes for blanks, controls and %
//   memory 01200 <64 hex digits>       32 bytes; rows all 0xFF are left out
//   end

#include "sim/sim_state.h"

#include "sim/sim_instrument.h"
#include "sim/sim_text.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The first line of a state file must equal this exactly, or the load returns -1.
constexpr std::string_view kHeader = "QuenBSL simulator state 1";
// 32 bytes a row, written as 64 hex digits after a five-digit hex address.
constexpr std::size_t kRow = 32;

// Keeps each item on one line and the first blank of a setting line as the split between key and
// value: "a b" becomes "a%20b" and "50%" becomes "50%25".
std::string Escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F || c == '%') {
            char escape[4];
            // Four characters hold "%XX" and its terminator.
            std::snprintf(escape, sizeof escape, "%%%02X", b);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

bool Unescape(std::string_view text, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out->push_back(text[i]);
            continue;
        }
        // A "%" needs two characters after it: "%4" at the end of the text fails the whole line.
        if (i + 2 >= text.size()) {
            return false;
        }
        const int high = SimHexDigit(text[i + 1]);
        const int low = SimHexDigit(text[i + 2]);
        if (high < 0 || low < 0) {
            return false;
        }
        out->push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

template <typename T>
bool ParseNumber(std::string_view text, T* value, int base = 10) {
    if (text.empty()) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
    return error == std::errc{} && end == text.data() + text.size();
}

bool ParseFlag(std::string_view text, bool* flag) {
    // Only "0" and "1" are flags; "true" or "01" fail the load.
    if (text != "0" && text != "1") {
        return false;
    }
    *flag = text == "1";
    return true;
}

bool ParseRow(std::string_view rest, std::vector<std::uint8_t>& bytes) {
    const std::size_t blank = rest.find(' ');
    std::uint32_t address = 0;
    // "01200 AABB" puts 0xAA at 0x1200 and 0xBB at 0x1201.
    if (blank == std::string_view::npos || !ParseNumber(rest.substr(0, blank), &address, 16)) {
        return false;
    }
    const std::string_view digits = rest.substr(blank + 1);
    // An odd digit count, or a row reaching past the end of the memory image, fails the load.
    if (digits.size() % 2 != 0 || address + digits.size() / 2 > bytes.size()) {
        return false;
    }
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = SimHexDigit(digits[i]);
        const int low = SimHexDigit(digits[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes[address + i / 2] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

// Reads one "name rest" line into `copy`; false when malformed.
bool ReadItem(std::string_view name, std::string_view rest, SimInstrument& copy, bool* sawType) {
    if (name == "type") {
        *sawType = rest == copy.model.code;
        return *sawType;
    }
    if (name == "version") {
        copy.version = rest;
        return !rest.empty();
    }
    if (name == "next-version") {
        copy.nextVersion = rest;
        return !rest.empty();
    }
    if (name == "mode") {
        if (rest != "loader" && rest != "firmware") {
            return false;
        }
        copy.mode = rest == "loader" ? SimMode::Loader : SimMode::Firmware;
        return true;
    }
    if (name == "code-good") {
        return ParseFlag(rest, &copy.codeGood);
    }
    if (name == "wrote") {
        return ParseFlag(rest, &copy.memory.programming().wrote);
    }
    if (name == "conflict") {
        return ParseFlag(rest, &copy.memory.programming().conflict);
    }
    if (name == "clock-offset") {
        return ParseNumber(rest, &copy.clockOffset);
    }
    if (name == "erased") {
        // Blank-separated hex addresses; a bare "erased" line adds none and is accepted.
        std::istringstream words{std::string(rest)};
        std::string word;
        while (words >> word) {
            std::uint32_t address = 0;
            if (!ParseNumber(std::string_view(word), &address, 16)) {
                return false;
            }
            copy.memory.programming().erased.insert(address);
        }
        return true;
    }
    if (name == "setting") {
        // The key ends at the first blank, which Escape keeps out of keys; an empty value arrives
        // as the empty text after that blank.
        const std::size_t blank = rest.find(' ');
        std::string key;
        std::string value;
        if (blank == std::string_view::npos || !Unescape(rest.substr(0, blank), &key) ||
            !Unescape(rest.substr(blank + 1), &value)) {
            return false;
        }
        copy.settings[key] = value;
        return true;
    }
    if (name == "memory") {
        return ParseRow(rest, copy.memory.bytes());
    }
    // An unknown item name fails the whole load.
    return false;
}

} // namespace

bool SimSaveState(const SimInstrument& instrument, const std::string& path) {
    std::ostringstream out;
    out << kHeader << '\n';
    out << "type " << instrument.model.code << '\n';
    out << "version " << instrument.version << '\n';
    out << "next-version " << instrument.nextVersion << '\n';
    // Any mode other than Loader is written as "firmware".
    out << "mode " << (instrument.mode == SimMode::Loader ? "loader" : "firmware") << '\n';
    const SimProgramming& programming = instrument.memory.programming();
    out << "code-good " << (instrument.codeGood ? 1 : 0) << '\n';
    out << "wrote " << (programming.wrote ? 1 : 0) << '\n';
    out << "conflict " << (programming.conflict ? 1 : 0) << '\n';
    out << "clock-offset " << instrument.clockOffset << '\n';
    out << "erased";
    // Each erased address follows a blank, in hexadecimal without padding, in the set's iteration
    // order.
    for (const std::uint32_t address : programming.erased) {
        char text[16];
        std::snprintf(text, sizeof text, " %X", static_cast<unsigned>(address));
        out << text;
    }
    out << '\n';
    // Settings are written in the store's iteration order, each key and value escaped.
    for (const auto& [key, value] : instrument.settings) {
        out << "setting " << Escape(key) << ' ' << Escape(value) << '\n';
    }
    const std::vector<std::uint8_t>& bytes = instrument.memory.bytes();
    // Rows whose 32 bytes are all 0xFF are left out; the load starts from an all-0xFF image, so
    // they come back the same.
    for (std::size_t row = 0; row < bytes.size(); row += kRow) {
        bool erased = true;
        for (std::size_t i = row; i < row + kRow; ++i) {
            erased = erased && bytes[i] == 0xFF;
        }
        if (erased) {
            continue;
        }
        char text[16];
        std::snprintf(text, sizeof text, "memory %05X ", static_cast<unsigned>(row));
        out << text;
        for (std::size_t i = row; i < row + kRow; ++i) {
            std::snprintf(text, sizeof text, "%02X", bytes[i]);
            out << text;
        }
        out << '\n';
    }
    out << "end\n";

    // Written beside the file and renamed, so a stop in the middle never leaves half a state.
    const std::string temporary = path + ".new";
    {
        // The scope closes the temporary file before the rename.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << out.str();
        // A failed write leaves the earlier state file as it was and returns false.
        if (!file.good()) {
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

int SimLoadState(SimInstrument& instrument, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A missing or unreadable file returns 0, which tells the caller there was no state, apart
    // from -1 for a malformed one and 1 for a loaded one.
    if (!file.is_open()) {
        return 0;
    }
    std::string line;
    if (!std::getline(file, line) || line != kHeader) {
        return -1;
    }
    // Read into fresh storage and take it over only when the whole file is good.
    SimInstrument copy(instrument.model, instrument.config);
    // All 0xFF so rows the file leaves out read as erased, and an empty store so only the file's
    // settings remain.
    copy.memory.bytes().assign(copy.memory.bytes().size(), 0xFF);
    copy.settings.clear();
    bool sawType = false;
    bool sawEnd = false;
    while (std::getline(file, line)) {
        // Lines after "end" are never read.
        if (line == "end") {
            sawEnd = true;
            break;
        }
        const std::size_t blank = line.find(' ');
        const std::string_view name = std::string_view(line).substr(0, blank);
        // A line without a blank is an item name with empty rest.
        const std::string_view rest = blank == std::string::npos
                                          ? std::string_view{}
                                          : std::string_view(line).substr(blank + 1);
        if (!ReadItem(name, rest, copy, &sawType)) {
            return -1;
        }
    }
    // A file cut short before "end", or without "type", returns -1 and leaves the instrument
    // unchanged.
    if (!sawType || !sawEnd) {
        return -1;
    }
    // Only these fields are taken over from the copy; the rest of the instrument stays as it was.
    instrument.version = copy.version;
    instrument.nextVersion = copy.nextVersion;
    instrument.mode = copy.mode;
    instrument.codeGood = copy.codeGood;
    instrument.clockOffset = copy.clockOffset;
    instrument.settings = copy.settings;
    instrument.memory.bytes() = copy.memory.bytes();
    instrument.memory.programming() = copy.memory.programming();
    return 1;
}

bool SimDumpMemory(const SimInstrument& instrument, const std::string& path) {
    // The raw memory image, no header, replacing any file at the path.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::vector<std::uint8_t>& bytes = instrument.memory.bytes();
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return file.good();
}
