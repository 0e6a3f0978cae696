// DeviceTime: the instrument's clock, exchanged as local wall-clock seconds
// since 1 January 2000. Instruments with the seconds clock take and give the
// count itself; the others a calendar date and a time of day.

#include "device/maintenance.h"

#include "device/device_session.h"
#include "device/setting_exchange.h"

#include "transport/timing.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr std::uint32_t kSetTimeoutMs = 1000;
constexpr std::uint32_t kGetTimeoutMs = 2000;
constexpr std::uint32_t kTimeAnswerSize = 48;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kCountMax = 0xFFFFFFFFLL;     // the instruments count in 32 bits
constexpr std::int64_t kReadCountMax = 0x7FFFFFFFLL; // above: negative as a signed count
constexpr const char* kDateTimeLabel = "Date\\Time:";

struct WallClock {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

// Both FromCount and ToCount count whole days from this date, so a count of 0 is midnight on 1
// January 2000 in local wall-clock time.
constexpr std::chrono::sys_days kEpoch2000 =
    std::chrono::year{2000} / std::chrono::January / std::chrono::day{1};

// Splits the count into whole days and seconds of the day; for example, 90061 gives 1 day and 3661
// s, which is 2000-01-02 01:01:01. SetClock keeps the count within 0 to kCountMax, so the
// remainder is never negative.
WallClock FromCount(std::int64_t count) {
    const std::int64_t days = count / kSecondsPerDay;
    const std::int64_t timeOfDay = count % kSecondsPerDay;
    const std::chrono::year_month_day date{kEpoch2000 + std::chrono::days{days}};
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(timeOfDay / 3600),
            static_cast<int>(timeOfDay / 60 % 60),
            static_cast<int>(timeOfDay % 60)};
}

// The count of a wall-clock time; false when it is no valid time from 2000 on.
bool ToCount(const WallClock& t, std::int64_t* count) {
    // The fields are range-checked one by one before a calendar date is built; a year before 2000
    // can have no non-negative count.
    if (t.year < 2000 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 ||
        t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 ||
        t.second > 59) {
        return false;
    }
    const std::chrono::year_month_day date{std::chrono::year{t.year},
                                           std::chrono::month{static_cast<unsigned>(t.month)},
                                           std::chrono::day{static_cast<unsigned>(t.day)}};
    // Only the calendar can reject day numbers within 1 to 31 that the month lacks, such as
    // 2001-02-29.
    if (!date.ok()) {
        return false; // 30 February and the like
    }
    // This is the inverse of FromCount: 2000-01-02 01:01:01 gives 1 day, so 86400 + 3600 + 60 + 1
    // = 90061.
    const std::int64_t days = (std::chrono::sys_days{date} - kEpoch2000).count();
    *count = days * kSecondsPerDay + t.hour * 3600 + t.minute * 60 + t.second;
    return true;
}

// Consumes exactly one character, moving the cursor only when it matches.
bool Expect(const char** text, char c) {
    if (**text != c) {
        return false;
    }
    ++*text;
    return true;
}

// "%d-%d-%d %d:%d:%d".
bool ScanDateTime(const char* text, WallClock* t) {
    // The fields are read in order, and the chain stops at the first failure, leaving the later
    // fields of *t as they were. ReadClock zero-initialises them for that reason. No separator is
    // checked between the day and the hour.
    return ScanInt(&text, &t->year) && Expect(&text, '-') && ScanInt(&text, &t->month) &&
           Expect(&text, '-') && ScanInt(&text, &t->day) && ScanInt(&text, &t->hour) &&
           Expect(&text, ':') && ScanInt(&text, &t->minute) && Expect(&text, ':') &&
           ScanInt(&text, &t->second);
}

// This capability bit chooses between the seconds-count commands and the date and time-of-day
// commands for both setting and reading.
bool CountsSeconds(const DeviceLink& link) {
    return (link.info.capabilities & kCapClockSeconds) != 0;
}

// The status of a clock command's exchange: 1 when `accepted`.
int Outcome(const SettingExchange& exchange, bool accepted) {
    // A non-positive exchange result is passed through unchanged, so transport errors outrank the
    // answer text. Only a positive exchange is judged by `accepted`.
    if (exchange.result <= 0) {
        return exchange.result;
    }
    return accepted ? kDeviceOk : kDeviceNotUnderstood;
}

