// The table of instrument-information settings.

#include "profile/info_settings.h"

#include <type_traits>

namespace {

// Returns the field's storage and ignores the index, so every index yields the same buffer. Only
// Text and HadjTau settings use it, and their entries count is 1, so the collect and restore code
// only ever pass index 0.
template <auto Member>
char* FieldText(InstrumentInfo& info, std::size_t /*index*/) {
    return (info.*Member).data();
}

template <auto Member>
char* EntryText(InstrumentInfo& info, std::size_t index) {
    return (info.*Member)[index].data();
}

template <auto Member>
std::int32_t* FieldNumber(InstrumentInfo& info) {
    return &(info.*Member);
}

// A text setting read with `capacity` characters into field `Member`.
template <auto Member, std::uint32_t Capacity>
constexpr InfoSetting Text(std::uint32_t bit, const char* word, const char* logWord) {
    // Compilation fails when a setting would be read with more characters than the field's
    // kCapacity allows. The capacity given here is the one GetValueString receives.
    static_assert(std::remove_cvref_t<decltype(InstrumentInfo{}.*Member)>::kCapacity >= Capacity);
    // A text setting has exactly one entry and no number accessor, so Collect and Restore reach it
    // only through `text`.
    return {bit, word, logWord, InfoKind::Text, Capacity, 1, FieldText<Member>, nullptr};
}

template <auto Member>
constexpr InfoSetting Number(std::uint32_t bit, const char* word, const char* logWord) {
    // A number setting has no read capacity and no text accessor. GetValueLong writes straight
    // into the int32 field.
    return {bit, word, logWord, InfoKind::Number, 0, 1, nullptr, FieldNumber<Member>};
}

template <auto Member, std::uint32_t Capacity>
constexpr InfoSetting List(std::uint32_t bit, const char* word) {
    // A default object used only at compile time, to reach the member's element type and array
    // size. The cal list gets 20 entries (kCalEntries), user gets 12 and eqn gets 10. Entries has
    // a single meaning, the array size, so the command word doubles as the log word, and a log
    // line reads as "cal 3".
    constexpr InstrumentInfo probe{};
    static_assert(std::remove_cvref_t<decltype((probe.*Member)[0])>::kCapacity >= Capacity);
    return {bit,
            word,
            word,
            InfoKind::List,
            Capacity,
            static_cast<std::uint32_t>((probe.*Member).size()),
            EntryText<Member>,
            nullptr};
}

using I = InstrumentInfo;

// There is one entry per named bit. Two settings share the word "units": kInfoUnits as a number
// and kInfoFcUnits as text. Only the bit tells them apart. HadjTau is built by hand because it
// needs both accessors: hadj as text with 64 characters, and tau as a number.
constexpr std::array kSettings{
    Text<&I::name, 8>(kInfoName, "i", "name"),
    Text<&I::serialNumber, 15>(kInfoSerialNumber, "sn", "device serial number"),
    Number<&I::language>(kInfoLanguage, "lang", "device language"),
    Number<&I::contrast>(kInfoContrast, "contr", "device contrast"),
    Text<&I::fvals, 63>(kInfoFvals, "fvals", "fvals"),
    Text<&I::uvals, 63>(kInfoUvals, "uvals", "uvals"),
    Number<&I::units>(kInfoUnits, "units", "device units"),
    Text<&I::adc, 16>(kInfoAdc, "adc", "adc"),
    Text<&I::adccal, 63>(kInfoAdcCal, "adccal", "adccal"),
    Text<&I::config, 64>(kInfoConfig, "config", "config"),
    Text<&I::wtoffset, 63>(kInfoWtOffset, "wtoffset", "wtoffset"),
    Text<&I::p1offset, 63>(kInfoP1Offset, "p1offset", "p1offset"),
    Text<&I::autosec, 63>(kInfoAuto, "auto", "autosec"),
    Text<&I::build, 16>(kInfoBuild, "build", "quenBuild"),
    Text<&I::wtfactory, 63>(kInfoWtFactory, "wtfactory", "wtfactory"),
    Text<&I::adc15, 64>(kInfoAdc15, "adc15", "adc15"),
    Text<&I::adc30, 64>(kInfoAdc30, "adc30", "adc30"),
    Text<&I::calprefs, 64>(kInfoCalPrefs, "calprefs", "calprefs"),
    List<&I::cal, 80>(kInfoCalList, "cal"),
    Text<&I::sensorlist, 64>(kInfoSensorList, "sensorlist", "sensorlist"),
    Text<&I::fcUnits, 64>(kInfoFcUnits, "units", "fcUnits"),
    Text<&I::location, 64>(kInfoLocation, "loc", "location"),
    Text<&I::chai, 16>(kInfoX, "x", "chai"),
    Text<&I::ext, 16>(kInfoExt, "ext", "ext"),
    List<&I::user, 100>(kInfoUserList, "user"),
    List<&I::eqn, 100>(kInfoEqnList, "eqn"),
    Text<&I::tadj, 64>(kInfoTadj, "tadj", "tadj"),
    InfoSetting{kInfoHadjTau, "hadj", "hadj", InfoKind::HadjTau, 64, 1, FieldText<&I::hadj>,
                FieldNumber<&I::tau>},
    Text<&I::sys, 64>(kInfoSys, "sys", "sys"),
};
// This compares only the counts (29 each), not whether the table and kInfoCollectOrder name the
// same bits.
static_assert(kSettings.size() == kInfoCollectOrder.size());

} // namespace

// Linear search that returns the first entry with this bit. No entry has bit 0, which is
// FirstInOrder's "none", so 0 gives null, and the collect and restore loops stop on it.
const InfoSetting* InfoSettingOf(std::uint32_t bit) {
    for (const InfoSetting& setting : kSettings) {
        if (setting.bit == bit) {
            return &setting;
        }
    }
    return nullptr;
}

// Only these nine types have a selection word. Every other type gives 0, which QPReadOwner treats
// as nothing to read. For example, TCD gives 0x3, which is name plus serial number.
std::uint32_t InstInfoSelection(DeviceType type) {
    switch (type) {
    case DeviceType::VLITE:
        return kInfoSelectionVLITE;
    case DeviceType::TP:
        return kInfoSelectionTP;
    case DeviceType::CR70:
        return kInfoSelectionCR70;
    case DeviceType::SM:
        return kInfoSelectionSM;
    case DeviceType::SXIG:
        return kInfoSelectionSXIG;
    case DeviceType::R3B:
        return kInfoSelectionR3B;
    case DeviceType::TCD:
        return kInfoSelectionTCD;
    case DeviceType::FC:
        return kInfoSelectionFC;
    case DeviceType::VS4:
        return kInfoSelectionVS4;
    default:
        return 0;
    }
}
