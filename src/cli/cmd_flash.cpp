// quenbsl-cli flash --port PORT [--firmware FILE] [--force] [--json] [-v]
// [--log FILE]: reprograms the instrument on PORT with the firmware image (the
// embedded one, or FILE), without saving or restoring its settings. When the
// instrument's firmware answers, it must be of the image's type and
// updatable (--force skips that check); an instrument that already waits in
// its loader is programmed as it is, so flash also finishes an update that was
// cut short.

#include "cli/arguments.h"
#include "cli/cli_front_end.h"
#include "cli/commands.h"
#include "cli/firmware_file.h"
#include "cli/update_run.h"

#include "update/update_instrument.h"
#include "update/update_texts.h"

#include "transport/timing.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char* kUsage = "Usage: quenbsl-cli flash --port PORT [--firmware FILE] [--force] "
                               "[--json] [-v] [--log FILE]\n";

// What the loader was doing when the run stood at `status`.
const char* StepName(const std::string& status, const std::string& name) {
    if (status == StatusErasing()) {
        return "erasing";
    }
    if (status == StatusUploading()) {
        return "writing the firmware";
    }
    if (status == StatusRestarting(name)) {
        return "writing the vectors";
    }
    return nullptr;
}

// What the user should do when the loader connection failed.
std::string ConnectAdvice(const BSLContext& loader, const std::string& port,
                          const std::string& name) {
    if (loader.loaderMissing) {
        return "The " + name + " on " + port +
               " has no working firmware loader (it answered \"QuenBSL MISSING\"), so it cannot "
               "be updated through its serial port. Please contact Quenta for help.";
    }
    return "No loader answered on " + port + ". Check that a " + name + " is connected to " + port +
           " and switched on, then run the same command again.";
}

// What the user should do after `status` cut the update short in `step`.
std::string UpdateAdvice(int status, const char* step, const std::string& port,
                         const std::string& name) {
    const std::string again = " Then run the same command again: flash also works while the " +
                              name + " waits in its loader, and completes the update.";
    if (status == kBSLRefusedCommand) {
        return "The loader on " + port + " refused the update's commands while " + step +
               ". Switch the " + name + " off and on again." + again;
    }
    if (SerialFaultFromStatus(status) == SerialFault::PortGone || status == kBSLNotAttached) {
        return "The connection to the " + name + " on " + port + " was lost while " + step +
               ". Check the cable and that the " + name + " is powered." + again;
    }
    return SerialFaultAdvice(status, port) + again;
}

void AfterFlash(UpdateState& state, const RunResult& run, CliFrontEnd& ui, std::uint32_t startMs) {
    const std::string& name = state.instrumentName;
    if (run.result > 0) {
        ui.remark("Flashed " + std::string(state.loader.imageName.c_str()) + " in " +
                  std::to_string((MsClock() - startMs) / 1000) + " seconds.");
        return;
    }
    if (ui.lastStatus() == StatusStartingLoader()) {
        ui.remark(ConnectAdvice(state.loader, state.commPortName, name));
    } else if (const char* step = StepName(ui.lastStatus(), name);
               step != nullptr && run.result != kUpdateCancelled) {
        ui.remark(UpdateAdvice(run.result, step, state.commPortName, name));
    }
}

// The image must be for an instrument type and fit its memory; checked before
// the instrument hears anything.
int CheckImage(UpdateState& state, const std::string& source) {
    const auto type = static_cast<DeviceType>(state.loader.imageType);
    if (!IsInstrumentType(type)) {
        std::fprintf(
            stderr,
            "quenbsl-cli: the name of %s does not say which instrument the firmware is "
            "for. Name the file after the instrument and version, e.g. \"TCD 1-05.txt\".\n",
            source.c_str());
        return kExitFailed;
    }
    state.instrumentName = DeviceTypeName(type);
    DeviceIdentity identity;
    SetDeviceIdentity(type, 999, &identity);
    return ImageFitsInstrument(state.loader, identity, source) ? kExitOk : kExitFailed;
}

} // namespace

int RunFlash(int argc, char** argv) {
    Arguments args({"--port", "--firmware", "--log"}, {"--force", "--json", "-v"});
    const bool parsed = args.parse(argc, argv, 2);
    if (!parsed || !args.positional().empty() || !args.value("--port") ||
        args.value("--port")->empty()) {
        std::fprintf(stderr, "quenbsl-cli flash: %s\n%s",
                     !parsed                      ? args.error().c_str()
                     : !args.positional().empty() ? "unexpected argument"
                                                  : "--port PORT is required",
                     kUsage);
        return kExitUsage;
    }
    const std::uint32_t startMs = MsClock();
    CliRunOptions options;
    options.command = "flash";
    options.sequence = &kInstrumentFlash;
    options.loaderProgress = true;
    options.configure = [&](UpdateState& state) {
        state.ignoreType = args.flag("--force");
        return CheckImage(state, args.value("--firmware").value_or("the image"));
    };
    options.after = [startMs](UpdateState& state, const RunResult& run, CliFrontEnd& ui) {
        AfterFlash(state, run, ui, startMs);
    };
    return RunFromCli(args, options);
}
