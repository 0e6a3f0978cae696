/*
 * Copies the user's choices into and out of the run's state through its RunChoices base, and maps
 * a sensor code onto the choices together with that type's name.
 */
#include "update/run_snapshot.h"

#include "sdi12/sdi12_context.h"

#include <array>

namespace {

constexpr std::uint8_t kSensorTypeOther = 1; // any type but the two the menu offers

} // namespace

RunChoices ChoicesOf(const UpdateState& state) {
    return state;
}

void TakeRunSnapshot(UpdateState& state, const RunChoices& choices) {
    static_cast<RunChoices&>(state) = choices;
}

// Codes other than the two offered collapse to 1 before the name is looked up.
void ChooseSensorType(RunChoices& choices, std::uint8_t code) {
    choices.sensorType = code == kSensor4TR || code == kSensorTXTM ? code : kSensorTypeOther;
    std::array<char, kSdiTypeNameSize> name{};
    SDISensorTypeName(choices.sensorType, name.data());
    choices.instrumentName = name.data();
}
