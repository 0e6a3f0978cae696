#pragma once
// The settings an instrument keeps and the "get"/"set" commands that read and
// write them, per type and firmware version.
//
// Every setting lives in the instrument's settings store (Simulator::setting)
// under a key of its own, kept across a reflash and in the state file:
//   name        device name ("get -i"; empty on an uninitialised logger)
//   sn build w padc data r trait ports adc30 adc15
//               serial number, build information, measurement interval, PADC
//               frequency, data parameter, radio mode, trait number ("get -trait"
//               answers it; the host keeps 255 minus it), sensor port values
//               ("3 0 1 0 2"), ADC calibration as the instrument answers it:
//               "s0 o0 s1 o1 ... s4 o4 checksum", or "s0 o0 checksum" on the FC
//   radio.channel radio.subchannel
//               the radio module's channel and subchannel, in decimal ("get -rch"
//               and "get -rsch" answer them in hexadecimal)
//   rver        radio module version; "No Radio" makes every radio command
//               answer "No Radio"
//   resets      the reset count of the old Kv3's "show" page
//   lang contr units adc adccal config fvals uvals wtoffset wtfactory p1offset
//   sys auto calprefs sensorlist loc x ext tadj hadj tau
//               the measuring instruments' values under their command word
//   cal.N user.N eqn.N
//               entry N of the calibration, user and equation lists
//   sensor.address sensor.calibration sensor.type
//               the digital sensor's, behind the comm device's relay
//
// The values an instrument keeps in its information memory are lost when the
// loader erases it (an update does): the instrument then starts with its
// firmware's defaults, an empty name and serial number and the factory
// calibration. The radio module's values, the fixed ones and those marked
// outsideInfo live elsewhere and stay.
//
// Settings a type does not have are answered "Unsupported"; the old Kv3
// firmware (SimConfig::oldFirmware) knows no "get" at all and answers "?".

#include <cstdint>
#include <span>
#include <string_view>

struct SimConfig;
struct SimInstrument;

// How the firmware reads, checks and answers a setting's value.
enum class SimValueKind : std::uint8_t {
    Text,     // 1 to `size` characters
    Name,     // device name: 1 to 8 characters without blanks
    Number,   // signed decimal
    Count,    // decimal from 0
    Fixed,    // read only: "set" answers "ERROR"
    Ports,    // five numbers from 0 to 255
    AdcLong,  // five slope-offset pairs and their checksum (sum modulo 256)
    AdcShort, // one slope, one offset and their checksum
    List,     // entries 0 to size - 1: "get -cal N", "set -cal N TEXT"; key "cal.N"
    Radio,    // hexadecimal on the line, from 0 to `size`; "No Radio" without a module
    RadioVersion,
};

struct SimSetting {
    std::string_view option; // "-sn"
    std::string_view key;
    SimValueKind kind;
    std::uint32_t size;       // characters of a text, entries of a list, largest radio value
    std::string_view factory; // value out of the factory; list entries separated by "|"
    std::uint32_t since = 0;  // first firmware version (123 for 1.23) that has the setting
    // Kept apart from the information memory, so an erase of it does not lose the value.
    bool outsideInfo = false;
};

// Adds the get and set handlers of `settings` to the firmware's command table
// and gives every key that has no value yet its factory value.
void SimAddSettings(SimInstrument& instrument, std::span<const SimSetting> settings);

// An erase of the information memory by the loader: every setting kept there
// goes back to what the firmware starts with, the name and the serial number
// empty, everything else its factory value (the digital sensor's settings,
// kept in the comm device, through SimInstrument::forgetHostedSettings).
void SimForgetInfoSettings(SimInstrument& instrument);

// Version number of a version text: "1.23" is 123, "1.2" is 120, "2.04" is 204.
std::uint32_t SimVersionNumber(std::string_view version);

// The bare prompt that the old Kv3 firmware answers a "set" with: CR, ">".
void SimAnswerPrompt(SimInstrument& instrument);

// Command sets of the normal firmware: the loggers' settings (with the old Kv3
// firmware's "show", "hertz", "time" and "term"), and the settings of the
// measuring instruments and the comm device.
void SimInstallLoggerSettings(SimInstrument& instrument);
void SimInstallInstrumentInfo(SimInstrument& instrument);

// The old Kv3 firmware after "term": the line goes to its radio module until
// the next "term" line.
void SimTermReceive(SimInstrument& instrument, std::uint8_t byte);

// The old firmware switch suits the Kv3 only.
bool SimSettingsConfigValid(const SimConfig& config);
