#pragma once
// Faults a simulated instrument can be told to show, and the text form in which
// tests and the quenbsl-sim command line give them.

#include <cstdint>
#include <map>
#include <set>
#include <string_view>

// Moments of an update at which the line can be made to drop.
enum class SimPhase : std::uint8_t {
    Boot,       // the boot command reached the firmware
    Connect,    // the loader heard "P"
    Version,    // the loader's version request
    EraseInfo,  // the first erase of an information segment
    EraseFlash, // the first erase of a main segment
    Write,      // the first write
    Vectors,    // the vectors command
    Restart,    // the restart into the new firmware
    Restore,    // the first setting changed ("set") after a reflash
};

// What the digital sensor answers to "?post!".
enum class SimSensorPost : std::uint8_t {
    Firmware,     // what its code is: "Code Good!" or "Code Corrupt!"
    Good,         // "Code Good!" whatever its code
    Corrupt,      // "Code Corrupt!"
    Undetermined, // neither: it cannot tell
};

// A count of commands that a fault affects: 0 none, above 0 the next N, -1 every one.
using SimFaultCount = std::int32_t;
inline constexpr SimFaultCount kSimEvery = -1;

// The battery fault whose reading holds no number.
inline constexpr std::int32_t kSimBatteryUnreadable = -2;

struct SimFaults {
    bool echo = false;                    // echo every command line (a relay left in echo mode)
    SimFaultCount errors = 0;             // answer "ERROR"
    SimFaultCount silent = 0;             // answer nothing
    SimFaultCount empty = 0;              // answer the empty value
    bool noLoader = false;                // the boot command answers "QuenBSL MISSING"
    SimFaultCount bootErrors = 0;         // the boot command answers "ERROR"
    std::map<char, SimFaultCount> refuse; // loader command letter -> refusals left
    double corruptRate = 0.0;             // share of received bytes that arrive corrupted
    std::uint32_t corruptSeed = 1;
    std::uint32_t dropAfterWrites = 0; // hang up once this many writes were answered
    std::set<SimPhase> dropAt;
    std::int32_t battery = -1;      // battery percentage; -1: the normal reading
    bool brokenDataFlash = false;   // "yes" answers "DataFlash FAIL"
    bool corruptCode = false;       // "post" finds the code corrupt after programming
    bool noName = false;            // an uninitialised logger: its name is empty
    bool refuseSerial = false;      // "set -sn" answers "ERROR": the serial number is fixed
    bool sensorNoLoader = false;    // the digital sensor answers "?B!" with "No BSL"
    SimFaultCount sensorSilent = 0; // the digital sensor ignores SDI-12 commands
    SimSensorPost sensorPost = SimSensorPost::Firmware;
    std::uint32_t corruptState = 1; // the generator that picks the corrupted bytes

    // Answers on their way back to the host: the share of sent bytes that
    // arrive corrupted and the generator that picks them; per loader command
    // letter, which one (1 the first) is carried out but its answer gets lost.
    double answerCorruptRate = 0.0;
    std::uint32_t answerCorruptState = 1;
    std::map<char, std::uint32_t> loseAnswer;
};

// Adds the fault written as `spec` (see SimFaultHelp); false, and nothing
// changed, when it is malformed.
bool SimAddFault(SimFaults& faults, std::string_view spec);

// True when a fault with this count applies to the command at hand; uses it up.
bool SimTakeFault(SimFaultCount& count);

// The --fault syntax, for the help text.
std::string_view SimFaultHelp();
