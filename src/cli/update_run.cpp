#include "cli/update_run.h"

#include "cli/cli_front_end.h"
#include "cli/cli_log.h"
#include "cli/cli_output.h"
#include "cli/cli_platform.h"
#include "cli/firmware_file.h"
#include "cli/interrupt.h"

#include "update/outcome.h"
#include "update/sequence_messages.h"
#include "update/update_texts.h"

#include "loader/bsl_context.h"
#include "transport/serial_channel.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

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

// Why the loader's work ended early, when the line or the loader is to
// blame: what to check before running the command again.
std::string LoaderFailureCause(const UpdateState& state, const RunResult& run) {
    const std::string& name = state.instrumentName;
    const std::string& port = state.commPortName;
    const std::string while_ = " while " + std::string(StepDoingWords(run.lastStep)) + ".";
    const Outcome& cause = run.outcome;
    const bool loaders = cause.layer == StatusLayer::Loader;
    if (loaders && cause.code == kBSLRefusedCommand) {
        return "The loader on " + port + " refused the update's commands" + while_ +
               " Switch the " + name + " off and on again.";
    }
    const SerialFault fault = OutcomePortFault(cause);
    if (fault == SerialFault::PortGone || (loaders && cause.code == kBSLNotAttached)) {
        return "The connection to the " + name + " on " + port + " was lost" + while_ +
               " Check the cable and that the " + name + " is powered.";
    }
    if (fault != SerialFault::None) {
        return OutcomeSentence(cause, Names(state));
    }
    return {};
}

// A port the run could not use is told in the words identify uses. The box
// before it said so in the window's words where the window has its own (a
// port in use or missing); for the other faults the box was that sentence.
std::string PortSentence(const UpdateState& state, const RunResult& run) {
    const SerialFault fault = OutcomePortFault(run.outcome);
    if (state.instrumentState != InstrumentState::OldFirmware ||
        (fault != SerialFault::PortInUse && fault != SerialFault::PortMissing)) {
        return {};
    }
    return OutcomeSentence(run.outcome, Names(state));
}

// Why the run failed, where the box alone does not say what to do.
std::string FailureCause(const UpdateState& state, const RunResult& run) {
    if (run.result >= 0 || StopRequested(state.hooks)) {
        return {};
    }
    return state.instrumentState == InstrumentState::InLoader ? LoaderFailureCause(state, run)
                                                              : PortSentence(state, run);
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

// Where the settings are kept when neither the where-sentence nor the words
// above have said it.
std::string SettingsKeptWords(const UpdateState& state, const RunResult& run) {
    if (run.settingsKeptPath.empty() || run.settingsNotAllRestored ||
        run.where.find(run.settingsKeptPath) != std::string::npos) {
        return {};
    }
    return "The settings of your " + state.instrumentName + " are kept in " + run.settingsKeptPath +
           (run.result < 0
                ? "; the next update restores them from there."
                : "; \"quenbsl-cli settings restore --port " + state.commPortName + " --file " +
                      run.settingsKeptPath + "\" sends them again where one is missing.");
}

int ExitStatus(const RunResult& run) {
    if (run.result > 0) {
        return run.settingsNotAllRestored ? kExitSettingsNotRestored : kExitOk;
    }
    const int signal = InterruptSignal();
    return signal != 0 ? InterruptExitCode(signal) : kExitFailed;
}

// The success line: the command's own, or under --quiet the run's status.
void TellSuccess(const UpdateState& state, const RunResult& run, const CliRunOptions& options,
                 CliFrontEnd& ui, bool json) {
    if (run.result <= 0 || json) {
        return;
    }
    ui.endBarLine();
    if (options.resultLine) {
        std::printf("%s\n", options.resultLine(state, run).c_str());
    } else if (options.quiet) {
        std::printf("%s\n", ui.lastStatus().c_str());
    }
    std::fflush(stdout);
}

} // namespace

RunResult RunPreparedUpdate(UpdateState& state, const UpdateSequence& sequence,
                            UpdateFrontEnd& ui) {
    UpdateFrontEnd* const previous = state.hooks.frontEnd;
    state.hooks.frontEnd = &ui;
    RunResult run = RunUpdateSequence(state, sequence);
    state.hooks.frontEnd = previous;
    return run;
}

std::vector<std::string> RunEndRemarks(const UpdateState& state, const RunResult& run) {
    std::vector<std::string> remarks;
    for (std::string words : {FailureCause(state, run), run.where,
                              run.settingsNotAllRestored ? SettingsNotRestoredWords(state, run)
                                                         : SettingsKeptWords(state, run)}) {
        if (!words.empty()) {
            remarks.push_back(std::move(words));
        }
    }
    return remarks;
}

void PrepareRunState(UpdateState& state, const std::string& port, const Arguments& args,
                     const CliRunOptions& options) {
    state.commPortName = port;
    state.portDisplayName = port;
    state.dataFolder = CliDataFolder();
    state.rerunHow = RerunHow(options.command, port, args.value("--firmware"));
    // The settings file is written there, whichever log file -v/--log chose.
    std::error_code folderError;
    std::filesystem::create_directories(state.dataFolder, folderError);
}

std::string RerunHow(const std::string& command, const std::string& port,
                     const std::optional<std::string>& firmware) {
    std::string line = "quenbsl-cli " + command + " --port " + port;
    if (firmware) {
        line += " --firmware '" + *firmware + "'";
    }
    return "Run \"" + line + "\" again";
}

int TellRunEnd(const UpdateState& state, const RunResult& run, CliFrontEnd& ui,
               const std::string& logFile) {
    ui.result(run.result, run.seconds, run.settingsKeptPath,
              run.result > 0 && !run.settingsNotAllRestored, run.settingsMissing);
    for (const std::string& words : RunEndRemarks(state, run)) {
        ui.remark(words);
    }
    const int exit = ExitStatus(run);
    if (exit != kExitOk) {
        ui.remark("Details: " + logFile);
    }
    return exit;
}

int RunFromCli(const Arguments& args, const CliRunOptions& options) {
    ErrorLog log;
    if (!CliLogCreate(&log, args, options.command.c_str())) {
        return kExitUsage;
    }
    UpdateState state;
    UpdateStateCreate(state, &log, options.type, options.image);
    PrepareRunState(state, *args.value("--port"), args, options);
    const bool json = args.flag("--json");
    const bool terminal = IsTerminal(stdin) && IsTerminal(stdout);
    CliFrontEnd ui({json, args.flag("--yes"), terminal, options.quiet}, &state.hooks.keepRunning,
                   [] { return InterruptSignal() != 0; });
    state.hooks.frontEnd = &ui; // the configuration's notices
    int exit = kExitFailed;
    if (LoadRunImage(state, args) && !ReportStartupError(state)) {
        exit = options.configure(state);
    }
    if (exit == kExitOk) {
        RunResult run;
        {
            // Ctrl-C and SIGTERM become the run's stop while it runs (ui's pump).
            const InterruptWatch interrupts;
            run = RunPreparedUpdate(state, *options.sequence, ui);
        }
        TellSuccess(state, run, options, ui, json);
        exit = TellRunEnd(state, run, ui, log.fileName.c_str());
    }
    state.hooks.frontEnd = nullptr;
    UpdateStateFree(state);
    ErrorLogFree(&log, 0);
    return exit;
}
