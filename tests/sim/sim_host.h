#pragma once
// The host's end of a simulated instrument's line for the simulator's own
// tests: the slave side of its pseudo-terminal, raw, at a chosen rate, and the
// small pieces those tests share.

#include "sim/simulator.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <termios.h>
#include <thread>
#include <unistd.h>

class SimHost {
public:
    explicit SimHost(const std::string& path, speed_t speed = B9600) : path_(path) { open(speed); }
    ~SimHost() { close(); }
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    void open(speed_t speed = B9600) {
        close();
        fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            throw std::runtime_error("cannot open " + path_);
        }
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(fd_, TCSANOW, &t);
        setBaud(speed);
    }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    void setBaud(speed_t speed) {
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
        ::tcsetattr(fd_, TCSANOW, &t);
    }

    void send(std::string_view bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                throw std::runtime_error("write to the simulator failed");
            } else {
                pollfd entry{fd_, POLLOUT, 0};
                ::poll(&entry, 1, 100);
            }
        }
    }

    // What arrives until `terminator` or until `quietMs` pass without a byte.
    std::string receive(int quietMs = 150, int terminator = -1) const {
        std::string got;
        char buffer[4096];
        for (;;) {
            pollfd entry{fd_, POLLIN, 0};
            if (::poll(&entry, 1, quietMs) <= 0 || (entry.revents & POLLIN) == 0) {
                return got;
            }
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) {
                return got;
            }
            got.append(buffer, static_cast<std::size_t>(n));
            if (terminator >= 0 && got.find(static_cast<char>(terminator)) != std::string::npos) {
                return got;
            }
        }
    }

    // Sends a command line and returns the answer up to `terminator` (within 2 s of silence).
    std::string exchange(std::string_view command, char terminator = '>') const {
        send(command);
        return receive(2000, static_cast<unsigned char>(terminator));
    }

    // True when the line is gone (the simulator hung up).
    [[nodiscard]] bool hungUp() const {
        pollfd entry{fd_, POLLIN, 0};
        char byte = 0;
        return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR)) != 0 &&
               ::read(fd_, &byte, 1) <= 0;
    }

private:
    std::string path_;
    int fd_ = -1;
};

// A framed loader command with its checksum, worked out here on its own.
inline std::string LoaderFrame(char letter, std::string_view payload) {
    int sum = static_cast<signed char>(letter) + '.';
    for (const char c : payload) {
        sum += static_cast<signed char>(c);
    }
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(sum % 65535));
    return std::string(1, letter) + std::string(payload) + "." + digits + "\r";
}

// One framed loader command and its answer, up to the carriage return.
inline std::string Command(SimHost& host, char letter, std::string_view payload) {
    return host.exchange(LoaderFrame(letter, payload), '\r');
}

// An instrument of `type` running firmware `version`; `next` is the version
// it reports after a reflash (empty: the same).
inline SimConfig InstrumentConfig(const std::string& type, const std::string& version = "1.03",
                                  const std::string& next = "") {
    SimConfig config;
    config.type = type;
    config.version = version;
    config.nextVersion = next;
    return config;
}

// Waits up to `ms` for `condition`; true when it came.
inline bool WaitFor(const std::function<bool()>& condition, int ms = 3000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
