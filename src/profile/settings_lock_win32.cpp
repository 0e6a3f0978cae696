// The run's lock through LockFileEx.

#include "profile/settings_lock.h"

#include <cerrno>
#include <windows.h>

SettingsLock::~SettingsLock() {
    release();
}

int SettingsLock::acquire(const std::string& path) {
    release();
    // All sharing modes are granted so other runs can open the file; the lock, not the sharing,
    // refuses them. OPEN_ALWAYS creates the file when it is missing.
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return ::GetLastError() == ERROR_ACCESS_DENIED ? -EACCES : -EIO;
    }
    OVERLAPPED whole{};
    // The range from offset 0, with both length halves at MAXDWORD, covers the whole file.
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                     MAXDWORD, &whole) == 0) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(file);
        return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? 0 : -EIO;
    }
    // A handle that got this far is never INVALID_HANDLE_VALUE, so the stored value cannot equal
    // kNone.
    handle_ = reinterpret_cast<long long>(file);
    return 1;
}

void SettingsLock::release() {
    if (handle_ != kNone) {
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_)); // closing drops the lock
        handle_ = kNone;
    }
}
