#pragma once
// The error log of quenbsl-cli: the same file the window writes, in the
// per-user data folder, unless --log names another.

#include "cli/arguments.h"
#include "cli/cli_platform.h" // CliDataFolder, the folder the log goes to

#include "log/error_log.h"

#include <string>

// --log FILE when given, otherwise "TCD Firmware Updater.errors.txt" in the data folder.
std::string CliLogPath(const Arguments& args);

// Why `path` cannot be written as a log file (the system's words), or empty
// when it can. A file that was not there before is not left behind.
std::string LogFileProblem(const std::string& path);

// Creates `log` at CliLogPath (making the data folder when needed), with
// verbosity 30 under -v and 1 otherwise. A --log file that cannot be written
// is refused up front: the message goes to stderr after "quenbsl-cli
// COMMAND: " and the result is false (a wrong command line).
bool CliLogCreate(ErrorLog* log, const Arguments& args, const char* command);
