#pragma once
// The digital sensor firmware update, through a comm device (a TCD, or a
// FieldCheck from 1.23 on a board of revision B or later) that relays to the
// sensor: the comm device lends its open port to the loader client and is
// switched with one character between relaying SDI-12 commands ("["), passing
// bytes to the sensor's own loader ("]") and its prompt ("`"). The sensor's
// address, calibration and type are saved before and restored after.

#include "update/app_state.h"
#include "update/run_control.h"

#include <cstdint>

// Result codes of the sequence besides the lower layers' own.
inline constexpr int kUpdateCommDeviceCannotRelay = -120;
inline constexpr int kUpdateSensorNoLoader = -82;

// The relay characters written to the comm device.
inline constexpr char kRelayToSensor = '[';
inline constexpr char kRelayToSensorLoader = ']';
inline constexpr char kRelayEnd = '`';

// Oldest FieldCheck firmware, and lowest board revision, that relay to sensors.
inline constexpr std::int32_t kFieldCheckRelayVersion = 123;
inline constexpr char kFieldCheckRelayRevision = 'B';

// Chooses the digital sensor type the run is for (kSensor4TR, kSensorTXTM; any
// other code becomes 1) and names the instrument and the caption after it.
void ChooseSensorType(UpdateState& state, std::uint8_t code);

// The whole sequence: 1, or the negative code of the step that failed.
int UpdateDigitalSensor(UpdateState& state);

// The failure clean-up of the sensor sequence: the comm device back at its
// prompt ("`") and the lent port given back to the profile's link.
void SensorCleanUp(UpdateState& state);

// The digital sensor build's run: this sequence and its clean-up.
inline constexpr UpdateSequence kSensorUpdate{&UpdateDigitalSensor, &SensorCleanUp};
