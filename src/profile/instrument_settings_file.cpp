// The instruments' settings file: writer and reader.

#include "profile/instrument_settings_file.h"

#include "profile/settings_file_format.h"
#include "profile/settings_text.h"

#include <span>

namespace {

// A writable buffer and the most characters it may take, which is its byte size minus the
// terminating NUL.
struct TextField {
    char* data;
    std::size_t capacity;
};

template <std::size_t N>
TextField Field(FixedText<N>& text) {
    // N - 1 leaves room for the NUL. For example, FixedText<16> serialNumber gives a capacity of
    // 15.
    return {text.data(), N - 1};
}

// One key a type's reader takes: a text of at most `capacity` characters, or
// (with `number`) a decimal number.
struct ReadKey {
    std::string_view key;
    std::uint32_t bit;
    std::size_t capacity;
    // Exactly one of `text` and `number` is set. The reader tests `number` first.
    TextField (*text)(InstrumentInfo&);
    std::int32_t* (*number)(InstrumentInfo&);
};

// `capacity` is the key's own limit. The reader clamps it to the field's capacity: kName gives
// min(8, 14) = 8.
constexpr ReadKey Text(std::string_view key, std::uint32_t bit, std::size_t capacity,
                       TextField (*field)(InstrumentInfo&)) {
    return {key, bit, capacity, field, nullptr};
}
constexpr ReadKey Number(std::string_view key, std::uint32_t bit,
                         std::int32_t* (*field)(InstrumentInfo&)) {
    return {key, bit, 0, nullptr, field};
}

constexpr ReadKey kSerial =
    Text("sn", kInfoSerialNumber, 15, [](InstrumentInfo& i) { return Field(i.serialNumber); });
constexpr ReadKey kName =
    Text("name", kInfoName, 8, [](InstrumentInfo& i) { return Field(i.name); });
constexpr ReadKey kBuild =
    Text("QuenBuild", kInfoBuild, 16, [](InstrumentInfo& i) { return Field(i.build); });
constexpr ReadKey kContrast =
    Number("contr", kInfoContrast, [](InstrumentInfo& i) { return &i.contrast; });
constexpr ReadKey kUnits = Number("units", kInfoUnits, [](InstrumentInfo& i) { return &i.units; });
constexpr ReadKey kAdcCal =
    Text("adccal", kInfoAdcCal, 63, [](InstrumentInfo& i) { return Field(i.adccal); });
constexpr ReadKey kConfig =
    Text("config", kInfoConfig, 64, [](InstrumentInfo& i) { return Field(i.config); });

// A family's keys are taken one after another, and each result is ORed on its own, so a key
// missing from the file does not stop the keys after it.
constexpr ReadKey kVaporaLite[] = {
    kSerial,
    Number("lang", kInfoLanguage, [](InstrumentInfo& i) { return &i.language; }),
    kContrast,
    Text("fvals", kInfoFvals, 63, [](InstrumentInfo& i) { return Field(i.fvals); }),
    Text("uvals", kInfoUvals, 63, [](InstrumentInfo& i) { return Field(i.uvals); }),
    kBuild};
constexpr ReadKey kStomexMeter[] = {kSerial, kContrast, kUnits, kBuild};
constexpr ReadKey kThermikPro[] = {
    kSerial, kContrast, kUnits,
    Text("adc", kInfoAdc, 16, [](InstrumentInfo& i) { return Field(i.adc); }), kBuild};
// The weight and pressure calibrations and the system and auto settings were
// added to the file later; a file without them restores the rest.
constexpr ReadKey kSorbexIg[] = {
    kSerial,
    kAdcCal,
    Text("wtoffset", kInfoWtOffset, 63, [](InstrumentInfo& i) { return Field(i.wtoffset); }),
    Text("wtfactory", kInfoWtFactory, 63, [](InstrumentInfo& i) { return Field(i.wtfactory); }),
    Text("p1offset", kInfoP1Offset, 63, [](InstrumentInfo& i) { return Field(i.p1offset); }),
    Text("sys", kInfoSys, 64, [](InstrumentInfo& i) { return Field(i.sys); }),
    Text("auto", kInfoAuto, 63, [](InstrumentInfo& i) { return Field(i.autosec); }),
    kBuild};
constexpr ReadKey kVaporaSeries3[] = {kAdcCal, kConfig, kBuild};
constexpr ReadKey kFieldCheck[] = {
    kSerial,
    kName,
    kContrast,
    Text("adc15", kInfoAdc15, 64, [](InstrumentInfo& i) { return Field(i.adc15); }),
    Text("adc30", kInfoAdc30, 64, [](InstrumentInfo& i) { return Field(i.adc30); }),
    Text("calprefs", kInfoCalPrefs, 64, [](InstrumentInfo& i) { return Field(i.calprefs); }),
    Text("FCUnits", kInfoFcUnits, 64, [](InstrumentInfo& i) { return Field(i.fcUnits); }),
    Text("sensorlist", kInfoSensorList, 64, [](InstrumentInfo& i) { return Field(i.sensorlist); }),
    kBuild};
constexpr ReadKey kCommDevice[] = {kName, kSerial, kBuild};
constexpr ReadKey kLumexCr70[] = {
    Text("location", kInfoLocation, 64, [](InstrumentInfo& i) { return Field(i.location); }),
    Text("chai", kInfoX, 16, [](InstrumentInfo& i) { return Field(i.chai); }),
    Text("extCal", kInfoExt, 16, [](InstrumentInfo& i) { return Field(i.ext); }), kAdcCal, kBuild};
constexpr ReadKey kVapora4[] = {
    kSerial, kConfig, Text("tadj", kInfoTadj, 64, [](InstrumentInfo& i) { return Field(i.tadj); }),
    kBuild};

struct InstrumentFamily {
    DeviceType type;
    std::span<const ReadKey> keys;
};

// Holds the same nine types that InstInfoSelection handles; any other type is not read.
constexpr InstrumentFamily kFamilies[] = {
    {DeviceType::VLITE, kVaporaLite},  {DeviceType::SM, kStomexMeter},
    {DeviceType::TP, kThermikPro},     {DeviceType::SXIG, kSorbexIg},
    {DeviceType::R3B, kVaporaSeries3}, {DeviceType::FC, kFieldCheck},
    {DeviceType::TCD, kCommDevice},    {DeviceType::CR70, kLumexCr70},
    {DeviceType::VS4, kVapora4},
};

// Numbered list entries "prefix00", ... up to the first one missing.
template <std::size_t N, std::size_t M>
bool TakeList(std::string_view text, std::string_view prefix, std::array<FixedText<N>, M>* list) {
    // Stops at the first index that cannot be taken, so with cal00, cal01 and cal03 present only
    // entries 0 and 1 are filled. The result is true exactly when entry 0 was taken.
    bool any = false;
    for (std::size_t index = 0; index < M; ++index) {
        if (!SettingsTakeText(text, SettingsNumberedKey(prefix, index).view(), (*list)[index])) {
            break;
        }
        any = true;
    }
    return any;
}

// Writes "prefix00", ... up to the first empty entry.
template <std::size_t N, std::size_t M>
bool AppendList(std::string* file, std::string_view prefix,
                const std::array<FixedText<N>, M>& list) {
    // Stops at the first empty entry, the same end that TakeList and SendList observe. A failed
    // line returns false, and the lines already appended stay in the file.
    for (std::size_t index = 0; index < M && !list[index].empty(); ++index) {
        if (!AppendSettingsLine(file, SettingsNumberedKey(prefix, index).view(),
                                list[index].view())) {
            return false;
        }
    }
    return true;
}

// The common keys are written for every type, including keys the type's reader never takes, such
// as tau and hadj for types other than the VS4. The && chain stops at the first line that fails,
// and "type" always comes first.
bool AppendLines(const InstrumentInfo& i, DeviceType type, std::string* file) {
    const auto text = [file](std::string_view key, const auto& value) {
        return AppendSettingsLine(file, key, value.view());
    };
    // A number line always counts as written, so only text lines can end the chain.
    const auto number = [file](std::string_view key, std::int64_t value) {
        AppendSettingsNumber(file, key, value);
        return true;
    };
    bool ok =
        AppendSettingsLine(file, "type", DeviceTypeCode(type)) && text("name", i.name) &&
        text("sn", i.serialNumber) && number("lang", i.language) && text("QuenBuild", i.build) &&
        number("contr", i.contrast) && text("config", i.config) && text("fvals", i.fvals) &&
        text("uvals", i.uvals) && number("units", i.units) && text("adc", i.adc) &&
        text("adccal", i.adccal) && text("calprefs", i.calprefs) && text("FCUnits", i.fcUnits) &&
        text("sensorlist", i.sensorlist) && text("adc15", i.adc15) && text("adc30", i.adc30) &&
        text("location", i.location) && text("chai", i.chai) && text("extCal", i.ext) &&
        text("tadj", i.tadj) && number("tau", i.tau) && text("hadj", i.hadj);
    // Only the SXIG writes its extra calibration keys, only the FC its cal list, and only the VS4
    // its user and eqn lists.
    if (ok && type == DeviceType::SXIG) {
        ok = text("wtoffset", i.wtoffset) && text("wtfactory", i.wtfactory) &&
             text("p1offset", i.p1offset) && text("sys", i.sys) && text("auto", i.autosec);
    }
    if (ok && type == DeviceType::FC) {
        ok = AppendList(file, "cal", i.cal);
    }
    if (ok && type == DeviceType::VS4) {
        ok = AppendList(file, "user", i.user) && AppendList(file, "eqn", i.eqn);
    }
    return ok;
}

// The Vapora 4's humidity adjustment goes back only with its time constant.
std::uint32_t TakeHumidityAdjustment(std::string_view text, InstrumentInfo* info) {
    // tau is taken first. Without tau the hadj key is not read at all. When tau is taken but hadj
    // is missing, info->tau has already changed, yet no bit is returned.
    if (!SettingsTakeNumber(text, "tau", &info->tau)) {
        return 0;
    }
    return SettingsTakeText(text, "hadj", info->hadj) ? kInfoHadjTau : 0;
}

} // namespace

