#pragma once
// A front end whose controls stay live during a run (the window) keeps the
// user's choices apart from the run's state and hands the run a copy at
// Start, so whatever is clicked meanwhile leaves the running update alone.
// The image itself stays in the run's loader context, which such a front end
// changes only between runs.

#include "update/app_state.h"
#include "update/run_choices.h"

#include <cstdint>

// The choices `state` holds now (after UpdateStateCreate, the build's own).
RunChoices ChoicesOf(const UpdateState& state);

// Copies `choices` into the run's own state. Only while no run is going on:
// the run's thread reads these fields without a lock.
void TakeRunSnapshot(UpdateState& state, const RunChoices& choices);

// Chooses the digital sensor type (kSensor4TR, kSensorTXTM; any other code becomes
// 1) and names the instrument after it; the caption stays.
void ChooseSensorType(RunChoices& choices, std::uint8_t code);
