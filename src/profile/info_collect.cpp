// GetInstInfo: collects the instrument-information settings of a selection.

#include "profile/info_settings.h"
#include "profile/instrument_info.h"
#include "profile/profile_context.h"

#include <cstdio>

namespace {

int ReadText(ProfileContext& context, const char* command, char* field, std::uint32_t capacity) {
    return GetValueString(context, command, kInfoTimeoutMs, field, capacity);
}

// Whether the instrument can answer no more now: it echoes, or stopped answering.
bool EndsTheRun(int status) {
    return status == kDeviceEcho || status == kDeviceNoAnswer;
}

// Entries 0, 1, ... until one cannot be read. The first entry's failure is
// the list's; a later one only ends it, unless the instrument was lost.
int ReadList(ProfileContext& context, const InfoSetting& setting, bool* any) {
    InstrumentInfo& info = context.instrumentInfo;
    for (std::uint32_t n = 0; n < setting.entries; ++n) {
        char command[32];
        std::snprintf(command, sizeof command, "get -%s %u", setting.word, n);
        const int status = ReadText(context, command, setting.text(info, n), setting.capacity);
        if (status != kDeviceOk) {
            return n == 0 || EndsTheRun(status) ? status : kDeviceOk;
        }
        *any = true;
    }
    return kDeviceOk;
}

// Reads one setting into its field; `any` tells whether something was read.
int Collect(ProfileContext& context, const InfoSetting& setting, bool* any) {
    InstrumentInfo& info = context.instrumentInfo;
    char command[32];
    std::snprintf(command, sizeof command, "get -%s", setting.word);
    int status = kDeviceOk;
    switch (setting.kind) {
    case InfoKind::Text:
        status = ReadText(context, command, setting.text(info, 0), setting.capacity);
        break;
    case InfoKind::Number:
        status = GetValueLong(context, command, kInfoTimeoutMs, setting.number(info));
        break;
    case InfoKind::List:
        return ReadList(context, setting, any);
    case InfoKind::HadjTau:
        // tau is asked only when hadj could be read.
        status = ReadText(context, command, setting.text(info, 0), setting.capacity);
        if (status == kDeviceOk) {
            *any = true;
            status = GetValueLong(context, "get -tau", kInfoTimeoutMs, setting.number(info));
        }
        break;
    }
    *any = *any || status == kDeviceOk;
    return status;
}

} // namespace

int GetInstInfo(ProfileContext& context, std::uint32_t selection) {
    if (selection == 0) {
        ErrorLogPrint(context.log, kLogMilestone, kProfileModule,
                      "GetInstInfo should be called with non-zero flags");
        return 0;
    }
    InstrumentInfo& info = context.instrumentInfo;
    info.type = context.settingsType;
    // Bits that name no setting are never handled, so they take no pass.
    selection &= kInfoNamedBits;
    int result = kDeviceOk;
    int last = 0;
    std::uint32_t previous = 0;
    while (selection != 0 && selection != previous) {
        previous = selection;
        if (EndsTheRun(last)) {
            result = last;
            break;
        }
        if (last < 0) {
            result = kDeviceSomeFailed;
        }
        const std::uint32_t bit = FirstInOrder(kInfoCollectOrder, selection);
        const InfoSetting* setting = InfoSettingOf(bit);
        if (setting == nullptr) {
            break;
        }
        bool any = false;
        last = Collect(context, *setting, &any);
        if (any) {
            info.held |= bit;
        }
        selection &= ~bit; // a failed setting is not tried again
    }
    if (result == kDeviceOk && last < 0) {
        result = last;
    }
    if (result < 0) {
        ErrorLogPrint(context.log, kLogMilestone, kProfileModule,
                      "GetInstInfo could not collect all settings");
    }
    return result;
}
