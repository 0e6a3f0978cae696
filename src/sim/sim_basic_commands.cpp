// The firmware commands every type shares: version, self-test, battery, data
// erase, clock, login and logout, name query, baud rate, boot into the loader.

#include "sim/sim_instrument.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace {

// The battery percentage GetBattery reports while faults.battery holds any negative value other
// than kSimBatteryUnreadable, such as the default -1.
constexpr std::int32_t kNormalBattery = 87;
// A "login" argument that matches on every instrument and is the only one that leaves the service
// login flag set.
constexpr std::string_view kServiceName = "*2931";
// The exact argument "boot" needs: any other argument, or none, is answered "ERROR".
constexpr std::string_view kBootGuard = "QALT";
constexpr std::int64_t kSecondsPerDay = 86400;

// Rates of the "set -baud" codes 0 to 4.
constexpr std::array<std::uint32_t, 5> kBaudCodes{9600, 19200, 38400, 57600, 115200};

// Fields are signed 64-bit, so day counts before 2000 and their dates stay representable.
struct Civil {
    std::int64_t year;
    std::int64_t month; // 1 to 12
    std::int64_t day;   // 1 to 31
};

// Days since 1 January 2000 of a calendar date, and back.
std::int64_t DaysFromCivil(Civil date) {
    // Years are counted from 1 March, so the leap day ends the counted year and January and
    // February belong to the year before: 2000-01-01 gives y 1999, era 4, yearOfEra 399.
    const std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    // March is day 0 of this counted year and 1 January is day 306: (153 * 10 + 2) / 5 = 306.
    const std::int64_t dayOfYear =
        (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 2000-01-01: dayOfEra 399*365 + 99 - 3 + 306 = 146037, and 4*146097 + 146037 - 730425 =
    // 0. For 2000-03-01: era 5, dayOfEra 0, 730485 - 730425 = 60, the 31 + 29 days of January and
    // February 2000.
    return era * 146097 + dayOfEra - 730425; // 730425: 1 March 0000 to 1 January 2000
}

Civil CivilFromDays(std::int64_t days) {
    // The shift puts day 0 at 1 March 0000, the base DaysFromCivil used. Day 60 becomes 730485,
    // era 5, dayOfEra 0, mp 0, which gives 1 March 2000.
    days += 730425;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Removes the era's leap days before dividing by 365, so the last day of a 400-year era still
    // falls in year 399 and not year 400.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    // mp 10 and 11 are January and February, which belong to the next calendar year, hence the +1
    // on the year below.
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Rounds toward negative infinity: FloorDiv(-1, 86400) is 0 - 1 = -1 where plain division gives 0,
// so a clock reading just before 2000 falls on the day before and not on day 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// Reads numbers separated by `separator` ("9:5:7", "2021-3-3"), exactly `count` of them.
template <std::size_t N>
bool ReadNumbers(std::string_view text, char separator, std::array<std::int64_t, N>* out) {
    // std::from_chars rejects a leading '+' or blank. With N 1, "12 34" fails because text is left
    // over, and with N 3, "9:5" fails at the missing separator.
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) {
            if (p == end || *p != separator) {
                return false;
            }
            ++p;
        }
        const auto [next, error] = std::from_chars(p, end, (*out)[i]);
        // An empty field, such as the middle one in "9::7", fails here, and so does a number that
        // overflows int64.
        if (error != std::errc{} || next == p) {
            return false;
        }
        p = next;
    }
    return p == end;
}

void SetClock(SimInstrument& instrument, std::int64_t seconds) {
    // Moves the offset by the gap between the wanted reading and the current one, leaving whatever
    // SimClockNow counts from untouched.
    instrument.clockOffset += seconds - SimClockNow(instrument);
}

void GetVersion(SimInstrument& instrument, const SimCommand&) {
    SimAnswerVersion(instrument, instrument.versionText());
}

void SelfTest(SimInstrument& instrument, const SimCommand&) {
    SimAnswerValue(instrument, instrument.codeGood ? "Code Good!" : "Code Corrupt!");
}

void GetBattery(SimInstrument& instrument, const SimCommand&) {
    // kSimBatteryUnreadable gives "n/a". A value from 0 to 100 set by the battery fault is
    // reported as it stands.
    if (instrument.faults.battery == kSimBatteryUnreadable) {
        SimAnswerValue(instrument, "n/a");
        return;
    }
    const std::int32_t percent =
        instrument.faults.battery >= 0 ? instrument.faults.battery : kNormalBattery;
    SimAnswerValue(instrument, std::to_string(percent));
}

