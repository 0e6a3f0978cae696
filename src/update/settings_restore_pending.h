#pragma once
// A settings file left by a run that erased the instrument but did not put
// every setting back is the only copy of those settings: the instrument has
// lost them. A mark beside the file says so, and the next run restores from
// the file instead of saving the instrument's present (factory) settings over
// it. A run that restores everything removes the file and its mark.

#include "update/app_state.h"

// Whether the run's settings file waits to be restored.
bool SettingsRestorePending(const UpdateState& state);

// Marks the run's settings file as waiting, or takes the mark away.
void MarkSettingsRestorePending(const UpdateState& state, bool pending);
