// quenbsl-cli identify: connects to the instrument's firmware, shows what it
// learned, and disconnects.

#include "cli/arguments.h"
#include "cli/cli_log.h"
#include "cli/commands.h"

#include "device/catalogue.h"
#include "device/device_link.h"
#include "device/device_session.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kUsage =
    "Usage: quenbsl-cli identify --port PORT [--radio NAME] [--baud RATE] [-v] [--log FILE]";

struct CapabilityWord {
    std::uint32_t bit;
    const char* words;
};
constexpr std::array<CapabilityWord, 12> kCapabilityWords{{
    {kCapBaudChange, "baud rate change"},
    {kCapInterval, "measurement interval and PADC"},
    {kCapPorts, "sensor ports"},
    {kCapTrait, "trait"},
    {kCapRadio, "radio"},
    {kCapRadioMode, "radio mode"},
    {kCapClock, "clock"},
    {kCapAdcCal, "ADC calibration"},
    {kCapDataParameter, "data parameter"},
    {kCapBuildInfo, "build information"},
    {kCapClockSeconds, "clock in seconds since 2000"},
    {kCapAdcShort, "short ADC calibration"},
}};

std::string CapabilityText(std::uint32_t capabilities) {
    std::string text;
    for (const CapabilityWord& entry : kCapabilityWords) {
        if ((capabilities & entry.bit) != 0) {
            text += text.empty() ? "" : ", ";
            text += entry.words;
        }
    }
    return text.empty() ? "none" : text;
}

// The baud table index of a rate the instruments can move to; 0 when none.
std::uint8_t BaudIndexOf(const std::string& text) {
    for (std::uint8_t index = kBaud9600Index; index < kBaudTable.size(); ++index) {
        if (InstrumentHasRate(kBaudTable[index]) && std::to_string(kBaudTable[index]) == text) {
            return index;
        }
    }
    return 0;
}

int Usage(const std::string& problem) {
    std::fprintf(stderr, "quenbsl-cli identify: %s\n%s\n", problem.c_str(), kUsage);
    return kExitUsage;
}

// What to tell the user when the connection failed with `status`.
std::string ConnectAdvice(int status, const std::string& port, bool radio) {
    switch (status) {
    case kDeviceLoaderListening:
    case kDeviceLoaderWaiting:
        return "The instrument on " + port +
               " answers with its loader (QuenBSL) instead of its firmware: its firmware is "
               "missing or was interrupted. Run 'quenbsl-cli flash --port " +
               port + "' to load the firmware and recover the instrument.";
    case kDeviceNotListening:
        return radio ? "No logger answered over the radio on " + port +
                           ". Check the device name, that the radio module is connected and "
                           "that the logger is in range, then try again."
                     : "Nothing answered on " + port +
                           ". Check that the instrument is connected to this port and switched "
                           "on, then try again.";
    case kDeviceRelayActive:
    case kDeviceEcho:
        return "The instrument on " + port +
               " echoes every command: a comm device relay is probably still active. Switch the "
               "comm device off and on again, then try again.";
    case kDeviceNotUnderstood:
        return "Something answered on " + port +
               ", but not as an instrument of this family does. Check that the right port is "
               "chosen.";
    case kDeviceNotSupported:
        return "The instrument on " + port + " is an old model that this program does not serve.";
    case kDeviceRadioCommandMode:
        return "The radio module on " + port +
               " could not be configured. Check its cable and power, then try again.";
    case kDeviceNoAnswer:
        return SerialFaultAdvice(status, port);
    default:
        return "Connecting to the instrument on " + port + " failed (status " +
               std::to_string(status) + "). Check the connection and try again.";
    }
}

