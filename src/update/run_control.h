#pragma once
// One complete update run: preparation, the sequence, the time taken, the
// clean-up after a failure or the success report, and the controls given
// back. Also the start-up notices and the close guard's decision, which the
// front end calls at its own moments.

#include "update/app_state.h"
#include "update/outcome.h"
#include "update/update_step.h"

#include "profile/settings_lock.h"

#include <cstdint>
#include <string>

// A sequence and the clean-up its failure needs (the instrument's: close the
// loader's port; the digital sensor's: end the pass-through and give the
// lent port back). The profile connection is closed after either.
struct UpdateSequence {
    int (*run)(UpdateState& state);
    void (*cleanUp)(UpdateState& state);
    // Saves and restores settings: the run holds the lock on the settings of
    // its instrument type (profile/settings_lock.h).
    bool keepsSettings = true;
};

struct RunResult {
    int result = 0;            // the sequence's: 1, or the negative code already reported
    std::uint32_t seconds = 0; // whole seconds, rounded down (success only)
    // Where the settings file was left when the run did not end with every
    // setting restored; empty when none is left behind.
    std::string settingsKeptPath;
    // The firmware is programmed but not every saved setting is back in the
    // instrument (read back); settingsMissing names those that are not.
    bool settingsNotAllRestored = false;
    std::string settingsMissing;
    // The step the run was in when it ended.
    UpdateStep lastStep = UpdateStep::Identify;
    // After a failure or a stop: one sentence that says where the instrument
    // is now and what finishes the job; empty after a success.
    std::string where;
    // What ended the run: the lower layer's status (and the system's failure)
    // where a step put one into words, else the run's own code. Its words:
    // OutcomeSentence (update/outcome.h).
    Outcome outcome;
};

// Runs `sequence` as one update run on `state`. The front end has disabled
// its controls; they are given back through controlsBack() at the end.
RunResult RunUpdateSequence(UpdateState& state, const UpdateSequence& sequence);

// The settings file of a run: dataFolder / (instrumentName + ".settings.txt");
// beside other runs (settingsClaims set) the port's name follows the
// instrument's: "TCD ttyUSB0.settings.txt".
std::string SettingsFilePathFor(const UpdateState& state);

// One run per data folder and instrument type (the image's): takes the lock
// file of the type. 1 when held (or there is nothing to guard), else the code
// of the box shown ("Update In Progress").
int LockTypeSettings(UpdateState& state, SettingsLock& lock);

// After a successful run of a type that loses its calibration: the CR70 notice.
void CalibrationNotice(UpdateState& state, DeviceType type);

// The start-up notices. The data erase warning is due when the build's type
// loses its data in an update and neither rep nor factory mode is on.
bool EraseWarningDue(const UpdateState& state, DeviceType buildType);
void ShowEraseWarning(UpdateState& state);
// Reports an unusable loader context (loader.status negative) and logs it;
// the front end then closes. False when there was nothing to report.
bool ReportStartupError(UpdateState& state);

// The close guard: true when the program may close now (keepRunning is then
// made false). During a run the user is told not to quit and false comes back.
bool QuitGuard(UpdateState& state);
