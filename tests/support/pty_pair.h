#pragma once
// A pseudo-terminal pair for serial tests: the code under test opens the
// slave path like any serial port, the test plays the far end on the master.

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <termios.h>
#include <unistd.h>

class PtyPair {
public:
    PtyPair() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
            ::ptsname_r(master_, name, sizeof name) != 0) {
            throw std::runtime_error("cannot create a pseudo-terminal");
        }
        slavePath_ = name;
        // Keep the slave open from this side too, so the master never sees a
        // hang-up between the test's own opens and closes of the port.
        keeper_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~PtyPair() {
        closeMaster();
        if (keeper_ >= 0) {
            ::close(keeper_);
        }
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    [[nodiscard]] const std::string& slavePath() const { return slavePath_; }
    [[nodiscard]] int master() const { return master_; }

    // The far end goes away, as an unplugged adapter does.
    void closeMaster() {
        if (master_ >= 0) {
            ::close(master_);
            master_ = -1;
        }
    }
    // Also drops the test's own hold on the slave, so the slave sees the hang-up.
    void hangUp() {
        if (keeper_ >= 0) {
            ::close(keeper_);
            keeper_ = -1;
        }
        closeMaster();
    }

    void send(std::string_view bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                throw std::runtime_error("pty write failed");
            }
            done += static_cast<std::size_t>(n);
        }
    }

    // Everything that arrives within `ms` of silence.
    [[nodiscard]] std::string receive(int ms = 200) const {
        std::string got;
        char buffer[4096];
        pollfd entry{master_, POLLIN, 0};
        while (::poll(&entry, 1, ms) > 0 && (entry.revents & POLLIN) != 0) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    // The line settings the host applied, as the far end sees them.
    [[nodiscard]] termios settings() const {
        termios t{};
        ::tcgetattr(keeper_ >= 0 ? keeper_ : master_, &t);
        return t;
    }

private:
    int master_ = -1;
    int keeper_ = -1;
    std::string slavePath_;
};
