/*
 * Lets a comm device (a TCD, or an FC of a suitable version and hardware) switch the host's bytes
 * away from its firmware. '[' sends them to commands for the attached sensor, ']' to the sensor's
 * loader, and '`' returns them to the firmware. SimRelaySwitch returns true only for a switch
 * character it accepts and carries out the switch. While the mode is Relay, SimRelayReceive routes
 * other bytes by relay.target. The sensor is a second SimInstrument owned by relay.sensor, and
 * each access through Sensor() gives it the comm device's current line.
 */
#include "sim/sim_relay.h"

#include "sim/sim_instrument.h"
#include "sim/sim_sensor.h"
#include "sim/sim_settings.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kToSensor = '[';
constexpr std::uint8_t kToSensorLoader = ']';
constexpr std::uint8_t kEndExchange = '`';
constexpr std::uint8_t kWake = '|';
constexpr std::uint8_t kCommandEnd = '!';
constexpr std::size_t kCommandMax = 160; // "?X5", 128 characters of calibration, "!"
constexpr std::size_t kModelMax = 6;
constexpr std::uint32_t kFieldCheckRelaySince = 123;
constexpr char kFieldCheckRelayRevision = 'B';

// An FC qualifies only from version 123 with a hardware revision letter of 'B' or later: revision
// "C1" passes, "A" or empty fails.
bool CanRelay(const SimInstrument& instrument) {
    if (instrument.model.code == "TCD") {
        return true;
    }
    const std::string& revision = instrument.config.hardwareRevision;
    return instrument.model.code == "FC" &&
           SimVersionNumber(instrument.version) >= kFieldCheckRelaySince && !revision.empty() &&
           revision.front() >= kFieldCheckRelayRevision;
}

// The sensor, answering on the comm device's line.
SimInstrument* Sensor(SimInstrument& instrument) {
    SimInstrument* sensor = instrument.relay.sensor.get();
    if (sensor != nullptr) {
        sensor->line = instrument.line;
    }
    return sensor;
}

void Relay(SimInstrument& instrument, SimRelayTarget target) {
    instrument.mode = SimMode::Relay;
    instrument.relay.target = target;
    instrument.relay.command.clear();
}

void EndExchange(SimInstrument& instrument) {
    // Only relay mode returns to the firmware with fresh state, but the sensor hears the end of
    // the exchange in every mode.
    if (instrument.mode == SimMode::Relay) {
        instrument.mode = SimMode::Firmware;
        instrument.firmware = SimFirmwareState{};
    }
    if (SimInstrument* sensor = Sensor(instrument)) {
        SimSensorEndExchange(*sensor);
    }
}

void SdiByte(SimInstrument& instrument, std::uint8_t byte) {
    std::string& command = instrument.relay.command;
    if (byte == kWake) {
        command.clear(); // a break: the sensor wakes and waits for a new command
        return;
    }
    // CR and LF never become part of a command.
    if (byte == '\r' || byte == '\n') {
        return;
    }
    command.push_back(static_cast<char>(byte));
    if (byte != kCommandEnd) {
        // A command that grows past kCommandMax without "!" is dropped without an answer.
        if (command.size() > kCommandMax) {
            command.clear();
        }
        return;
    }
    // The command is moved out and then cleared, since a moved-from string's content is
    // unspecified.
    const std::string complete = std::move(command);
    command.clear();
    if (SimInstrument* sensor = Sensor(instrument)) {
        SimSensorCommand(instrument, *sensor, complete);
    }
}

// "X.Y" or "X.YY": the sensor reports its version as three digits.
bool VersionText(const std::string& version) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // "1.2" and "1.23" pass; "12.3" fails because the second character must be the dot.
    return version.size() >= 3 && version.size() <= 4 && version[1] == '.' && digit(version[0]) &&
           std::all_of(version.begin() + 2, version.end(), digit);
}

} // namespace

SimRelayState::SimRelayState() = default;
SimRelayState::~SimRelayState() = default;

void SimInstallRelay(SimInstrument& instrument) {
    // Other types keep a null sensor, so Sensor() gives null and bytes meant for it are dropped.
    if (instrument.model.code == "TCD" || instrument.model.code == "FC") {
        instrument.relay.sensor = SimMakeSensor(instrument);
    }
}

bool SimRelaySwitch(SimInstrument& instrument, std::uint8_t byte) {
    if (byte != kToSensor && byte != kToSensorLoader && byte != kEndExchange) {
        return false;
    }
    if (!CanRelay(instrument)) {
        return false;
    }
    // In firmware mode a switch character counts only at the start of a command line. In relay
    // mode it counts only while relaying to the sensor or its loader, never to the radio module.
    if (instrument.mode == SimMode::Firmware) {
        if (!instrument.firmware.line.text.empty()) {
            return false; // part of a command line
        }
    } else if (instrument.mode != SimMode::Relay ||
               instrument.relay.target == SimRelayTarget::RadioModule) {
        return false;
    }
    if (byte == kEndExchange) {
        EndExchange(instrument);
    } else {
        Relay(instrument,
              byte == kToSensor ? SimRelayTarget::Sensor : SimRelayTarget::SensorLoader);
    }
    return true;
}

void SimRelayReceive(SimInstrument& instrument, std::uint8_t byte) {
    switch (instrument.relay.target) {
    case SimRelayTarget::Sensor:
        SdiByte(instrument, byte);
        break;
    case SimRelayTarget::SensorLoader:
        if (SimInstrument* sensor = Sensor(instrument)) {
            SimSensorLoaderByte(*sensor, byte);
        }
        break;
    case SimRelayTarget::RadioModule:
        SimTermReceive(instrument, byte);
        break;
    }
}

bool SimRelayConfigValid(const SimConfig& config) {
    if (config.sensorType.empty()) {
        return true; // no sensor attached: its version does not matter
    }
    const bool commDevice = config.type == "TCD" || config.type == "FC";
    const bool printable = std::all_of(config.sensorType.begin(), config.sensorType.end(),
                                       [](char c) { return c > ' ' && c < 0x7F; });
    // A sensor type needs a comm device type, at most six printable non-space characters, and an
    // empty or X.Y / X.YY version.
    return commDevice && printable && config.sensorType.size() <= kModelMax &&
           (config.sensorVersion.empty() || VersionText(config.sensorVersion));
}
