// Build-time tool: turns the TI-Text file of the embedded firmware into a C++
// source that defines the function FUNCTION returning it.
//
//   quen_embed_firmware TI-TEXT-FILE NAME TYPE CHECK-LENGTH CHECK-SUM FUNCTION OUTPUT.cpp

#include "loader/ti_text_reader.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr std::size_t kCharsPerLine = 96;

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(
            stderr, "usage: %s TI-TEXT-FILE NAME TYPE CHECK-LENGTH CHECK-SUM FUNCTION OUTPUT.cpp\n",
            argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "embed_firmware: cannot open %s\n", argv[1]);
        return 1;
    }
    std::ostringstream content;
    content << in.rdbuf();
    TiTextImage image;
    TiTextProblem problem;
    if (ReadTiText(content.str(), &image, &problem) != TiTextFault::None) {
        std::fprintf(stderr, "embed_firmware: %s %s\n", argv[1],
                     TiTextProblemText(problem).c_str());
        return 1;
    }

    std::ostringstream out;
    out << "// Made at build time from " << Quoted(argv[1]) << "; do not edit.\n"
        << "#include \"loader/embedded_firmware.h\"\n\n"
        << "namespace {\n\nconstexpr char kText[] =\n";
    for (std::size_t at = 0; at < image.text.size(); at += kCharsPerLine) {
        out << "    \"" << image.text.substr(at, kCharsPerLine) << "\"\n";
    }
    if (image.text.empty()) {
        out << "    \"\"\n";
    }
    out << "    ;\n\nconstexpr EmbeddedFirmware kFirmware{\n"
        << "    " << Quoted(argv[2]) << ",\n"
        << "    " << std::strtoul(argv[3], nullptr, 10) << ",\n"
        << "    {kText, sizeof kText - 1},\n    {";
    for (std::size_t i = 0; i < image.vectors.size(); ++i) {
        out << (i == 0 ? "" : ", ") << "0x" << std::hex << image.vectors[i] << std::dec;
    }
    out << "},\n"
        << "    " << std::strtoul(argv[4], nullptr, 10) << "u,\n"
        << "    " << std::strtoll(argv[5], nullptr, 10) << ",\n};\n\n} // namespace\n\n"
        << "const EmbeddedFirmware& " << argv[6] << "() {\n    return kFirmware;\n}\n";

    const std::string made = out.str();
    // Rewrite only on change, so an unchanged image does not rebuild the loader.
    std::ifstream previous(argv[7], std::ios::binary);
    std::ostringstream old;
    old << previous.rdbuf();
    if (!previous || old.str() != made) {
        std::ofstream file(argv[7], std::ios::binary | std::ios::trunc);
        file << made;
        if (!file) {
            std::fprintf(stderr, "embed_firmware: cannot write %s\n", argv[7]);
            return 1;
        }
    }
    return 0;
}
