#pragma once
// srecord's srec_cat as an independent reader of TI-Text files.

#include "device/catalogue.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// srec_cat from the PATH, or empty.
inline std::string FindSrecCat() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / "srec_cat";
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return {};
}

// Runs srec_cat on the TI-Text file `tiText` with the output arguments
// `output` (its messages go to /dev/null); whether it succeeded. Without
// srec_cat on the PATH the test fails.
inline bool RunSrecCat(const std::string& tiText, const std::string& output) {
    static const std::string srecCat = FindSrecCat();
    if (srecCat.empty()) {
        ADD_FAILURE() << "srec_cat is not on the PATH: install Debian's srecord "
                         "(bash tools/deps.sh does)";
        return false;
    }
    const std::string command =
        "'" + srecCat + "' '" + tiText + "' -ti-txt " + output + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

inline constexpr std::uint32_t kLoaderAreaFrom = 0xFA00; // the loader's own code, never programmed
inline constexpr std::uint32_t kLoaderAreaTo = 0xFE00;

// srecord's reading of a TI-Text file: the address space from 0 to `size`,
// 0xFF where the file sets nothing.
inline std::vector<std::uint8_t> SrecordImage(const std::string& tiText, std::size_t size) {
    TempDir dir;
    const std::string out = dir.file("srecord.bin");
    char range[64];
    std::snprintf(range, sizeof range, "-fill 0xFF 0 0x%zX", size);
    if (!RunSrecCat(tiText, std::string(range) + " -o '" + out + "' -binary")) {
        ADD_FAILURE() << "srec_cat failed on " << tiText;
        return {};
    }
    std::ifstream in(out, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    bytes.resize(size, 0xFF);
    return bytes;
}

// Compares what an update erases and programs in `memory` (an instrument's
// address space): the information segments, the main flash of the type's
// range and the vector segment, outside the loader's own area.
inline void ExpectFlashHolds(const std::vector<std::uint8_t>& memory, const std::string& tiText,
                             const DeviceIdentity& identity) {
    const std::vector<std::uint8_t> expected = SrecordImage(tiText, memory.size());
    ASSERT_EQ(expected.size(), memory.size());
    const std::uint32_t ranges[][2] = {
        {identity.infoStart, identity.infoStart + identity.infoSegments * identity.infoSegmentSize},
        {identity.flashStart, identity.flashEnd},
        {kLoaderAreaTo, 0x10000}};
    int mismatches = 0;
    for (const auto& range : ranges) {
        for (std::uint32_t a = range[0]; a < range[1] && a < memory.size(); ++a) {
            if (a >= kLoaderAreaFrom && a < kLoaderAreaTo) {
                continue;
            }
            if (memory[a] != expected[a] && ++mismatches <= 5) {
                ADD_FAILURE() << std::hex << "at 0x" << a << " the instrument holds 0x"
                              << int{memory[a]} << ", srecord reads 0x" << int{expected[a]};
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}
