// quenbsl-cli flash --port PORT [--firmware FILE] [--force] [--quiet] [-v]
// [--log FILE]: the programming part of an update (loader, erase, firmware,
// vectors, restart) with the embedded image or FILE, without the settings.
// When the firmware answers, the instrument is identified first and a wrong
// type or a firmware that cannot be updated is refused (--force programs it
// anyway). An instrument already waiting in its loader is programmed as it is,
// so flash also finishes an update that was cut short.

#include "cli/arguments.h"
#include "cli/cli_log.h"
#include "cli/cli_output.h"
#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/firmware_file.h"
#include "cli/update_run.h"

#include "update/update_constants.h"
#include "update/update_instrument.h"

#include "device/catalogue.h"
#include "loader/bsl_context.h"
#include "transport/serial_channel.h"

#include <string>

namespace {

// Opens and closes the port once before the loader does, so that a port that
// cannot be used is named as such rather than read as a loader's status.
bool PortUsable(CliOutput& out, const std::string& port, ErrorLog* log) {
    SerialChannel probe;
    probe.log = log;
    const int opened = QSOpen(probe, port.c_str(), kDefaultBaud);
    QSClose(probe);
    if (opened < 0) {
        out.fail(SerialOpenAdvice(opened, probe.systemError, port), log);
        return false;
    }
    return true;
}

// Checked before the instrument hears anything: never erase for an image
// that cannot be programmed.
int CheckImageAndPort(UpdateState& state, const Arguments& args, CliOutput& out) {
    const auto file = args.value("--firmware");
    const std::string imageName = file ? *file : std::string("the image");
    const auto type = static_cast<DeviceType>(state.loader.imageType);
    if (!IsInstrumentType(type)) {
        out.fail("the name of " + imageName +
                     " does not say which instrument the firmware is for. Name the file after "
                     "the instrument and version, e.g. \"TCD 1-05.txt\".",
                 nullptr);
        return kExitFailed;
    }
    DeviceIdentity identity;
    SetDeviceIdentity(type, kReplacedVersion, &identity);
    if (!ImageFitsInstrument(state.loader, identity, imageName) ||
        !PortUsable(out, state.commPortName, state.errorLog)) {
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

int RunFlash(int argc, char** argv) {
    Arguments args({"--port", "--firmware"}, {"-q", "--quiet", "--force"});
    if (!args.parse(argc, argv, 2)) {
        return UsageError("flash", args.error());
    }
    if (!args.value("--port") || args.value("--port")->empty()) {
        return UsageError("flash", "--port PORT is required");
    }
    CliOutput out("flash", args.quiet());
    CliRunOptions options;
    options.command = "flash";
    options.sequence = &kInstrumentFlash;
    options.quiet = args.quiet();
    options.configure = [&](UpdateState& state) {
        state.ignoreType = args.flag("--force");
        return CheckImageAndPort(state, args, out);
    };
    options.resultLine = [](const UpdateState& state, const RunResult& run) {
        return "Flashed " + std::string(state.loader.imageName.c_str()) + " in " +
               std::to_string(run.seconds) + (run.seconds == 1 ? " second" : " seconds") +
               "; the " + state.instrumentName + " runs its new firmware.";
    };
    return RunFromCli(args, options);
}
