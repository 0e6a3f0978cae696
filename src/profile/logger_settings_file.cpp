// The data loggers' settings file: writer and reader.

#include "profile/logger_settings_file.h"

#include "profile/settings_file_format.h"
#include "profile/settings_text.h"

namespace {

// The length limits passed to SettingsTakeText when the name, serial number and build text are
// read back.
constexpr std::size_t kNameChars = 8;
constexpr std::size_t kSerialChars = 15;
constexpr std::size_t kBuildChars = 16;

// One row per logger type. The tag must be found in the text before anything is read, and the
// capabilities are copied into every DeviceInfo read for that type.
struct LoggerFamily {
    DeviceType type;
    std::string_view tag;
    std::uint32_t capabilities; // what a logger of the type can be sent
};

// Only these three types are loggers. Any other type finds no row, and ReadLoggerSettings returns
// kSettingsNotHandled without touching `info` or `*held`.
constexpr LoggerFamily kLoggers[] = {
    {DeviceType::KV30, "Kv30", 0x7FFF7},
    {DeviceType::KV3B, "Kv3b", 0x474BE},
    {DeviceType::FH, "FieldHub", 0x24583},
};

// A linear search that returns the first matching row, or null for a type without one.
const LoggerFamily* FamilyOf(DeviceType type) {
    for (const LoggerFamily& family : kLoggers) {
        if (family.type == type) {
            return &family;
        }
    }
    return nullptr;
}

// Calibration factors whose first slope or offset is 0 or 255 are those of an
// unset ADC; they are loaded but not sent back.
bool FactorsUsable(std::uint8_t slope, std::uint8_t offset) {
    // Only element 0 of each array is judged. For example, slopes {12, 0, 0, 0, 0} with offsets
    // {40, ...} pass, while offset 255 at element 0 fails even if the other four are set.
    return slope != 0 && slope != 255 && offset != 0 && offset != 255;
}

// One ADC's slopes and offsets; true when both lines read and are worth sending.
bool TakeAdc(std::string_view text, std::string_view slopesKey, std::string_view offsetsKey,
             std::array<std::uint8_t, 5>* slopes, std::array<std::uint8_t, 5>* offsets) {
    // Both keys are read before the check, so the arrays keep what was read even when the factors
    // are unusable. The kHaveAdc bit then stays clear, and AppendLoggerSettings skips that ADC.
    const bool haveSlopes = SettingsTakeFive(text, slopesKey, slopes);
    const bool haveOffsets = SettingsTakeFive(text, offsetsKey, offsets);
    return haveSlopes && haveOffsets && FactorsUsable((*slopes)[0], (*offsets)[0]);
}

// The radio keys of the Kv30 and the FieldHub.
std::uint32_t TakeRadio(std::string_view text, DeviceInfo* info) {
    std::uint32_t held = 0;
    // A channel on its own sets only its bit. Only the subchannel marks the logger as a radio one.
    if (SettingsTakeNumber(text, "rch", &info->radioChannel)) {
        held |= kHaveRadioChannel;
    }
    if (SettingsTakeNumber(text, "rsch", &info->radioSubchannel)) {
        // A subchannel in the file means a radio logger: the radio settings go back.
        held |= kHaveRadioSubchannel | kHaveTrait;
        info->trait = kTraitRadio;
    }
    return held;
}

} // namespace

