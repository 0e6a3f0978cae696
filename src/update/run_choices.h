#pragma once
// What a run reads of the user's choices: the names its texts are built from,
// the port, the options, the replacement serial number, the sensor type and
// the version the image is expected to bring. The run's state holds its own
// copy (UpdateState derives from it); a front end whose controls stay live
// during a run keeps another and hands it over at Start (run_snapshot.h).

#include "sdi12/sdi12_context.h"

#include <cstdint>
#include <string>

struct RunChoices {
    std::string instrumentName;  // "TCD", a file's type, or the digital sensor type's name
    std::string caption;         // the window caption, instrumentName + " Firmware Updater"
    std::string commPortName;    // port name, "" when none
    std::string portDisplayName; // the port's displayName
    std::uint32_t expectedVersion = 104;
    bool repMode = false;
    bool factoryMode = false;
    bool replaceSerialNumber = false;
    std::string newSerialNumber; // at most 15 characters
    bool dontEraseData = false;
    std::uint8_t sensorType = kSensor4TR; // digital sensor build only
};
