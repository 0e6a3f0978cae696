#pragma once
// What a run reads of the user's choices: the names its texts are built from,
// the port, the options, the replacement serial number, the sensor type and
// the version the image is expected to bring. A front end whose controls stay
// live during a run (the window) keeps these apart from the run's state and
// hands the run a copy at Start, so whatever is clicked meanwhile leaves the
// running update alone. The image itself stays in the run's loader context,
// which a front end changes only between runs.

#include "update/app_state.h"

#include <cstdint>
#include <string>

struct RunChoices {
    std::string instrumentName;  // "TCD", a file's type, or the sensor type's name
    std::string caption;         // the window caption, kept when the type changes
    std::string commPortName;    // port name, "" when none
    std::string portDisplayName; // the port's displayName
    std::uint32_t expectedVersion = 104;
    bool repMode = false;
    bool factoryMode = false;
    bool replaceSerialNumber = false;
    std::string newSerialNumber; // at most 15 characters
    bool dontEraseData = false;
    std::uint8_t sensorType = 122; // digital sensor build only
};

// The choices `state` holds now (after UpdateStateCreate, the build's own).
RunChoices ChoicesOf(const UpdateState& state);

// Copies `choices` into the run's own state. Only while no run is going on:
// the run's thread reads these fields without a lock.
void TakeRunSnapshot(UpdateState& state, const RunChoices& choices);

// Chooses the digital sensor type (122 4TR, 125 TX-TM; any other code becomes
// 1) and names the instrument after it; the caption stays.
void ChooseSensorType(RunChoices& choices, std::uint8_t code);