void GetHardwareVersion(SimInstrument& instrument, const SimCommand&) {
    SimAnswerValue(instrument, instrument.config.hardwareRevision);
}

void EraseData(SimInstrument& instrument, const SimCommand& command) {
    // Any argument, as in "yes now", is refused; the DataFlash fault only decides the answer to a
    // bare "yes".
    if (!command.argument.empty()) {
        SimAnswerError(instrument, "ERROR");
        return;
    }
    SimAnswerValue(instrument, instrument.faults.brokenDataFlash ? "DataFlash FAIL" : "OK");
}

void SetSeconds(SimInstrument& instrument, const SimCommand& command) {
    std::array<std::int64_t, 1> seconds{};
    // A negative value is refused here, since ReadNumbers accepts a leading '-'.
    if (!ReadNumbers(command.argument, ' ', &seconds) || seconds[0] < 0) {
        SimAnswerError(instrument, "ERROR");
        return;
    }
    SetClock(instrument, seconds[0]);
    SimAnswerOk(instrument);
}

void GetSeconds(SimInstrument& instrument, const SimCommand&) {
    SimAnswerValue(instrument, std::to_string(SimClockNow(instrument)));
}

void SetTimeOfDay(SimInstrument& instrument, const SimCommand& command) {
    std::array<std::int64_t, 3> t{};
    if (!ReadNumbers(command.argument, ':', &t) || t[0] < 0 || t[0] > 23 || t[1] < 0 || t[1] > 59 ||
        t[2] < 0 || t[2] > 59) {
        SimAnswerError(instrument, "ERROR");
        return;
    }
    // Keeps the current day and replaces only the time within it. With the clock at 90000 (day 1,
    // 01:00:00), "12:30:0" sets 86400 + 45000 = 131400.
    const std::int64_t day = FloorDiv(SimClockNow(instrument), kSecondsPerDay);
    SetClock(instrument, day * kSecondsPerDay + t[0] * 3600 + t[1] * 60 + t[2]);
    SimAnswerOk(instrument);
}

void SetDate(SimInstrument& instrument, const SimCommand& command) {
    std::array<std::int64_t, 3> d{};
    // The day is only checked against 31 here; a day past the month's end is caught by the round
    // trip below.
    if (!ReadNumbers(command.argument, '-', &d) || d[0] < 2000 || d[0] > 2099 || d[1] < 1 ||
        d[1] > 12 || d[2] < 1 || d[2] > 31) {
        SimAnswerError(instrument, "ERROR");
        return;
    }
    const Civil date{d[0], d[1], d[2]};
    const std::int64_t days = DaysFromCivil(date);
    const Civil check = CivilFromDays(days);
    // An impossible day rolls into the next month: 2021-2-29 converts to the count of 1 March, and
    // the count converts back as month 3. The day is at most 31, so such a date lands at most
    // three days on, and comparing months is enough.
    if (check.month != date.month) { // 31 April and the like
        SimAnswerError(instrument, "ERROR");
        return;
    }
    const std::int64_t now = SimClockNow(instrument);
    // The time of day survives the date change; FloorDiv keeps it between 0 and 86399 even for
    // negative readings.
    const std::int64_t timeOfDay = now - FloorDiv(now, kSecondsPerDay) * kSecondsPerDay;
    SetClock(instrument, days * kSecondsPerDay + timeOfDay);
    SimAnswerOk(instrument);
}

void GetDateTime(SimInstrument& instrument, const SimCommand&) {
    const std::int64_t now = SimClockNow(instrument);
    const std::int64_t days = FloorDiv(now, kSecondsPerDay);
    const std::int64_t timeOfDay = now - days * kSecondsPerDay;
    const Civil date = CivilFromDays(days);
    // 64 bytes hold the fixed text and the fields at their usual widths; the "\\" sends one
    // literal backslash.
    char text[64];
    std::snprintf(text, sizeof text, "Date\\Time: %04lld-%02lld-%02lld %02lld:%02lld:%02lld",
                  static_cast<long long>(date.year), static_cast<long long>(date.month),
                  static_cast<long long>(date.day), static_cast<long long>(timeOfDay / 3600),
                  static_cast<long long>(timeOfDay / 60 % 60),
                  static_cast<long long>(timeOfDay % 60));
    SimAnswerValue(instrument, text);
}

