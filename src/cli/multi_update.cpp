/*
 * Runs one update sequence on several ports at once. RunSeveralPorts prepares a PortRun for each
 * port (state, front end, image, configuration), takes the type's settings lock when the sequence
 * keeps settings, and starts one thread per port running Run. The main thread redraws the board
 * until every run's done flag is set, then joins the threads. Report gives each port's outcome as
 * JSON objects or as a board row, and WorseExit folds the ports' exit codes into one. The threads
 * share one ErrorLog, the SettingsClaims, the MultiBoard and the interrupt flag. Every prepared
 * state is freed at the end, even when preparation stopped early.
 */
#include "cli/multi_update.h"

#include "cli/cli_front_end.h"
#include "cli/cli_log.h"
#include "cli/cli_platform.h"
#include "cli/interrupt.h"
#include "cli/multi_board.h"
#include "cli/multi_front_end.h"

#include "update/settings_claims.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

namespace {

constexpr unsigned kRedrawMs = 250;

// Shows nothing: the start-up notices of every port but the first, which
// would only repeat its words.
class SilentFrontEnd : public UpdateFrontEnd {
public:
    void notice(std::string_view, std::string_view, NoticeKind) override {}
    // Any question asked while a port is silenced is answered no.
    bool ask(std::string_view, std::string_view) override { return false; }
    void setStatus(std::string_view) override {}
    void hideStatus() override {}
    void setProgress(int) override {}
    void setConnectLabel(std::string_view) override {}
    void controlsBack() override {}
};

// One port's run and what it came to.
struct PortRun {
    // Each PortRun is held through a unique_ptr because it contains an atomic and its address is
    // handed to a thread and to its front ends. Exactly one of json and board is set, chosen by
    // --json.
    std::string port;
    UpdateState state;
    std::unique_ptr<CliFrontEnd> json;
    std::unique_ptr<PortFrontEnd> board;
    RunResult run;
    unsigned seconds = 0;
    int exit = kExitFailed;
    // Set by the worker thread at the end of Run and polled by the main thread.
    std::atomic<bool> done{false};
};

bool Interrupted() {
    return InterruptSignal() != 0;
}

int ExitOf(const RunResult& run, int signal) {
    // Success with settings not all restored gets its own exit code. A failure after a signal
    // gives 128 + signal, and any other failure gives kExitFailed.
    if (run.result > 0) {
        return run.settingsNotAllRestored ? kExitSettingsNotRestored : kExitOk;
    }
    return signal != 0 ? InterruptExitCode(signal) : kExitFailed;
}

// Where the instrument is, in a few words for the table.
std::string WhereWords(const PortRun& one) {
    // A fully successful run gives an empty string, which the table shows as "-".
    if (one.run.result > 0) {
        return one.run.settingsNotAllRestored
                   ? "new firmware; settings kept in " + one.run.settingsKeptPath
                   : std::string();
    }
    switch (one.state.instrumentState) {
    case InstrumentState::OldFirmware:
        return "old firmware, untouched";
    case InstrumentState::InLoader:
        return "in its loader, firmware erased or part written";
    case InstrumentState::NewFirmware:
        return "new firmware, settings not back";
    }
    return {};
}

std::string ResultWords(const PortRun& one, int signal, bool cancelled) {
    if (one.run.result > 0) {
        return one.run.settingsNotAllRestored ? "updated, settings not all back" : "updated";
    }
    // Names the step the run ended in, for example "stopped in" followed by that step's name.
    const std::string in = " in " + std::string(UpdateStepName(one.run.lastStep));
    if (signal != 0) {
        return "stopped" + in;
    }
    // For example "failed in" followed by the step's name and "[-40]", or "cancelled" when a
    // question was refused.
    return std::string(cancelled ? "cancelled" : "failed") + in + " [" +
           std::to_string(one.run.result) + "]";
}

// The run's state: contexts on the shared log, the image, the options, the
// settings claims of the command, the front end.
bool Prepare(PortRun& one, std::size_t index, ErrorLog* log, const Arguments& args,
             const CliRunOptions& options, SettingsClaims* claims, MultiBoard* board) {
    UpdateState& state = one.state;
    // The state is created, given the run options, then given the command's claims. The front end
    // is chosen before LoadRunImage and ReportStartupError, so their messages go through it.
    UpdateStateCreate(state, log, options.type, options.image);
    PrepareRunState(state, one.port, args, options);
    state.settingsClaims = claims;
    const bool yes = args.flag("--yes");
    if (args.flag("--json")) {
        one.json = std::make_unique<CliFrontEnd>(
            CliFrontEndOptions{true, yes, false, options.quiet, one.port}, &state.hooks.keepRunning,
            &Interrupted);
        state.hooks.frontEnd = one.json.get();
    } else {
        one.board = std::make_unique<PortFrontEnd>(board, index, &state, yes, &Interrupted);
        state.hooks.frontEnd = one.board.get();
    }
    // A failure to load the image, or a reported start-up error, ends preparation of this port.
    if (!LoadRunImage(state, args) || ReportStartupError(state)) {
        return false;
    }
    SilentFrontEnd silent;
    UpdateFrontEnd* frontEnd = state.hooks.frontEnd;
    // Ports after the first are configured with SilentFrontEnd so shared start-up notices appear
    // only once. The real front end is put back afterwards, whatever the result.
    if (index > 0) {
        state.hooks.frontEnd = &silent;
    }
    const int configured = options.configure(state);
    state.hooks.frontEnd = frontEnd;
    return configured == kExitOk;
}

void Run(PortRun& one, const UpdateSequence& sequence) {
    const auto start = std::chrono::steady_clock::now();
    one.run = RunUpdateSequence(one.state, sequence);
    // On success the sequence's own seconds are used; otherwise the wall time measured here.
    one.seconds = one.run.result > 0
                      ? one.run.seconds
                      : static_cast<unsigned>(std::chrono::duration_cast<std::chrono::seconds>(
                                                  std::chrono::steady_clock::now() - start)
                                                  .count());
    ErrorLogPrint(one.state.errorLog, one.run.result > 0 ? kLogDetail : kLogError, one.port.c_str(),
                  "Update on this port ended with result %d after %u seconds", one.run.result,
                  one.seconds);
    // Set last, once result and seconds are written. The main thread stops redrawing only when
    // every flag is true, and reads results only after join.
    one.done = true;
}

// The words at the end of one port's run: with --json its result and remark
// objects, otherwise its row of the table and its remarks.
void Report(PortRun& one, MultiBoard& board, std::size_t index, int signal) {
    const std::vector<std::string> remarks = RunEndRemarks(one.state, one.run);
    if (one.json) {
        one.json->result(one.run.result, one.seconds, one.run.settingsKeptPath,
                         one.run.result > 0 && !one.run.settingsNotAllRestored,
                         one.run.settingsMissing);
        for (const std::string& words : remarks) {
            one.json->remark(words);
        }
        return;
    }
    // A run counts as cancelled only if a question was refused and the run then failed.
    const bool cancelled = one.board->refusedQuestion() && one.run.result < 0;
    board.update(index, [&](PortRow& row) {
        row.finished = true;
        row.seconds = one.seconds;
        row.result = ResultWords(one, signal, cancelled);
        row.where = WhereWords(one);
        if (one.run.result > 0) {
            // The new version comes from the identity after success. percent is forced to 100
            // because the last progress report may have been lower.
            row.newVersion = VersionWords(one.state.deviceIdentity.version);
            row.percent = 100;
        }
    });
    for (const std::string& words : remarks) {
        one.board->remark(words);
    }
}

std::string Trimmed(const std::string& line) {
    // Strips spaces, tabs and the carriage returns of CRLF files.
    const char* blanks = " \t\r";
    const std::size_t first = line.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    // For example "  COM3 \r" becomes "COM3".
    return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

} // namespace

int WorseExit(int a, int b) {
    // Stopped beats failed beats settings-not-back beats success.
    const auto rank = [](int exit) {
        switch (exit) {
        case kExitOk:
            return 0;
        case kExitSettingsNotRestored:
            return 1;
        case kExitFailed:
            return 2;
        case kExitUsage:
            return 3;
        default:
            return 4; // 130, 143: interrupted
        }
    };
    // WorseExit(kExitOk, 130) gives 130, and WorseExit(kExitFailed, kExitSettingsNotRestored)
    // gives kExitFailed.
    return rank(b) > rank(a) ? b : a;
}

bool ReadPortsFile(const std::string& path, std::vector<std::string>* ports, std::string* problem) {
    std::ifstream in(path);
    if (!in) {
        *problem = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    for (std::string line; std::getline(in, line);) {
        const std::string port = Trimmed(line);
        // After trimming, blank lines and lines starting with '#' are skipped. Duplicates are kept
        // as written, and a file with no ports still returns true with nothing added.
        if (!port.empty() && port.front() != '#') {
            ports->push_back(port);
        }
    }
    return true;
}

int RunSeveralPorts(const Arguments& args, const CliRunOptions& options,
                    const std::vector<std::string>& ports) {
    ErrorLog log;
    // A log that cannot be created counts as a command-line error.
    if (!CliLogCreate(&log, args, options.command.c_str())) {
        return kExitUsage;
    }
    // Live lines are drawn only when JSON is off and stdout is a terminal.
    MultiBoard board(ports, !args.flag("--json") && IsTerminal(stdout), options.quiet);
    SettingsClaims claims;
    // The claims get the whole port list before any run is prepared.
    claims.ports = ports;
    std::vector<std::unique_ptr<PortRun>> runs;
    bool ready = true;
    // Preparation stops at the first port that fails. runs keeps the ones made so far, so the
    // cleanup below frees them too.
    for (std::size_t index = 0; index < ports.size() && ready; ++index) {
        runs.push_back(std::make_unique<PortRun>());
        runs.back()->port = ports[index];
        ready = Prepare(*runs.back(), index, &log, args, options, &claims, &board);
    }
    // The command holds the type's lock for all its runs: no other process
    // works on these settings meanwhile.
    if (ready && options.sequence->keepsSettings &&
        LockTypeSettings(runs.front()->state, claims.typeLock) < 0) {
        ready = false;
    }
    int exit = kExitFailed;
    if (ready) {
        // The handlers are installed only for this block: the runs, the reports and the summary.
        const InterruptWatch interrupts;
        std::vector<std::thread> threads;
        for (const auto& one : runs) {
            // Each thread gets a reference into a PortRun held by unique_ptr, whose address stays
            // fixed while runs is not changed.
            threads.emplace_back(&Run, std::ref(*one), std::cref(*options.sequence));
        }
        // The main thread polls the done flags and redraws every 250 ms.
        while (!std::all_of(runs.begin(), runs.end(),
                            [](const auto& one) { return one->done.load(); })) {
            board.redraw();
            std::this_thread::sleep_for(std::chrono::milliseconds(kRedrawMs));
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        // The signal is read once, after every thread has ended, so each port is reported against
        // the same value.
        const int signal = InterruptSignal();
        // The exit code starts at OK and can only get worse as ports are folded in.
        exit = kExitOk;
        for (std::size_t index = 0; index < runs.size(); ++index) {
            Report(*runs[index], board, index, signal);
            exit = WorseExit(exit, ExitOf(runs[index]->run, signal));
        }
        // With --json no table is printed; each port's JSON objects have already been written.
        if (!args.flag("--json")) {
            board.summary();
        }
    }
    // The log's path is shown for any non-OK exit, including a failed preparation.
    if (exit != kExitOk) {
        std::fprintf(stderr, "Details: %s\n", log.fileName.c_str());
    }
    for (const auto& one : runs) {
        // Each state is detached from its front end before it is freed.
        one->state.hooks.frontEnd = nullptr;
        UpdateStateFree(one->state);
    }
    // The log is freed last, after every state that wrote to it.
    ErrorLogFree(&log, 0);
    return exit;
}
