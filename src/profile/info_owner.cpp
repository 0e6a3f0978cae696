// QPReadOwner: whose instrument this is, read without disturbing the settings
// held for a restore.

#include "profile/info_settings.h"
#include "profile/settings_check.h"

#include "device/device_session.h"
#include "device/settings_commands.h"

namespace {

constexpr int kOwnerReadings = 4;

bool IsLogger(DeviceType type) {
    return type == DeviceType::KV30 || type == DeviceType::KV3B || type == DeviceType::FH;
}

// One reading of the owner; 1, or the status that ended it.
int ReadOnce(ProfileContext& context, std::string* serial, std::string* name) {
    const DeviceType type = SettingsDeviceType(context);
    if (type == DeviceType::TERRO_TE) {
        Sdi12Context kept = context.sdi;
        const int status = SDIGetSensorInfo(&context.sdi);
        *serial = SensorOwner(context.sdi.identification.view());
        name->clear();
        context.sdi = kept;
        return status < 0 ? status : 1;
    }
    if (IsLogger(type)) {
        DeviceInfo info = context.deviceInfo;
        info.deviceName.assign("");
        info.serialNumber.assign("");
        std::uint32_t mask = kHaveName | kHaveSerialNumber;
        const int status = DeviceSettings(context.link, &info, &mask, kDirectionRead);
        *serial = info.serialNumber.view();
        *name = info.deviceName.view();
        // An empty name is a blank logger, not a failed reading.
        return status < 0 && status != kDeviceSomeFailed && status != kDeviceEmptyName ? status : 1;
    }
    const InstrumentInfo kept = context.instrumentInfo;
    context.instrumentInfo = InstrumentInfo{};
    const std::uint32_t wanted = InstInfoSelection(type) & (kInfoSerialNumber | kInfoName);
    int status = wanted == 0 ? 1 : GetInstInfo(context, wanted);
    *serial = context.instrumentInfo.serialNumber.view();
    *name = context.instrumentInfo.name.view();
    context.instrumentInfo = kept;
    // A blank instrument answers no value; only a lost line is a failure.
    if (status == kDeviceNoAnswer || status == kDeviceEcho) {
        return status;
    }
    return 1;
}

} // namespace

std::string SensorOwner(std::string_view identification) {
    // Vendor (8) and model (6), then the version (3) that an update changes,
    // then the sensor's own serial part.
    constexpr std::size_t kModelEnd = 14;
    constexpr std::size_t kVersionEnd = 17;
    std::string owner(identification.substr(0, kModelEnd));
    if (identification.size() > kVersionEnd) {
        owner += identification.substr(kVersionEnd);
    }
    return owner;
}

int QPReadOwner(ProfileContext& context, std::string* serial, std::string* name) {
    std::string lastSerial;
    std::string lastName;
    for (int reading = 0; reading < kOwnerReadings; ++reading) {
        const int status = ReadOnce(context, serial, name);
        if (status < 0) {
            return status;
        }
        if (reading > 0 && *serial == lastSerial && *name == lastName) {
            return 1;
        }
        lastSerial = *serial;
        lastName = *name;
    }
    return kDeviceSomeFailed; // no two readings agreed
}
