#pragma once
// One update run from the command line (update and flash share it): the
// update state with the firmware image, the front end, Ctrl-C turned into a
// stop at the next safe point, and the words at the end.

#include "cli/arguments.h"

#include "update/run_control.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CliFrontEnd;

struct CliRunOptions {
    std::string command = "update"; // for the messages
    const UpdateSequence* sequence = nullptr;
    // The instrument the run names and the embedded image it programs (the
    // build's own when null) unless --firmware gives another.
    DeviceType type = DeviceType::TCD;
    const EmbeddedFirmware* image = nullptr;
    // Sets the run's options on the state once the image is loaded; an exit
    // status other than kExitOk stops before the instrument hears anything.
    std::function<int(UpdateState&)> configure;
    // --quiet: no status lines or progress; notices, the result and failures stay.
    bool quiet = false;
    // The line a successful run ends with (shown under --quiet too); empty
    // leaves the run's own success status.
    std::function<std::string(const UpdateState&, const RunResult&)> resultLine;
};

// Installs the run's image: the embedded one, or --firmware's file (the
// instrument is then named after the file's type). False when it failed.
bool LoadRunImage(UpdateState& state, const Arguments& args);

// Runs `sequence` on a prepared `state` (contexts created, image loaded,
// port and options set) with `ui` as its front end, whose pump is where a
// stop request (Ctrl-C, under an InterruptWatch) reaches the run.
RunResult RunPreparedUpdate(UpdateState& state, const UpdateSequence& sequence, UpdateFrontEnd& ui);

// The words after a run (the result, where a failure or a stop left the
// instrument and what finishes the job, where its settings are kept) and
// the exit status. `logFile` is pointed to after anything but a success.
int TellRunEnd(const UpdateState& state, const RunResult& run, CliFrontEnd& ui,
               const std::string& logFile);

// The remarks after a run, each a sentence: why it failed where the box
// alone does not say what to do, where the instrument is and what finishes
// the job, and where its settings are kept.
std::vector<std::string> RunEndRemarks(const UpdateState& state, const RunResult& run);

// What the update layer needs of the command line for a run on `port`:
// its names, the data folder (made when missing) and how to run it again.
void PrepareRunState(UpdateState& state, const std::string& port, const Arguments& args,
                     const CliRunOptions& options);

// The words that tell how to run `command` on `port` again: "Run "…" again".
std::string RerunHow(const std::string& command, const std::string& port,
                     const std::optional<std::string>& firmware);

// Runs the sequence on --port with --firmware, --yes, --json, -v and --log of
// `args`; the exit status.
int RunFromCli(const Arguments& args, const CliRunOptions& options);
