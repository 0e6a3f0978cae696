// quenbsl-cli erase-data: erases the measurements a logger stores, after the
// user confirmed it on the terminal (or gave --yes).

#include "cli/arguments.h"
#include "cli/cli_output.h"
#include "cli/cli_platform.h"
#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/device_connect.h"
#include "cli/interrupt.h"

#include "device/device_session.h"
#include "device/maintenance.h"
#include "device/settings_commands.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Asks on the terminal; true when the user typed "yes". An interrupt ends
// the question as a "no".
bool Confirmed(const std::string& what, const std::string& name, const std::string& port) {
    std::printf("This erases every measurement stored in the %s named %s on %s; it cannot be "
                "undone.\nType yes to erase: ",
                what.c_str(), name.c_str(), port.c_str());
    std::fflush(stdout);
    std::string answer;
    const bool yes = std::getline(std::cin, answer) && answer == "yes";
    if (InterruptSignal() != 0) {
        std::printf("\n");
    }
    return yes && InterruptSignal() == 0;
}

// What an interrupt left behind once the erase was asked for: the logger
// finishes an erase it has begun on its own.
int Interrupted(CliOutput& out, ErrorLog& log, int erased, const std::string& what,
                const std::string& port) {
    const int signal = InterruptSignal();
    out.fail(std::string("stopped by ") + InterruptName(signal) + ". " +
                 (erased == kDeviceOk
                      ? "The measurements of the " + what + " on " + port + " were erased."
                      : "The " + what + " on " + port +
                            " had been told to erase its measurements and finishes that on its "
                            "own; run the same command again to see that it is done."),
             &log);
    return InterruptExitCode(signal);
}

int Erase(CliOutput& out, DeviceLink& link, ErrorLog& log, const std::string& port, bool yes) {
    const std::string what = InstrumentWords(link);
    // The name the erase confirms the instrument by.
    DeviceInfo info;
    std::uint32_t mask = kHaveName;
    const int named = DeviceSettings(link, &info, &mask, kDirectionRead);
    if (InterruptSignal() != 0) {
        return kExitFailed; // nothing was asked of the logger yet
    }
    if ((mask & kHaveName) == 0) {
        out.fail("the " + what + " on " + port +
                     (named == kDeviceEmptyName ? " has no device name yet"
                                                : " did not tell its device name") +
                     ", so it cannot be confirmed as the one to erase; nothing was erased." +
                     (named == kDeviceEmptyName ? " Give it a name first."
                                                : " Check the connection and try again."),
                 &log);
        return kExitFailed;
    }
    const std::string name(link.info.deviceName.view());
    if (!yes && !Confirmed(what, name, port)) {
        if (InterruptSignal() != 0) {
            return kExitFailed;
        }
        out.result("Nothing was erased.");
        return kExitFailed;
    }
    const int erased = EraseData(link);
    if (InterruptSignal() != 0) {
        return Interrupted(out, log, erased, what, port);
    }
    switch (erased) {
    case kDeviceOk:
        out.result("Erased the measurements of the %s named %s on %s.", what.c_str(), name.c_str(),
                   port.c_str());
        return kExitOk;
    case kDeviceIdentityMismatch:
        out.fail("the instrument on " + port + " could not be confirmed as " + name +
                     " any more; nothing was erased. Check which instrument is connected and run "
                     "the command again.",
                 &log);
        return kExitFailed;
    case kDeviceDataFlashBroken:
        out.fail("the " + what + " on " + port +
                     " reported its data memory broken (or stopped answering while erasing). "
                     "Switch it off and on and try once more; if it fails again, the instrument "
                     "needs service.",
                 &log);
        return kExitFailed;
    default:
        out.fail("erasing the " + what + " on " + port +
                     " failed. Check the connection and try again; -v logs each command." +
                     StatusNote(erased),
                 &log);
        return kExitFailed;
    }
}

} // namespace

int RunEraseData(int argc, char** argv) {
    Arguments args({"--port"}, {"--yes", "-q", "--quiet"});
    ConnectRequest request;
    std::string problem;
    if (!CliSerialRequest(args, argc, argv, &request, &problem)) {
        return UsageError("erase-data", problem);
    }
    const bool yes = args.flag("--yes");
    if (!yes && !IsTerminal(stdin)) {
        return UsageError("erase-data", "there is no terminal to confirm the erase on; add --yes "
                                        "to erase the measurements without asking");
    }
    const std::string port(request.portName.view());
    CliOutput out("erase-data", args.quiet());
    return CliWithInstrument(out, args, request, [&](DeviceLink& link, ErrorLog& log) {
        return Erase(out, link, log, port, yes);
    });
}
