#pragma once
// Whether a firmware image fits the memory an instrument type's loader can
// program in an update: checked before anything is sent, so that an image that
// cannot be programmed is refused before the instrument is erased.

#include "device/catalogue.h"
#include "loader/bsl_context.h"
#include "loader/ti_text.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Addresses from `first` up to `end` (exclusive).
struct BSLAddressRange {
    std::uint32_t first = 0;
    std::uint32_t end = 0;
};

// Where an update writes on a type: the information segments and the main
// flash that it erases, and the vector segment's code below 0xFFE0 (the loader
// erases that segment when it starts; the vectors themselves come from the
// vector table). Never the loader's own area 0xFA00..0xFDFF, and never above
// 0xFFFF for a loader of four-digit addresses.
struct BSLImageLayout {
    std::array<BSLAddressRange, 6> ranges{};
    std::size_t count = 0;
};

BSLImageLayout BSLWritableLayout(const DeviceIdentity& identity);

// What does not fit: a segment of the image text, or the reset vector.
struct BSLImageRefusal {
    bool resetVector = false; // the reset vector points outside the layout
    ImageSegment segment{};   // the segment that does not fit (when not the reset vector)
    std::uint32_t reset = 0;  // the reset vector
    BSLImageLayout allowed;   // where the type's loader writes
};

// 1 when every segment of the context's image lies inside one range of the
// type's layout and the reset vector points into it; -102 otherwise (logged,
// and described in `refusal` if given); -10 without an image.
int BSLCheckImage(const BSLContext* context, const DeviceIdentity& identity,
                  BSLImageRefusal* refusal);
