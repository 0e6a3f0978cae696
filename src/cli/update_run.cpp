#include "cli/update_run.h"

#include "cli/cli_front_end.h"
#include "cli/cli_log.h"
#include "cli/cli_output.h"
#include "cli/cli_platform.h"
#include "cli/firmware_file.h"
#include "cli/interrupt.h"

#include "loader/ti_text.h"

#include "update/update_texts.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

bool LoadRunImage(UpdateState& state, const Arguments& args) {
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

namespace {

// The bytes the image's segments hold, for the progress in bytes.
std::uint32_t ImageBytes(const BSLContext& context) {
    std::uint32_t bytes = 0;
    for (const ImageSegment& segment : BSLImageSegments(&context)) {
        bytes += segment.bytes;
    }
    return bytes;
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
               " runs its new firmware, but the update did not finish" +
               (state.journal.path.empty()
                    ? "."
                    : ": its settings are not back yet. Run \"" + again +
                          "\" again to restore them (it asks first; --yes answers OK).");
    }
    return {};
}

// The firmware is programmed, the settings not all back: which, where they
// are kept and the command that finishes the job.
std::string SettingsNotRestoredWords(const UpdateState& state, const RunResult& run) {
    std::string words = "The firmware of your " + state.instrumentName +
                        " is updated, but not every setting is back in it: " + run.settingsMissing +
                        ".";
    if (run.settingsKeptPath.empty()) {
        return words + " Run \"quenbsl-cli settings pending\" to see the saved settings.";
    }
    return words + " They are kept in " + run.settingsKeptPath +
           "; \"quenbsl-cli settings restore --port " + state.commPortName + " --file " +
           run.settingsKeptPath + "\" finishes the update.";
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
    const bool json = args.flag("--json");
    CliFrontEnd ui({json, args.flag("--yes"), terminal, options.quiet}, &state.hooks.keepRunning,
                   [] { return InterruptSignal() != 0; });
    state.hooks.frontEnd = &ui;
    // Off --json the loader's erasing and writing are shown in bytes, with the
    // rate and the time left on a terminal, rather than as the run's bar.
    CliOutput out(options.command.c_str(), options.quiet);
    if (!json) {
        ui.onEndLine([&out] { out.endLines(); });
        state.hooks.loaderReport = [hook = out.loaderHook()](std::uint32_t total,
                                                             std::uint32_t done, int phase,
                                                             char operation) {
            return hook(total, done, phase, operation);
        };
    }

    int exit = kExitFailed;
    if (!LoadRunImage(state, args) || ReportStartupError(state)) {
        exit = kExitFailed;
    } else if (exit = options.configure(state); exit == kExitOk) {
        out.setImageBytes(ImageBytes(state.loader));
        {
            const InterruptWatch interrupts;
            const RunResult run = RunUpdate(state, *options.sequence);
            const int signal = InterruptSignal();
            const bool interrupted = signal != 0;
            out.endLines();
            if (options.after) {
                options.after(state, run, ui);
            }
            ui.result(run.result, run.seconds, run.settingsKeptPath,
                      run.result > 0 && !run.settingsNotAllRestored, run.settingsMissing);
            if (run.result > 0 && !json) {
                if (options.resultLine) {
                    out.result("%s", options.resultLine(state, run).c_str());
                } else if (options.quiet) {
                    out.result("%s", ui.lastStatus().c_str());
                }
            }
            if (run.result < 0) {
                std::string where = options.whereWords
                                        ? options.whereWords(state, run, signal, ui.lastStatus())
                                        : std::string();
                if (where.empty()) {
                    where = WhereItIs(state, options.command, interrupted);
                }
                if (!where.empty()) {
                    ui.remark(where);
                }
            }
            if (run.settingsNotAllRestored) {
                ui.remark(SettingsNotRestoredWords(state, run));
            } else if (!run.settingsKeptPath.empty()) {
                ui.remark("The settings of your " + state.instrumentName + " are kept in " +
                          run.settingsKeptPath +
                          (run.result < 0 && state.instrumentState != InstrumentState::NewFirmware
                               ? "; the next update restores them from there."
                               : "; \"quenbsl-cli settings restore --port " + state.commPortName +
                                     " --file " + run.settingsKeptPath +
                                     "\" sends them again where one is missing."));
            }
            exit = run.result > 0
                       ? (run.settingsNotAllRestored ? kExitSettingsNotRestored : kExitOk)
                   : interrupted ? InterruptExitCode(signal)
                                 : kExitFailed;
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
