#pragma once
// One update run from the command line (update and flash share it): the
// update state with the firmware image, the front end, Ctrl-C turned into a
// stop at the next safe point, and the words at the end.

#include "cli/arguments.h"

#include "update/run_control.h"

#include <functional>
#include <string>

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
    // Called after the run, before the common words at the end.
    std::function<void(UpdateState&, const RunResult&, CliFrontEnd&)> after;
    // --quiet: no status lines or progress; notices, the result and failures stay.
    bool quiet = false;
    // The line a successful run ends with (shown under --quiet too); empty
    // leaves the run's own success status.
    std::function<std::string(const UpdateState&, const RunResult&)> resultLine;
    // What a failed run (`signal` when one stopped it, else 0) says about
    // where it left the instrument and what to do, given the last status
    // shown; empty gives the common words.
    std::function<std::string(const UpdateState&, const RunResult&, int signal,
                              const std::string& lastStatus)>
        whereWords;
};

// Installs the run's image: the embedded one, or --firmware's file (the
// instrument is then named after the file's type). False when it failed.
bool LoadRunImage(UpdateState& state, const Arguments& args);

// Runs the sequence on --port with --firmware, --yes, --json, -v and --log of
// `args`; the exit status.
int RunFromCli(const Arguments& args, const CliRunOptions& options);
