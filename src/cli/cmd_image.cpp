// quenbsl-cli image [FILE]: what a firmware image holds — the embedded one,
// or the TI-Text file FILE as the updater would program it.

#include "cli/arguments.h"
#include "cli/cli_log.h"
#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/firmware_file.h"

#include "device/catalogue.h"
#include "loader/bsl_context.h"
#include "loader/ti_text.h"

#include <cstdio>
#include <string>

namespace {

// Prints what `context` holds about its current image. `embedded` chooses two things: whether the
// name line is marked as embedded, and whether the version comes from the image name or from the
// numeric `imageVersion`.
void PrintImage(const BSLContext& context, bool embedded) {
    const auto type = static_cast<DeviceType>(context.imageType);
    std::printf("Image:    %s%s\n", context.imageName.c_str(),
                embedded ? " (embedded in this program)" : "");
    // The parenthesis shows the instrument code only when it differs from the type name, followed
    // by the numeric type. When code and name are the same word, the line reads "Type: NAME (type
    // N)"; otherwise it reads "Type: NAME (CODE, type N)".
    if (IsInstrumentType(type)) {
        const std::string code = DeviceTypeCode(type);
        const bool sameWord = code == DeviceTypeName(type);
        std::printf("Type:     %s (%s%stype %d)\n", DeviceTypeName(type),
                    sameWord ? "" : code.c_str(), sameWord ? "" : ", ",
                    static_cast<int>(context.imageType));
    } else {
        std::printf("Type:     unknown: the file name does not begin with an instrument code "
                    "such as TCD or VS4\n");
    }
    // The embedded image knows its version only from its name ("TCD 1.04");
    // a file's version is a number (104) and is shown the same way.
    if (embedded) {
        // The version is whatever follows the first space of the name, so "TCD 1.04" prints
        // "1.04". A name with no space prints an empty version.
        const std::string_view name = context.imageName.view();
        const std::size_t space = name.find(' ');
        std::printf(
            "Version:  %s\n",
            std::string(space == std::string_view::npos ? "" : name.substr(space + 1)).c_str());
    } else {
        // Hundredths are split into whole and fraction, so 104 becomes 104 / 100 = 1 and 104 % 100
        // = 4, which prints as "1.04".
        const int version = static_cast<int>(context.imageVersion);
        std::printf("Version:  %d.%02d\n", version / 100, version % 100);
    }
    std::printf("Length:   %u characters of image text\n", context.imageLength);
    std::printf("Segments:\n");
    for (const ImageSegment& segment : BSLImageSegments(&context)) {
        std::printf("  0x%05X  %6u bytes\n", segment.address, segment.bytes);
    }
    std::printf("Vectors:\n");
    // Vector i sits at 0xFFE0 + 2*i, so index 15 lands on 0xFFFE and is marked as the reset
    // vector.
    for (std::size_t i = 0; i < context.vectors.size(); ++i) {
        std::printf("  0x%04X  %04X%s\n", static_cast<unsigned>(0xFFE0 + 2 * i),
                    static_cast<unsigned>(context.vectors[i]), i == 15 ? "  (reset)" : "");
    }
}

} // namespace

int RunImage(int argc, char** argv) {
    Arguments args({}, {});
    if (!args.parse(argc, argv, 2, 1)) {
        return UsageError("image", args.error());
    }
    ErrorLog log;
    if (!CliLogCreate(&log, args, "image")) {
        return kExitUsage;
    }
    BSLContext context;
    BSLCreate(&context, &log);
    int exit = kExitOk;
    // Both the embedded path and the file path need this check to pass. When it fails, nothing is
    // printed here and the command exits failed.
    if (!EmbeddedImageInstalled(context)) {
        exit = kExitFailed;
    } else if (args.positional().empty()) {
        PrintImage(context, true);
    } else {
        const std::string& path = args.positional()[0];
        // The file is loaded into the same context created above, and PrintImage then reads the
        // file's fields from it instead of the embedded ones.
        if (LoadFirmwareFile(&context, path)) {
            PrintImage(context, false);
        } else {
            exit = kExitFailed;
        }
    }
    // The context and the log are freed on every path reached after BSLCreate. The outcome waits
    // in `exit` until then.
    BSLFree(&context, 0);
    ErrorLogFree(&log, 0);
    return exit;
}
