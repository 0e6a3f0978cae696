// Replacing a file whole through a temporary file beside it: the Windows
// calls. MoveFileEx with write-through returns only once the rename is on the disk.

#include "profile/settings_file_replace.h"

#include <cerrno>
#include <string>
#include <windows.h>

namespace {

// The C library's error number closest to a Windows error, for one set of statuses.
int ErrorNumber(DWORD error) {
    // Every error not listed becomes EIO, so callers get a negated C error number as on POSIX.
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    default:
        return EIO;
    }
}

bool WriteAll(HANDLE file, std::string_view contents) {
    while (!contents.empty()) {
        // WriteFile takes a DWORD count, so the contents go out in chunks of at most 0x10000000
        // bytes (256 MiB).
        const DWORD chunk =
            contents.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(contents.size());
        DWORD written = 0;
        // A write reporting zero bytes counts as a failure, which keeps the loop from spinning.
        if (!WriteFile(file, contents.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        contents.remove_prefix(written);
    }
    return true;
}

} // namespace

int SettingsFileReplace(const std::string& path, std::string_view contents, bool* created) {
    std::string temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    // Up to 100 names such as "s.txt.new1234-0", "s.txt.new1234-1" are tried; only a name already
    // taken moves on to the next.
    for (unsigned n = 0; file == INVALID_HANDLE_VALUE && n < 100; ++n) {
        temporary = path + ".new" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n);
        file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (created != nullptr) {
        *created = file != INVALID_HANDLE_VALUE;
    }
    if (file == INVALID_HANDLE_VALUE) {
        // When all 100 names were taken, ERROR_FILE_EXISTS maps to EEXIST.
        return -ErrorNumber(GetLastError());
    }
    DWORD error = 0;
    if (!WriteAll(file, contents) || !FlushFileBuffers(file)) {
        // ERROR_WRITE_FAULT stands in when no Windows error is set, so error is never 0 after a
        // failure; it maps to EIO.
        error = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
    }
    // Closed before the rename, since the temporary file was opened with no sharing.
    CloseHandle(file);
    if (error == 0 && !MoveFileExA(temporary.c_str(), path.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
    }
    if (error != 0) {
        // Any failed step removes the temporary file, leaving only the old one.
        DeleteFileA(temporary.c_str());
        return -ErrorNumber(error);
    }
    return 1;
}

int SettingsFileCreateNew(const std::string& path) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const int error = ErrorNumber(GetLastError());
        // A name already taken reports 0; other failures come back negated.
        return error == EEXIST ? 0 : -error;
    }
    CloseHandle(file);
    return 1;
}
