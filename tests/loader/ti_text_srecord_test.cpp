// The TI-Text reader against srecord's srec_cat over made-up files, valid ones
// and mutated ones (fixed seeds): what both read must give the same bytes at
// the same addresses, and every file only one of them reads is a case listed
// below with the reason.

#include "loader/ti_text_reader.h"
#include "make_ti_text.h"
#include "srecord.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>

namespace {

using Memory = std::map<std::uint32_t, std::uint8_t>;

constexpr std::uint32_t kVectorBase = 0xFFE0;

// Files srecord reads and the reader refuses, by the reader's reason.
const std::map<TiTextFault, const char*> kOnlySrecordReads{
    {TiTextFault::BadByte, "srecord takes a lone digit as a byte and reads glued digits and a "
                           "'q' after data; the reader wants two digits a byte, nothing else"},
    {TiTextFault::TextAfterAddress, "srecord reads data on an '@' line; the reader refuses it"},
    {TiTextFault::NoEndMark, "srecord does not need the end mark"},
    {TiTextFault::NoVectorSegment, "srecord reads any memory; the loader needs the vectors"},
    {TiTextFault::NoResetVector, "srecord reads any memory; a firmware without its reset "
                                 "vector cannot start"},
    {TiTextFault::PartialVector, "srecord reads odd bytes; vectors are whole words"},
    {TiTextFault::VectorOutOfTable, "srecord reads past 0xFFFF; the vector table ends there"},
    {TiTextFault::Overlap, "srecord takes bytes written twice with the same value; the reader "
                           "refuses any overlap"},
    {TiTextFault::BadAddress, "srecord warns about addresses above 0xFFFFF but reads them"},
    {TiTextFault::PastHighestAddress, "srecord reads data past 0xFFFFF; no instrument has it"},
    {TiTextFault::LoaderAreaOverrun, "srecord reads any memory; the loader's own area is never "
                                     "programmed, and dropping a segment that runs on out of it "
                                     "would lose its bytes"},
};

// srecord's own TI-Text output: "@" lines and bytes of two digits, then "q".
Memory ReadCanonical(const std::string& text) {
    Memory memory;
    std::istringstream in(text);
    std::string token;
    std::uint32_t address = 0;
    while (in >> token && token != "q") {
        if (token[0] == '@') {
            address = static_cast<std::uint32_t>(std::stoul(token.substr(1), nullptr, 16));
        } else {
            memory[address++] = static_cast<std::uint8_t>(std::stoul(token, nullptr, 16));
        }
    }
    return memory;
}

// The reader's image: the words of the image text and the 16 vectors.
Memory ImageMemory(const TiTextImage& image) {
    Memory memory;
    const std::string& text = image.text;
    std::uint32_t address = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '@') {
            address = static_cast<std::uint32_t>(std::stoul(text.substr(i + 1, 5), nullptr, 16));
            i += 6;
            continue;
        }
        const auto word = static_cast<std::uint32_t>(std::stoul(text.substr(i, 4), nullptr, 16));
        memory[address++] = static_cast<std::uint8_t>(word & 0xFF);
        memory[address++] = static_cast<std::uint8_t>(word >> 8);
        i += 4;
    }
    for (std::uint32_t entry = 0; entry < 16; ++entry) {
        const auto word = static_cast<std::uint32_t>(image.vectors[entry]);
        memory[kVectorBase + 2 * entry] = static_cast<std::uint8_t>(word & 0xFF);
        memory[kVectorBase + 2 * entry + 1] = static_cast<std::uint8_t>(word >> 8);
    }
    return memory;
}

