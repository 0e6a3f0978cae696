#include "cli/update_run.h"

#include "cli/cli_front_end.h"
#include "cli/cli_log.h"
#include "cli/cli_platform.h"
#include "cli/firmware_file.h"
#include "cli/progress_bar.h"

#include "update/update_texts.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// The only state the Ctrl-C handler touches; the front end turns it into
// keepRunning at the run's next report or wait.
volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void OnInterrupt(int) {
    gInterrupted = 1;
    // A second Ctrl-C ends the program at once.
    std::signal(SIGINT, SIG_DFL);
}

// Ctrl-C handled for the duration of one run.
class InterruptScope {
public:
    InterruptScope() {
        gInterrupted = 0;
        previous_ = std::signal(SIGINT, OnInterrupt);
    }
    ~InterruptScope() { std::signal(SIGINT, previous_); }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    void (*previous_)(int) = SIG_DFL;
};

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
               " waits in its firmware loader and has no complete firmware. Run \"" + again +
               "\" again to finish the update.";
    case InstrumentState::NewFirmware:
        return std::string(interrupted ? "Stopped. " : "") + "The " + name +
               " runs its new firmware, but the update did not finish.";
    }
    return {};
}

} // namespace

int RunFromCli(const Arguments& args, const CliRunOptions& options) {
    ErrorLog log;
    CliLogCreate(&log, args);
    UpdateState state;
    UpdateStateCreate(state, &log, options.type, options.image);
    state.commPortName = *args.value("--port");
    state.portDisplayName = state.commPortName;
    state.dataFolder = CliDataFolder();
    // The settings file goes there, also when --log put the log elsewhere.
    std::error_code ignored;
    std::filesystem::create_directories(state.dataFolder, ignored);

    const bool terminal = IsTerminal(stdin) && IsTerminal(stdout);
    CliFrontEnd ui({args.flag("--json"), args.flag("--yes"), terminal}, &state.hooks.keepRunning,
                   &gInterrupted);
    state.hooks.frontEnd = &ui;

    ProgressBar loaderBar(stdout, terminal);
    if (options.loaderProgress && !args.flag("--json")) {
        ui.showBar(false);
        state.loader.progressHook = [&state, &loaderBar](std::uint32_t total, std::uint32_t done,
                                                         int phase, char operation) {
            loaderBar.update(total, done, phase, operation);
            return UpdateProgress(state.hooks, total, done, phase, operation);
        };
    }

    int exit = kExitFailed;
    if (!LoadImage(state, args) || ReportStartupError(state)) {
        exit = kExitFailed;
    } else if (exit = options.configure(state); exit == kExitOk) {
        {
            InterruptScope interrupt;
            const RunResult run = RunUpdate(state, *options.sequence);
            const bool interrupted = gInterrupted != 0;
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
                          (run.result < 0 ? "; the next update restores them from there."
                                          : "; not every one of them was restored. \"quenbsl-cli "
                                            "settings restore --port " +
                                                state.commPortName + " --file " +
                                                run.settingsKeptPath + "\" sends them again."));
            }
            exit = run.result > 0 ? kExitOk : kExitFailed;
            if (exit == kExitFailed) {
                ui.remark("Details: " + std::string(log.fileName.c_str()));
            }
        }
    }
    state.hooks.frontEnd = nullptr;
    UpdateStateFree(state);
    ErrorLogFree(&log, 0);
    return exit;
}
