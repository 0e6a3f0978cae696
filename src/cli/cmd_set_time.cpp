// quenbsl-cli set-time: sets the instrument's clock to the computer's local
// wall-clock time and says what it set.

#include "cli/arguments.h"
#include "cli/cli_output.h"
#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/device_connect.h"

#include "device/device_session.h"
#include "device/maintenance.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Seconds since 1 January 2000 as "YYYY-MM-DD hh:mm:ss".
std::string WallClockText(std::int64_t seconds) {
    using namespace std::chrono;
    // The count is added to midnight, 1 January 2000, with no time-zone conversion. For example,
    // 86461 seconds is one day plus 61 seconds, giving "2000-01-02 00:01:01".
    const sys_seconds at = sys_days{year{2000} / January / day{1}} + std::chrono::seconds{seconds};
    const sys_days date = floor<days>(at);
    const year_month_day ymd{date};
    // Subtracting the floored day leaves only the time of day, which hh_mm_ss splits into hours,
    // minutes and seconds.
    const hh_mm_ss<std::chrono::seconds> time{at - date};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

// The clock capability is checked before anything is written, so an instrument without a clock is
// left untouched. On a write, DeviceTime fills `seconds` with the time it sent, and that value is
// what gets reported.
int SetTime(CliOutput& out, DeviceLink& link, ErrorLog& log, const std::string& port) {
    const std::string what = InstrumentWords(link);
    if ((link.info.capabilities & kCapClock) == 0) {
        out.fail("the " + what + " on " + port + " has no clock to set; nothing was changed.",
                 &log);
        return kExitFailed;
    }
    std::int64_t seconds = 0;
    const int set = DeviceTime(link, &seconds, kDirectionWrite);
    // A negative result means failure. The sent time is quoted in the message only when a count
    // was filled in.
    if (set < 0) {
        // The count stays 0 when the computer's own clock could not be used.
        const std::string time = seconds != 0 ? WallClockText(seconds) : "";
        out.fail("the " + what + " on " + port + " did not take the time" +
                     (time.empty() ? "" : " ") + time +
                     ". Check the connection and the computer's clock, then try again; -v logs "
                     "each command." +
                     StatusNote(set),
                 &log);
        return kExitFailed;
    }
    out.result("Set the clock of the %s on %s to %s (local time).", what.c_str(), port.c_str(),
               WallClockText(seconds).c_str());
    // The read-back is only a note, so a failed read leaves the exit code at OK.
    std::int64_t now = 0;
    if (DeviceTime(link, &now, kDirectionRead) > 0) {
        out.note("The instrument's clock now reads %s.", WallClockText(now).c_str());
    }
    return kExitOk;
}

} // namespace

int RunSetTime(int argc, char** argv) {
    // Passing -q or --quiet makes CliOutput quiet.
    Arguments args({"--port"}, {"-q", "--quiet"});
    ConnectRequest request;
    std::string problem;
    if (!CliSerialRequest(args, argc, argv, &request, &problem)) {
        return UsageError("set-time", problem);
    }
    const std::string port(request.portName.view());
    CliOutput out("set-time", args.quiet());
    return CliWithInstrument(out, args, request, [&](DeviceLink& link, ErrorLog& log) {
        return SetTime(out, link, log, port);
    });
}