// On failure the file may already hold part of the lines.
int AppendInstrumentSettings(const InstrumentInfo& info, DeviceType type, std::string* file) {
    return AppendLines(info, type, file) ? 1 : kSettingsValueNotWritable;
}

int ReadInstrumentSettings(std::string_view text, DeviceType type, InstrumentInfo* info) {
    const InstrumentFamily* family = nullptr;
    for (const InstrumentFamily& f : kFamilies) {
        // There is no break, so the last matching family wins. kFamilies lists each type once.
        family = f.type == type ? &f : family;
    }
    if (family == nullptr) {
        return kSettingsNotHandled;
    }
    // The tag is checked after the family lookup, so a type without a family gives
    // kSettingsNotHandled even when its tag is present.
    if (!SettingsHasTag(text, DeviceTypeCode(type))) {
        return kSettingsWrongTag;
    }
    std::uint32_t found = 0;
    for (const ReadKey& key : family->keys) {
        bool hit = false;
        if (key.number != nullptr) {
            hit = SettingsTakeNumber(text, key.key, key.number(*info));
        } else {
            const TextField field = key.text(*info);
            // The clamp keeps the read within both the key's limit and the field's buffer.
            hit =
                SettingsTakeText(text, key.key, field.data, std::min(key.capacity, field.capacity));
        }
        found |= hit ? key.bit : 0;
    }
    if (type == DeviceType::FC && TakeList(text, "cal", &info->cal)) {
        found |= kInfoCalList;
    }
    if (type == DeviceType::VS4) {
        found |= TakeHumidityAdjustment(text, info);
        found |= TakeList(text, "user", &info->user) ? kInfoUserList : 0;
        found |= TakeList(text, "eqn", &info->eqn) ? kInfoEqnList : 0;
    }
    // `held` is only ever added to. Fields whose keys are absent keep their earlier values and
    // bits. The result is 1 even when no key was found.
    info->held |= found;
    // The type is recorded only after a successful read, matching GetInstInfo, which also stamps
    // `type`.
    info->type = static_cast<std::uint8_t>(type);
    return 1;
}
