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

// How many columns the terminal (console) behind `stream` shows, or 0 when
// the system does not say.
int ReportedTerminalColumns(std::FILE* stream);

using SignalHandler = void (*)(int);

// Installs `handler` for `signal` so that a wait for the user's input ends
// when it runs (no restart of the interrupted read); returns the handler it
// replaced.
SignalHandler InstallSignalHandler(int signal, SignalHandler handler);
