// Low latency on Linux serial ports. Every request and answer of the loader
// and the command protocol is a round trip, and USB adapters hold received
// bytes back: FTDI chips up to their latency timer (16 ms by default), which
// costs seconds per update. The serial core's ASYNC_LOW_LATENCY flag and the
// ftdi_sio driver's "latency_timer" attribute cut that wait.

#include "transport/serial_backend.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <linux/serial.h>
#include <string>
#include <sys/ioctl.h>

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kLowestLatencyMs = 1;

// The ftdi_sio attribute of the port's device, or empty when there is none.
fs::path LatencyTimerFile(const char* name) {
    std::error_code error;
    const std::string path = std::strchr(name, '/') != nullptr ? name : std::string("/dev/") + name;
    const fs::path device = fs::canonical(path, error);
    if (error) {
        return {};
    }
    const fs::path file =
        fs::path("/sys/class/tty") / device.filename() / "device" / "latency_timer";
    return fs::exists(file, error) ? file : fs::path{};
}

std::int32_t ReadLatency(const fs::path& file) {
    std::ifstream in(file);
    std::int32_t ms = -1;
    return in >> ms ? ms : -1;
}

bool WriteLatency(const fs::path& file, std::int32_t ms) {
    std::ofstream out(file);
    out << ms << '\n';
    out.flush();
    return static_cast<bool>(out);
}

} // namespace

namespace serial_backend {

LowLatency RequestLowLatency(PortHandle::Native handle, const char* name) {
    LowLatency result;
    const int fd = static_cast<int>(handle);
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) {
        result.error = errno; // ptys and many USB drivers have no such setting
    } else if ((serial.flags & ASYNC_LOW_LATENCY) != 0) {
        result.driverFlag = true;
    } else {
        serial.flags |= ASYNC_LOW_LATENCY;
        result.driverFlag = ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
        result.error = result.driverFlag ? 0 : errno;
    }
    if (const fs::path file = LatencyTimerFile(name); !file.empty()) {
        const std::int32_t previous = ReadLatency(file);
        if (previous > kLowestLatencyMs && WriteLatency(file, kLowestLatencyMs)) {
            result.previousMs = previous;
        }
    }
    return result;
}

void RestoreLatencyTimer(const char* name, std::int32_t latencyMs) {
    if (const fs::path file = LatencyTimerFile(name); !file.empty() && latencyMs > 0) {
        WriteLatency(file, latencyMs);
    }
}

} // namespace serial_backend
