// The keys each type's settings reader takes back.

#include "profile/settings_keys.h"

#include "device/device_link.h"
#include "profile/instrument_info.h"

#include <array>

namespace {

// Each entry pairs a key of the settings file with the held bit its reader sets. "slopes" and
// "offsets" of one ADC carry the same bit, so finding either one sets it.
constexpr SettingsKey kKv30[] = {
    {"name", kHaveName},           {"sn", kHaveSerialNumber},      {"wake", kHaveInterval},
    {"padc", kHavePadc},           {"ports", kHavePorts},          {"ADC15 slopes", kHaveAdc15},
    {"ADC15 offsets", kHaveAdc15}, {"ADC30 slopes", kHaveAdc30},   {"ADC30 offsets", kHaveAdc30},
    {"QuenBuild", kHaveBuildInfo}, {"data", kHaveDataParameter},   {"rmode", kHaveRadioMode},
    {"rch", kHaveRadioChannel},    {"rsch", kHaveRadioSubchannel},
};
constexpr SettingsKey kKv3b[] = {{"name", kHaveName},     {"sn", kHaveSerialNumber},
                                 {"wake", kHaveInterval}, {"padc", kHavePadc},
                                 {"ports", kHavePorts},   {"QuenBuild", kHaveBuildInfo}};
constexpr SettingsKey kFieldHub[] = {{"name", kHaveName},
                                     {"sn", kHaveSerialNumber},
                                     {"rch", kHaveRadioChannel},
                                     {"rsch", kHaveRadioSubchannel},
                                     {"data", kHaveDataParameter}};

// From this table on, the bits are kInfo values rather than the kHave ones of the tables above.
constexpr SettingsKey kVaporaLite[] = {{"sn", kInfoSerialNumber}, {"lang", kInfoLanguage},
                                       {"contr", kInfoContrast},  {"fvals", kInfoFvals},
                                       {"uvals", kInfoUvals},     {"QuenBuild", kInfoBuild}};
constexpr SettingsKey kStomexMeter[] = {{"sn", kInfoSerialNumber},
                                        {"contr", kInfoContrast},
                                        {"units", kInfoUnits},
                                        {"QuenBuild", kInfoBuild}};
constexpr SettingsKey kThermikPro[] = {{"sn", kInfoSerialNumber},
                                       {"contr", kInfoContrast},
                                       {"units", kInfoUnits},
                                       {"adc", kInfoAdc},
                                       {"QuenBuild", kInfoBuild}};
constexpr SettingsKey kSorbexIg[] = {{"sn", kInfoSerialNumber},   {"adccal", kInfoAdcCal},
                                     {"wtoffset", kInfoWtOffset}, {"wtfactory", kInfoWtFactory},
                                     {"p1offset", kInfoP1Offset}, {"sys", kInfoSys},
                                     {"auto", kInfoAuto},         {"QuenBuild", kInfoBuild}};
// This type's reader takes no "sn" key, so a serial number is not among the values a restore
// brings back for it.
constexpr SettingsKey kVaporaSeries3[] = {
    {"adccal", kInfoAdcCal}, {"config", kInfoConfig}, {"QuenBuild", kInfoBuild}};
// The "cal" entry is numbered: the keys read are cal00, cal01 and so on, formed from the prefix
// and a two-digit index.
constexpr SettingsKey kFieldCheck[] = {{"sn", kInfoSerialNumber},   {"name", kInfoName},
                                       {"contr", kInfoContrast},    {"adc15", kInfoAdc15},
                                       {"adc30", kInfoAdc30},       {"calprefs", kInfoCalPrefs},
                                       {"FCUnits", kInfoFcUnits},   {"sensorlist", kInfoSensorList},
                                       {"cal", kInfoCalList, true}, {"QuenBuild", kInfoBuild}};
constexpr SettingsKey kCommDevice[] = {
    {"name", kInfoName}, {"sn", kInfoSerialNumber}, {"QuenBuild", kInfoBuild}};
constexpr SettingsKey kLumexCr70[] = {{"location", kInfoLocation},
                                      {"chai", kInfoX},
                                      {"extCal", kInfoExt},
                                      {"adccal", kInfoAdcCal},
                                      {"QuenBuild", kInfoBuild}};
// "tau" and "hadj" share one bit, and two numbered lists follow.
constexpr SettingsKey kVapora4[] = {{"sn", kInfoSerialNumber},   {"config", kInfoConfig},
                                    {"tadj", kInfoTadj},         {"tau", kInfoHadjTau},
                                    {"hadj", kInfoHadjTau},      {"user", kInfoUserList, true},
                                    {"eqn", kInfoEqnList, true}, {"QuenBuild", kInfoBuild}};
// Both keys are taken but add no held bit, since their bit is 0.
constexpr SettingsKey kSensor[] = {{"addressInt", 0}, {"calibration", 0}};

// Ties a type to the tag its settings file carries and to its key table. The span points into the
// static arrays above, so it stays valid for the whole run.
struct TypeKeys {
    DeviceType type;
    std::string_view tag;
    std::span<const SettingsKey> keys;
};

// Both lookups walk this table from the top and stop at the first match, so a repeated type or tag
// would only ever find its first row. A type left out has no settings keys.
constexpr TypeKeys kTypes[] = {
    {DeviceType::KV30, "Kv30", kKv30},           {DeviceType::KV3B, "Kv3b", kKv3b},
    {DeviceType::FH, "FieldHub", kFieldHub},     {DeviceType::VLITE, "VLITE", kVaporaLite},
    {DeviceType::SM, "SM", kStomexMeter},        {DeviceType::TP, "TP", kThermikPro},
    {DeviceType::SXIG, "SXIG", kSorbexIg},       {DeviceType::R3B, "R3B", kVaporaSeries3},
    {DeviceType::FC, "FC", kFieldCheck},         {DeviceType::TCD, "TCD", kCommDevice},
    {DeviceType::CR70, "CR70", kLumexCr70},      {DeviceType::VS4, "VS4", kVapora4},
    {DeviceType::TERRO_TE, "TERRO-TE", kSensor},
};

} // namespace

// Searches the rows in order. Any type not in the table, Unknown among them, gets an empty span.
std::span<const SettingsKey> SettingsKeysOf(DeviceType type) {
    for (const TypeKeys& entry : kTypes) {
        if (entry.type == type) {
            return entry.keys;
        }
    }
    return {};
}

// The tag must match exactly, case included: "kv30" gives Unknown.
DeviceType SettingsTypeOfTag(std::string_view tag) {
    for (const TypeKeys& entry : kTypes) {
        if (entry.tag == tag) {
            return entry.type;
        }
    }
    return DeviceType::Unknown;
}
