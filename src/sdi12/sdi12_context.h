#pragma once
// SDI-12 access to a digital sensor through a comm device that relays: the
// context that remembers what the sensor reported, the command exchange with
// its wake character and tries, and the sensor operations built on it.
//
// Every command addresses "?", the wildcard any single sensor answers, so
// exactly one sensor must hang on the comm device.

#include "base/fixed_text.h"
#include "device/device_link.h"
#include "log/error_log.h"

#include <cstdint>

// Statuses of the SDI-12 layer (besides the serial layer's codes).
inline constexpr int kSdiOk = 1;
inline constexpr int kSdiBadValue = -11;      // a value that would leave its command
inline constexpr int kSdiNoSensor = -21;      // nothing answers the address query
inline constexpr int kSdiNoAnswer = -22;      // the sensor answers "?!" but not the command
inline constexpr int kSdiNotConfirmed = -30;  // answered, but did not confirm the change
inline constexpr int kSdiNotUnderstood = -30; // an answer that does not hold what was asked
inline constexpr int kSdiCorruptFirmware = -66;
inline constexpr int kSdiNoLoader = -82;

// Module name of every log line of this layer.
inline constexpr const char* kSdiModule = "QuenSDI12";

inline constexpr std::size_t kSdiIdentificationSize = 37; // 36 characters and NUL
inline constexpr std::size_t kSdiCalibrationSize = 129;   // 128 characters and NUL
inline constexpr std::size_t kSdiAnswerSize = 129;        // 128 characters and NUL
inline constexpr std::size_t kSdiTypeNameSize = 32;

// Sensor type codes: the character the sensor reports for its type.
inline constexpr std::uint8_t kSensor4TR = 122;        // 'z'
inline constexpr std::uint8_t kSensorTerroBar = 124;   // '|'
inline constexpr std::uint8_t kSensorTXTM = 125;       // '}'
inline constexpr std::uint8_t kSensorTerroTilde = 126; // '~'
inline constexpr std::uint8_t kSensorTXTE = 127;       // DEL
inline constexpr std::uint8_t kSensorUnknown = 255;

struct Sdi12Context {
    char address = '0';                               // as last reported
    FixedText<kSdiIdentificationSize> identification; // from character 3 of the "?I!" answer
    FixedText<kSdiCalibrationSize> calibration;       // read with "?X4!"
    std::uint8_t sensorType = 0;                      // set by SDIGetSensorType
    std::uint32_t version = 0;                        // three digits, 208 for 2.08
    ErrorLog* log = nullptr;                          // may be absent
    DeviceLink* link = nullptr;                       // carries the commands; not owned
    FixedText<kSdiAnswerSize> answer;                 // last answer received
};

// Fills the caller's `context`; the link stays its owner's. Returns `context`.
Sdi12Context* Sdi12ContextCreate(Sdi12Context* context, ErrorLog* log, DeviceLink* link);
// Forgets the log and the link; bit 0 of `flags` also deletes the context,
// which must then have come from `new`. Accepts null.
void Sdi12ContextFree(Sdi12Context* context, unsigned flags);

// Sends one SDI-12 command (ending in "!") and collects the answer. `answer`
// may be null; `answerLength` is in: its capacity, out: the length stored.
// Returns the bytes received (above 0) or a negative status.
int SDISendCommand(Sdi12Context* context, const char* command, char* answer,
                   std::uint32_t* answerLength, int* elapsedMs);

// Version, then calibration, then type: 1 or the first failure of the first two.
int SDIGetSensorInfo(Sdi12Context* context);
// The sensor's version number (0 or more) or a negative status.
int SDIGetSensorVersion(Sdi12Context* context);
// 1, -30 (not confirmed), -11 (not a character a command can carry) or a status.
int SDISetSensorAddress(Sdi12Context* context, char address);
// 1, 0 (sensor too old to hold a calibration) or a negative status.
int SDIGetSensorCalibration(Sdi12Context* context);
// Sends `calibration`, or the context's when null: 1, 0 (nothing to send),
// -30, -11 (a character that would end the command early) or a status.
int SDISetSensorCalibration(Sdi12Context* context, const char* calibration);
// Starts the sensor's loader: 1, -82 (no loader) or a negative status.
int SDIInvokeQuenBSL(Sdi12Context* context);
// The sensor's own firmware check: 1 good, -66 corrupt, 0 undetermined, or a status.
int SDICheckBinary(Sdi12Context* context);
// 1, 0 (invalid type), -30, -11 or a negative status.
int SDISetSensorType(Sdi12Context* context, std::uint8_t type);
// 1 or 0 (undetermined) or a negative status; the code goes to sensorType.
int SDIGetSensorType(Sdi12Context* context);
// Writes the type's name into a buffer of kSdiTypeNameSize bytes.
void SDISensorTypeName(std::uint8_t type, char* name);
