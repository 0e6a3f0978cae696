#pragma once
// The error log of quenbsl-cli: the same file the window writes, in the
// per-user data folder, unless --log names another.

#include "cli/arguments.h"
#include "cli/cli_platform.h" // CliDataFolder, the folder the log goes to

#include "log/error_log.h"

#include <string>

// --log FILE when given, otherwise "TCD Firmware Updater.errors.txt" in the data folder.
std::string CliLogPath(const Arguments& args);

// Creates `log` at CliLogPath (making the data folder when needed), with
// verbosity 30 under -v and 1 otherwise. The commands using it accept
// "--log" (valued) and "-v" (flag).
void CliLogCreate(ErrorLog* log, const Arguments& args);
