#pragma once
// Ctrl-C (SIGINT) and SIGTERM during a command: the first one is noted and
// read through the progress hooks, so the loader or the link stops at its next
// step and the port is released on the normal path; a second one ends the
// program at once.

#include "cli/cli_platform.h" // SignalHandler

// Installs the handlers for its lifetime and puts the previous ones back.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

private:
    SignalHandler previousInt_ = nullptr;
    SignalHandler previousTerm_ = nullptr;
};

// The signal that asked the program to stop (SIGINT or SIGTERM), or 0.
int InterruptSignal();

// The exit status after that signal: 130 for SIGINT, 143 for SIGTERM.
int InterruptExitCode(int signal);

// How messages name the signal: "Ctrl-C" or "SIGTERM".
const char* InterruptName(int signal);
