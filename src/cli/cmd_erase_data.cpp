// quenbsl-cli erase-data: erases the measurements a logger stores, after the
// user confirmed it on the terminal (or gave --yes).

#include "cli/arguments.h"
#include "cli/cli_platform.h"
#include "cli/commands.h"
#include "cli/device_connect.h"

#include "device/device_session.h"
#include "device/maintenance.h"
#include "device/settings_commands.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr const char* kUsage =
    "Usage: quenbsl-cli erase-data --port PORT [--yes] [-v] [--log FILE]";

// Writes the problem and the usage to stderr and returns the usage exit code, so callers can
// return it directly.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "quenbsl-cli erase-data: %s\n%s\n", problem.c_str(), kUsage);
    return kExitUsage;
}

// Asks on the terminal; true when the user typed "yes".
bool Confirmed(const std::string& what, const std::string& name, const std::string& port) {
    // The prompt names the instrument's kind, its device name and the port, so the user can check
    // they picked the right one.
    std::printf("This erases every measurement stored in the %s named %s on %s; it cannot be "
                "undone.\nType yes to erase: ",
                what.c_str(), name.c_str(), port.c_str());
    std::fflush(stdout);
    std::string answer;
    // Only the exact text "yes" confirms; "y", "YES", a trailing space or the end of input all
    // count as a refusal.
    return std::getline(std::cin, answer) && answer == "yes";
}

int Erase(DeviceLink& link, const std::string& port, bool yes) {
    const std::string what = InstrumentWords(link);
    // The name the erase confirms the instrument by.
    DeviceInfo info;
    // Only the name is asked for. The check below tests the mask rather than the status, so the
    // bit must still be set after the read.
    std::uint32_t mask = kHaveName;
    const int named = DeviceSettings(link, &info, &mask, kDirectionRead);
    // kDeviceEmptyName separates an unnamed logger from one that did not answer, and picks the
    // advice shown for each.
    if ((mask & kHaveName) == 0) {
        std::fprintf(stderr,
                     "quenbsl-cli erase-data: the %s on %s %s, so it cannot be confirmed as the "
                     "one to erase; nothing was erased.%s\n",
                     what.c_str(), port.c_str(),
                     named == kDeviceEmptyName ? "has no device name yet"
                                               : "did not tell its device name",
                     named == kDeviceEmptyName ? " Give it a name first."
                                               : " Check the connection and try again.");
        return kExitFailed;
    }
    const std::string name(link.info.deviceName.view());
    // --yes skips the prompt; a refusal exits with kExitFailed, so a script can tell that nothing
    // was erased.
    if (!yes && !Confirmed(what, name, port)) {
        std::printf("Nothing was erased.\n");
        return kExitFailed;
    }
    const int erased = EraseData(link);
    switch (erased) {
    case kDeviceOk:
        std::printf("Erased the measurements of the %s named %s on %s.\n", what.c_str(),
                    name.c_str(), port.c_str());
        return kExitOk;
    // The instrument did not match the name any more, and the message tells the user that nothing
    // was erased.
    case kDeviceIdentityMismatch:
        std::fprintf(stderr,
                     "quenbsl-cli erase-data: the instrument on %s could not be confirmed as %s "
                     "any more; nothing was erased. Check which instrument is connected and run "
                     "the command again.\n",
                     port.c_str(), name.c_str());
        return kExitFailed;
    case kDeviceDataFlashBroken:
        std::fprintf(stderr,
                     "quenbsl-cli erase-data: the %s on %s reported its data memory broken (or "
                     "stopped answering while erasing). Switch it off and on and try once more; "
                     "if it fails again, the instrument needs service.\n",
                     what.c_str(), port.c_str());
        return kExitFailed;
    // Any other status is printed as its number, with the hint that -v logs each command.
    default:
        std::fprintf(stderr,
                     "quenbsl-cli erase-data: erasing the %s on %s failed (status %d). Check the "
                     "connection and try again; -v logs each command.\n",
                     what.c_str(), port.c_str(), erased);
        return kExitFailed;
    }
}

} // namespace

int RunEraseData(int argc, char** argv) {
    // Valued options come first and flags second; --log and -v are listed because CliLogCreate
    // reads them.
    Arguments args({"--port", "--log"}, {"-v", "--yes"});
    ConnectRequest request;
    std::string problem;
    if (!CliSerialRequest(args, argc, argv, &request, &problem)) {
        return Usage(problem);
    }
    const bool yes = args.flag("--yes");
    // Refused before any connection: without --yes the prompt needs a terminal on stdin, and
    // stopping here means the port is never opened.
    if (!yes && !IsTerminal(stdin)) {
        return Usage("there is no terminal to confirm the erase on; add --yes to erase the "
                     "measurements without asking");
    }
    // Copied into a plain string for the lambda to use in Erase's messages.
    const std::string port(request.portName.view());

    // Erase runs with the link CliWithInstrument gives it, and the lambda returns Erase's exit
    // code.
    return CliWithInstrument("erase-data", args, request,
                             [&](DeviceLink& link) { return Erase(link, port, yes); });
}
