// Rx1Config: the radio module's own settings, reached in its AT command mode
// when the serial line leads to the module itself.

#include "device/device_session.h"

#include "transport/timing.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t kEnterTimeoutMs = 1500;
constexpr std::uint32_t kCommandTimeoutMs = 1000;
constexpr std::uint32_t kSaveTimeoutMs = 2000;
constexpr std::uint32_t kAfterConfigPauseMs = 100;

// One AT exchange with a 32-byte answer.
struct AtExchange {
    char answer[32] = {};
    int result = 0;
    int elapsed = 0;

    AtExchange(DeviceLink& link, const char* command, char terminator, std::uint32_t timeoutMs) {
        std::uint32_t length = sizeof answer;
        result = DeviceCommand(link, command, terminator, timeoutMs, answer, &length, &elapsed);
    }
    [[nodiscard]] bool ok() const { return result > 0 && std::strstr(answer, "OK") != nullptr; }
};

} // namespace

int Rx1Config(DeviceLink& link, std::int32_t* channel, std::int32_t* subchannel,
              FixedText<9>* version, int direction, std::uint32_t* mask) {
    if (mask == nullptr) {
        return kDeviceMissingArgument;
    }
    const std::uint32_t wanted = *mask;
    const std::uint32_t start = MsClock();
    auto sinceStart = [start] { return static_cast<int>(MsClock() - start); };

    const AtExchange enter(link, "+++", 'K', kEnterTimeoutMs);
    if (!enter.ok()) {
        ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                      "Rx1Config failed to get into AT command mode: %d (%d ms)",
                      enter.result > 0 ? kDeviceRadioCommandMode : enter.result, enter.elapsed);
        *mask = 0;
        return kDeviceRadioCommandMode;
    }

    std::uint32_t done = 0;
    int errors = 0;
    int result = kDeviceOk;
    char command[32];
    if (direction != kDirectionRead) {
        if ((wanted & kRadioChannelBit) != 0 && channel != nullptr) {
            std::snprintf(command, sizeof command, "ATHP%X\r", static_cast<unsigned>(*channel));
            const AtExchange set(link, command, 'K', kCommandTimeoutMs);
            if (set.ok()) {
                ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                              "Rx1Config set rch to %d (%d ms)", *channel, set.elapsed);
                done |= kRadioChannelBit;
            } else {
                errors += 1;
                result = set.result <= 0 ? set.result : result;
            }
        }
        if ((wanted & kRadioSubchannelBit) != 0 && subchannel != nullptr) {
            std::snprintf(command, sizeof command, "ATDT%X\r", static_cast<unsigned>(*subchannel));
            const AtExchange set(link, command, 'K', kCommandTimeoutMs);
            if (set.ok()) {
                ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                              "Rx1Config set rsch to %d (%d ms)", *subchannel, set.elapsed);
                done |= kRadioSubchannelBit;
            } else {
                errors += 2;
                result = set.result <= 0 ? set.result : result;
            }
        }
        const AtExchange save(link, "ATWR\r", 'K', kSaveTimeoutMs);
        if (save.ok()) {
            ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                          "Rx1Config saved configuration (%d ms)", save.elapsed);
            result = kDeviceOk;
        } else {
            errors += 8;
            result = save.result <= 0 ? save.result : result;
        }
    } else {
        if ((wanted & kRadioChannelBit) != 0 && channel != nullptr) {
            const AtExchange get(link, "ATHP\r", '\r', kCommandTimeoutMs);
            unsigned value = 0;
            if (get.result > 0 && std::sscanf(get.answer, "%x", &value) == 1) {
                *channel = static_cast<std::int32_t>(value);
                ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                              "Rx1Config found rch %d (%d ms)", *channel, get.elapsed);
                done |= kRadioChannelBit;
            } else {
                ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                              "Rx1Config could not find rch (%d ms)", get.elapsed);
                errors += 1;
            }
        }
        if ((wanted & kRadioSubchannelBit) != 0 && subchannel != nullptr) {
            const AtExchange get(link, "ATDT\r", '\r', kCommandTimeoutMs);
            unsigned value = 0;
            if (get.result > 0 && std::sscanf(get.answer, "%x", &value) == 1) {
                *subchannel = static_cast<std::int32_t>(value);
                ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                              "Rx1Config found rsch %d (%d ms)", *subchannel, get.elapsed);
                done |= kRadioSubchannelBit;
            } else {
                ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                              "Rx1Config could not find rsch (%d ms)", get.elapsed);
                errors += 2;
            }
        }
        if ((wanted & kRadioVersionBit) != 0 && version != nullptr) {
            const AtExchange get(link, "ATVR\r", '\r', kCommandTimeoutMs);
            char word[9] = {};
            if (get.result > 0 && std::sscanf(get.answer, "%8s", word) == 1) {
                version->assign(word);
                ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                              "Rx1Config found rver %s (%d ms)", version->c_str(), get.elapsed);
                done |= kRadioVersionBit;
            } else {
                ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                              "Rx1Config could not find rver (%d ms)", get.elapsed);
                errors += 4;
            }
        }
    }

    const AtExchange leave(link, "ATCN\r", 'K', kCommandTimeoutMs);
    if (!leave.ok()) {
        const int status = leave.result <= 0 ? leave.result : kDeviceCheckFailed;
        ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                      "Rx1Config failed to get out of AT command mode: %d (%d ms)", status,
                      leave.elapsed);
        *mask = done;
        return status;
    }
    if (result < 0 || errors > 0) {
        if (done != 0) {
            result = kDeviceSomeFailed;
        }
        ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                      "Rx1Config failed with error %d and %d (%d ms)", result, errors,
                      sinceStart());
    }
    *mask = done;
    MsWait(kAfterConfigPauseMs);
    return result;
}
