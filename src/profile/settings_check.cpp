// QPCheckRestore: the read back after a restore.

#include "profile/settings_check.h"

#include "profile/info_settings.h"
#include "profile/settings_file.h"
#include "profile/settings_keys.h"
#include "profile/settings_text.h"

#include "device/device_session.h"
#include "device/settings_commands.h"

namespace {

// The three logger types, whose held bits are kept in heldMask rather than in instrumentInfo.held,
// as HeldBits below shows.
bool IsLogger(DeviceType type) {
    return type == DeviceType::KV30 || type == DeviceType::KV3B || type == DeviceType::FH;
}

// Reads the held settings again into memory; the bits read come back. Nothing
// of the values sent may stay where a reading fails, so the fields are
// cleared first.
std::uint32_t ReadBack(ProfileContext& context, std::uint32_t held) {
    const DeviceType type = SettingsDeviceType(context);
    if (type == DeviceType::TERRO_TE) {
        context.sdi.calibration.assign("");
        context.sdi.identification.assign("");
        return SDIGetSensorInfo(&context.sdi) >= 0 ? held : 0;
    }
    if (IsLogger(type)) {
        DeviceInfo& info = context.deviceInfo;
        info.deviceName.assign("");
        info.serialNumber.assign("");
        std::uint32_t mask = held;
        const int status = DeviceSettings(context.link, &info, &mask, kDirectionRead);
        // kDeviceSomeFailed keeps the bits that came back; any other failure counts as nothing
        // read, so every checked setting then shows as not back.
        mask = status < 0 && status != kDeviceSomeFailed ? 0 : mask;
        context.heldMask = mask;
        info.haveMask = mask;
        return mask;
    }
    // Resetting instrumentInfo first keeps a value sent from passing for one read; the bits
    // GetInstInfo leaves in held become the result.
    context.instrumentInfo = InstrumentInfo{};
    GetInstInfo(context, held);
    return context.instrumentInfo.held;
}

std::uint32_t HeldBits(const ProfileContext& context) {
    return IsLogger(SettingsDeviceType(context)) ? context.heldMask : context.instrumentInfo.held;
}

} // namespace

std::vector<SettingCheck> QPCheckRestore(ProfileContext& context) {
    const DeviceType type = SettingsDeviceType(context);
    // Taken before ReadBack, which for a logger overwrites heldMask with the bits actually read
    // again.
    const std::uint32_t held = HeldBits(context);
    std::string sent;
    // Composed from memory before ReadBack clears those fields, so sent and now compare the values
    // sent against the values answered.
    ComposeInfoFile(context, &sent);
    const std::uint32_t read = ReadBack(context, held);
    std::string now;
    ComposeInfoFile(context, &now);
    std::vector<SettingCheck> checks;
    const auto one = [&](std::string_view key, std::uint32_t bit) {
        const auto value = SettingsValue(sent, key);
        // A key missing from the sent text, or whose bit was not held, adds no entry and returns
        // false; a bit of 0 means the key is always checked.
        if (!value || (bit != 0 && (held & bit) == 0)) {
            return false;
        }
        const auto answer = SettingsValue(now, key);
        // Back only when the bit was read again and the new text carries the same value; otherwise
        // the held text of the entry stays empty.
        const bool readable = bit == 0 || (read & bit) != 0;
        checks.push_back({std::string(key), std::string(*value),
                          answer && readable ? std::string(*answer) : std::string(),
                          readable && answer && *answer == *value});
        return true;
    };
    for (const SettingsKey& key : SettingsKeysOf(type)) {
        if (!key.numbered) {
            one(key.key, key.bit);
            continue;
        }
        // A list is held as far as its first empty entry.
        for (std::size_t index = 0;; ++index) {
            const auto entry = SettingsNumberedKey(key.key, index);
            const auto value = SettingsValue(sent, entry.view());
            // Stops at the first entry missing or empty in the sent text, or not held; e.g.
            // entries 0 and 1 set and entry 2 empty give two checks.
            if (!value || value->empty() || !one(entry.view(), key.bit)) {
                break;
            }
        }
    }
    return checks;
}

std::string MissingSettings(const std::vector<SettingCheck>& checks) {
    std::string missing;
    for (const SettingCheck& check : checks) {
        // E.g. "sn" and "cal03" not back give "sn, cal03"; the separator goes only between keys.
        if (!check.back) {
            missing += (missing.empty() ? "" : ", ") + check.key;
        }
    }
    return missing;
}
