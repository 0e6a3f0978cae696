// The settings of the measuring instruments and of the comm device: serial
// number, name, language, contrast, units, calibration tables, user equations
// and the rest, each under its own command word, per type.

#include "sim/sim_instrument.h"
#include "sim/sim_settings.h"

#include <array>
#include <span>

namespace {

using Kind = SimValueKind;

// Each entry gives the option word, the key under which the value is kept in settings, the value
// kind, a bound that is 0 for the Number entries here, and the factory value.
constexpr std::array kVaporaLite{
    SimSetting{"-lang", "lang", Kind::Number, 0, "1"},
    SimSetting{"-sn", "sn", Kind::Text, 15, "VL-118042"},
    SimSetting{"-contr", "contr", Kind::Number, 0, "42"},
    SimSetting{"-fvals", "fvals", Kind::Text, 63, "1.000 0.000 1.000"},
    SimSetting{"-uvals", "uvals", Kind::Text, 63, "0.5 0.5"},
    SimSetting{"-build", "build", Kind::Text, 16, "VL-B1182"},
};

// ThermikPro has no "-lang" entry and keeps its units as a Number kind.
constexpr std::array kThermikPro{
    SimSetting{"-sn", "sn", Kind::Text, 15, "TP-77001"},
    SimSetting{"-contr", "contr", Kind::Number, 0, "35"},
    SimSetting{"-units", "units", Kind::Number, 0, "2"},
    SimSetting{"-adc", "adc", Kind::Text, 16, "4095 17"},
    SimSetting{"-build", "build", Kind::Text, 16, "TP-B0210"},
};

// CR70 gets no "-sn", "-contr" or "-build" entry here, so nothing in this set gives it a serial
// number.
constexpr std::array kLumexCr70{
    SimSetting{"-adccal", "adccal", Kind::Text, 63, "1.0021 -0.0040"},
    SimSetting{"-loc", "loc", Kind::Text, 64, "north field"},
    SimSetting{"-x", "x", Kind::Text, 16, "0.981"},
    SimSetting{"-ext", "ext", Kind::Text, 16, "1.017"},
};

// StoMex has the same shape as ThermikPro, with "-fvals" where ThermikPro has "-adc".
constexpr std::array kStomexMeter{
    SimSetting{"-sn", "sn", Kind::Text, 15, "SM-30517"},
    SimSetting{"-contr", "contr", Kind::Number, 0, "50"},
    SimSetting{"-fvals", "fvals", Kind::Text, 63, "0.12 3.4 5.6"},
    SimSetting{"-units", "units", Kind::Number, 0, "1"},
    SimSetting{"-build", "build", Kind::Text, 16, "SM-B0301"},
};

// The entries flagged to survive an update leave the version field at 0, the same value that
// entries omitting it carry.
constexpr std::array kSorbexIg{
    SimSetting{"-sn", "sn", Kind::Text, 15, "IG-5150"},
    SimSetting{"-adccal", "adccal", Kind::Text, 63, "0.998 0.002"},
    // The weight and pressure offsets, the system line and the auto interval
    // survive an update: they are not in its settings file.
    SimSetting{"-wtoffset", "wtoffset", Kind::Text, 63, "-0.15", 0, true},
    SimSetting{"-wtfactory", "wtfactory", Kind::Text, 63, "-0.12", 0, true},
    SimSetting{"-p1offset", "p1offset", Kind::Text, 63, "0.07", 0, true},
    SimSetting{"-sys", "sys", Kind::Text, 64, "IG 2 5", 0, true},
    SimSetting{"-auto", "auto", Kind::Text, 63, "600", 0, true},
    SimSetting{"-build", "build", Kind::Text, 16, "IG-B0112"},
};

// Only two entries, so most of R3B's settings must come from other command sets if it has any.
constexpr std::array kVaporaSeries3{
    SimSetting{"-config", "config", Kind::Text, 64, "mode 3 probe B"},
    SimSetting{"-adccal", "adccal", Kind::Text, 63, "1.004 0.010"},
};

// The comm device's name uses the Name kind with an empty factory value, and the option word "-i"
// differs from the key "name".
constexpr std::array kCommDevice{
    SimSetting{"-sn", "sn", Kind::Text, 15, "TCD-001104"},
    SimSetting{"-i", "name", Kind::Name, 8, ""},
};

// The FieldCheck's ADC calibration: one slope, one offset and their checksum.
constexpr std::array kFieldCheck{
    SimSetting{"-sn", "sn", Kind::Text, 15, "FC-123001"},
    SimSetting{"-contr", "contr", Kind::Number, 0, "45"},
    SimSetting{"-build", "build", Kind::Text, 16, "FC-B0130"},
    SimSetting{"-calprefs", "calprefs", Kind::Text, 64, "auto 2"},
    SimSetting{"-units", "units", Kind::Text, 64, "C kPa %"},
    SimSetting{"-sensorlist", "sensorlist", Kind::Text, 64, "TX-TE TX-TM"},
    SimSetting{"-i", "name", Kind::Name, 8, ""},
    SimSetting{"-adc15", "adc15", Kind::AdcShort, 0, "65 2 67"},
    SimSetting{"-adc30", "adc30", Kind::AdcShort, 0, "130 5 135"},
    SimSetting{"-cal", "cal", Kind::List, 20, "1 0.98 0.01|2 1.02 -0.03|3 1.00 0.00"},
};

// The List kinds hold several entries separated by "|". For example, "-user" starts with two
// entries, "dew point" and "wet bulb", and "-eqn" with one.
constexpr std::array kVapora4{
    // The Vapora 4 keeps its serial number through an update.
    SimSetting{"-sn", "sn", Kind::Text, 15, "V4-210099", 0, true},
    SimSetting{"-config", "config", Kind::Text, 64, "probe 2 rate 5"},
    SimSetting{"-build", "build", Kind::Text, 16, "V4-B0210"},
    SimSetting{"-user", "user", Kind::List, 12, "dew point|wet bulb"},
    SimSetting{"-eqn", "eqn", Kind::List, 10, "T*1.8+32"},
    SimSetting{"-tadj", "tadj", Kind::Text, 64, "0.1 0.0"},
    SimSetting{"-hadj", "hadj", Kind::Text, 64, "1.5 -0.5"},
    SimSetting{"-tau", "tau", Kind::Number, 0, "12"},
};

// This pairs a model code with its table. The span lets tables of different lengths share one
// array type.
struct TypeSettings {
    std::string_view code;
    std::span<const SimSetting> settings;
};

// Codes not listed here, such as the logger types, get nothing from this set; their settings are
// installed elsewhere.
constexpr std::array<TypeSettings, 9> kTypes{{
    {"VLITE", kVaporaLite},
    {"TP", kThermikPro},
    {"CR70", kLumexCr70},
    {"SM", kStomexMeter},
    {"SXIG", kSorbexIg},
    {"R3B", kVaporaSeries3},
    {"TCD", kCommDevice},
    {"FC", kFieldCheck},
    {"VS4", kVapora4},
}};

} // namespace

void SimInstallInstrumentInfo(SimInstrument& instrument) {
    // The scan is linear and never stops early, so a code listed twice would have both tables
    // added.
    for (const TypeSettings& type : kTypes) {
        // The match is exact and case-sensitive against the model's code.
        if (type.code == instrument.model.code) {
            SimAddSettings(instrument, type.settings);
        }
    }
}
