// The connection steps the instrument commands of quenbsl-cli share.

#include "cli/device_connect.h"

#include "cli/cli_log.h"
#include "cli/command_table.h"
#include "cli/interrupt.h"

#include "device/device_session.h"
#include "profile/profile_connection.h"

#include <cstdio>

std::string ConnectAdvice(int status, const ConnectRequest& request) {
    const std::string port(request.portName.view());
    const bool radio = request.linkKind == kLinkRadio;
    switch (status) {
    case kDeviceLoaderListening:
    case kDeviceLoaderWaiting:
        return "The instrument on " + port +
               " answers with its loader (QuenBSL) instead of its firmware: its firmware is "
               "missing or was interrupted. Run 'quenbsl-cli update --port " +
               port +
               "' to finish the update: it programs the firmware and restores the "
               "settings saved before it was cut short.";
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
    case kDeviceErrorAnswer:
        return radio ? "The instrument on " + port +
                           " refused the radio login (it answered ERROR to the device name " +
                           std::string(request.deviceName.view()) +
                           "): it is not a radio module, or no logger of that name is known to "
                           "it. Check that " +
                           port +
                           " is the radio module's port and that --radio names the logger's "
                           "device name."
                     : "The instrument on " + port +
                           " answered ERROR to the connection's commands. Switch it off and on "
                           "again, then try again.";
    default:
        return "Connecting to the instrument on " + port +
               " failed. Check the connection and try again." + StatusNote(status);
    }
}

bool CliConnect(CliOutput& out, ErrorLog& log, DeviceLink& link, ConnectRequest& request) {
    const std::string port(request.portName.view());
    if (link.status < 0) {
        out.fail("out of memory.", nullptr);
        return false;
    }
    // Opened here first, so that a port error is told apart from the
    // instrument's statuses.
    if (const int opened = QSOpen(link, request.portName.c_str(), kDefaultBaud); opened < 0) {
        out.fail(SerialOpenAdvice(opened, port), &log);
        return false;
    }
    if (const int connected = DeviceConnect(link, &request); connected < 0) {
        if (connected == kDeviceCancelled && InterruptSignal() != 0) {
            return false; // the caller says what the interrupt left behind
        }
        out.fail(ConnectAdvice(connected, request), &log);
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

int CliWithInstrument(CliOutput& out, const Arguments& args, ConnectRequest& request,
                      const std::function<int(DeviceLink&, ErrorLog&)>& work) {
    return CliWithProfile(out, args, request, [&](ProfileContext& profile) {
        return work(profile.link, *profile.log);
    });
}

int CliWithProfile(CliOutput& out, const Arguments& args, ConnectRequest& request,
                   const std::function<int(ProfileContext&)>& work) {
    ErrorLog log;
    if (!CliLogCreate(&log, args, out.command())) {
        return kExitUsage;
    }
    const InterruptWatch interrupts;
    ProfileContext profile;
    QPCreate(&profile, &log);
    out.installLinkHook(profile.link);
    int exitCode = kExitFailed;
    if (CliConnect(out, log, profile.link, request)) {
        out.endLines();
        exitCode = work(profile);
        QPDisconnect(profile);
    }
    QPFree(&profile, 0);
    if (const int signal = InterruptSignal(); signal != 0 && exitCode == kExitFailed) {
        // The port is closed by now. An interrupt that `work` did not report
        // came while connecting or reading, which changes nothing.
        out.fail(std::string("stopped by ") + InterruptName(signal) +
                     " while talking to the instrument on " + std::string(request.portName.view()) +
                     "; nothing was changed.",
                 &log);
        exitCode = InterruptExitCode(signal);
    }
    ErrorLogFree(&log, 0);
    return exitCode;
}
