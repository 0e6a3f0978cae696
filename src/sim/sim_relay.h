#pragma once
// The comm device's relay (TCD, and the FieldCheck from firmware 1.23 on a
// board of revision B or later): at its prompt, "[" makes it relay SDI-12
// commands to the digital sensor on its bus and the sensor's answers back, "]"
// makes it pass bytes both ways between the host and the sensor's own loader,
// and "`" ends the exchange and brings the prompt back. While relaying, "|"
// wakes the sensor (an SDI-12 break) and starts a new command.
//
// The old Kv3's "term" uses the same pass-through state to hand the line to
// the logger's radio module.

#include <cstdint>
#include <memory>
#include <string>

struct SimConfig;
struct SimInstrument;

enum class SimRelayTarget : std::uint8_t {
    Sensor,       // SDI-12 commands, each ended by "!"
    SensorLoader, // raw bytes to the sensor's loader
    RadioModule,  // the old Kv3 after "term"
};

// What the relay keeps; it acts while the instrument's mode is SimMode::Relay.
struct SimRelayState {
    SimRelayState();
    ~SimRelayState();
    SimRelayState(const SimRelayState&) = delete;
    SimRelayState& operator=(const SimRelayState&) = delete;

    SimRelayTarget target = SimRelayTarget::Sensor;
    std::string command; // the command or line being gathered
    // The digital sensor on the SDI-12 bus; null when none is attached.
    std::unique_ptr<SimInstrument> sensor;
};

// Command set of a comm device: attaches the digital sensor of
// SimConfig::sensorType and gives its settings their factory values.
void SimInstallRelay(SimInstrument& instrument);

// Takes the relay characters "[", "]" and "`" at the prompt (before anything
// else on the line) and while relaying; false for every other byte.
bool SimRelaySwitch(SimInstrument& instrument, std::uint8_t byte);

// One byte from the host while relaying.
void SimRelayReceive(SimInstrument& instrument, std::uint8_t byte);

// A sensor needs a comm device, a model of at most six characters and a version "X.YY".
bool SimRelayConfigValid(const SimConfig& config);
