#pragma once
// The golden files of the settings writers' exact bytes.

#include <fstream>
#include <iterator>
#include <string>

inline std::string Golden(const std::string& name) {
    std::ifstream in(std::string(QUEN_GOLDEN_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
