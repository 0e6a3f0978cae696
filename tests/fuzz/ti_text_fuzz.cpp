// The TI-Text reader over any bytes: it either refuses the file with a fault
// and a line, or makes an image text of "@" + 5 digits and whole words, with
// a reset vector.

#include "loader/ti_text_reader.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// "@" + five digits, then words of four digits, segment after segment.
bool IsImageText(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] != '@' || at + 6 > text.size()) {
            return false;
        }
        at += 6;
        std::size_t digits = 0;
        for (; at < text.size() && text[at] != '@'; ++at, ++digits) {
            if (!IsHex(text[at])) {
                return false;
            }
        }
        if (digits % 4 != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    TiTextImage image;
    image.text = "untouched";
    TiTextProblem problem;
    const TiTextFault fault = ReadTiText(file, &image, &problem);
    FuzzCheck(fault == problem.fault, "the fault returned and the one described differ");
    if (fault != TiTextFault::None) {
        FuzzCheck(image.text == "untouched", "a refused file changed the image");
        FuzzCheck(!TiTextProblemText(problem).empty(), "a refusal without a text");
        return 0;
    }
    FuzzCheck(IsImageText(image.text), "the image text is malformed");
    FuzzCheck(image.vectors[15] != 0xFFFF, "an image without its reset vector");
    for (const std::int32_t word : image.vectors) {
        FuzzCheck(word >= 0 && word <= 0xFFFF, "a vector beyond 16 bits");
    }
    return 0;
}
