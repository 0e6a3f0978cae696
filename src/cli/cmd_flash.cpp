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
#include "cli/interrupt.h"
#include "cli/update_run.h"

#include "update/update_instrument.h"
#include "update/update_texts.h"

#include "device/catalogue.h"
#include "loader/bsl_context.h"
#include "transport/serial_channel.h"

#include <string>

namespace {

// What the run was doing when the last status `shown` was set.
const char* StepOf(const UpdateState& state, const std::string& shown) {
    if (shown == StatusErasing()) {
        return "erasing";
    }
    if (shown == StatusUploading()) {
        return "writing the firmware";
    }
    if (shown == StatusRestarting(state.instrumentName)) {
        return "writing the vectors";
    }
    if (shown == StatusStartingLoader()) {
        return "connecting to the loader";
    }
    return "connecting";
}

// Where an interrupt left the instrument: before the first erase its
// firmware is whole, after it only another flash brings the instrument back.
std::string StoppedWords(const UpdateState& state, int signal, const std::string& shown) {
    const std::string& name = state.instrumentName;
    const std::string& port = state.commPortName;
    const char* step = StepOf(state, shown);
    const std::string stopped =
        std::string("stopped by ") + InterruptName(signal) + " while " + step + ". ";
    if (state.instrumentState == InstrumentState::OldFirmware) {
        return stopped + "Nothing was erased or written; the " + name + " on " + port +
               " still runs its old firmware.";
    }
    if (state.instrumentState == InstrumentState::NewFirmware) {
        return stopped + "The " + name + " on " + port +
               " was programmed and restarts with its new firmware.";
    }
    if (std::string(step) == "connecting to the loader") {
        return stopped + "Nothing was erased or written; the " + name + " on " + port +
               " may wait in its loader. Run the same command again to update it, or switch "
               "the " +
               name + " off and on to keep its old firmware.";
    }
    return stopped + "The " + name + " on " + port +
           " waits in its loader, its firmware half written: it will not run until it is "
           "flashed. Run the same command again to finish.";
}

// What the user should do after `status` cut the programming short while
// `step`, the instrument waiting in its loader.
std::string LoaderFailureWords(int status, const SystemError& system, const char* step,
                               const std::string& port, const std::string& name) {
    const std::string again = " Then run the same command again: flash also works while the " +
                              name + " waits in its loader, and completes the update.";
    if (status == kBSLRefusedCommand) {
        return "The loader on " + port + " refused the update's commands while " + step +
               ". Switch the " + name + " off and on again." + again;
    }
    if (SerialFaultFromStatus(status, system) == SerialFault::PortGone ||
        status == kBSLNotAttached) {
        return "The connection to the " + name + " on " + port + " was lost while " + step +
               ". Check the cable and that the " + name + " is powered." + again;
    }
    if (SerialFaultFromStatus(status, system) != SerialFault::Other) {
        return SerialFaultAdvice(status, system, port) + again;
    }
    return "The update stopped while " + std::string(step) + "." + again + StatusNote(status);
}

// Where a failed or stopped flash left the instrument and what to do; empty
// where the run's common words say it.
std::string WhereWords(const UpdateState& state, const RunResult& run, int signal,
                       const std::string& shown) {
    if (signal != 0) {
        return StoppedWords(state, signal, shown);
    }
    if (run.result == kUpdateNoLoader) {
        return "The " + state.instrumentName + " on " + state.commPortName +
               " has no working firmware loader (it answered \"QuenBSL MISSING\"), so it cannot "
               "be updated through its serial port. Please contact Quenta for help.";
    }
    if (state.instrumentState == InstrumentState::InLoader) {
        return LoaderFailureWords(run.result, state.loader.systemError, StepOf(state, shown),
                                  state.commPortName, state.instrumentName);
    }
    return {};
}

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
    SetDeviceIdentity(type, 999, &identity);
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
    options.whereWords = &WhereWords;
    return RunFromCli(args, options);
}
