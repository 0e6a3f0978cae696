#pragma once
// Connecting quenbsl-cli's instrument commands to the firmware on a port, and
// the words for a connection that failed.

#include "cli/arguments.h"

#include "device/device_link.h"
#include "profile/profile_context.h"

#include <functional>
#include <string>

// What to tell the user when the connection failed with `status`.
std::string ConnectAdvice(int status, const std::string& port, bool radio);

// Opens the request's port and connects `link` (created on `log`) to the
// instrument. On failure prints, after "quenbsl-cli COMMAND: ", what to do
// next, and returns false.
bool CliConnect(const char* command, DeviceLink& link, ConnectRequest& request);

// Parses the command's options (argv[2] on) into `args` and makes a direct
// serial request for the port of "--port"; false with `problem` set when an
// option is wrong or missing, a word is left over or the name is too long.
bool CliSerialRequest(Arguments& args, int argc, char** argv, ConnectRequest* request,
                      std::string* problem);

// How messages name the connected instrument: its version text ("KV30 1.23"),
// or its kind when the version is not known.
std::string InstrumentWords(const DeviceLink& link);

// Creates the log (cli_log.h) and a link, connects to the instrument, runs
// `work` on the connected link, disconnects and frees everything. Returns
// what `work` returned, or kExitFailed when the connection failed.
int CliWithInstrument(const char* command, const Arguments& args, ConnectRequest& request,
                      const std::function<int(DeviceLink&)>& work);

// The same with a profile context whose link is connected: `work` may log in
// for service (the logout then comes with the disconnection).
int CliWithProfile(const char* command, const Arguments& args, ConnectRequest& request,
                   const std::function<int(ProfileContext&)>& work);