// A null or zero *seconds means the computer's current local time is used, and that count is
// written back when the pointer is non-null. A non-zero value is used as the count itself once it
// passes the 0 to kCountMax check.
int SetClock(DeviceLink& link, std::int64_t* seconds) {
    std::int64_t count = 0;
    if (seconds != nullptr && *seconds != 0) {
        if (*seconds < 0 || *seconds > kCountMax) {
            return kDeviceOutOfRange;
        }
        count = *seconds;
    } else {
        // Cleared so that the logged errno comes from time() and not from an earlier call.
        errno = 0;
        const std::time_t now = std::time(nullptr);
        if (now == static_cast<std::time_t>(-1)) {
            ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                          "DeviceTime failed to get system time with error %d", errno);
            return kDeviceNotUnderstood;
        }
        // Shifts UTC seconds since 1970 to local time by adding LocalUtcOffset(), then moves the
        // origin to 2000.
        count = static_cast<std::int64_t>(now) + LocalUtcOffset() - kSecondsFrom1970To2000;
        if (count < 0 || count > kCountMax) {
            return kDeviceOutOfRange; // a computer clock before 2000 or past 2136
        }
        if (seconds != nullptr) {
            *seconds = count;
        }
    }
    // Old firmware also counts an answer holding only the ">" prompt as acceptance, without "OK".
    const bool old = link.info.newFirmware == 0;
    char command[48];
    if (CountsSeconds(link)) {
        std::snprintf(command, sizeof command, "set -sec %lu\r", static_cast<unsigned long>(count));
        const SettingExchange set(link, command, '>', kSetTimeoutMs, kTimeAnswerSize);
        const int result = Outcome(set, set.contains("OK") || (old && set.contains(">")));
        if (result > 0) {
            ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                          "DeviceTime set device time to %lu seconds since 2000 (%d ms)",
                          static_cast<unsigned long>(count), set.elapsed);
        }
        return result;
    }

    // Without the seconds clock, two commands are sent, time of day first and then the date, each
    // in its own exchange with its own acceptance rule.
    const WallClock t = FromCount(count);
    std::snprintf(command, sizeof command, "set -t %d:%d:%d\r", t.hour, t.minute, t.second);
    const SettingExchange setTime(link, command, '>', kSetTimeoutMs, kTimeAnswerSize);
    const int timeResult = Outcome(setTime, SetAccepted(link, setTime));
    if (timeResult > 0) {
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "DeviceTime set device time to %d:%02d:%02d (%d ms)", t.hour, t.minute,
                      t.second, setTime.elapsed);
    }
    // The date is sent even when the time command failed.
    std::snprintf(command, sizeof command, "set -d %d-%d-%d\r", t.year, t.month, t.day);
    const SettingExchange setDate(link, command, '>', kSetTimeoutMs, kTimeAnswerSize);
    const int dateResult =
        Outcome(setDate, setDate.contains("OK") || (old && setDate.contains(">")));
    if (dateResult > 0) {
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "DeviceTime set device date to %d-%d-%d (%d ms)", t.year, t.month, t.day,
                      setDate.elapsed);
    }
    // A negative time result is returned first; otherwise the date's result decides, so a time
    // answer that was not negative does not show in the return value.
    return timeResult < 0 ? timeResult : dateResult;
}

int ReadClock(DeviceLink& link, std::int64_t* seconds) {
    // Seconds-clock instruments get "get -sec"; the others get "get -t" on new firmware and "time"
    // on old firmware.
    const bool counting = CountsSeconds(link);
    const char* command =
        counting ? "get -sec\r" : (link.info.newFirmware != 0 ? "get -t\r" : "time\r");
    const SettingExchange get(link, command, '>', kGetTimeoutMs, kTimeAnswerSize);
    // Unlike SetClock, every non-positive exchange result here becomes kDeviceNotUnderstood.
    if (get.result <= 0) {
        return kDeviceNotUnderstood;
    }
    if (counting) {
        const char* text = get.answer;
        std::uint32_t found = 0;
        if (!ScanUnsigned(&text, &found)) {
            return kDeviceNotUnderstood;
        }
        // A count above kReadCountMax is still logged, but *seconds is set to 0 and the read
        // fails.
        const bool valid = found <= kReadCountMax;
        *seconds = valid ? found : 0;
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "DeviceTime found device time %lu seconds since 2000 (%d ms)",
                      static_cast<unsigned long>(found), get.elapsed);
        return valid ? kDeviceOk : kDeviceNotUnderstood;
    }
    // Scanning starts after the label when the answer has one, otherwise at the start of the
    // answer.
    const char* label = std::strstr(get.answer, kDateTimeLabel);
    const char* text = label != nullptr ? label + std::strlen(kDateTimeLabel) : get.answer;
    WallClock t{};
    if (!ScanDateTime(text, &t)) {
        return kDeviceNotUnderstood;
    }
    std::int64_t count = 0;
    // A scanned time that is not valid from 2000 on leaves 0 in *seconds, while the log still
    // shows the scanned fields.
    const bool valid = ToCount(t, &count);
    *seconds = valid ? count : 0;
    ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                  "DeviceTime found device date/time %d-%d-%d %d:%02d:%02d or %ld (%d ms)", t.year,
                  t.month, t.day, t.hour, t.minute, t.second, static_cast<long>(*seconds),
                  get.elapsed);
    return valid ? kDeviceOk : kDeviceNotUnderstood;
}

} // namespace

// Checks come first: without the clock capability, *seconds becomes -1 and kDeviceCheckFailed is
// returned. Any direction other than read or write is out of range. A read needs a place for its
// result, while a write accepts null.
int DeviceTime(DeviceLink& link, std::int64_t* seconds, int direction) {
    if ((link.info.capabilities & kCapClock) == 0) {
        if (seconds != nullptr) {
            *seconds = -1;
        }
        return kDeviceCheckFailed;
    }
    if (direction != kDirectionRead && direction != kDirectionWrite) {
        return kDeviceOutOfRange;
    }
    // The start time is used only to report the duration of a failure.
    const std::uint32_t start = MsClock();
    int result = kDeviceOk;
    if (direction == kDirectionWrite) {
        result = SetClock(link, seconds);
    } else if (seconds == nullptr) {
        result = kDeviceMissingArgument;
    } else {
        result = ReadClock(link, seconds);
    }
    // A failed read leaves -1 in *seconds, overriding the 0 that ReadClock may have written. A
    // failed write leaves *seconds as SetClock left it.
    if (result < 0) {
        if (direction == kDirectionRead && seconds != nullptr) {
            *seconds = -1;
        }
        ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                      "DeviceTime failed with error %d (%d ms)", result,
                      static_cast<int>(MsClock() - start));
    }
    return result;
}
