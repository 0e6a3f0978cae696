// Port discovery on Linux: the tty class in sysfs names the hardware ports,
// USB devices describe themselves there, and /dev/serial/by-id holds names
// that survive re-plugging.

#include "transport/port_discovery.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace port_discovery {
namespace {

// The longest name a port field keeps.
constexpr std::size_t kPortNameMax = 63;

std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string value;
    std::getline(in, value);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) {
        value.pop_back();
    }
    return value;
}

// Splits "ttyUSB12" into "ttyUSB" and 12 so that ports sort as people count.
std::pair<std::string, long> NaturalKey(const std::string& name) {
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) {
        --digits;
    }
    const long number = digits < name.size() ? std::stol(name.substr(digits)) : -1;
    return {name.substr(0, digits), number};
}

std::int32_t TrailingNumber(const std::string& name) {
    const long number = NaturalKey(name).second;
    return number < 0 ? 0 : static_cast<std::int32_t>(number);
}

std::vector<std::string> SortedNames(const fs::path& folder, bool (*keep)(const std::string&)) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (keep(name)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return NaturalKey(a) < NaturalKey(b);
    });
    return names;
}

// Serial-core ports (ttyS*) are registered whether or not a UART answers;
// their "type" attribute is 0 when none does.
bool IsRealPort(const fs::path& ttyFolder) {
    std::error_code error;
    if (!fs::exists(ttyFolder / "device", error)) {
        return false; // virtual consoles, ptys and the like
    }
    const fs::path type = ttyFolder / "type";
    return !fs::exists(type, error) || ReadAttribute(type) != "0";
}

struct UsbText {
    std::string description; // manufacturer and product
    std::string product;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serialNumber;
};

// idVendor and idProduct hold four hexadecimal digits; 0 when unreadable.
std::uint16_t HexAttribute(const fs::path& file) {
    const std::string text = ReadAttribute(file);
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc{} && end == text.data() + text.size() ? value : 0;
}

// The USB device that a tty belongs to is the nearest ancestor with an idVendor.
UsbText DescribeUsb(const fs::path& ttyFolder, const fs::path& sysfsRoot) {
    std::error_code error;
    fs::path at = fs::canonical(ttyFolder / "device", error);
    const fs::path root = fs::canonical(sysfsRoot, error);
    for (; !error && !at.empty() && at != root && at != at.root_path(); at = at.parent_path()) {
        if (fs::exists(at / "idVendor", error)) {
            const std::string maker = ReadAttribute(at / "manufacturer");
            const std::string product = ReadAttribute(at / "product");
            std::string description = maker;
            if (!product.empty()) {
                description += (description.empty() ? "" : " ") + product;
            }
            return {description, product, HexAttribute(at / "idVendor"),
                    HexAttribute(at / "idProduct"), ReadAttribute(at / "serial")};
        }
    }
    return {};
}

// The /dev/serial/by-id link for a device, when it exists and fits a port name.
std::string StableName(const fs::path& devRoot, const std::string& kernelName) {
    std::error_code error;
    const fs::path target = fs::canonical(devRoot / kernelName, error);
    if (error) {
        return {};
    }
    for (const fs::directory_entry& link :
         fs::directory_iterator(devRoot / "serial" / "by-id", error)) {
        std::error_code linkError;
        if (fs::canonical(link.path(), linkError) == target && !linkError &&
            link.path().string().size() <= kPortNameMax) {
            return link.path().string();
        }
    }
    return {};
}

bool IsTtyName(const std::string& name) {
    return name.rfind("tty", 0) == 0;
}

bool IsUsbSerialName(const std::string& name) {
    return name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0;
}

} // namespace

int ListPorts(CommPortInfo* list, std::uint32_t capacity, const PortRoots& roots) {
    const fs::path ttyClass = fs::path(roots.sysfs) / "class" / "tty";
    std::error_code error;
    if (!fs::is_directory(ttyClass, error)) {
        return -1;
    }
    std::uint32_t count = 0;
    for (const std::string& name : SortedNames(ttyClass, &IsTtyName)) {
        if (count >= capacity) {
            break;
        }
        const fs::path folder = ttyClass / name;
        if (!IsRealPort(folder)) {
            continue;
        }
        CommPortInfo& entry = list[count++];
        const std::string stable = StableName(roots.dev, name);
        entry.portName.assign(stable.empty() ? (fs::path(roots.dev) / name).string() : stable);
        entry.portNumber = TrailingNumber(name);
        const UsbText usb = DescribeUsb(folder, roots.sysfs);
        entry.location.assign(usb.product);
        entry.displayName.assign(
            name + " " + (usb.description.empty() ? "Communications Port" : usb.description));
        entry.usbVendorId = usb.vendorId;
        entry.usbProductId = usb.productId;
        entry.usbSerialNumber.assign(usb.serialNumber);
        entry.mayOpen = MayOpen(std::string(entry.portName.view()));
    }
    return static_cast<int>(count);
}

std::vector<Candidate> ProbeCandidates(const PortRoots& roots) {
    std::vector<Candidate> candidates;
    for (int n = 0; n < 16; ++n) {
        candidates.push_back({(fs::path(roots.dev) / ("ttyS" + std::to_string(n))).string(), n});
    }
    for (const std::string& name : SortedNames(roots.dev, &IsUsbSerialName)) {
        candidates.push_back({(fs::path(roots.dev) / name).string(), TrailingNumber(name)});
    }
    return candidates;
}

bool MayOpen(const std::string& portName) {
    // A device that is not there at all is not a matter of permission.
    return ::access(portName.c_str(), R_OK | W_OK) == 0 || errno != EACCES;
}

bool PortExists(const std::string& portName) {
    const int fd = ::open(portName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // In use by another program, or not ours to open: it is there all the same.
        return errno == EBUSY || errno == EACCES || errno == EPERM;
    }
    const bool isPort = ::isatty(fd) != 0;
    ::close(fd);
    return isPort;
}

std::string ShortName(const std::string& portName) {
    std::error_code error;
    const fs::path target = fs::canonical(portName, error);
    return (error ? fs::path(portName) : target).filename().string();
}

} // namespace port_discovery
