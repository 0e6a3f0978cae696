// SetBaudCommand: asks the instrument to move to another baud rate.

#include "device/device_session.h"

#include "transport/timing.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t kSetBaudTimeoutMs = 1000;
// This pause is taken only before retrying after no answer while the host runs at kDefaultBaud.
constexpr std::uint32_t kSlowHostPauseMs = 1000;
constexpr std::uint32_t kAfterBaudPauseMs = 100;

// The instrument's rate codes: the code is the position of the rate.
constexpr std::array<std::uint32_t, 5> kRateCodes{9600, 19200, 38400, 57600, 115200};

// The code is the rate's index in kRateCodes, for example 38400 gives 2; an unlisted rate gives
// -1.
int RateCode(std::uint32_t baud) {
    for (std::size_t code = 0; code < kRateCodes.size(); ++code) {
        if (kRateCodes[code] == baud) {
            return static_cast<int>(code);
        }
    }
    return -1;
}

} // namespace

bool InstrumentHasRate(std::uint32_t baud) {
    return RateCode(baud) >= 0;
}

// Old firmware is refused before anything is sent. An unlisted rate is sent as code 0 (9600),
// while the logs and the kDefaultBaud check below still use the requested baud.
int SetBaudCommand(DeviceLink& link, std::uint32_t baud) {
    if (link.info.newFirmware == 0) {
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "SetBaudCommand: device (%s) can't change baud rate",
                      link.info.deviceName.c_str());
        return kDeviceCheckFailed;
    }
    int code = RateCode(baud);
    if (code < 0) {
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "SetBaudCommand: unsupported baud rate %d, using 9600",
                      static_cast<int>(baud));
        code = 0;
    }
    char command[32];
    std::snprintf(command, sizeof command, "set -baud %d\r", code);

    const std::uint32_t start = MsClock();
    int result = kDeviceOk;
    for (std::uint32_t attempt = 0; attempt < link.tries; ++attempt) {
        char answer[32] = {};
        std::uint32_t length = sizeof answer;
        int elapsed = 0;
        // The terminator 'K' lets the exchange end as soon as "OK" arrives.
        const int exchange =
            DeviceCommand(link, command, 'K', kSetBaudTimeoutMs, answer, &length, &elapsed);
        // When kDefaultBaud is requested, no answer is taken as success.
        if (exchange == kDeviceNoAnswer) {
            // Back to 9600 the instrument may switch before it answers.
            if (baud == kDefaultBaud) {
                result = kDeviceOk;
                break;
            }
            result = kDeviceNoAnswer;
            if (link.hostBaud == kDefaultBaud) {
                MsWait(kSlowHostPauseMs, link.pump);
            }
            continue;
        }
        // Any other failed exchange uses up one attempt and is retried, keeping the last error.
        if (exchange < 0) {
            result = exchange;
            continue;
        }
        if (std::strstr(answer, "OK") != nullptr) {
            ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                          "SetBaudCommand set device baud rate to %d (%d ms)",
                          static_cast<int>(baud), elapsed);
            result = kDeviceOk;
            break;
        }
        // A line end plus a prompt without "OK" means the command was not taken; it is tried
        // again.
        if (std::strchr(answer, '\r') != nullptr && std::strchr(answer, '>') != nullptr) {
            result = kDeviceNotUnderstood;
            ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                          "SetBaudCommand failed (heard prompt): trying again (%d ms)", elapsed);
            continue;
        }
        // Any other answer ends the attempts at once.
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "SetBaudCommand failed: heard: %s (%d ms)", answer, elapsed);
        result = kDeviceNotUnderstood;
        break;
    }
    if (result < 0) {
        ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                      "SetBaudCommand failed with error %d (%d ms)", result,
                      static_cast<int>(MsClock() - start));
    }
    // Waits on every path, success or failure, before returning.
    MsWait(kAfterBaudPauseMs, link.pump);
    return result;
}
