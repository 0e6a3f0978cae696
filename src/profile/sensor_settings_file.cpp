// The digital sensor's settings file: writer and reader.

#include "profile/sensor_settings_file.h"

#include "profile/settings_file_format.h"
#include "profile/settings_text.h"

#include <algorithm>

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

namespace {

// The characters a sensor answers to: 0-9, A-Z and a-z.
bool IsSdi12Address(std::int32_t code) {
    return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
           (code >= 'a' && code <= 'z');
}

// "line N: key=..." for the line of `text` that holds `value`.
std::string NameLine(std::string_view text, std::string_view value) {
    const auto at = static_cast<std::size_t>(value.data() - text.data());
    const std::size_t start = text.rfind('\n', at);
    const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
    const std::size_t end = text.find_first_of("\r\n", at);
    const std::string_view line =
        text.substr(from, end == std::string_view::npos ? end : end - from);
    const auto number =
        std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(from), '\n') + 1;
    return "line " + std::to_string(number) + ": " + std::string(line.substr(0, 40));
}

} // namespace

int ReadSensorSettings(std::string_view text, Sdi12Context* sdi, std::string* problem) {
    if (!SettingsHasTag(text, kSensorTag)) {
        return kSettingsWrongTag;
    }
    // Without the key the address stays as the sensor reported it.
    std::int32_t address = 0;
    const bool haveAddress = SettingsTakeNumber(text, "addressInt", &address);
    if (haveAddress && !IsSdi12Address(address)) {
        if (problem != nullptr) {
            *problem = NameLine(text, *SettingsValue(text, "addressInt")) +
                       " holds no SDI-12 address (the character code of 0-9, A-Z or a-z); "
                       "correct that line or delete the file";
        }
        return kSettingsAddressUnreadable;
    }
    if (haveAddress) {
        sdi->address = static_cast<char>(address);
    }
    SettingsTakeText(text, "calibration", sdi->calibration);
    return 1;
}
