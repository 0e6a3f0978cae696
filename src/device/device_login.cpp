// Reaching a logger over the radio: who is listening ("query"), the wake
// sequence for a sleeping logger, and the login by name.

#include "device/device_session.h"

#include "transport/timing.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t kQueryTimeoutMs = 3000;
constexpr std::uint32_t kLoginTimeoutMs = 1000;
constexpr std::size_t kQueryAnswerSize = 180;
constexpr std::size_t kLoginAnswerSize = 10;
constexpr const char* kQuery = "\rquery\r";

// A character that would end the login line early or smuggle in another command.
bool IsLineBreaking(const char* name) {
    for (const char* c = name; *c != '\0'; ++c) {
        const auto code = static_cast<unsigned char>(*c);
        if (code <= 32 || code == 127 || code == 255) {
            return true;
        }
    }
    return false;
}

} // namespace

// Sends kWakePackets single carriage returns kWakePacketGapMs apart, 909 × 55 = 49995 ms in all.
// Progress is reported on every 18th packet (0, 18, … 900), which makes 51 reports. The result is
// kDeviceOk, kDeviceCancelled from the hook, or kDeviceNoAnswer when a write fails.
int SendWake(DeviceLink& link) {
    DeviceTrace(link, "\r<Sending Query Mode wake sequence...>\r", true);
    bool tooSlow = false;
    for (std::uint32_t packet = 0; packet < kWakePackets; ++packet) {
        std::uint32_t pause = kWakePacketGapMs;
        // Once a progress call has used up a whole gap, tooSlow stops every later report, so a
        // slow hook cannot keep stretching the sequence.
        if (link.options.reportProgress != 0 && !tooSlow && packet % kWakeProgressEvery == 0) {
            const std::uint32_t before = MsClock();
            if (!DeviceProgress(link, kWakePackets, packet, kProgressRunning)) {
                ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                              "SendWake canceled by user after sending %d of %d packets",
                              static_cast<int>(packet), static_cast<int>(kWakePackets));
                return kDeviceCancelled;
            }
            // The hook's time comes out of the pause.
            const std::uint32_t spent = MsClock() - before;
            // The hook's time is taken from the gap, so the packet rate stays the same. If the
            // hook takes 20 ms, the pause is 55 − 20 = 35 ms; if it takes 60 ms, the pause is 0
            // and reporting stops. The unsigned subtraction still gives the right time if MsClock
            // wraps.
            if (spent >= kWakePacketGapMs) {
                pause = 0;
                tooSlow = true;
            } else {
                pause = kWakePacketGapMs - spent;
            }
        }
        // A port that went away would otherwise take the whole sequence's
        // fifty seconds to fail, one packet at a time.
        if (QSWrite(link, "\r", 1, nullptr) < 0) {
            ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                          "SendWake lost the port after sending %d of %d packets",
                          static_cast<int>(packet), static_cast<int>(kWakePackets));
            return kDeviceNoAnswer;
        }
        MsWait(pause, link.pump);
    }
    if (tooSlow) {
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "SendWake executing too slow to send status (PIG status)!");
    }
    ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link), "SendWake sent %d packets",
                  static_cast<int>(kWakePackets));
    // The final report is sent even when reportProgress is 0. Its return value is ignored, so a
    // cancel here has no effect.
    DeviceProgress(link, kWakePackets, kWakePackets, kProgressFinished);
    return kDeviceOk;
}

