/*
 * Works out where a type's loader may write during an update and checks an image against that.
 * BSLWritableLayout passes the information segments, each main flash segment the erase walk
 * visits, and the vector segment's code below 0xFFE0 to Add, which clips each to the type's
 * address limit and merges it with the previous range when they touch. BSLCheckImage then requires
 * each image segment, and the two bytes at the reset vector, to lie inside a single range. It logs
 * and records the first one that does not.
 */
#include "loader/image_layout.h"

#include "loader/loader_programming.h"

namespace {

constexpr std::uint32_t kFlashSegment = kBSLFlashSegmentBytes;
constexpr std::uint32_t kVectorSegment = 0xFE00;
constexpr std::uint32_t kVectorBase = 0xFFE0;
constexpr std::uint32_t kFourDigitEnd = 0x10000;
constexpr std::uint32_t kFiveDigitEnd = 0x100000;
constexpr std::size_t kResetEntry = 15;

// Adds [first, end), joined to the last range when the two touch.
void Add(BSLImageLayout& layout, std::uint32_t first, std::uint32_t end, std::uint32_t limit) {
    // Clips to the limit first: with limit 0x10000, 0xF000..0x11000 becomes 0xF000..0x10000, and a
    // range starting at or above the limit is dropped.
    end = end < limit ? end : limit;
    if (first >= end) {
        return;
    }
    // Only the last range is compared, so merging needs ranges to arrive in ascending order: a
    // last range of 0x1000..0x1100 plus 0x1100..0x1200 gives 0x1000..0x1200.
    if (layout.count > 0 && layout.ranges[layout.count - 1].end >= first) {
        BSLAddressRange& last = layout.ranges[layout.count - 1];
        last.end = last.end > end ? last.end : end;
        return;
    }
    // A new range is stored only while the array has room.
    if (layout.count < layout.ranges.size()) {
        layout.ranges[layout.count++] = {first, end};
    }
}

// An empty segment fits when its address lies inside a range, so a zero-byte segment at 0xFFE0
// fails against a range that ends at 0xFFE0.
bool Inside(const BSLImageLayout& layout, std::uint32_t first, std::uint32_t end) {
    for (std::size_t i = 0; i < layout.count; ++i) {
        const BSLAddressRange& range = layout.ranges[i];
        // A segment without data still sets the loader's address there.
        if (first >= range.first && (first < end ? end <= range.end : first < range.end)) {
            return true;
        }
    }
    return false;
}

void Refuse(const BSLContext& context, const DeviceIdentity& identity, const char* what,
            std::uint32_t address) {
    ErrorLogPrint(context.loaderLog, kLogError, kBSLModule,
                  "BSLCheckImage: the %s at %X does not fit the memory the loader of a %s writes",
                  what, address, identity.name.c_str());
}

} // namespace

BSLImageLayout BSLWritableLayout(const DeviceIdentity& identity) {
    const std::uint32_t limit = identity.fiveDigitAddresses != 0 ? kFiveDigitEnd : kFourDigitEnd;
    BSLImageLayout layout;
    Add(layout, identity.infoStart,
        identity.infoStart + identity.infoSegments * identity.infoSegmentSize, limit);
    // The segments the update erases, from the catalogue's first address on.
    bool vectorSegmentAdded = false;
    for (std::uint32_t address = identity.flashStart; address < identity.flashEnd;
         address = BSLNextEraseAddress(address)) {
        const std::uint32_t segment = address & ~(kFlashSegment - 1);
        // The vector range is slotted in as the walk first passes 0xFE00, so Add still sees
        // ascending ranges; when no segment lies above 0xFE00 it is appended after the loop.
        if (!vectorSegmentAdded && segment > kVectorSegment) {
            Add(layout, kVectorSegment, kVectorBase, limit);
            vectorSegmentAdded = true;
        }
        Add(layout, segment < identity.flashStart ? identity.flashStart : segment,
            segment + kFlashSegment, limit);
    }
    if (!vectorSegmentAdded) {
        Add(layout, kVectorSegment, kVectorBase, limit);
    }
    return layout;
}

int BSLCheckImage(const BSLContext* context, const DeviceIdentity& identity,
                  BSLImageRefusal* refusal) {
    if (context == nullptr || !context->imageText) {
        return kBSLMissingArgument;
    }
    BSLImageRefusal found;
    found.allowed = BSLWritableLayout(identity);
    // Entry 15 of the vector table is the reset vector, masked to 16 bits.
    found.reset = static_cast<std::uint32_t>(context->vectors[kResetEntry]) & 0xFFFF;
    int result = 1;
    for (const ImageSegment& segment : BSLImageSegments(context)) {
        if (!Inside(found.allowed, segment.address, segment.address + segment.bytes)) {
            found.segment = segment;
            Refuse(*context, identity, "segment", segment.address);
            result = kBSLImageOutOfRange;
            break;
        }
    }
    // The reset check runs only when every segment fitted, and it needs the whole two-byte word
    // inside one range.
    if (result > 0 && !Inside(found.allowed, found.reset, found.reset + 2)) {
        found.resetVector = true;
        Refuse(*context, identity, "reset vector", found.reset);
        result = kBSLImageOutOfRange;
    }
    if (refusal != nullptr) {
        *refusal = found;
    }
    return result;
}
