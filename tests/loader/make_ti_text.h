#pragma once
// TI-Text firmware files made up for tests and benchmarks: segments of
// pseudo-random bytes at chosen addresses, and a vector table.

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

struct TiTextSegment {
    std::uint32_t address;
    std::uint32_t bytes;
};

// A TI-Text file of `segments` (bytes drawn from `seed`) and a vector table
// whose reset vector is `reset` and whose other entries point just after it.
inline std::string MakeTiText(const std::vector<TiTextSegment>& segments, std::uint32_t seed,
                              std::uint16_t reset) {
    std::mt19937 random(seed);
    std::string file;
    char piece[16];
    const auto line = [&](const std::vector<std::uint8_t>& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            std::snprintf(piece, sizeof piece, "%02X", bytes[i]);
            file += piece;
            file += (i % 16 == 15 || i + 1 == bytes.size()) ? '\n' : ' ';
        }
    };
    for (const TiTextSegment& segment : segments) {
        std::snprintf(piece, sizeof piece, "@%X\n", segment.address);
        file += piece;
        std::vector<std::uint8_t> bytes(segment.bytes);
        for (std::uint8_t& b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        line(bytes);
    }
    std::vector<std::uint8_t> vectors;
    for (int entry = 0; entry < 16; ++entry) {
        const std::uint16_t word = entry == 15 ? reset : static_cast<std::uint16_t>(reset + 2);
        vectors.push_back(static_cast<std::uint8_t>(word & 0xFF));
        vectors.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    file += "@FFE0\n";
    line(vectors);
    return file + "q\n";
}

// A VS4 image that uses its whole address range: below the loader area, in
// the vector segment, and above 64 KiB up to the end of the flash.
inline std::vector<TiTextSegment> Vs4Segments(std::uint32_t scale) {
    return {{0x2200, 1500 * scale},
            {0xF800, 256},
            {0xFE00, 64},
            {0x10000, 2500 * scale},
            {0x1FF00 - 1024 * scale, 1024 * scale}};
}

// `file` with 1 to `maxEdits` characters changed, inserted or removed, drawn
// from the characters TI-Text is made of and a few it is not.
inline std::string MutateTiText(std::string file, std::mt19937& random, int maxEdits) {
    static const std::string alphabet = "@q\n\r 0123456789ABCDEFabcdefxX.-";
    for (int edits = 1 + static_cast<int>(random() % static_cast<unsigned>(maxEdits));
         edits > 0 && !file.empty(); --edits) {
        const std::size_t at = random() % file.size();
        switch (random() % 3) {
        case 0:
            file[at] = alphabet[random() % alphabet.size()];
            break;
        case 1:
            file.insert(at, 1, alphabet[random() % alphabet.size()]);
            break;
        default:
            file.erase(at, 1);
            break;
        }
    }
    return file;
}
