// Signal handlers on Windows, where the C runtime maps Ctrl-C onto SIGINT.

#include "cli/interrupt.h"

#include <csignal>

SignalHandler InstallSignalHandler(int signal, SignalHandler handler) {
    const SignalHandler previous = std::signal(signal, handler);
    return previous == SIG_ERR ? SIG_DFL : previous;
}
