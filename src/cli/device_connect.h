#pragma once
// Connecting quenbsl-cli's instrument commands to the firmware on a port, and
// the words for a connection that failed.

#include "cli/arguments.h"
#include "cli/cli_output.h"

#include "device/device_link.h"
#include "profile/profile_context.h"

#include <functional>
#include <string>

// What to tell the user when the connection asked for by `request` failed with `status`.
std::string ConnectAdvice(int status, const ConnectRequest& request);

// Opens the request's port and connects `link` (created on `log`) to the
// instrument. On failure prints what to do next and returns false; a
// connection stopped by an interrupt is left to the caller to report.
bool CliConnect(CliOutput& out, ErrorLog& log, DeviceLink& link, ConnectRequest& request);

// Parses the command's options (argv[2] on) into `args` and makes a direct
// serial request for the port of "--port"; false with `problem` set when an
// option is wrong or missing, a word is left over or the name is too long.
bool CliSerialRequest(Arguments& args, int argc, char** argv, ConnectRequest* request,
                      std::string* problem);

// How messages name the connected instrument: its version text ("KV30 1.23"),
// or its kind when the version is not known.
std::string InstrumentWords(const DeviceLink& link);

// Creates the log (cli_log.h) and a link, watches for Ctrl-C and SIGTERM,
// connects to the instrument, runs `work` on the connected link, disconnects
// and frees everything. Returns what `work` returned, kExitFailed when the
// connection failed, kExitUsage for a --log file that cannot be written.
// When an interrupt cut the command short, `work` either reports what it left
// behind and returns InterruptExitCode itself, or returns kExitFailed and gets
// "nothing was changed" and 130 (143).
int CliWithInstrument(CliOutput& out, const Arguments& args, ConnectRequest& request,
                      const std::function<int(DeviceLink&, ErrorLog&)>& work);

// The same with a profile context whose link is connected: `work` may log in
// for service (the logout then comes with the disconnection).
int CliWithProfile(CliOutput& out, const Arguments& args, ConnectRequest& request,
                   const std::function<int(ProfileContext&)>& work);
