#pragma once
// The digital sensor behind the comm device: it answers SDI-12 commands
// addressed to "?" or to its own address, each answer its address, a text,
// CR and LF, and it has the same resident loader as the instruments (it is a
// SimInstrument of type TERRO-TE whose loader the relay's pass-through reaches).
//
// Its address, calibration and type character live in the comm device's
// settings store as "sensor.address", "sensor.calibration" and "sensor.type".
//
//   "?!"        address                   "?I!"     identification (below)
//   "?Ab!"      the new address b         "?X4!"    address, blank, calibration
//   "?X5TEXT!"  "OK" (TEXT the new calibration, at most 128 characters)
//   "?X8!"      the type character        "?X9 c!"  "OK" (c the new type character)
//   "?B!"       "OK" and into its loader, or "No BSL" without one
//   "?post!"    "Code Good!" or "Code Corrupt!"
//
// Identification: address, "13", vendor "QUENTA  ", the six-character model
// (SimConfig::sensorType padded with blanks), the version as three digits.

#include <cstdint>
#include <memory>
#include <string_view>

struct SimInstrument;

// The sensor of the comm device's configuration; null when it has none.
std::unique_ptr<SimInstrument> SimMakeSensor(SimInstrument& commDevice);

// One SDI-12 command, "!" included, reaching the sensor through the relay.
void SimSensorCommand(SimInstrument& commDevice, SimInstrument& sensor, std::string_view command);

// One byte through the pass-through. The loader erases the sensor's vectors
// when a connection opens ("P"), not when the sensor starts it.
void SimSensorLoaderByte(SimInstrument& sensor, std::uint8_t byte);

// The end of an exchange: a loader still waiting for a connection gives up
// and restarts the sensor's firmware, if that firmware is whole.
void SimSensorEndExchange(SimInstrument& sensor);
