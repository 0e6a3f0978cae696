#include "cli/cli_platform.h"

#include <csignal>
#include <filesystem>
#include <io.h>
#include <shlobj.h>
#include <windows.h>

namespace {

// The folder of the running program, where the log goes when the user has no
// application data folder.
std::filesystem::path ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH) {
        return std::filesystem::current_path();
    }
    return std::filesystem::path(path).parent_path();
}

} // namespace

std::string CliDataFolder() {
    wchar_t appData[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                  SHGFP_TYPE_CURRENT, appData))) {
        return ProgramFolder().string();
    }
    return (std::filesystem::path(appData) / "Quenta" / "QuenBSL").string();
}

bool IsTerminal(std::FILE* stream) {
    return ::_isatty(::_fileno(stream)) != 0;
}

int ReportedTerminalColumns(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const auto console = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    if (::GetConsoleScreenBufferInfo(console, &info) != 0) {
        return info.srWindow.Right - info.srWindow.Left + 1;
    }
    return 0;
}

// The C runtime maps Ctrl-C onto SIGINT.
SignalHandler InstallSignalHandler(int signal, SignalHandler handler) {
    const SignalHandler previous = std::signal(signal, handler);
    return previous == SIG_ERR ? SIG_DFL : previous;
}
