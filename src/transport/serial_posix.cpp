// POSIX serial backend: termios raw 8N1 on a tty or pty device path.

#include "transport/serial_backend.h"
#include "transport/serial_test_seam.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kReadIntervalMs = 100;

int Fd(PortHandle::Native handle) {
    return static_cast<int>(handle);
}

// A bare name such as "ttyUSB0" means the device of that name under /dev.
std::string DevicePath(const char* name) {
    if (std::strchr(name, '/') != nullptr) {
        return name;
    }
    return std::string("/dev/") + name;
}

struct BaudCode {
    std::uint32_t baud;
    speed_t code;
};
constexpr BaudCode kBaudCodes[] = {
    {300, B300},         {600, B600},         {1200, B1200},       {2400, B2400},
    {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},
    {500000, B500000},   {576000, B576000},   {921600, B921600},   {1000000, B1000000},
    {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
};

bool SpeedCode(std::uint32_t baud, speed_t* code) {
    for (const BaudCode& entry : kBaudCodes) {
        if (entry.baud == baud) {
            *code = entry.code;
            return true;
        }
    }
    return false;
}

void ModemLineIoctl(int fd, ModemLine line, bool raised) {
    RecordModemLine(fd, line, raised);
    int bits = line == ModemLine::Dtr ? TIOCM_DTR : TIOCM_RTS;
    // Ptys and some adapters have no modem lines; the result is not checked.
    (void)ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &bits);
}

int PollFor(int fd, short events, int timeoutMs, short* revents) {
    pollfd entry{fd, events, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int n = ::poll(&entry, 1, timeoutMs);
        if (n >= 0) {
            *revents = n == 0 ? 0 : entry.revents;
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        timeoutMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
}

// The terminal this program runs in (or /dev/tty, which stands for it) is a
// tty too, but talking to an instrument on it would write into the user's session.
bool IsOwnTerminal(int fd) {
    struct stat device {};
    if (::fstat(fd, &device) != 0 || !S_ISCHR(device.st_mode)) {
        return false;
    }
    if (device.st_rdev == makedev(5, 0)) {
        return true; // /dev/tty
    }
    for (const int own : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat terminal {};
        if (::isatty(own) != 0 && ::fstat(own, &terminal) == 0 &&
            terminal.st_rdev == device.st_rdev) {
            return true;
        }
    }
    return false;
}

} // namespace

namespace serial_backend {

int Open(const char* name, PortHandle& handle) {
    const std::string path = DevicePath(name);
    // /dev/tty without a controlling terminal would fail as "no such device",
    // which is not what the user needs to hear about it.
    if (struct stat info{}; ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode) &&
                            info.st_rdev == makedev(5, 0)) {
        return ENOTTY;
    }
    // Non-blocking so that a modem-control tty without carrier does not hang the
    // open; reads and writes wait through poll with their own time limits.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    PortHandle opened(fd);
    if (::isatty(fd) == 0 || IsOwnTerminal(fd)) {
        return ENOTTY;
    }
    // TIOCEXCL keeps other users out but not root; the lock keeps out every
    // process that locks the device too (this program, and most serial tools).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? EBUSY : errno;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        return errno;
    }
    handle = std::move(opened);
    return 0;
}

int Close(PortHandle::Native handle) {
    const int fd = Fd(handle);
    (void)::ioctl(fd, TIOCNXCL);
    return ::close(fd) == 0 ? 0 : errno;
}

int SetQueueSizes(PortHandle::Native, std::uint32_t, std::uint32_t) {
    return 0; // the kernel's tty buffers are larger than 2048 bytes and fixed
}

int ReadLineSettings(PortHandle::Native handle) {
    termios settings{};
    return ::tcgetattr(Fd(handle), &settings) == 0 ? 0 : errno;
}

