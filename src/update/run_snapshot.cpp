#include "update/run_snapshot.h"

#include "sdi12/sdi12_context.h"

#include <array>

namespace {

constexpr std::uint8_t kSensorTypeOther = 1; // any type but the two the menu offers

} // namespace

RunChoices ChoicesOf(const UpdateState& state) {
    RunChoices choices;
    choices.instrumentName = state.instrumentName;
    choices.caption = state.caption;
    choices.commPortName = state.commPortName;
    choices.portDisplayName = state.portDisplayName;
    choices.expectedVersion = state.expectedVersion;
    choices.repMode = state.repMode;
    choices.factoryMode = state.factoryMode;
    choices.replaceSerialNumber = state.replaceSerialNumber;
    choices.newSerialNumber = state.newSerialNumber;
    choices.dontEraseData = state.dontEraseData;
    choices.sensorType = state.sensorType;
    return choices;
}

void TakeRunSnapshot(UpdateState& state, const RunChoices& choices) {
    state.instrumentName = choices.instrumentName;
    state.caption = choices.caption;
    state.commPortName = choices.commPortName;
    state.portDisplayName = choices.portDisplayName;
    state.expectedVersion = choices.expectedVersion;
    state.repMode = choices.repMode;
    state.factoryMode = choices.factoryMode;
    state.replaceSerialNumber = choices.replaceSerialNumber;
    state.newSerialNumber = choices.newSerialNumber;
    state.dontEraseData = choices.dontEraseData;
    state.sensorType = choices.sensorType;
}

void ChooseSensorType(RunChoices& choices, std::uint8_t code) {
    choices.sensorType = code == kSensor4TR || code == kSensorTXTM ? code : kSensorTypeOther;
    std::array<char, kSdiTypeNameSize> name{};
    SDISensorTypeName(choices.sensorType, name.data());
    choices.instrumentName = name.data();
}