int QueryCommand(DeviceLink& link, char* buffer, int mode) {
    // Mode 0 and a null buffer count as missing arguments, and negative modes are out of range.
    // Any positive mode other than 1 is a buffer capacity.
    if (mode == 0 || buffer == nullptr) {
        return kDeviceMissingArgument;
    }
    if (mode < 0) {
        return kDeviceOutOfRange;
    }
    const std::uint32_t remembered = link.tries;
    // The loop supplies the retries itself. Nothing returns inside the loop, so the count saved
    // here is always put back after it.
    link.tries = 1; // each exchange below is one attempt
    int result = kDeviceNoAnswer;
    int elapsed = 0;
    // With a saved count of 0 the loop never runs: result stays kDeviceNoAnswer and the caller
    // gets kDeviceSilent.
    for (std::uint32_t attempt = 0; attempt < remembered; ++attempt) {
        if (!DeviceProgress(link, remembered, attempt + 1, kProgressQueryAttempt)) {
            result = kDeviceCancelled;
            break;
        }
        int exchange = 0;
        if (mode == 1) {
            char answer[kQueryAnswerSize] = {};
            std::uint32_t length = sizeof answer;
            exchange =
                DeviceCommand(link, kQuery, '\r', kQueryTimeoutMs, answer, &length, &elapsed);
            if (exchange > 0) {
                // Only the text before the first carriage return is kept, cut to kDeviceNameMax
                // characters. An answer "LOG7\rmore" gives n = 4 and buffer "LOG7". The buffer
                // therefore needs kDeviceNameMax + 1 bytes.
                const std::size_t n = std::strcspn(answer, "\r");
                const std::size_t kept = n < kDeviceNameMax ? n : kDeviceNameMax;
                std::memcpy(buffer, answer, kept);
                buffer[kept] = '\0';
                result = exchange; // on the last attempt, the answer counts as heard
                if (ValidateDeviceName(link, buffer) == kDeviceOk) {
                    break;
                }
                // A name that fails validation starts the next attempt, but result stays positive.
                continue;
            }
        } else {
            // In these modes the whole answer up to the '>' prompt goes straight into the caller's
            // buffer, limited to `mode` bytes.
            std::uint32_t length = static_cast<std::uint32_t>(mode);
            exchange = DeviceCommand(link, kQuery, '>', kQueryTimeoutMs, buffer, &length, &elapsed);
            if (exchange > 0) {
                result = exchange;
                break;
            }
        }
        result = exchange;
        // An echo ends the attempts at once, while other failures try again until the count is
        // used up.
        if (exchange == kDeviceEcho) {
            break;
        }
    }
    link.tries = remembered;

    if (result > 0) {
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "QueryCommand heard from: %s (%d ms)", buffer, elapsed);
        return kDeviceOk;
    }
    // A cancel passes through, an echo becomes kDeviceRelayActive and no answer becomes
    // kDeviceSilent. Any other failure is returned as it came.
    switch (result) {
    case kDeviceCancelled:
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "QueryCommand canceled by user");
        return kDeviceCancelled;
    case kDeviceEcho:
        ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                      "QueryCommand is hearing \"query\" -- a relay must be active (%d ms)",
                      elapsed);
        return kDeviceRelayActive;
    case kDeviceNoAnswer:
        ErrorLogPrint(link.commandLog, kLogDetail, LinkModule(link),
                      "QueryCommand didn't get any answers after %d tries (%d ms)",
                      static_cast<int>(remembered), elapsed);
        return kDeviceSilent;
    default:
        ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                      "QueryCommand failed with error %d (%d ms)", result, elapsed);
        return result;
    }
}

int LoginCommand(DeviceLink& link, const char* name) {
    const std::size_t length = name != nullptr ? std::strlen(name) : 0;
    // Length is checked before characters, so a name that is too long is reported as too long even
    // if it also contains spaces.
    if (length > kDeviceNameMax) {
        ErrorLogPrint(link.commandLog, kLogError, LinkModule(link),
                      "LoginCommand: Device name %s is wrong length (%d characters)", name,
                      static_cast<int>(length));
        return kDeviceNameTooLong;
    }
    if (length > 0 && IsLineBreaking(name)) {
        return kDeviceNameBadCharacter;
    }
    char command[32];
    if (length > 0) {
        // The 32-byte buffer holds "login ", the name, '\r' and the terminator whole for names of
        // up to 24 characters; snprintf cuts anything longer.
        std::snprintf(command, sizeof command, "login %s\r", name);
    } else {
        std::snprintf(command, sizeof command, "login\r");
    }
    char answer[kLoginAnswerSize] = {};
    std::uint32_t answerLength = sizeof answer;
    const int exchange =
        DeviceCommand(link, command, '>', kLoginTimeoutMs, answer, &answerLength, nullptr);
    if (exchange > 0) {
        // A reply counts as a login only if it contains the '>' prompt. Any other text means the
        // instrument answered without taking the login.
        return std::strchr(answer, '>') != nullptr ? kDeviceOk : kDeviceNotUnderstood;
    }
    if (exchange == kDeviceEmptyAnswer) {
        return kDeviceOk; // the bare prompt after an empty line
    }
    return exchange;
}
