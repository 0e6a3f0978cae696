/*
 * Opens a pseudo-terminal pair, keeps the master for the simulator's reads and writes plus a
 * second descriptor on the slave, and records the slave's path for the host to open. Both
 * descriptors are non-blocking, so read and write return 0 instead of waiting. hostBaud reads the
 * line rate back from the terminal settings seen through the master.
 */
#include "sim/sim_pty.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct SpeedEntry {
    speed_t code;
    std::uint32_t baud;
};

constexpr std::array<SpeedEntry, 19> kSpeeds{{
    {B300, 300},         {B600, 600},         {B1200, 1200},       {B2400, 2400},
    {B4800, 4800},       {B9600, 9600},       {B19200, 19200},     {B38400, 38400},
    {B57600, 57600},     {B115200, 115200},   {B230400, 230400},   {B460800, 460800},
    {B500000, 500000},   {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000},
    {B1152000, 1152000}, {B1500000, 1500000}, {B2000000, 2000000},
}};

} // namespace

int SimPty::open() {
    close();
    // O_NOCTTY keeps the terminal from becoming the process's controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master < 0) {
        return -errno;
    }
    char name[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, name, sizeof name) != 0) {
        // errno is saved first, because close may overwrite it.
        const int error = errno;
        ::close(master);
        return -error;
    }
    const int keeper = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (keeper < 0) {
        const int error = errno;
        ::close(master);
        return -error;
    }
    // The line starts raw at 9600 baud, as an instrument's serial port does.
    termios settings{};
    // If the settings cannot be read the line keeps its defaults, and a failing tcsetattr is
    // ignored.
    if (::tcgetattr(keeper, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::cfsetispeed(&settings, B9600);
        ::cfsetospeed(&settings, B9600);
        (void)::tcsetattr(keeper, TCSANOW, &settings);
    }
    // Members are set only after every step has succeeded, so a failed open leaves the object
    // closed, as the close() at the start left it.
    master_ = master;
    keeper_ = keeper;
    slavePath_ = name;
    return 0;
}

void SimPty::close() {
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
    if (keeper_ >= 0) {
        ::close(keeper_);
        keeper_ = -1;
    }
}

std::uint32_t SimPty::hostBaud() const {
    termios settings{};
    if (master_ < 0 || ::tcgetattr(master_, &settings) != 0) {
        return 0;
    }
    const speed_t code = ::cfgetospeed(&settings);
    // A speed code outside kSpeeds, such as B50, also gives 0.
    for (const SpeedEntry& entry : kSpeeds) {
        if (entry.code == code) {
            return entry.baud;
        }
    }
    return 0;
}

long SimPty::read(std::uint8_t* buffer, std::size_t capacity) const {
    const ssize_t n = ::read(master_, buffer, capacity);
    if (n >= 0) {
        return static_cast<long>(n);
    }
    // EAGAIN and EINTR both mean nothing moved now and give 0; any other failure returns as a
    // negated errno.
    return errno == EAGAIN || errno == EINTR ? 0 : -errno;
}

long SimPty::write(const std::uint8_t* bytes, std::size_t count) const {
    const ssize_t n = ::write(master_, bytes, count);
    if (n >= 0) {
        return static_cast<long>(n);
    }
    return errno == EAGAIN || errno == EINTR ? 0 : -errno;
}
