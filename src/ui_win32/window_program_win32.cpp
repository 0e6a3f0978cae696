/*
 * Starts the Windows program. It registers the common control classes, finds the per-user data
 * folder and tries to create it, and reads the executable's file version. It then creates the
 * window with the command-line arguments and runs its message loop. Any standard exception thrown
 * on that path ends in an error box and exit code 1.
 */
#include "ui_win32/window_program_win32.h"

#include "ui_win32/wide_text.h"
#include "ui_win32/win32_window.h"

#include "update/data_folder.h"

#include <commctrl.h>
#include <exception>
#include <filesystem>
#include <shellapi.h>
#include <vector>

namespace {

std::wstring ProgramPath() {
    // 32768 wide characters covers the longest extended-length path. The string is cut to the
    // length the call returns, so a failed call (0) gives an empty path.
    std::wstring path(32768, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// The arguments after the program's name.
std::vector<std::string> Arguments() {
    int count = 0;
    LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // Index 0 is the program's own name. If the command line cannot be split, `words` is null and
    // there are no arguments.
    for (int i = 1; words != nullptr && i < count; ++i) {
        arguments.push_back(Narrow(words[i]));
    }
    ::LocalFree(words);
    return arguments;
}

} // namespace

std::string ProgramFileVersion() {
    const std::wstring path = ProgramPath();
    DWORD ignored = 0;
    // Without version information the size is 0, and so is a read that fails; both give an empty
    // string.
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) {
        return {};
    }
    std::vector<unsigned char> information(size);
    if (::GetFileVersionInfoW(path.c_str(), 0, size, information.data()) == 0) {
        return {};
    }
    void* value = nullptr;
    UINT length = 0;
    if (::VerQueryValueW(information.data(), L"\\StringFileInfo\\040904E4\\FileVersion", &value,
                         &length) == 0 ||
        length == 0) {
        return "Unknown";
    }
    return Narrow(std::wstring_view(static_cast<const wchar_t*>(value), length - 1));
}

int RunWindowsProgram(HINSTANCE instance, int show, const WindowBuild& build) {
    // Registers the standard, progress and bar classes before any window uses them.
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                  ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);
    try {
        LogicEnvironment environment;
        environment.dataFolder = UserDataFolder();
        // A folder that cannot be made shows itself when the log or the
        // settings file cannot be written.
        std::error_code ignored;
        // Uses the error_code overload, so a failure does not throw and startup goes on.
        std::filesystem::create_directories(environment.dataFolder, ignored);
        environment.fileVersion = ProgramFileVersion();
        Win32Window window(instance, build, environment);
        // If the window cannot be created, the program exits with 1 without entering the loop.
        // Otherwise the loop's own result becomes the exit code.
        if (!window.create(Arguments(), show)) {
            return 1;
        }
        return window.run();
    } catch (const std::exception& error) {
        ::MessageBoxW(nullptr, Wide(error.what()).c_str(), L"QuenBSL", MB_OK | MB_ICONHAND);
        return 1;
    }
}