int ApplyLineSettings(PortHandle::Native handle, std::uint32_t baud) {
    speed_t code{};
    if (!SpeedCode(baud, &code)) {
        return EINVAL;
    }
    termios settings{};
    if (::tcgetattr(Fd(handle), &settings) != 0) {
        return errno;
    }
    ::cfmakeraw(&settings);                      // binary, 8 data bits, no parity
    settings.c_cflag &= ~(CSTOPB | CRTSCTS);     // one stop bit, no hardware flow
    settings.c_cflag |= CLOCAL | CREAD | HUPCL;  // ignore carrier; drop DTR on last close
    settings.c_iflag &= ~(IXON | IXOFF | IXANY); // no software flow control
    settings.c_cc[VMIN] = 0;                     // reads never block: poll does the waiting
    settings.c_cc[VTIME] = 0;
    ::cfsetispeed(&settings, code);
    ::cfsetospeed(&settings, code);
    if (::tcsetattr(Fd(handle), TCSANOW, &settings) != 0) {
        return errno;
    }
    ModemLineIoctl(Fd(handle), ModemLine::Rts, true);
    return 0;
}

int ApplyTimeouts(PortHandle::Native) {
    return 0; // the 100 ms read interval is kept by Read's poll
}

int SetBaud(PortHandle::Native handle, std::uint32_t baud) {
    speed_t code{};
    if (!SpeedCode(baud, &code)) {
        return EINVAL;
    }
    termios settings{};
    (void)::tcgetattr(Fd(handle), &settings);
    ::cfsetispeed(&settings, code);
    ::cfsetospeed(&settings, code);
    return ::tcsetattr(Fd(handle), TCSANOW, &settings) == 0 ? 0 : errno;
}

void SetDtr(PortHandle::Native handle, bool raised) {
    ModemLineIoctl(Fd(handle), ModemLine::Dtr, raised);
}

void ClearErrors(PortHandle::Native) {}

void DiscardInput(PortHandle::Native handle) {
    (void)::tcflush(Fd(handle), TCIFLUSH);
}

int Read(PortHandle::Native handle, void* destination, std::uint32_t capacity,
         std::uint32_t* received) {
    *received = 0;
    short revents = 0;
    if (const int error = PollFor(Fd(handle), POLLIN, kReadIntervalMs, &revents); error != 0) {
        return error;
    }
    if (revents == 0) {
        return 0; // nothing arrived within the read interval
    }
    if ((revents & POLLIN) == 0) {
        return EIO; // hang-up or error without data: the device went away
    }
    const ssize_t n = ::read(Fd(handle), destination, capacity);
    if (n > 0) {
        *received = static_cast<std::uint32_t>(n);
        return 0;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return 0;
    }
    // Readable yet nothing to read is how a vanished pty or adapter shows itself.
    return n == 0 ? EIO : errno;
}

int Write(PortHandle::Native handle, const void* data, std::uint32_t count,
          std::uint32_t* written) {
    *written = 0;
    const auto* bytes = static_cast<const char*>(data);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(100 + 10 * static_cast<long long>(count));
    while (*written < count) {
        const ssize_t n = ::write(Fd(handle), bytes + *written, count - *written);
        if (n > 0) {
            *written += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return errno;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break; // the write time-out: report what went out
        }
        short revents = 0;
        if (const int error =
                PollFor(Fd(handle), POLLOUT, static_cast<int>(left.count()), &revents);
            error != 0) {
            return error;
        }
        if ((revents & (POLLHUP | POLLERR)) != 0 && (revents & POLLOUT) == 0) {
            return EIO;
        }
    }
    return 0;
}

SerialFault FaultOf(int errorCode) {
    switch (errorCode) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return SerialFault::PortMissing;
    case EBUSY:
    case EAGAIN:
        return SerialFault::PortInUse;
    case EACCES:
    case EPERM:
        return SerialFault::NoPermission;
    case EIO:
    case EBADF:
        return SerialFault::PortGone;
    case ENOTTY:
        return SerialFault::NotSerialPort;
    case EISDIR:
        return SerialFault::IsFolder;
    default:
        return SerialFault::Other;
    }
}

namespace {

std::string OwningGroup(std::string_view portName) {
    struct stat info {};
    if (::stat(DevicePath(std::string(portName).c_str()).c_str(), &info) != 0) {
        return "dialout";
    }
    group entry{};
    group* found = nullptr;
    char buffer[1024];
    if (::getgrgid_r(info.st_gid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) {
        return "dialout";
    }
    return found->gr_name;
}

} // namespace

std::string PermissionAdvice(std::string_view portName) {
    const std::string group = OwningGroup(portName);
    return "Add your user to the group '" + group + "' (sudo usermod -aG " + group +
           " $USER), then log out and in again.";
}

} // namespace serial_backend
