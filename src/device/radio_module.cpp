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
        // The buffer size goes in as the capacity DeviceCommand may fill; `result` keeps
        // DeviceCommand's status, and `elapsed` keeps the time it reports for the log lines.
        std::uint32_t length = sizeof answer;
        result = DeviceCommand(link, command, terminator, timeoutMs, answer, &length, &elapsed);
    }
    // Success needs a positive status and "OK" anywhere in the answer, so a module that answers
    // with anything else counts as a failure even though the exchange itself worked.
    [[nodiscard]] bool ok() const { return result > 0 && std::strstr(answer, "OK") != nullptr; }
};

// The module's hexadecimal items: the channel ("ATHP", "rch") and the
// subchannel ("ATDT", "rsch").
struct HexItem {
    const char* command;
    const char* name;
};
constexpr HexItem kChannel{"ATHP", "rch"};
constexpr HexItem kSubchannel{"ATDT", "rsch"};

// Writes `value`; a failed exchange also becomes `result`. True when the module said OK.
bool WriteHexItem(DeviceLink& link, HexItem item, std::int32_t value, int* result) {
    char command[32];
    // The value is written as uppercase hexadecimal with no range check here: a channel of 10
    // becomes "ATHPA\r" and a subchannel of 255 becomes "ATDTFF\r".
    std::snprintf(command, sizeof command, "%s%X\r", item.command, static_cast<unsigned>(value));
    const AtExchange set(link, command, 'K', kCommandTimeoutMs);
    if (!set.ok()) {
        *result = set.result <= 0 ? set.result : *result;
        return false;
    }
    ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link), "Rx1Config set %s to %d (%d ms)",
                  item.name, value, set.elapsed);
    return true;
}

// Reads the item into `value`; true when a number was found.
bool ReadHexItem(DeviceLink& link, HexItem item, std::int32_t* value) {
    char command[32];
    std::snprintf(command, sizeof command, "%s\r", item.command);
    const AtExchange get(link, command, '\r', kCommandTimeoutMs);
    unsigned found = 0;
    // "%x" skips leading blanks and takes an optional 0x prefix, so an answer of "1A\r" gives 26.
    if (get.result > 0 && std::sscanf(get.answer, "%x", &found) == 1) {
        *value = static_cast<std::int32_t>(found);
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "Rx1Config found %s %d (%d ms)", item.name, *value, get.elapsed);
        return true;
    }
    ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                  "Rx1Config could not find %s (%d ms)", item.name, get.elapsed);
    return false;
}

} // namespace

int Rx1Config(DeviceLink& link, std::int32_t* channel, std::int32_t* subchannel,
              FixedText<9>* version, int direction, std::uint32_t* mask) {
    // `*mask` is read as the set of wanted items and overwritten on every later return with the
    // items actually done.
    if (mask == nullptr) {
        return kDeviceMissingArgument;
    }
    const std::uint32_t wanted = *mask;
    const std::uint32_t start = MsClock();
    // The time since the start is used only by the final error log line; each exchange logs its
    // own `elapsed`.
    auto sinceStart = [start] { return static_cast<int>(MsClock() - start); };

    // Every later exchange needs AT command mode. The log shows kDeviceRadioCommandMode when the
    // module answered without OK, otherwise the exchange's own error, but the call returns
    // kDeviceRadioCommandMode in both cases.
    const AtExchange enter(link, "+++", 'K', kEnterTimeoutMs);
    if (!enter.ok()) {
        ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                      "Rx1Config failed to get into AT command mode: %d (%d ms)",
                      enter.result > 0 ? kDeviceRadioCommandMode : enter.result, enter.elapsed);
        *mask = 0;
        return kDeviceRadioCommandMode;
    }

    std::uint32_t done = 0;
    // The error flags add up per item: 1 channel, 2 subchannel, 4 version, 8 save. For example,
    // both writes failing while the save works logs 3.
    int errors = 0;
    int result = kDeviceOk;
    if (direction != kDirectionRead) {
        if ((wanted & kRadioChannelBit) != 0 && channel != nullptr) {
            if (WriteHexItem(link, kChannel, *channel, &result)) {
                done |= kRadioChannelBit;
            } else {
                errors += 1;
            }
        }
        if ((wanted & kRadioSubchannelBit) != 0 && subchannel != nullptr) {
            if (WriteHexItem(link, kSubchannel, *subchannel, &result)) {
                done |= kRadioSubchannelBit;
            } else {
                errors += 2;
            }
        }
        // "ATWR" is sent even when both writes failed or none was asked for. When it succeeds,
        // `result` is reset to kDeviceOk, so after a write only `errors` still shows that an item
        // failed.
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
            if (ReadHexItem(link, kChannel, channel)) {
                done |= kRadioChannelBit;
            } else {
                errors += 1;
            }
        }
        if ((wanted & kRadioSubchannelBit) != 0 && subchannel != nullptr) {
            if (ReadHexItem(link, kSubchannel, subchannel)) {
                done |= kRadioSubchannelBit;
            } else {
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

    // Leaving command mode is tried after every path that entered it, so the module is not left in
    // AT mode by a failed item.
    const AtExchange leave(link, "ATCN\r", 'K', kCommandTimeoutMs);
    if (!leave.ok()) {
        // A module that answers without OK gives kDeviceCheckFailed. This status replaces every
        // item result, but `*mask` still reports the items that were done.
        const int status = leave.result <= 0 ? leave.result : kDeviceCheckFailed;
        ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                      "Rx1Config failed to get out of AT command mode: %d (%d ms)", status,
                      leave.elapsed);
        *mask = done;
        return status;
    }
    if (result < 0 || errors > 0) {
        // When some items worked, a failure anywhere becomes kDeviceSomeFailed. When none worked,
        // the last exchange error (or kDeviceOk) is kept.
        if (done != 0) {
            result = kDeviceSomeFailed;
        }
        ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                      "Rx1Config failed with error %d and %d (%d ms)", result, errors,
                      sinceStart());
    }
    *mask = done;
    // This pause is reached only after the module left command mode, whatever happened to the
    // items.
    MsWait(kAfterConfigPauseMs, link.pump);
    return result;
}
