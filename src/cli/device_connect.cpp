// The connection steps the instrument commands of quenbsl-cli share.

#include "cli/device_connect.h"

#include "cli/cli_log.h"
#include "cli/command_table.h"
#include "cli/interrupt.h"

#include "update/outcome.h"

#include "device/device_session.h"
#include "profile/profile_connection.h"

#include <cstdio>

// Loader statuses always lead to the flash command. Not-listening and ERROR answers get their own
// words only on a radio link. Every other case falls through to the sentence an update would give
// for the same status, or to a generic sentence.
std::string ConnectAdvice(int status, const ConnectRequest& request) {
    const std::string port(request.portName.view());
    const bool radio = request.linkKind == kLinkRadio;
    switch (status) {
    // Both loader statuses get the same advice: run flash on that port.
    case kDeviceLoaderListening:
    case kDeviceLoaderWaiting:
        return "The instrument on " + port +
               " answers with its loader (QuenBSL) instead of its firmware: its firmware is "
               "missing or was interrupted. Run 'quenbsl-cli flash --port " +
               port + "' to load the firmware and recover the instrument.";
    case kDeviceNotListening:
        if (radio) {
            return "No logger answered over the radio on " + port +
                   ". Check the device name, that the radio module is connected and that the "
                   "logger is in range, then try again.";
        }
        // On a serial link this status falls through to the shared wording below.
        break;
    case kDeviceErrorAnswer:
        if (radio) {
            return "The instrument on " + port +
                   " refused the radio login (it answered ERROR to the device name " +
                   std::string(request.deviceName.view()) +
                   "): it is not a radio module, or no logger of that name is known to it. "
                   "Check that " +
                   port +
                   " is the radio module's port and that --radio names the logger's "
                   "device name.";
        }
        break;
    default:
        break;
    }
    // The words an update says for the same status.
    const Outcome outcome{StatusLayer::Device, status, {}};
    // OutcomeSentence is used only when OutcomeMeaning has words for this device-layer status;
    // otherwise the generic sentence gets StatusNote appended.
    if (!OutcomeMeaning(outcome).empty()) {
        return OutcomeSentence(outcome, {{}, "instrument", port});
    }
    return "Connecting to the instrument on " + port +
           " failed. Check the connection and try again." + StatusNote(status);
}

bool CliConnect(CliOutput& out, ErrorLog& log, DeviceLink& link, ConnectRequest& request) {
    const std::string port(request.portName.view());
    // A negative status before the port is even opened is reported as lack of memory, and nothing
    // is opened.
    if (link.status < 0) {
        out.fail("out of memory.", nullptr);
        return false;
    }
    // Opened here first, so that a port error is told apart from the
    // instrument's statuses.
    if (const int opened = QSOpen(link, request.portName.c_str(), kDefaultBaud); opened < 0) {
        // An update says the same for a port it cannot use.
        const Outcome outcome = OutcomeOf(StatusLayer::Serial, opened, link);
        out.fail(OutcomeSentence(outcome, {{}, "instrument", port}), &log);
        return false;
    }
    if (const int connected = DeviceConnect(link, &request); connected < 0) {
        // No message is printed here; the caller's exit code stays kExitFailed, so CliWithProfile
        // prints "stopped by ..." and returns the interrupt's exit code.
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
    // Parsing starts at argv[2] because argv[1] is the command's name.
    if (!args.parse(argc, argv, 2)) {
        *problem = args.error();
        return false;
    }
    const std::string port = args.value("--port").value_or("");
    if (port.empty()) {
        *problem = "--port is required";
        return false;
    }
    // assign fails when the name does not fit portName, and the name is then reported as too long.
    if (!request->portName.assign(port)) {
        *problem = "the port name " + port + " is too long";
        return false;
    }
    request->linkKind = kLinkSerial;
    // Every request made here is a direct serial one starting at the 9600-baud index.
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
    // Adapts the profile form so that `work` sees only the connected link and the log.
    return CliWithProfile(out, args, request, [&](ProfileContext& profile) {
        return work(profile.link, *profile.log);
    });
}

int CliWithProfile(CliOutput& out, const Arguments& args, ConnectRequest& request,
                   const std::function<int(ProfileContext&)>& work) {
    ErrorLog log;
    // A --log file that cannot be created counts as a wrong command line.
    if (!CliLogCreate(&log, args, out.command())) {
        return kExitUsage;
    }
    // The watch lasts through connecting, `work`, disconnecting and freeing, so Ctrl-C and SIGTERM
    // are caught through all of them.
    const InterruptWatch interrupts;
    ProfileContext profile;
    QPCreate(&profile, &log);
    out.installLinkHook(profile.link);
    int exitCode = kExitFailed;
    // Disconnection happens only after a successful connection, but QPFree below runs on both
    // paths.
    if (CliConnect(out, log, profile.link, request)) {
        out.endLines();
        exitCode = work(profile);
        QPDisconnect(profile);
    }
    QPFree(&profile, 0);
    // Checked after the profile is freed: only an interrupt that `work` did not report itself, and
    // so left kExitFailed, gets this message.
    if (const int signal = InterruptSignal(); signal != 0 && exitCode == kExitFailed) {
        // The port is closed by now. An interrupt that `work` did not report
        // came while connecting or reading, which changes nothing.
        out.fail(std::string("stopped by ") + InterruptName(signal) +
                     " while talking to the instrument on " + std::string(request.portName.view()) +
                     "; nothing was changed.",
                 &log);
        // Replaces kExitFailed with the signal's own exit code, 130 for Ctrl-C and 143 for
        // SIGTERM, as the main help lists them.
        exitCode = InterruptExitCode(signal);
    }
    // The log is freed last, so the interrupt message above is still written to it.
    ErrorLogFree(&log, 0);
    return exitCode;
}
