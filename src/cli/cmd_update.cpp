// quenbsl-cli update --port PORT [--firmware FILE] [--rep | --factory]
// [--serial SN] [--keep-data] [--yes] [--json] [-v] [--log FILE]: one whole
// firmware update of the instrument on PORT, as the window's Start runs it:
// identify and check, save the settings, reprogram, check the new firmware,
// restore the settings, set the clock and erase the old data.

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/update_run.h"

#include "update/update_instrument.h"

#include <cstdio>

namespace {

constexpr std::size_t kSerialNumberMax = 15;
constexpr const char* kUsage =
    "Usage: quenbsl-cli update --port PORT [--firmware FILE] [--rep | --factory] [--serial SN]\n"
    "                          [--keep-data] [--yes] [--json] [-v] [--log FILE]\n";

int UsageError(const std::string& why) {
    std::fprintf(stderr, "quenbsl-cli update: %s\n%s", why.c_str(), kUsage);
    return kExitUsage;
}

} // namespace

int RunUpdate(int argc, char** argv) {
    Arguments args({"--port", "--firmware", "--serial", "--log"},
                   {"--rep", "--factory", "--keep-data", "--yes", "--json", "-v"});
    if (!args.parse(argc, argv, 2)) {
        return UsageError(args.error());
    }
    if (!args.positional().empty()) {
        return UsageError("unexpected argument " + args.positional().front());
    }
    if (!args.value("--port") || args.value("--port")->empty()) {
        return UsageError("--port PORT is required");
    }
    if (args.flag("--rep") && args.flag("--factory")) {
        return UsageError("--rep and --factory exclude each other (--factory includes --rep)");
    }
    const auto serial = args.value("--serial");
    if (serial && (serial->empty() || serial->size() > kSerialNumberMax)) {
        return UsageError("--serial takes 1 to 15 characters");
    }
    CliRunOptions options;
    options.command = "update";
    options.sequence = &kInstrumentUpdate;
    options.configure = [&](UpdateState& state) {
        state.factoryMode = args.flag("--factory");
        state.repMode = state.factoryMode || args.flag("--rep");
        state.dontEraseData = args.flag("--keep-data");
        if (serial) {
            state.replaceSerialNumber = true;
            state.newSerialNumber = *serial;
        }
        // The window warns at start-up; here the run is the start.
        if (EraseWarningDue(state, static_cast<DeviceType>(state.loader.imageType)) &&
            !state.dontEraseData) {
            ShowEraseWarning(state);
        }
        return kExitOk;
    };
    return RunFromCli(args, options);
}
