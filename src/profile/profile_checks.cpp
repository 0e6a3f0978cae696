// The checks and chores around a firmware update: self-test, data erase,
// battery and clock.

#include "profile/profile_connection.h"

#include "device/device_session.h"
#include "device/maintenance.h"
#include "device/setting_exchange.h"
#include "transport/timing.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Every command here keeps 31 characters of its answer.
constexpr std::uint32_t kCheckAnswerSize = 32;
// Per-command timeouts in milliseconds; the erase gets the longest wait.
constexpr std::uint32_t kPostTimeoutMs = 6000;
constexpr std::uint32_t kEraseTimeoutMs = 15000;
constexpr std::uint32_t kBatteryTimeoutMs = 1000;
constexpr std::uint32_t kSetSecondsTimeoutMs = 10000;

// The command runs in the constructor, and its status and duration are kept for the caller. The
// answer starts zeroed, so the text searches stop at the end of what arrived.
struct CheckExchange {
    char answer[kCheckAnswerSize] = {};
    int result = 0;
    int elapsed = 0;

    CheckExchange(ProfileContext& context, const char* command, std::uint32_t timeoutMs) {
        std::uint32_t length = sizeof answer;
        result = DeviceCommand(context.link, command, '>', timeoutMs, answer, &length, &elapsed);
    }
    // A plain substring search over the answer as C text.
    [[nodiscard]] bool contains(const char* piece) const {
        return std::strstr(answer, piece) != nullptr;
    }
};

// The types whose data is erased with "yes" at the prompt.
bool ErasesWithYes(DeviceType type) {
    // Types not listed here and not loggers cannot be erased; QPEraseData returns
    // kDeviceNotSupported for them.
    switch (type) {
    case DeviceType::TP:
    case DeviceType::CR70:
    case DeviceType::SM:
    case DeviceType::SXIG:
    case DeviceType::FC:
    case DeviceType::VS4:
        return true;
    default:
        return false;
    }
}

// The loggers, which erase their data themselves after checking their name.
bool IsLogger(DeviceType type) {
    return type == DeviceType::KV3B || type == DeviceType::KV30 || type == DeviceType::FH;
}

// The types whose clock is set here in seconds since 2000 with "set -sec".
bool SetsSeconds(DeviceType type) {
    return type == DeviceType::SXIG || type == DeviceType::CR70 || type == DeviceType::VS4;
}

// Sends only "yes\r" and reads the answer up to the prompt. "OK" is tested first, so an answer
// holding both "OK" and "DataFlash FAIL" counts as success.
int EraseWithYes(ProfileContext& context) {
    const CheckExchange erase(context, "yes\r", kEraseTimeoutMs);
    int result = erase.result;
    if (result > 0) {
        result = erase.contains("OK")               ? kDeviceOk
                 : erase.contains("DataFlash FAIL") ? kDeviceDataFlashBroken
                                                    : kDeviceNotUnderstood;
    }
    // kDeviceOk is the only positive outcome here; a failed exchange keeps its own negative status
    // and is logged with it.
    if (result > 0) {
        ErrorLogPrint(context.log, kLogMilestone, kProfileModule,
                      "QPEraseData erased device data (%d ms)", erase.elapsed);
    } else if (result == kDeviceDataFlashBroken) {
        ErrorLogPrint(context.log, kLogError, kProfileModule,
                      "QPEraseData failed due to a broken DataFlash (%d ms)", erase.elapsed);
    } else {
        ErrorLogPrint(context.log, kLogError, kProfileModule,
                      "QPEraseData failed with error %d (%d ms)", result, erase.elapsed);
    }
    return result;
}

// The computer's local wall-clock time in seconds since 2000.
bool LocalSecondsSince2000(ProfileContext& context, std::int64_t* seconds) {
    // `std::time` returns -1 when no calendar time is available; errno is logged as it stands.
    const std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1)) {
        ErrorLogPrint(context.log, kLogError, kProfileModule,
                      "QPSetTime failed to get system time with error %d", errno);
        return false;
    }
    *seconds = static_cast<std::int64_t>(now) + LocalUtcOffset() - kSecondsFrom1970To2000;
    return true;
}

