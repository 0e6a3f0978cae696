#pragma once
// One run per settings file: an update holds an exclusive lock on a lock file
// beside the settings of its instrument type for as long as it runs, so that
// a second run on the same data folder and type is refused instead of saving
// over, or restoring from, the files the first one works with. The operating
// system drops the lock when the process ends, however it ends.

#include <string>

class SettingsLock {
public:
    SettingsLock() = default;
    ~SettingsLock();
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

    // Takes the lock on `path` (made when missing) without waiting. 1 when
    // held, 0 when another process holds it, or the negated error number.
    int acquire(const std::string& path);
    void release();
    [[nodiscard]] bool held() const { return handle_ != kNone; }

private:
    static constexpr long long kNone = -1;
    long long handle_ = kNone; // a descriptor, or a Windows handle
};
