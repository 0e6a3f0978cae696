/*
 * Chooses the per-user data folder on Windows. It uses the application data folder when the shell
 * can give one, and falls back to the executable's folder or, failing that, the current directory.
 */
#include "update/data_folder.h"

#include <filesystem>
#include <shlobj.h>
#include <windows.h>

namespace {

// The folder of the running program, for a user without an application data
// folder.
std::filesystem::path ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A length of 0 means the call failed, and MAX_PATH means the path was cut short; either way
    // the current directory is used.
    if (length == 0 || length == MAX_PATH) {
        return std::filesystem::current_path();
    }
    return std::filesystem::path(path).parent_path();
}

} // namespace

std::string UserDataFolder() {
    wchar_t appData[MAX_PATH] = {};
    // CSIDL_FLAG_CREATE makes the shell create the application data folder if it is missing. Only
    // the Quenta\QuenBSL part below it is left to the caller.
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                  SHGFP_TYPE_CURRENT, appData))) {
        return ProgramFolder().string();
    }
    return (std::filesystem::path(appData) / "Quenta" / "QuenBSL").string();
}