// "login", "login NAME" or the service login "login *2931". Over the radio only
// the named logger answers; the others stay quiet.
void Login(SimInstrument& instrument, const SimCommand& command) {
    const std::string name = instrument.deviceName();
    // A bare "login" matches whatever the device name is.
    const bool mine =
        command.argument.empty() || command.argument == name || command.argument == kServiceName;
    // Over the radio, a login for another name sends nothing at all; on a cable it is answered
    // "ERROR".
    if (instrument.config.radio && !mine) {
        return;
    }
    if (mine) {
        // A plain or named login clears the flag.
        instrument.firmware.serviceLogin = command.argument == kServiceName;
        SimAnswerOk(instrument);
    } else {
        SimAnswerError(instrument, "ERROR");
    }
}

void Logout(SimInstrument& instrument, const SimCommand&) {
    // Cleared on both paths. Over the radio no "OK" is sent here; what follows is left to
    // SimRadioLogout.
    instrument.firmware.serviceLogin = false;
    if (instrument.config.radio) {
        SimRadioLogout(instrument);
        return;
    }
    SimAnswerOk(instrument);
}

// "query": who is listening. The name comes first, so that the text up to the
// first carriage return is the name.
void Query(SimInstrument& instrument, const SimCommand&) {
    // There is no leading line end, and the CR is bare on every model, unlike the value form.
    std::string answer = instrument.deviceName();
    answer += "\r>";
    instrument.line->send(answer);
}

// "set -baud N": answers at the old rate, then changes to the rate of code N.
void SetBaud(SimInstrument& instrument, const SimCommand& command) {
    std::array<std::int64_t, 1> code{};
    if (!ReadNumbers(command.argument, ' ', &code) || code[0] < 0 ||
        code[0] >= static_cast<std::int64_t>(kBaudCodes.size())) {
        SimAnswerError(instrument, "ERROR");
        return;
    }
    // The "OK" goes out before the rate changes, so the host reads it at the rate it sent the
    // command at. "set -baud 3" then switches to 57600; codes outside 0 to 4 are refused.
    SimAnswerOk(instrument);
    instrument.baud = kBaudCodes[static_cast<std::size_t>(code[0])];
}

void Boot(SimInstrument& instrument, const SimCommand& command) {
    // Because of short-circuit evaluation, a boot-error count is used up only by a boot command
    // whose argument matched.
    if (command.argument != kBootGuard || SimTakeFault(instrument.faults.bootErrors)) {
        SimAnswerError(instrument, "ERROR");
        return;
    }
    if (instrument.faults.noLoader) {
        SimAnswerValue(instrument, "QuenBSL MISSING");
        return;
    }
    // When dropAt reports the Boot phase, nothing is sent and the loader is not entered.
    if (instrument.dropAt(SimPhase::Boot)) {
        return;
    }
    // Ends with a CR and no '>' prompt before control passes to the loader.
    instrument.line->send("\rOK\r");
    SimEnterLoader(instrument);
}

} // namespace

void SimInstallBasicCommands(SimInstrument& instrument) {
    SimCommandTable& table = instrument.table;
    table.add("get", "-ver", GetVersion);
    table.add("get", "-batt", GetBattery);
    // Only the "FC" model registers the hardware revision query.
    if (instrument.model.code == "FC") {
        table.add("get", "-hver", GetHardwareVersion);
    }
    // "post" with no option and "post -init" run the same self-test.
    table.add("post", "", SelfTest);
    table.add("post", "-init", SelfTest);
    table.add("yes", "", EraseData);
    table.add("set", "-sec", SetSeconds);
    table.add("get", "-sec", GetSeconds);
    // "set -t" sets only the time of day, while "get -t" reports the date and the time together.
    table.add("set", "-t", SetTimeOfDay);
    table.add("set", "-d", SetDate);
    table.add("get", "-t", GetDateTime);
    table.add("login", "", Login);
    table.add("logout", "", Logout);
    table.add("query", "", Query);
    table.add("set", "-baud", SetBaud);
    table.add("boot", "", Boot);
}
