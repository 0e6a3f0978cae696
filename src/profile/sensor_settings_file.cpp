// The digital sensor's settings file: writer and reader.

#include "profile/sensor_settings_file.h"

#include "profile/settings_file_format.h"
#include "profile/settings_text.h"

int AppendSensorSettings(const Sdi12Context& sdi, std::string* file) {
    // An address is a printable character; any other would not read back.
    if (static_cast<unsigned char>(sdi.address) < 0x20) {
        return kSettingsValueNotWritable;
    }
    const std::string identity = sdi.address + std::string(sdi.identification.view());
    const bool ok = AppendSettingsLine(file, "type", kSensorTag) &&
                    AppendSettingsLine(file, "identity", identity) &&
                    AppendSettingsLine(file, "address", std::string(1, sdi.address));
    if (!ok) {
        return kSettingsValueNotWritable;
    }
    AppendSettingsNumber(file, "addressInt", sdi.address);
    return AppendSettingsLine(file, "calibration", sdi.calibration.view())
               ? 1
               : kSettingsValueNotWritable;
}

int ReadSensorSettings(std::string_view text, Sdi12Context* sdi) {
    if (!SettingsHasTag(text, kSensorTag)) {
        return kSettingsWrongTag;
    }
    // Without the key the address stays as the sensor reported it.
    std::int32_t address = 0;
    if (SettingsTakeNumber(text, "addressInt", &address)) {
        sdi->address = static_cast<char>(address & 0xFF);
    }
    SettingsTakeText(text, "calibration", sdi->calibration);
    return 1;
}
