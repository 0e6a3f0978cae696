#include "cli/update_run.h"

#include "cli/cli_front_end.h"
#include "cli/cli_log.h"
#include "cli/cli_platform.h"
#include "cli/firmware_file.h"
#include "cli/interrupt.h"

#include "update/update_texts.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

bool LoadImage(UpdateState& state, const Arguments& args) {
    if (!EmbeddedImageInstalled(state.loader)) {
        return false;
    }
    if (const auto file = args.value("--firmware")) {
        if (!LoadFirmwareFile(&state.loader, *file)) {
            return false;
        }
        UpdateStateImageChanged(state);
        // The messages and the settings file name the instrument the file is for.
        if (const auto type = static_cast<DeviceType>(state.loader.imageType);
            IsInstrumentType(type)) {
            state.instrumentName = DeviceTypeName(type);
        }
    }
    return true;
}

// Where the instrument stands after a run that did not succeed.
std::string WhereItIs(const UpdateState& state, const std::string& command, bool interrupted) {
    const std::string& name = state.instrumentName;
    const std::string again = "quenbsl-cli " + command + " --port " + state.commPortName;
    switch (state.instrumentState) {
    case InstrumentState::OldFirmware:
        return interrupted
                   ? "Stopped. Nothing was erased: the " + name + " still runs its old firmware."
                   : std::string();
    case InstrumentState::InLoader:
        return std::string(interrupted ? "Stopped. " : "") + "The " + name +
               " waits in its firmware loader; its firmware may be erased or partly written. Run "
               "\"" +
               again + "\" again to finish the update.";
    case InstrumentState::NewFirmware:
        return std::string(interrupted ? "Stopped. " : "") + "The " + name +
               " runs its new firmware, but the update did not finish.";
    }
    return {};
}

} // namespace

int RunFromCli(const Arguments& args, const CliRunOptions& options) {
    ErrorLog log;
    if (!CliLogCreate(&log, args, options.command.c_str())) {
        return kExitUsage;
    }
    UpdateState state;
    UpdateStateCreate(state, &log, options.type, options.image);
    state.commPortName = *args.value("--port");
    state.portDisplayName = state.commPortName;
    state.dataFolder = CliDataFolder();
    // The settings file is written there, whichever log file -v/--log chose.
    std::error_code folderError;
    std::filesystem::create_directories(state.dataFolder, folderError);

    const bool terminal = IsTerminal(stdin) && IsTerminal(stdout);
    CliFrontEnd ui({args.flag("--json"), args.flag("--yes"), terminal}, &state.hooks.keepRunning,
                   [] { return InterruptSignal() != 0; });
    state.hooks.frontEnd = &ui;

    int exit = kExitFailed;
    if (!LoadImage(state, args) || ReportStartupError(state)) {
        exit = kExitFailed;
    } else if (exit = options.configure(state); exit == kExitOk) {
        {
            const InterruptWatch interrupts;
            const RunResult run = RunUpdate(state, *options.sequence);
            const int signal = InterruptSignal();
            const bool interrupted = signal != 0;
            if (options.after) {
                options.after(state, run, ui);
            }
            ui.result(run.result, run.seconds, run.settingsKeptPath);
            if (run.result < 0) {
                if (const std::string where = WhereItIs(state, options.command, interrupted);
                    !where.empty()) {
                    ui.remark(where);
                }
            }
            if (!run.settingsKeptPath.empty()) {
                ui.remark("The settings of your " + state.instrumentName + " are kept in " +
                          run.settingsKeptPath +
                          (run.result < 0 && state.instrumentState != InstrumentState::NewFirmware
                               ? "; the next update restores them from there."
                               : "; \"quenbsl-cli settings restore --port " + state.commPortName +
                                     " --file " + run.settingsKeptPath +
                                     "\" sends them again where one is missing."));
            }
            exit = run.result > 0 ? kExitOk : interrupted ? InterruptExitCode(signal) : kExitFailed;
            if (exit != kExitOk) {
                ui.remark("Details: " + std::string(log.fileName.c_str()));
            }
        }
    }
    state.hooks.frontEnd = nullptr;
    UpdateStateFree(state);
    ErrorLogFree(&log, 0);
    return exit;
}
