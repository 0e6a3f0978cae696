#pragma once
// What quenbsl-cli needs to know about the system it runs on, one file per
// platform (cli_platform_posix.cpp, cli_platform_win32.cpp).

#include <cstdio>
#include <string>

// The per-user data folder that holds the error log. On Linux
// $XDG_DATA_HOME (or ~/.local/share) + "/Quenta/QuenBSL"; on Windows the
// user's application data folder + "\Quenta\QuenBSL", or the program's own
// folder when the system has no application data folder to give.
std::string CliDataFolder();

// Whether `stream` is an interactive terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);
