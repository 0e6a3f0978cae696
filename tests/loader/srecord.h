#pragma once
// srecord's srec_cat as an independent reader of TI-Text files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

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
