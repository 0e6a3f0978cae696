// quenbsl-cli ports [--all]: the serial ports as the window lists them, with
// the IDs and serial number of USB adapters and a word on ports this user may
// not open.

#include "cli/arguments.h"
#include "cli/cli_log.h"
#include "cli/command_table.h"
#include "cli/commands.h"

#include "transport/comm_ports.h"
#include "transport/serial_channel.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

// "USB 0403:6001 serial A1B2C3" for an adapter, empty for other ports.
std::string UsbWords(const CommPortInfo& port) {
    if (port.usbVendorId == 0 && port.usbProductId == 0) {
        return {};
    }
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", port.usbVendorId, port.usbProductId);
    std::string words = std::string("  [USB ") + ids;
    if (!port.usbSerialNumber.empty()) {
        words += " serial " + std::string(port.usbSerialNumber.view());
    }
    return words + "]";
}

} // namespace

int RunPorts(int argc, char** argv) {
    Arguments args({}, {"--all"});
    if (!args.parse(argc, argv, 2)) {
        return UsageError("ports", args.error());
    }
    ErrorLog log;
    if (!CliLogCreate(&log, args, "ports")) {
        return kExitUsage;
    }
    // The window's list holds 16 ports.
    std::array<CommPortInfo, 16> ports{};
    std::uint32_t count = ports.size();
    CommPortEnum(ports.data(), &count, args.flag("--all"));
    ErrorLogFree(&log, 0);
    if (count == 0) {
        std::printf("No serial ports found. Plug in the instrument's cable or adapter%s.\n",
                    args.flag("--all") ? "" : ", or try --all to probe the usual port names");
        return kExitOk;
    }
    std::string advice;
    for (std::uint32_t i = 0; i < count; ++i) {
        const CommPortInfo& port = ports[i];
        std::printf("%-32s %s%s%s\n", port.portName.c_str(), port.displayName.c_str(),
                    UsbWords(port).c_str(), port.mayOpen ? "" : "  (no permission)");
        if (!port.mayOpen && advice.empty()) {
            advice = PortPermissionAdvice(port.portName.view());
        }
    }
    if (!advice.empty()) {
        std::printf("\nYou may not open the ports marked \"no permission\". %s\n", advice.c_str());
    }
    return kExitOk;
}