// A valid file in the many forms writers use: segments that touch, code that
// runs into the vectors, lower case, tabs, CR LF, blank lines, short lines.
std::string ValidFile(std::mt19937& random) {
    std::string file = random() % 4 == 0 ? "\n  \n" : "";
    const char* lineEnd = random() % 3 == 0 ? "\r\n" : "\n";
    const char* format = random() % 4 == 0 ? "%02x" : "%02X";
    const std::uint32_t starts[] = {0x1000, 0x1100, 0x1200, 0x3000,
                                    0xF000, 0xFA00, 0xFE00, 0x10000};
    std::uint32_t address = starts[random() % 8];
    const int segments = 1 + static_cast<int>(random() % 3);
    char piece[16];
    const auto bytes = [&](std::uint32_t count) {
        const std::uint32_t perLine = 1 + random() % 16;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::snprintf(piece, sizeof piece, format, static_cast<unsigned>(random() % 256));
            file += piece;
            file += (i % perLine == perLine - 1 || i + 1 == count) ? lineEnd
                    : random() % 8 == 0                            ? "\t"
                                                                   : " ";
        }
    };
    for (int s = 0; s < segments && address < 0xFF00; ++s) {
        std::snprintf(piece, sizeof piece, "@%X", address);
        file += piece;
        file += lineEnd;
        const std::uint32_t count = 1 + random() % 300;
        bytes(count);
        address += count + (random() % 2 == 0 ? 0 : 2 * (random() % 64)); // touching or not
    }
    if (address < kVectorBase && random() % 3 == 0) { // code merged with the vectors
        std::snprintf(piece, sizeof piece, "@%X", kVectorBase - 32);
        file += piece;
        file += lineEnd;
        bytes(64);
    } else {
        file += "@FFE0";
        file += lineEnd;
        bytes(32);
    }
    return file + "q" + lineEnd;
}

// How many files both readers took, and how many only srecord did.
struct Tally {
    int bothRead = 0;
    int onlySrecord = 0;
};

// Reads `file` with both: what both read must be the same bytes, and a file
// that only srecord reads must be a listed case.
void Compare(const std::string& file, const TempDir& dir, Tally& tally) {
    const std::string path = dir.file("image.txt");
    const std::string out = dir.file("srecord.txt");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
    std::remove(out.c_str());
    const bool srecordReads = RunSrecCat(path, "-o '" + out + "' -ti-txt");
    TiTextImage image;
    TiTextProblem problem;
    const TiTextFault fault = ReadTiText(file, &image, &problem);

    if (fault != TiTextFault::None) {
        if (srecordReads) {
            ++tally.onlySrecord;
            EXPECT_EQ(kOnlySrecordReads.count(fault), 1U) << TiTextProblemText(problem);
        }
        return;
    }
    // Nothing the reader takes is refused by srecord.
    ASSERT_TRUE(srecordReads);
    ++tally.bothRead;
    std::ifstream in(out);
    const Memory srecord = ReadCanonical(std::string(std::istreambuf_iterator<char>(in), {}));
    const Memory reader = ImageMemory(image);
    for (const auto& [address, byte] : srecord) {
        const auto mine = reader.find(address);
        if (mine == reader.end()) {
            // Segments that start in the loader's own area are never programmed.
            EXPECT_TRUE(address >= kLoaderAreaFrom && address < kLoaderAreaTo) << address;
        } else {
            EXPECT_EQ(mine->second, byte) << "at 0x" << std::hex << address;
        }
    }
    for (const auto& [address, byte] : reader) {
        // Beyond srecord's bytes: the 0xFF that completes an odd last word, and vectors
        // the file leaves unset.
        if (srecord.count(address) == 0) {
            EXPECT_EQ(byte, 0xFF) << "at 0x" << std::hex << address;
        }
    }
}

TEST(TiTextAgainstSrecord, SameBytesWhereBothReadAndListedReasonsWhereOnlyOneDoes) {
    std::mt19937 random(20260612);
    TempDir dir;
    Tally tally;
    for (int round = 0; round < 160; ++round) {
        std::string file = ValidFile(random);
        if (round % 2 == 1) {
            file = MutateTiText(file, random, 3);
        }
        SCOPED_TRACE("round " + std::to_string(round) + ":\n" + file);
        Compare(file, dir, tally);
    }
    // Both kinds of file occur, so the comparison means something.
    EXPECT_GT(tally.bothRead, 60);
    EXPECT_GT(tally.onlySrecord, 10);
}

// The fuzzers' seeds and every input that ever found a fault in the reader.
TEST(TiTextAgainstSrecord, TheFuzzInputsToo) {
    TempDir dir;
    Tally tally;
    int files = 0;
    for (const char* folder : {"corpus/ti_text", "regressions/ti_text"}) {
        const std::filesystem::path inputs = std::filesystem::path(QUEN_FUZZ_DIR) / folder;
        if (!std::filesystem::is_directory(inputs)) {
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(inputs)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string file{std::istreambuf_iterator<char>(in), {}};
            SCOPED_TRACE(entry.path().string());
            Compare(file, dir, tally);
            ++files;
        }
    }
    EXPECT_GT(files, 20);
    EXPECT_GT(tally.bothRead, 5);
}

} // namespace
