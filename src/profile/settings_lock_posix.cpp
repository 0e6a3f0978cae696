// The run's lock through flock(2).

#include "profile/settings_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SettingsLock::~SettingsLock() {
    release();
}

// Calling this again first drops any lock already held. O_CLOEXEC keeps the descriptor out of
// programs this process starts, which would otherwise keep the lock after this process ends.
int SettingsLock::acquire(const std::string& path) {
    release();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -errno;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        // EWOULDBLOCK is the busy result of LOCK_NB.
        return error == EWOULDBLOCK ? 0 : -error;
    }
    handle_ = fd;
    return 1;
}

void SettingsLock::release() {
    if (handle_ != kNone) {
        ::close(static_cast<int>(handle_)); // closing drops the lock
        handle_ = kNone;
    }
}