// "set -sec": the exchange's result; `status` gets 1 for a confirmed
// setting, -30 for another answer, or the exchange's failure.
int SetSeconds(ProfileContext& context, std::int64_t seconds, int* status, int* elapsed) {
    // Forty bytes hold "set -sec " (9), up to 20 characters of a signed 64-bit number, "\r" and
    // the terminator.
    char command[40];
    std::snprintf(command, sizeof command, "set -sec %lld\r", static_cast<long long>(seconds));
    const CheckExchange set(context, command, kSetSecondsTimeoutMs);
    *elapsed = set.elapsed;
    *status = set.result <= 0 ? set.result : set.contains("OK") ? kDeviceOk : kDeviceNotUnderstood;
    return set.result;
}

} // namespace

// "Code Good!" is tested before "Code Corrupt!", so an answer holding both counts as good.
int QPCheckFirmware(ProfileContext& context, bool initialise) {
    const CheckExchange post(context, initialise ? "post -init\r" : "post\r", kPostTimeoutMs);
    if (post.result <= 0) {
        ErrorLogPrint(context.log, kLogError, kProfileModule,
                      "QPCheckFirmware can't determine firmware code status (error %d)",
                      post.result);
        return post.result;
    }
    if (post.contains("Code Good!")) {
        ErrorLogPrint(context.log, kLogMilestone, kProfileModule,
                      "QPCheckFirmware: Device reports good firmware code!");
        return kDeviceOk;
    }
    if (post.contains("Code Corrupt!")) {
        ErrorLogPrint(context.log, kLogError, kProfileModule,
                      "QPCheckFirmware: Device reports corrupt firmware code!");
        return kDeviceCheckFailed;
    }
    ErrorLogPrint(context.log, kLogError, kProfileModule,
                  "QPCheckFirmware can't determine firmware code status");
    return kDeviceNotUnderstood;
}

// The type comes from `settingsType`, which QPConnect sets. Loggers use EraseData on the link, the
// listed instruments answer "yes", and all others are refused.
int QPEraseData(ProfileContext& context) {
    const DeviceType type = SettingsDeviceType(context);
    if (IsLogger(type)) {
        return EraseData(context.link);
    }
    if (ErasesWithYes(type)) {
        return EraseWithYes(context);
    }
    return kDeviceNotSupported;
}

int QPCheckBattery(ProfileContext& context, std::int32_t* percent) {
    // Checked before any command is sent.
    if (percent == nullptr) {
        return kDeviceMissingArgument;
    }
    const CheckExchange battery(context, "get -batt\r", kBatteryTimeoutMs);
    // Only an exchange failure sets -1; an unparsable answer leaves `*percent` unchanged.
    if (battery.result <= 0) {
        *percent = -1;
        return battery.result;
    }
    const char* text = battery.answer;
    std::int32_t value = 0;
    if (!ScanInt(&text, &value)) {
        ErrorLogPrint(context.log, kLogError, kProfileModule,
                      "QPCheckBattery failed to parse battery power (%d ms)", battery.elapsed);
        return kDeviceNotUnderstood;
    }
    *percent = value;
    ErrorLogPrint(context.log, kLogMilestone, kProfileModule,
                  "QPCheckBattery: %d%% battery (%d ms)", value, battery.elapsed);
    return kDeviceOk;
}

int QPSetTime(ProfileContext& context) {
    // `hasClock` comes from the identity stored by the last successful QPConnect.
    if (context.identity.hasClock == 0) {
        return kDeviceNotSupported;
    }
    std::int64_t seconds = 0;
    int status = 0;
    int result = 0;
    int elapsed = 0;
    // Three types get local seconds since 2000 by "set -sec". Every other clocked type goes
    // through DeviceTime with a write.
    if (SetsSeconds(SettingsDeviceType(context))) {
        if (!LocalSecondsSince2000(context, &seconds)) {
            return kDeviceNotUnderstood;
        }
        result = SetSeconds(context, seconds, &status, &elapsed);
    } else {
        // Elapsed time is measured around DeviceTime. Unsigned subtraction keeps the difference
        // right even if the millisecond counter wraps during the call.
        const std::uint32_t start = MsClock();
        result = DeviceTime(context.link, &seconds, kDirectionWrite);
        status = result;
        elapsed = static_cast<int>(MsClock() - start);
    }
    // The log follows `status`, but QPSetTime returns `result`.
    if (status > 0) {
        ErrorLogPrint(context.log, kLogDetail, kProfileModule, "QPSetTime set the time to: %lld",
                      static_cast<long long>(seconds));
    } else {
        ErrorLogPrint(context.log, kLogDetail, kProfileModule, "QPSetTime got error %d (%d ms)",
                      status, elapsed);
    }
    return result;
}
