#pragma once
// Reads a TI-Text firmware file into the loader's image form: the image text
// (per segment "@" + the address as 5 upper-case hex digits, then each 16-bit
// word as 4 hex digits, high byte first) and the 16-entry vector table.
// Standard library only: the build's firmware embedder uses it too.
//
// The reader is strict: a file is lines of an "@" and a hexadecimal address,
// of bytes written as two hexadecimal digits separated by white space, blank
// lines, and the end mark "q". Anything else is refused with the line it was
// found on, never guessed at.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class TiTextFault {
    None,
    NoStartMark,        // something other than white space before the first "@"
    NoEndMark,          // no "q" in the file
    BadAddress,         // no hex address after "@", or one above 0xFFFFF
    TextAfterAddress,   // more than the address on an "@" line
    BadByte,            // data that is not two hex digits separated by white space
    Overlap,            // a segment starts inside an earlier one
    PartialVector,      // the vector segment ends in an incomplete word
    VectorOutOfTable,   // vector words beyond 0xFFFE, or an odd vector address
    NoVectorSegment,    // nothing for 0xFFE0..0xFFFE
    NoResetVector,      // the vectors leave 0xFFFE unset: the firmware could not start
    TooBig,             // the file is larger than any firmware file can be
    LoaderAreaOverrun,  // a segment starting at 0xFA00..0xFDFE runs on past 0xFE00
    PastHighestAddress, // data beyond 0xFFFFF
};

// A short English phrase that completes "the file ...", for log lines and messages.
const char* TiTextFaultText(TiTextFault fault);

// What made a file invalid, and where.
struct TiTextProblem {
    TiTextFault fault = TiTextFault::None;
    std::size_t line = 0; // line of the file (from 1); 0 when it concerns the whole file
    std::string piece;    // what was found there, printable and short; may be empty
};

// The fault's phrase with its line and piece: "has data that is not ... (line 4: "1 2")".
std::string TiTextProblemText(const TiTextProblem& problem);

struct TiTextImage {
    std::string text;
    std::array<std::int32_t, 16> vectors{}; // 0xFFFF where the file sets nothing
};

// Fills `image` from the whole file content `file` (which may hold any bytes);
// on a fault `image` is left alone and `problem` (if given) says what and where.
// Throws only std::bad_alloc.
TiTextFault ReadTiText(std::string_view file, TiTextImage* image, TiTextProblem* problem = nullptr);
