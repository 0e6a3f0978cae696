#pragma once
// What GetInstInfo and SetInstInfo know of each instrument-information
// setting: its selection bit, command word, value kind, the field it lives in,
// and the orders in which the two operations handle the bits.

#include "profile/instrument_info.h"

#include <array>
#include <cstddef>
#include <cstdint>

enum class InfoKind : std::uint8_t {
    Text,    // "get -WORD" / "set -WORD %s"
    Number,  // the same with a signed decimal
    List,    // "get -WORD N" / "set -WORD N %s" for entries 0 to entries - 1
    HadjTau, // hadj (text) read first and written last, with tau (number)
};

struct InfoSetting {
    std::uint32_t bit;
    const char* word;    // command word without its dash: "lang"
    const char* logWord; // how SetInstInfo's log line names it: "device language"
    InfoKind kind;
    std::uint32_t capacity; // characters a text or a list entry is read with
    std::uint32_t entries;  // of a list; 1 otherwise
    // Storage of a text or list entry `index` (capacity + 1 bytes at least).
    char* (*text)(InstrumentInfo& info, std::size_t index);
    std::int32_t* (*number)(InstrumentInfo& info);
};

// The setting of selection bit `bit`; null for a bit that names none.
const InfoSetting* InfoSettingOf(std::uint32_t bit);

// Every bit that names a setting.
inline constexpr std::uint32_t kInfoNamedBits = ~(0x4U | 0x200U | 0x10000U);

// GetInstInfo reads the language before the serial number and the config
// before fvals; SetInstInfo writes the serial number first and fvals before
// the config. The instruments expect their settings back in this order.
inline constexpr std::array<std::uint32_t, 29> kInfoCollectOrder{
    kInfoLanguage, kInfoSerialNumber, kInfoContrast, kInfoConfig,   kInfoFvals,     kInfoUvals,
    kInfoUnits,    kInfoAdc,          kInfoAdcCal,   kInfoWtOffset, kInfoWtFactory, kInfoP1Offset,
    kInfoSys,      kInfoAuto,         kInfoBuild,    kInfoCalPrefs, kInfoFcUnits,   kInfoSensorList,
    kInfoName,     kInfoAdc15,        kInfoAdc30,    kInfoCalList,  kInfoLocation,  kInfoX,
    kInfoExt,      kInfoUserList,     kInfoEqnList,  kInfoTadj,     kInfoHadjTau};
inline constexpr std::array<std::uint32_t, 29> kInfoRestoreOrder{
    kInfoSerialNumber, kInfoLanguage, kInfoContrast, kInfoFvals,    kInfoConfig,    kInfoUvals,
    kInfoUnits,        kInfoAdc,      kInfoAdcCal,   kInfoWtOffset, kInfoWtFactory, kInfoP1Offset,
    kInfoSys,          kInfoAuto,     kInfoBuild,    kInfoCalPrefs, kInfoFcUnits,   kInfoSensorList,
    kInfoName,         kInfoAdc15,    kInfoAdc30,    kInfoCalList,  kInfoLocation,  kInfoX,
    kInfoExt,          kInfoUserList, kInfoEqnList,  kInfoTadj,     kInfoHadjTau};

// The first bit of `order` that `selection` holds; 0 when none.
template <std::size_t N>
constexpr std::uint32_t FirstInOrder(const std::array<std::uint32_t, N>& order,
                                     std::uint32_t selection) {
    for (const std::uint32_t bit : order) {
        if ((selection & bit) != 0) {
            return bit;
        }
    }
    return 0;
}
