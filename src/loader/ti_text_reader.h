#pragma once
// Reads a TI-Text firmware file into the loader's image form: the image text
// (per segment "@" + the address as 5 upper-case hex digits, then each 16-bit
// word as 4 hex digits, high byte first) and the 16-entry vector table.
// Standard library only: the build's firmware embedder uses it too.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

enum class TiTextFault {
    None,
    NoStartMark,      // the file does not begin with "@"
    NoEndMark,        // no "q" in the file
    BadAddress,       // no hex address after "@", or one above 0xFFFFF
    NoLineFeed,       // no line feed after a segment's address
    PartialVector,    // the vector segment ends in an incomplete word
    VectorOutOfTable, // vector words beyond 0xFFFE, or an odd vector address
    NoVectorSegment,  // nothing for 0xFFE0..0xFFFE
};

// A short English phrase for log lines and build messages.
const char* TiTextFaultText(TiTextFault fault);

struct TiTextImage {
    std::string text;
    std::array<std::int32_t, 16> vectors{}; // 0xFFFF where the file sets nothing
};

// Fills `image` from the whole file content `file` (which may hold any bytes).
// Throws only std::bad_alloc.
TiTextFault ReadTiText(std::string_view file, TiTextImage* image);
