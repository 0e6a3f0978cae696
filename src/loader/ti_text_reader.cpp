#include "loader/ti_text_reader.h"

namespace {

constexpr std::uint32_t kVectorBase = 0xFFE0;
constexpr std::uint32_t kVectorTop = 0xFFFF;
constexpr std::uint32_t kSkippedFrom = 0xFA00; // never programmed
constexpr std::uint32_t kSkippedTo = 0xFDFF;
constexpr std::uint32_t kHighestAddress = 0xFFFFF; // five hex digits

constexpr char kUpperDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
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

// Hex digits of `data` in groups of four (a low byte, then a high byte); calls
// `word` with the four digits of each group in file order. Returns how many
// digits were left over at the end (0 to 3), left in `rest`.
template <typename WordSink>
std::size_t GroupWords(std::string_view data, char (&rest)[4], WordSink word) {
    std::size_t filled = 0;
    for (const char c : data) {
        if (HexValue(c) < 0) {
            continue;
        }
        rest[filled++] = c;
        if (filled == 4) {
            word(rest);
            filled = 0;
        }
    }
    return filled;
}

void AppendWord(std::string& text, const char (&group)[4]) {
    // The file holds the low byte first; the image text writes the high byte first.
    text += group[2];
    text += group[3];
    text += group[0];
    text += group[1];
}

void AppendSegment(std::string& text, std::uint32_t address, std::string_view data) {
    text += '@';
    for (int shift = 16; shift >= 0; shift -= 4) {
        text += kUpperDigits[(address >> shift) & 0xF];
    }
    char group[4];
    const std::size_t rest =
        GroupWords(data, group, [&](const char(&g)[4]) { AppendWord(text, g); });
    if (rest > 0) {
        // An odd trailing byte (or lone digits) is completed with F digits.
        for (std::size_t i = rest; i < 4; ++i) {
            group[i] = 'F';
        }
        AppendWord(text, group);
    }
}

TiTextFault FillVectors(std::array<std::int32_t, 16>& vectors, std::uint32_t address,
                        std::string_view data) {
    if ((address - kVectorBase) % 2 != 0) {
        return TiTextFault::VectorOutOfTable;
    }
    std::size_t entry = (address - kVectorBase) / 2;
    bool beyond = false;
    char group[4];
    const std::size_t rest = GroupWords(data, group, [&](const char(&g)[4]) {
        if (entry >= vectors.size()) {
            beyond = true;
            return;
        }
        vectors[entry++] =
            (HexValue(g[2]) << 12) | (HexValue(g[3]) << 8) | (HexValue(g[0]) << 4) | HexValue(g[1]);
    });
    if (beyond) {
        return TiTextFault::VectorOutOfTable;
    }
    return rest == 0 ? TiTextFault::None : TiTextFault::PartialVector;
}

// The address right after "@" at `at`; false when there is none or it is too high.
bool ReadAddress(std::string_view file, std::size_t at, std::uint32_t* address) {
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (std::size_t i = at; i < file.size(); ++i) {
        const int v = HexValue(file[i]);
        if (v < 0) {
            break;
        }
        value = value * 16 + static_cast<std::uint32_t>(v);
        if (value > kHighestAddress) {
            return false;
        }
        ++digits;
    }
    *address = value;
    return digits > 0;
}

} // namespace

const char* TiTextFaultText(TiTextFault fault) {
    switch (fault) {
    case TiTextFault::None:
        return "valid";
    case TiTextFault::NoStartMark:
        return "does not begin with '@'";
    case TiTextFault::NoEndMark:
        return "has no end mark 'q'";
    case TiTextFault::BadAddress:
        return "has a segment without a readable address";
    case TiTextFault::NoLineFeed:
        return "has no line feed after a segment address";
    case TiTextFault::PartialVector:
        return "ends its vector segment in an incomplete word";
    case TiTextFault::VectorOutOfTable:
        return "has vector words outside 0xFFE0..0xFFFE";
    case TiTextFault::NoVectorSegment:
        return "has no vector segment";
    }
    return "is not valid";
}

TiTextFault ReadTiText(std::string_view file, TiTextImage* image) {
    if (file.empty() || file.front() != '@') {
        return TiTextFault::NoStartMark;
    }
    const std::size_t endMark = file.find('q');
    if (endMark == std::string_view::npos) {
        return TiTextFault::NoEndMark;
    }
    TiTextImage made;
    made.vectors.fill(0xFFFF);
    bool vectorsSeen = false;

    std::size_t position = 0; // at a segment's "@"
    while (position < endMark) {
        std::size_t end = file.find('@', position + 1);
        if (end == std::string_view::npos || end > endMark) {
            end = endMark;
        }
        std::uint32_t address = 0;
        if (!ReadAddress(file.substr(0, end), position + 1, &address)) {
            return TiTextFault::BadAddress;
        }
        const std::size_t lineFeed = file.find('\n', position);
        if (lineFeed == std::string_view::npos || lineFeed >= end) {
            return TiTextFault::NoLineFeed;
        }
        const std::string_view data = file.substr(lineFeed + 1, end - lineFeed - 1);

        if (address >= kVectorBase && address <= kVectorTop) {
            vectorsSeen = true;
            const TiTextFault fault = FillVectors(made.vectors, address, data);
            if (fault != TiTextFault::None) {
                return fault;
            }
        } else if (address < kSkippedFrom || address >= kSkippedTo) {
            AppendSegment(made.text, address, data);
        }
        position = end;
    }
    if (!vectorsSeen) {
        return TiTextFault::NoVectorSegment;
    }
    *image = std::move(made);
    return TiTextFault::None;
}
