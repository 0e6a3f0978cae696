/*
 * Builds the digital sensor as a SimInstrument of its own and answers the SDI-12 commands that the
 * relay hands it. SimMakeSensor copies the timing and loader settings of the comm device's
 * configuration and seeds the sensor's address, calibration and type character in the comm
 * device's settings store, where SimSensorCommand later reads and changes them. The sensor's
 * forgetHostedSettings puts the address and calibration back when its loader erases its
 * information memory. Commands are answered only while the sensor runs its firmware; "?B!" moves
 * it into its loader, which SimSensorLoaderByte then feeds with raw bytes. SimSensorEndExchange
 * brings the firmware back when no connection was opened.
 */
#include "sim/sim_sensor.h"

#include "sim/sim_instrument.h"
#include "sim/sim_settings.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

// The model code looked up with SimModelOf; when the model table has no entry for it, the comm
// device gets no sensor.
constexpr std::string_view kSensorCode = "TERRO-TE";
// Used when SimConfig::sensorVersion is empty; its version number 208 becomes the identification's
// "208".
constexpr std::string_view kDefaultVersion = "2.08";
// The vendor field as it appears in the identification; its trailing blanks are part of it.
constexpr std::string_view kVendor = "QUENTA  ";
constexpr std::string_view kSdiVersion = "13";
// The model field of the identification: a longer sensorType is cut to six characters, a shorter
// one padded, so "4TR" becomes "4TR   ".
constexpr std::size_t kModelWidth = 6;
// Longest text that "?X5...!" stores; a longer one is answered "ERROR".
constexpr std::size_t kCalibrationMax = 128;

// Keys in the comm device's settings store, not the sensor's, so they go wherever the comm
// device's settings go.
constexpr std::string_view kAddressKey = "sensor.address";
constexpr std::string_view kCalibrationKey = "sensor.calibration";
constexpr std::string_view kTypeKey = "sensor.type";
constexpr std::string_view kDefaultAddress = "0";
// Also the value forgetHostedSettings restores after the sensor's loader erases its information
// memory.
constexpr std::string_view kDefaultCalibration = "1.0000 0.0000 25.00";

struct ModelType {
    std::string_view model;
    char type;
};

// The type character each model reports; other models report "~".
constexpr std::array<ModelType, 3> kModelTypes{{
    {"4TR", 'z'},
    {"TX-TM", '}'},
    {"TX-TE", '\x7F'},
}};
// Also answered by "?X8!" when the type key holds nothing.
constexpr char kOtherModelType = '~';

// Digits and ASCII letters of either case; any other character is refused as an address.
bool AddressValid(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A stored address that is missing, longer than one character or not a valid address falls back to
// '0', so "12" or "#" answers as '0'.
char Address(const SimInstrument& commDevice) {
    const std::string stored = commDevice.setting(kAddressKey);
    return stored.size() == 1 && AddressValid(stored[0]) ? stored[0] : '0';
}

// Exact, case-sensitive match over the table, so "4tr" gets the other-model type '~'.
char TypeOfModel(std::string_view model) {
    for (const ModelType& entry : kModelTypes) {
        if (entry.model == model) {
            return entry.type;
        }
    }
    return kOtherModelType;
}

// Address, text, CR, LF.
void Answer(SimInstrument& commDevice, char address, std::string_view text) {
    // Address '0' with text "OK" goes out as "0OK\r\n"; an empty text leaves just the address and
    // the line end.
    std::string answer(1, address);
    answer += text;
    answer += "\r\n";
    commDevice.line->send(answer);
}

// For sensorType "4TR" and version "2.08" the answer text is "13", the vendor, "4TR   " and "208".
// The modulo keeps exactly three digits: "12.34" gives 1234 and "234", "0.05" gives 5 and "005".
std::string Identification(const SimInstrument& sensor) {
    std::string model(sensor.config.sensorType);
    model.resize(kModelWidth, ' ');
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03u", SimVersionNumber(sensor.version) % 1000U);
    return std::string(kSdiVersion) + std::string(kVendor) + model + digits;
}

// "X9 c" or "X9c": the new type character.
bool ReadType(std::string_view argument, char* type) {
    // One optional blank after "X9", then exactly one character: "X9c" and "X9 c" both give 'c',
    // "X9" and "X9 cd" fail. The character itself is not checked.
    if (!argument.empty() && argument.front() == ' ') {
        argument.remove_prefix(1);
    }
    if (argument.size() != 1) {
        return false;
    }
    *type = argument.front();
    return true;
}

// The sensorPost fault forces a verdict; only SimSensorPost::Firmware falls through to what the
// sensor's own codeGood says.
std::string_view PostVerdict(SimSensorPost post, bool codeGood) {
    switch (post) {
    case SimSensorPost::Good:
        return "Code Good!";
    case SimSensorPost::Corrupt:
        return "Code Corrupt!";
    case SimSensorPost::Undetermined:
        return "Code Unchecked";
    case SimSensorPost::Firmware:
        break;
    }
    return codeGood ? "Code Good!" : "Code Corrupt!";
}

} // namespace