// The three text lines come first, and a line end in any of them returns -11 before any number is
// written. The line keys must match those ReadLoggerSettings takes.
int AppendLoggerSettings(const DeviceInfo& info, std::string* file) {
    bool ok = AppendSettingsLine(file, "type", info.typeName.view()) &&
              AppendSettingsLine(file, "name", info.deviceName.view()) &&
              AppendSettingsLine(file, "sn", info.serialNumber.view());
    if (!ok) {
        return kSettingsValueNotWritable;
    }
    // These numbers are written for every logger, whatever `haveMask` says. Only the ADC blocks
    // and the build text depend on the held bits.
    AppendSettingsNumber(file, "wake", info.measurementInterval);
    AppendSettingsNumber(file, "padc", info.padc);
    AppendSettingsFive(file, "ports", info.ports.data());
    if ((info.haveMask & kHaveAdc15) != 0) {
        AppendSettingsFive(file, "ADC15 slopes", info.adc15Slopes.data());
        AppendSettingsFive(file, "ADC15 offsets", info.adc15Offsets.data());
    }
    if ((info.haveMask & kHaveAdc30) != 0) {
        AppendSettingsFive(file, "ADC30 slopes", info.adc30Slopes.data());
        AppendSettingsFive(file, "ADC30 offsets", info.adc30Offsets.data());
    }
    // The radio and data lines go out for every type, though the reader takes them back only for
    // the Kv30 and the FieldHub; a Kv3b's are ignored on reading.
    AppendSettingsNumber(file, "rmode", info.radioMode);
    AppendSettingsNumber(file, "rch", info.radioChannel);
    AppendSettingsNumber(file, "rsch", info.radioSubchannel);
    AppendSettingsNumber(file, "data", info.dataParameter);
    // The build text is checked for line ends last, so a failure here comes after all the other
    // lines were appended.
    if ((info.haveMask & kHaveBuildInfo) != 0 &&
        !AppendSettingsLine(file, "QuenBuild", info.buildInfo.view())) {
        return kSettingsValueNotWritable;
    }
    return 1;
}

int ReadLoggerSettings(std::string_view text, DeviceType type, DeviceInfo* info,
                       std::uint32_t* held) {
    const LoggerFamily* family = FamilyOf(type);
    if (family == nullptr) {
        return kSettingsNotHandled;
    }
    // The tag is checked before any key is taken, so a wrong tag leaves `info` and `*held` as they
    // were.
    if (!SettingsHasTag(text, family->tag)) {
        return kSettingsWrongTag;
    }
    std::uint32_t found = 0;
    // Sets the bit only when the key was found; a missing key adds nothing and leaves the field's
    // old value.
    const auto take = [&](bool hit, std::uint32_t bit) { found |= hit ? bit : 0; };
    take(SettingsTakeText(text, "name", info->deviceName, kNameChars), kHaveName);
    take(SettingsTakeText(text, "sn", info->serialNumber, kSerialChars), kHaveSerialNumber);
    // The FieldHub takes only name, serial number, radio and data. The Kv30 and the Kv3b take the
    // interval, padc, ports and build text, and the Kv30 also takes the block below.
    if (type == DeviceType::FH) {
        found |= TakeRadio(text, info);
        take(SettingsTakeNumber(text, "data", &info->dataParameter), kHaveDataParameter);
    } else {
        take(SettingsTakeNumber(text, "wake", &info->measurementInterval), kHaveInterval);
        take(SettingsTakeNumber(text, "padc", &info->padc), kHavePadc);
        take(SettingsTakeFive(text, "ports", &info->ports), kHavePorts);
        take(SettingsTakeText(text, "QuenBuild", info->buildInfo, kBuildChars), kHaveBuildInfo);
    }
    if (type == DeviceType::KV30) {
        take(
            TakeAdc(text, "ADC15 slopes", "ADC15 offsets", &info->adc15Slopes, &info->adc15Offsets),
            kHaveAdc15);
        take(
            TakeAdc(text, "ADC30 slopes", "ADC30 offsets", &info->adc30Slopes, &info->adc30Offsets),
            kHaveAdc30);
        take(SettingsTakeNumber(text, "data", &info->dataParameter), kHaveDataParameter);
        take(SettingsTakeNumber(text, "rmode", &info->radioMode), kHaveRadioMode);
        found |= TakeRadio(text, info);
    }
    // `*held` is replaced with the bits found, not ORed into, so bits from an earlier read are
    // lost.
    info->capabilities = family->capabilities;
    *held = found;
    return 1;
}
