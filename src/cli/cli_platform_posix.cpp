/*
 * POSIX forms of the platform queries: the data folder comes from UserDataFolder, terminals are
 * detected with isatty, widths come from TIOCGWINSZ, and handlers are installed with sigaction.
 */
#include "cli/cli_platform.h"

#include "update/data_folder.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

std::string CliDataFolder() {
    return UserDataFolder();
}

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

int ReportedTerminalColumns(std::FILE* stream) {
    struct winsize size {};
    // A query that succeeds but reports 0 columns is treated as unknown.
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 0;
}

SignalHandler InstallSignalHandler(int signal, SignalHandler handler) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a prompt waiting for the user's answer returns at once.
    action.sa_flags = 0;
    struct sigaction previous {};
    if (sigaction(signal, &action, &previous) != 0) {
        // When sigaction fails, SIG_DFL is returned as the replaced handler, so a caller restoring
        // it gets the default action.
        return SIG_DFL;
    }
    return previous.sa_handler;
}
