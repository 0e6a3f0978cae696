// SetInstInfo: writes the instrument-information settings of a selection
// back to the instrument.

#include "profile/info_settings.h"
#include "profile/instrument_info.h"
#include "profile/profile_context.h"

#include "device/setting_exchange.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// The answer kept of a "set": enough for its "OK".
constexpr std::uint32_t kSetAnswerSize = 32;

// Sends one "set" line. `label` names the setting in the log line written
// when the instrument confirms it with "OK".
int Send(ProfileContext& context, const std::string& line, const std::string& label,
         std::string_view value) {
    char answer[kSetAnswerSize] = {};
    std::uint32_t length = sizeof answer;
    int elapsed = 0;
    int status =
        DeviceCommand(context.link, line.c_str(), '>', kInfoTimeoutMs, answer, &length, &elapsed);
    if (status > 0 && std::string_view(answer, length).find("OK") != std::string_view::npos) {
        ErrorLogPrint(context.log, kLogMilestone, kProfileModule,
                      "SetInstInfo set %s to \"%.*s\" (%d ms)", label.c_str(),
                      static_cast<int>(value.size()), value.data(), elapsed);
        status = kDeviceOk;
    }
    return status;
}

// A text value goes into its command line only when it cannot end the line
// early or add another: the instrument sees nothing of a refused value.
int SendText(ProfileContext& context, const std::string& command, const std::string& label,
             const char* value) {
    if (HasControlCharacter(value)) {
        ErrorLogPrint(context.log, kLogError, kProfileModule,
                      "SetInstInfo refused %s \"%s\": a control character cannot be sent in a "
                      "command (error %d)",
                      label.c_str(), LogSafe(value).c_str(), kDeviceOutOfRange);
        return kDeviceOutOfRange;
    }
    return Send(context, command + " " + value + "\r", label, value);
}

int SendNumber(ProfileContext& context, const std::string& command, const std::string& label,
               std::int32_t value) {
    const std::string text = std::to_string(value);
    return Send(context, command + " " + text + "\r", label, text);
}

// Whether the instrument can take no more commands now: it echoes them, its
// relay is active, or it stopped answering.
bool EndsTheRun(int status) {
    return status == kDeviceEcho || status == kDeviceRelayActive || status == kDeviceNoAnswer;
}

// Entries 0, 1, ... up to the first empty one; the last entry sent gives the
// status, and an empty list leaves `last` as it was. An entry that ends the
// run ends the list too.
int SendList(ProfileContext& context, const InfoSetting& setting, int last) {
    InstrumentInfo& info = context.instrumentInfo;
    for (std::uint32_t n = 0; n < setting.entries && setting.text(info, n)[0] != '\0'; ++n) {
        const std::string index = std::to_string(n);
        last = SendText(context, "set -" + std::string(setting.word) + " " + index,
                        std::string(setting.logWord) + " " + index, setting.text(info, n));
        if (EndsTheRun(last)) {
            break;
        }
    }
    return last;
}

int Restore(ProfileContext& context, const InfoSetting& setting, int last) {
    InstrumentInfo& info = context.instrumentInfo;
    const std::string command = "set -" + std::string(setting.word);
    switch (setting.kind) {
    case InfoKind::Text: {
        const int status = SendText(context, command, setting.logWord, setting.text(info, 0));
        return setting.bit == kInfoSerialNumber && status == kDeviceErrorAnswer
                   ? kProfileSerialRefused
                   : status;
    }
    case InfoKind::Number:
        return SendNumber(context, command, setting.logWord, *setting.number(info));
    case InfoKind::List:
        return SendList(context, setting, last);
    case InfoKind::HadjTau:
        // tau goes first and hadj always follows; hadj's status counts.
        SendNumber(context, "set -tau", "tau", *setting.number(info));
        return SendText(context, command, setting.logWord, setting.text(info, 0));
    }
    return last;
}

} // namespace

int SetInstInfo(ProfileContext& context, std::uint32_t selection) {
    if (selection == 0) {
        ErrorLogPrint(context.log, kLogMilestone, kProfileModule,
                      "SetInstInfo should be called with non-zero flags");
        return 0;
    }
    // Bits that name no setting are never handled, so they take no pass.
    selection &= kInfoNamedBits;
    int result = kDeviceOk;
    int last = 0;
    std::uint32_t previous = 0;
    while (selection != 0) {
        if (EndsTheRun(last)) {
            result = last;
            break;
        }
        if (last < 0) {
            result = kDeviceSomeFailed;
        }
        if (selection == previous) {
            break;
        }
        previous = selection;
        const std::uint32_t bit = FirstInOrder(kInfoRestoreOrder, selection);
        const InfoSetting* setting = InfoSettingOf(bit);
        if (setting == nullptr) {
            break;
        }
        last = Restore(context, *setting, last);
        selection &= ~bit;
    }
    if (result == kDeviceOk && last < 0) {
        result = last;
    }
    if (result < 0) {
        ErrorLogPrint(context.log, kLogMilestone, kProfileModule,
                      "SetInstInfo could not restore all settings");
    }
    return result;
}
