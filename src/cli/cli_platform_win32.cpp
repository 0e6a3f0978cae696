/*
 * Windows forms of the platform queries, using the C runtime's _isatty and signal and the console
 * API for the window width.
 */
#include "cli/cli_platform.h"

#include "update/data_folder.h"

#include <csignal>
#include <io.h>
#include <windows.h>

std::string CliDataFolder() {
    return UserDataFolder();
}

bool IsTerminal(std::FILE* stream) {
    return ::_isatty(::_fileno(stream)) != 0;
}

int ReportedTerminalColumns(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const auto console = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    if (::GetConsoleScreenBufferInfo(console, &info) != 0) {
        // The width of the visible window, not of the buffer, counting both edges: Left 0 and
        // Right 79 give 80 columns.
        return info.srWindow.Right - info.srWindow.Left + 1;
    }
    return 0;
}

// The C runtime maps Ctrl-C onto SIGINT.
SignalHandler InstallSignalHandler(int signal, SignalHandler handler) {
    const SignalHandler previous = std::signal(signal, handler);
    // SIG_ERR is reported as SIG_DFL, as the POSIX form does on failure.
    return previous == SIG_ERR ? SIG_DFL : previous;
}
