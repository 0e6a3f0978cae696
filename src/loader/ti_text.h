#pragma once
// Loading a TI-Text firmware file into the loader context.

#include "loader/bsl_context.h"
#include "loader/ti_text_reader.h"

#include <cstdint>
#include <vector>

// Maximum size of a firmware file: far above any instrument's memory written
// as TI-Text; anything bigger is not a firmware file.
inline constexpr long kTiTextMaxFileSize = 8L * 1024 * 1024;

// Reads the TI-Text file at `path` and, on success, replaces the context's
// image text, vectors, imageName, imageType and imageVersion (the identity
// comes from the file name, e.g. "TCD 1-04.txt" is "TCD 1.04", type 13,
// version 104). Returns 1; -100 not a valid TI-Text file; -60 out of memory;
// the negated system error when the file cannot be read. Every failure keeps
// the previous image, vectors and identity.
int BSLLoadTIFile(BSLContext* context, const char* path);

// The same; for -100 `problem` (if given) says what is wrong with the file and where.
int BSLLoadTIFile(BSLContext* context, const char* path, TiTextProblem* problem);

// One segment of the context's image text: its start address and byte count.
struct ImageSegment {
    std::uint32_t address;
    std::uint32_t bytes;
};

// The segments of the context's image text, in order.
std::vector<ImageSegment> BSLImageSegments(const BSLContext* context);
