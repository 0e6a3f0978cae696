#pragma once
// The settings that the measuring instruments and the comm device keep and a
// firmware update would lose (serial number, language, units, calibration
// tables, user equations ...), the selection words that name them, and the
// operations that read them from the instrument and write them back, one
// "get -WORD" / "set -WORD VALUE" command each.

#include "base/fixed_text.h"
#include "device/catalogue.h"

#include <array>
#include <cstdint>

struct ProfileContext;

// Selection bits: a selection word names the settings an operation handles,
// and InstrumentInfo::held tells which are held. 0x4, 0x200 and 0x10000 name none.
inline constexpr std::uint32_t kInfoName = 0x00000001;
inline constexpr std::uint32_t kInfoSerialNumber = 0x00000002;
inline constexpr std::uint32_t kInfoLanguage = 0x00000008;
inline constexpr std::uint32_t kInfoContrast = 0x00000010;
inline constexpr std::uint32_t kInfoFvals = 0x00000020;
inline constexpr std::uint32_t kInfoUvals = 0x00000040;
inline constexpr std::uint32_t kInfoUnits = 0x00000080; // a number
inline constexpr std::uint32_t kInfoAdc = 0x00000100;
inline constexpr std::uint32_t kInfoAdcCal = 0x00000400;
inline constexpr std::uint32_t kInfoConfig = 0x00000800;
inline constexpr std::uint32_t kInfoWtOffset = 0x00001000;
inline constexpr std::uint32_t kInfoP1Offset = 0x00002000;
inline constexpr std::uint32_t kInfoAuto = 0x00004000;
inline constexpr std::uint32_t kInfoBuild = 0x00008000;
inline constexpr std::uint32_t kInfoWtFactory = 0x00020000;
inline constexpr std::uint32_t kInfoAdc15 = 0x00040000;
inline constexpr std::uint32_t kInfoAdc30 = 0x00080000;
inline constexpr std::uint32_t kInfoCalPrefs = 0x00100000;
inline constexpr std::uint32_t kInfoCalList = 0x00200000;
inline constexpr std::uint32_t kInfoSensorList = 0x00400000;
inline constexpr std::uint32_t kInfoFcUnits = 0x00800000; // the FieldCheck's units, as text
inline constexpr std::uint32_t kInfoLocation = 0x01000000;
inline constexpr std::uint32_t kInfoX = 0x02000000;
inline constexpr std::uint32_t kInfoExt = 0x04000000;
inline constexpr std::uint32_t kInfoUserList = 0x08000000;
inline constexpr std::uint32_t kInfoEqnList = 0x10000000;
inline constexpr std::uint32_t kInfoTadj = 0x20000000;
inline constexpr std::uint32_t kInfoHadjTau = 0x40000000;
inline constexpr std::uint32_t kInfoSys = 0x80000000;

// The settings each instrument type keeps.
inline constexpr std::uint32_t kInfoSelectionVLITE = 0x0000807A;
inline constexpr std::uint32_t kInfoSelectionTP = 0x00008192;
inline constexpr std::uint32_t kInfoSelectionCR70 = 0x07000400;
inline constexpr std::uint32_t kInfoSelectionSM = 0x000080B2;
inline constexpr std::uint32_t kInfoSelectionSXIG = 0x8002F402;
inline constexpr std::uint32_t kInfoSelectionR3B = 0x00000C00;
inline constexpr std::uint32_t kInfoSelectionTCD = 0x00000003;
inline constexpr std::uint32_t kInfoSelectionFC = 0x00FC8013;
inline constexpr std::uint32_t kInfoSelectionVS4 = 0x78008802;

// The selection word of `type`; 0 for the loggers, the digital sensor and
// the unknown type, whose settings are kept elsewhere.
std::uint32_t InstInfoSelection(DeviceType type);

// Entries of the lists; a list ends at its first empty entry.
inline constexpr std::size_t kCalEntries = 20;
inline constexpr std::size_t kUserEntries = 12;
inline constexpr std::size_t kEqnEntries = 10;

// Text fields hold their capacity plus the NUL; `name` and `build` are wider
// than the text they are read with (8 and 16 characters).
struct InstrumentInfo {
    std::uint32_t held = 0; // selection bits of the settings held; only ever added
    std::uint8_t type = 0;  // DeviceType of the instrument the values belong to
    FixedText<16> serialNumber;
    FixedText<15> name;
    FixedText<65> location;
    FixedText<19> build;
    std::int32_t language = 0;
    std::int32_t contrast = 0;
    std::int32_t units = 0;
    FixedText<65> config;
    FixedText<64> autosec;
    FixedText<65> calprefs;
    FixedText<65> fcUnits;
    FixedText<65> sensorlist;
    FixedText<17> chai;
    FixedText<64> fvals;
    FixedText<64> uvals;
    FixedText<17> adc;
    FixedText<64> adccal;
    FixedText<64> wtoffset;
    FixedText<64> wtfactory;
    FixedText<64> p1offset;
    FixedText<65> sys;
    FixedText<65> adc15;
    FixedText<65> adc30;
    FixedText<17> ext;
    FixedText<65> tadj;
    FixedText<65> hadj;
    std::int32_t tau = 0;
    std::array<FixedText<81>, kCalEntries> cal;
    std::array<FixedText<101>, kUserEntries> user;
    std::array<FixedText<101>, kEqnEntries> eqn;
};

// Time-out of every command of these operations.
inline constexpr std::uint32_t kInfoTimeoutMs = 1000;

// Reads one text value: sends `command` (without its carriage return), keeps
// the answer's first line, at most `capacity` characters, in `destination`
// (capacity + 1 bytes). 1 when a value was stored; -30 when the answer holds
// no usable value (empty, no carriage return after the value, or a control
// character in it); otherwise the exchange's status.
int GetValueString(ProfileContext& context, const char* command, std::uint32_t timeoutMs,
                   char* destination, std::uint32_t capacity);

// Reads one decimal number from the line after the answer's first carriage
// return. 1, or -30 / the exchange's status with `value` left alone.
int GetValueLong(ProfileContext& context, const char* command, std::uint32_t timeoutMs,
                 std::int32_t* value);

// Collects every setting named in `selection` into the context's
// instrumentInfo, adding the bit of each one collected to `held`. 1 when all
// went well; 0 for an empty selection; -35 when some setting other than the
// last failed; the last setting's own status when only it failed; -32 or -21
// when the instrument echoes or stops answering (the rest is not asked).
int GetInstInfo(ProfileContext& context, std::uint32_t selection);

// Sends every setting named in `selection` from instrumentInfo to the
// instrument. Results as GetInstInfo's, with -33 also ending the run and -12
// for a serial number the instrument refuses. A value holding a control
// character is refused with -11 and never sent.
int SetInstInfo(ProfileContext& context, std::uint32_t selection);
