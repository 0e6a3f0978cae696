// The connection steps the instrument commands of quenbsl-cli share.

#include "cli/device_connect.h"

#include "cli/cli_log.h"

#include "device/device_session.h"
#include "profile/profile_connection.h"

#include <cstdio>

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

bool CliConnect(const char* command, DeviceLink& link, ConnectRequest& request) {
    const std::string port(request.portName.view());
    if (link.status < 0) {
        std::fprintf(stderr, "quenbsl-cli %s: out of memory.\n", command);
        return false;
    }
    // Opened here first, so that a port error is told apart from the
    // instrument's statuses.
    if (const int opened = QSOpen(link, request.portName.c_str(), kDefaultBaud); opened < 0) {
        std::fprintf(stderr, "quenbsl-cli %s: %s\n", command,
                     SerialFaultAdvice(opened, port).c_str());
        return false;
    }
    if (const int connected = DeviceConnect(link, &request); connected < 0) {
        std::fprintf(stderr, "quenbsl-cli %s: %s\n", command,
                     ConnectAdvice(connected, port, request.linkKind == kLinkRadio).c_str());
        return false;
    }
    return true;
}

bool CliSerialRequest(Arguments& args, int argc, char** argv, ConnectRequest* request,
                      std::string* problem) {
    if (!args.parse(argc, argv, 2)) {
        *problem = args.error();
        return false;
    }
    if (!args.positional().empty()) {
        *problem = "unexpected argument " + args.positional().front();
        return false;
    }
    const std::string port = args.value("--port").value_or("");
    if (port.empty()) {
        *problem = "--port is required";
        return false;
    }
    if (!request->portName.assign(port)) {
        *problem = "the port name " + port + " is too long";
        return false;
    }
    request->linkKind = kLinkSerial;
    request->baudIndex = kBaud9600Index;
    return true;
}

std::string InstrumentWords(const DeviceLink& link) {
    if (!link.info.versionText.empty()) {
        return std::string(link.info.versionText.view());
    }
    if (!link.info.typeName.empty()) {
        return std::string(link.info.typeName.view());
    }
    return "instrument";
}

int CliWithInstrument(const char* command, const Arguments& args, ConnectRequest& request,
                      const std::function<int(DeviceLink&)>& work) {
    return CliWithProfile(command, args, request,
                          [&](ProfileContext& profile) { return work(profile.link); });
}

int CliWithProfile(const char* command, const Arguments& args, ConnectRequest& request,
                   const std::function<int(ProfileContext&)>& work) {
    ErrorLog log;
    CliLogCreate(&log, args);
    ProfileContext profile;
    QPCreate(&profile, &log);
    int exitCode = kExitFailed;
    if (CliConnect(command, profile.link, request)) {
        exitCode = work(profile);
        QPDisconnect(profile);
    }
    QPFree(&profile, 0);
    ErrorLogFree(&log, 0);
    return exitCode;
}