std::unique_ptr<SimInstrument> SimMakeSensor(SimInstrument& commDevice) {
    const SimConfig& config = commDevice.config;
    const SimModel* model = SimModelOf(kSensorCode);
    // No sensor type in the comm device's configuration means no sensor at all, and nothing is
    // added to the comm device's settings.
    if (config.sensorType.empty() || model == nullptr) {
        return nullptr;
    }
    SimConfig sensorConfig;
    sensorConfig.type = kSensorCode;
    sensorConfig.version =
        config.sensorVersion.empty() ? std::string(kDefaultVersion) : config.sensorVersion;
    sensorConfig.sensorType = config.sensorType; // its model, for the identification
    // Pace and the flash timings come from the comm device's configuration, so the sensor's loader
    // runs at the same speeds as the comm device's.
    sensorConfig.pace = config.pace;
    sensorConfig.eraseMs = config.eraseMs;
    sensorConfig.writeUsPerWord = config.writeUsPerWord;
    sensorConfig.loaderVersion = config.loaderVersion;
    auto sensor = std::make_unique<SimInstrument>(*model, sensorConfig);
    // try_emplace keeps values already in the store, such as those from a loaded state file or an
    // earlier "?Ab!".
    commDevice.settings.try_emplace(std::string(kAddressKey), std::string(kDefaultAddress));
    commDevice.settings.try_emplace(std::string(kCalibrationKey), std::string(kDefaultCalibration));
    // Its loader erasing its information memory loses its address and calibration.
    sensor->forgetHostedSettings = [&commDevice] {
        commDevice.settings[std::string(kAddressKey)] = std::string(kDefaultAddress);
        commDevice.settings[std::string(kCalibrationKey)] = std::string(kDefaultCalibration);
    };
    // The default type character follows the configured model, so "TX-TM" starts as '}' and an
    // unlisted model as '~'.
    commDevice.settings.try_emplace(std::string(kTypeKey),
                                    std::string(1, TypeOfModel(config.sensorType)));
    return sensor;
}

void SimSensorCommand(SimInstrument& commDevice, SimInstrument& sensor, std::string_view command) {
    // A sensor in its loader or restarting answers nothing, and neither does one whose
    // sensorSilent fault is taken.
    if (sensor.mode != SimMode::Firmware || SimTakeFault(commDevice.faults.sensorSilent)) {
        return; // in its loader, restarting, or not listening
    }
    const char address = Address(commDevice);
    // The shortest command, "?!", is two characters; a command for another address is ignored
    // without an answer, as another sensor would take it.
    if (command.size() < 2 || (command.front() != '?' && command.front() != address)) {
        return; // for another sensor
    }
    // Drops the address character in front and the last character, the "!": "0X4!" leaves "X4".
    const std::string_view body = command.substr(1, command.size() - 2);
    // "?!" or "0!" is an acknowledgement: only the address and the line end, "0\r\n".
    if (body.empty()) {
        Answer(commDevice, address, "");
    } else if (body == "I") {
        Answer(commDevice, address, Identification(sensor));
    } else if (body.size() == 2 && body.front() == 'A') {
        const char wanted = body[1];
        if (AddressValid(wanted)) {
            commDevice.settings[std::string(kAddressKey)] = std::string(1, wanted);
            Answer(commDevice, wanted, "");
        } else {
            Answer(commDevice, address, "");
        }
    } else if (body == "X4") {
        // Appended rather than " " + setting: GCC 12 warns (-Wrestrict) on
        // a literal put in front of a temporary string.
        std::string calibration = " ";
        // With the factory calibration the answer is "0 1.0000 0.0000 25.00\r\n".
        calibration += commDevice.setting(kCalibrationKey);
        Answer(commDevice, address, calibration);
    } else if (body.substr(0, 2) == "X5") {
        // Everything after "X5" is stored as it is, a blank right after "X5" included.
        const std::string_view calibration = body.substr(2);
        if (calibration.empty() || calibration.size() > kCalibrationMax) {
            Answer(commDevice, address, "ERROR");
            return;
        }
        commDevice.settings[std::string(kCalibrationKey)] = std::string(calibration);
        Answer(commDevice, address, "OK");
    } else if (body == "X8") {
        // Answers the stored type character, which "?X9c!" may have made any single character.
        const std::string type = commDevice.setting(kTypeKey);
        Answer(commDevice, address, type.empty() ? std::string(1, kOtherModelType) : type);
    } else if (body.substr(0, 2) == "X9") {
        char type = 0;
        if (!ReadType(body.substr(2), &type)) {
            Answer(commDevice, address, "ERROR");
            return;
        }
        commDevice.settings[std::string(kTypeKey)] = std::string(1, type);
        Answer(commDevice, address, "OK");
    } else if (body == "B") {
        // With the sensorNoLoader fault the sensor stays in its firmware.
        if (commDevice.faults.sensorNoLoader) {
            Answer(commDevice, address, "No BSL");
            return;
        }
        // The "OK" goes out before the sensor switches, while it is still the firmware that
        // answers.
        Answer(commDevice, address, "OK");
        SimResumeLoader(sensor); // waits for a connection; the flash is still whole
    } else if (body == "post") {
        // Not an SDI-12 command; the verdict comes from PostVerdict.
        Answer(commDevice, address, PostVerdict(commDevice.faults.sensorPost, sensor.codeGood));
    }
    // Any other command gets no answer, as on the bus.
}

void SimSensorLoaderByte(SimInstrument& sensor, std::uint8_t byte) {
    // In its firmware the sensor only takes whole SDI-12 commands through SimSensorCommand.
    if (sensor.mode != SimMode::Loader) {
        return; // the firmware does not listen to raw bytes
    }
    // A "P" reaching a loader that still waits opens its session on the memory before
    // SimLoaderReceive handles the byte, so the session is in place when the connection starts.
    if (sensor.loader.phase == SimLoaderPhase::Waiting && byte == 'P') {
        sensor.memory.beginLoaderSession();
    }
    SimLoaderReceive(sensor, byte);
}

void SimSensorEndExchange(SimInstrument& sensor) {
    // A reset vector of 0xFFFF, the value erased bytes read, means there is no firmware to start,
    // and the sensor stays in its loader.
    if (sensor.mode == SimMode::Loader && sensor.loader.phase == SimLoaderPhase::Waiting &&
        sensor.memory.resetVector() != 0xFFFF) {
        SimStartFirmware(sensor);
    }
}