void PrintInfo(const DeviceLink& link) {
    const DeviceInfo& info = link.info;
    std::printf("Port:              %s\n", link.portName.c_str());
    std::printf("Version text:      %s\n",
                info.versionText.empty() ? "(none)" : info.versionText.c_str());
    std::printf("Logger kind:       %s (%d)\n",
                info.typeName.empty() ? "Unknown" : info.typeName.c_str(), info.typeCode);
    DeviceIdentity identity;
    if (IdentifyDevice(info.versionText.c_str(), &identity) == 1 &&
        identity.type != DeviceType::Unknown) {
        std::printf("Instrument:        %s%s\n", identity.name.c_str(),
                    identity.firmwareSupported != 0 ? "" : " (this firmware cannot be updated)");
    }
    if (info.firmwareVersion > 0) {
        std::printf("Firmware version:  %d.%02d (%d)\n", info.firmwareVersion / 100,
                    info.firmwareVersion % 100, info.firmwareVersion);
    } else {
        std::printf("Firmware version:  unknown\n");
    }
    std::printf("Firmware:          %s\n",
                info.newFirmware != 0 ? "new (get/set commands)" : "old (\"show\" page only)");
    if (!info.deviceName.empty()) {
        std::printf("Device name:       %s\n", info.deviceName.c_str());
    }
    std::printf("Capabilities:      %s\n", CapabilityText(info.capabilities).c_str());
    std::printf("Link speed:        %u baud%s\n", static_cast<unsigned>(link.hostBaud),
                link.request.linkKind == kLinkRadio ? " over the radio" : "");
}

} // namespace

int RunIdentify(int argc, char** argv) {
    Arguments args({"--port", "--radio", "--baud", "--log"}, {"-v"});
    if (!args.parse(argc, argv, 2)) {
        return Usage(args.error());
    }
    if (!args.positional().empty()) {
        return Usage("unexpected argument " + args.positional().front());
    }
    const std::string port = args.value("--port").value_or("");
    if (port.empty()) {
        return Usage("--port is required");
    }
    ConnectRequest request;
    if (!request.portName.assign(port)) {
        return Usage("the port name " + port + " is too long");
    }
    request.linkKind = kLinkSerial;
    if (const auto name = args.value("--radio")) {
        request.linkKind = kLinkRadio;
        if (!name->empty()) {
            DeviceLink scratch;
            if (ValidateDeviceName(scratch, name->c_str()) != kDeviceOk) {
                return Usage("'" + *name +
                             "' is not a device name (at most 8 characters, no spaces or "
                             "punctuation, not a command word)");
            }
            request.deviceName.assign(*name);
        }
    }
    request.baudIndex = kBaud9600Index;
    if (const auto baud = args.value("--baud")) {
        request.baudIndex = BaudIndexOf(*baud);
        if (request.baudIndex == 0) {
            return Usage("--baud must be one of 9600, 19200, 38400, 57600, 115200");
        }
    }

    ErrorLog log;
    CliLogCreate(&log, args);
    DeviceLink link;
    DeviceLinkCreate(&link, &log);
    int exitCode = kExitFailed;
    if (link.status < 0) {
        std::fprintf(stderr, "quenbsl-cli identify: out of memory.\n");
    } else if (const int opened = QSOpen(link, request.portName.c_str(), kDefaultBaud);
               opened < 0) {
        // Opened here first, so that a port error is told apart from the
        // instrument's statuses.
        std::fprintf(stderr, "quenbsl-cli identify: %s\n", SerialFaultAdvice(opened, port).c_str());
    } else if (const int connected = DeviceConnect(link, &request); connected < 0) {
        std::fprintf(stderr, "quenbsl-cli identify: %s\n",
                     ConnectAdvice(connected, port, request.linkKind == kLinkRadio).c_str());
    } else {
        // Over the radio the login leaves the version unread; the old
        // firmware's "show" page is read now.
        int version = kDeviceOk;
        if (request.linkKind == kLinkRadio || link.info.newFirmware == 0) {
            version = VerCommand(link, 0);
        }
        PrintInfo(link);
        if (version == kDeviceNotSupported) {
            std::printf("Note:              this old model (firmware below 1.10) is not served by "
                        "this program.\n");
        } else if (version < 0) {
            std::printf("Note:              the version could not be read (status %d).\n", version);
        }
        DisconnectDevice(link);
        exitCode = kExitOk;
    }
    DeviceLinkFree(&link, 0);
    ErrorLogFree(&log, 0);
    return exitCode;
}
