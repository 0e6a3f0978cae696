/*
 * Turns the loader's outcomes into a true/false answer for the image and flash commands, and on
 * false prints one stderr message that says what to do. LoadFirmwareFile reads a TI-Text file into
 * the context. EmbeddedImageInstalled reads the status the context holds for the built-in image.
 * ImageFitsInstrument checks whichever image is in the context against the memory ranges the
 * identified device's loader writes, so it needs one of the first two to have succeeded. None of
 * them prints anything on success, and they share no state beyond the context passed in.
 */
#include "cli/firmware_file.h"

#include "loader/image_layout.h"
#include "loader/ti_text.h"
#include "loader/ti_text_reader.h"

#include <cstdio>
#include <cstring>

bool LoadFirmwareFile(BSLContext* context, const std::string& path) {
    TiTextProblem problem;
    const int status = BSLLoadTIFile(context, path.c_str(), &problem);
    // A positive status means the file was read. kBSLInvalidImage comes with a filled-in problem,
    // and kBSLNoMemory is reported as is.
    if (status > 0) {
        return true;
    }
    if (status == kBSLInvalidImage) {
        std::fprintf(stderr,
                     "quenbsl-cli: %s is not a valid TI-Text firmware file: it %s. Pick the "
                     "firmware file itself, as it came with the firmware.\n",
                     path.c_str(), TiTextProblemText(problem).c_str());
    } else if (status == kBSLNoMemory) {
        std::fprintf(stderr, "quenbsl-cli: not enough memory to read %s.\n", path.c_str());
    } else {
        // Any other status is taken as a negated errno value, so strerror(-status) names the
        // system error behind it.
        std::fprintf(stderr, "quenbsl-cli: cannot read %s: %s. Check the file name and path.\n",
                     path.c_str(), std::strerror(-status));
    }
    return false;
}

bool EmbeddedImageInstalled(const BSLContext& context) {
    // Zero or above counts as installed; only a negative status is reported, with its number.
    if (context.status >= 0) {
        return true;
    }
    std::fprintf(stderr,
                 "quenbsl-cli: the firmware image built into this program is damaged "
                 "(error %d). Rebuild or reinstall quenbsl-cli.\n",
                 static_cast<int>(context.status));
    return false;
}

namespace {

std::string Hex(std::uint32_t value) {
    char text[16];
    // Prints at least four hex digits and widens for larger values, so 0x1000 prints "0x1000" and
    // 0x10000 prints "0x10000". The 16-byte buffer holds any 32-bit value.
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

// "0x1000-0xF9FF and 0xFE00-0xFFDF"
std::string RangesText(const BSLImageLayout& layout) {
    std::string text;
    for (std::size_t i = 0; i < layout.count; ++i) {
        if (i > 0) {
            // Puts " and " before the last range and ", " before the earlier ones, so three ranges
            // read "A, B and C".
            text += i + 1 == layout.count ? " and " : ", ";
        }
        // The range end is exclusive, so the printed upper bound is end - 1: a range from 0x1000
        // to 0xFA00 prints as 0x1000-0xF9FF.
        text += Hex(layout.ranges[i].first) + "-" + Hex(layout.ranges[i].end - 1);
    }
    return text;
}

} // namespace

bool ImageFitsInstrument(const BSLContext& context, const DeviceIdentity& identity,
                         const std::string& source) {
    BSLImageRefusal refusal;
    // A positive result means the image fits. Otherwise the refusal says whether the reset vector
    // or a segment is outside, and which ranges the loader allows.
    if (BSLCheckImage(&context, identity, &refusal) > 0) {
        return true;
    }
    const std::string name = identity.name.c_str();
    std::string what;
    if (refusal.resetVector) {
        what = "its reset vector " + Hex(refusal.reset) + " points";
    } else {
        const ImageSegment& s = refusal.segment;
        what = "its segment at " + Hex(s.address) +
               (s.bytes > 0 ? " (up to " + Hex(s.address + s.bytes - 1) + ")" : "") + " lies";
    }
    std::string widthNote;
    // The width note is added only for a loader with four-digit addresses when a segment starts
    // above 0xFFFF, for example at 0x10000.
    if (identity.fiveDigitAddresses == 0 && !refusal.resetVector &&
        refusal.segment.address > 0xFFFF) {
        widthNote = " The " + name + "'s loader takes four-digit addresses, up to 0xFFFF.";
    }
    std::fprintf(stderr,
                 "quenbsl-cli: %s cannot be programmed into a %s: %s outside the memory that "
                 "the %s's loader writes, %s (the vectors at 0xFFE0-0xFFFF come from the "
                 "vector table).%s Nothing was sent to the %s. Check that the file is the "
                 "firmware for a %s.\n",
                 source.c_str(), name.c_str(), what.c_str(), name.c_str(),
                 RangesText(refusal.allowed).c_str(), widthNote.c_str(), name.c_str(),
                 name.c_str());
    return false;
}
