// Whether an image fits the memory that a type's loader writes in an update.

#include "device/catalogue.h"
#include "loader/image_layout.h"
#include "loader/ti_text.h"
#include "make_ti_text.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using RangeList = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Copies the first `count` ranges into a vector, so EXPECT_EQ can compare the whole list at once
// and print it on failure. Each end is one past the last byte, as the VS4 range ending at 0x20000
// for "up to 0x1FFFF" shows.
RangeList Ranges(const BSLImageLayout& layout) {
    RangeList ranges;
    for (std::size_t i = 0; i < layout.count; ++i) {
        ranges.emplace_back(layout.ranges[i].first, layout.ranges[i].end);
    }
    return ranges;
}

// Only the type varies between cases; the number passed along is the same for all of them.
DeviceIdentity Identity(DeviceType type) {
    DeviceIdentity identity;
    SetDeviceIdentity(type, 999, &identity);
    return identity;
}

TEST(WritableLayout, FollowsTheEraseOfEachLayoutAroundTheLoaderArea) {
    // Information memory and main flash touch; the vector segment's code follows the loader area.
    EXPECT_EQ(Ranges(BSLWritableLayout(Identity(DeviceType::TCD))),
              (RangeList{{0x1000, 0xFA00}, {0xFE00, 0xFFE0}}));
    // The VS4 erases from 0x2100, and above 64 KiB in whole segments up to 0x1FFFF.
    EXPECT_EQ(
        Ranges(BSLWritableLayout(Identity(DeviceType::VS4))),
        (RangeList{{0x1000, 0x10C0}, {0x2100, 0xFA00}, {0xFE00, 0xFFE0}, {0x10000, 0x20000}}));
}

// An image written to a temporary file, the type it is checked against, and the expected outcome.
struct FitCase {
    const char* name;
    DeviceType type;
    std::vector<TiTextSegment> segments;
    std::uint16_t reset;
    bool fits;
    std::uint32_t refused; // the segment's address, or the reset vector
};

// Failure messages name the case instead of dumping its segments.
void PrintTo(const FitCase& c, std::ostream* out) {
    *out << c.name;
}

class ImageFit : public ::testing::TestWithParam<FitCase> {};

// BSLCheckImage returns 1 when the image fits and -102 when it does not. On a refusal it sets
// either the reset vector or the offending segment, and logs a line starting with "BSLCheckImage:
// the ".
TEST_P(ImageFit, IsCheckedBeforeAnythingIsSent) {
    const FitCase& c = GetParam();
    LogCapture log(kLogDetail);
    BSLContext context;
    BSLCreate(&context, log.get());
    TempDir dir;
    const std::string file = dir.file("image.txt");
    // The temporary stream is flushed and closed at the end of this statement, before
    // BSLLoadTIFile opens the file.
    std::ofstream(file, std::ios::binary) << MakeTiText(c.segments, 1, c.reset);
    ASSERT_EQ(BSLLoadTIFile(&context, file.c_str()), 1);

    BSLImageRefusal refusal;
    const int result = BSLCheckImage(&context, Identity(c.type), &refusal);
    EXPECT_EQ(result, c.fits ? 1 : -102);
    if (!c.fits) {
        // The refusal is read from `reset` when the vector is at fault and from the segment
        // address otherwise.
        EXPECT_EQ(refusal.resetVector ? refusal.reset : refusal.segment.address, c.refused);
        EXPECT_TRUE(log.contains("BSLCheckImage: the ")) << log.text();
    }
    BSLFree(&context, 0);
}

// Edges are exact. For the TCD, 0xF900 + 256 ends at 0xFA00 and 0xFE00 + 0x1E0 ends at 0xFFE0,
// both range ends, so the image fits. 0xF9FE + 4 reaches 0xFA02, two bytes into the loader area,
// and is refused. For the VS4, 0x1FF00 + 256 ends exactly at 0x20000.
INSTANTIATE_TEST_SUITE_P(
    Images, ImageFit,
    ::testing::Values(
        FitCase{"TcdUsesItsWholeRange",
                DeviceType::TCD,
                {{0x1000, 256}, {0x1100, 64}, {0xF900, 256}, {0xFE00, 0x1E0}},
                0x1100,
                true,
                0},
        FitCase{"FiveDigitAddressOnAFourDigitLoader",
                DeviceType::TCD,
                {{0x11200, 16}},
                0x1200,
                false,
                0x11200},
        FitCase{"AddressZero", DeviceType::TCD, {{0x0000, 2}}, 0x1200, false, 0},
        FitCase{"Ram", DeviceType::TCD, {{0x0200, 16}}, 0x1200, false, 0x200},
        FitCase{"RunningIntoTheLoaderArea", DeviceType::TCD, {{0xF9FE, 4}}, 0xF9FE, false, 0xF9FE},
        FitCase{"TopOfTheAddressSpace", DeviceType::VS4, {{0xFFFFF, 1}}, 0x2200, false, 0xFFFFF},
        FitCase{"Vs4BelowItsUpdateRange", DeviceType::VS4, {{0x2000, 16}}, 0x2000, false, 0x2000},
        FitCase{"Vs4UpToItsLastByte", DeviceType::VS4, {{0x1FF00, 256}}, 0x2100, true, 0},
        FitCase{"ResetVectorIntoRam", DeviceType::TCD, {{0x1200, 16}}, 0x0200, false, 0x0200},
        FitCase{
            "ResetVectorIntoTheLoader", DeviceType::TCD, {{0x1200, 16}}, 0xFA00, false, 0xFA00}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
