#pragma once
// The application state an update run works on: the contexts, the identity of
// the instrument, the names used in every message, the options and the flags
// a run keeps. One record per run (several runs at once: one per port);
// nothing global.

#include "update/outcome.h"
#include "update/run_choices.h"
#include "update/update_hooks.h"

#include "device/catalogue.h"
#include "loader/bsl_context.h"
#include "log/error_log.h"
#include "profile/profile_context.h"
#include "profile/settings_journal.h"

#include <atomic>
#include <cstdint>
#include <string>

struct SettingsClaims;

// The choices (names, port, options, serial number, sensor type, expected
// version) come from RunChoices.
struct UpdateState : RunChoices {
    ErrorLog* errorLog = nullptr;
    ProfileContext profile;
    BSLContext loader;
    DeviceIdentity deviceIdentity;
    std::string dataFolder;
    std::string settingsFilePath;
    bool settingsNotRetrieved = false; // the user chose to go on without saved settings
    bool settingsRestored = false;     // the run's restore wrote every held setting (result 1)
    bool ignoreType = false;           // flash --force: program whatever type answers
    bool questionDeclined = false;     // the user answered Cancel: the run ends changing nothing
    bool resumed = false;              // found in its loader: an earlier update is being finished
    // How the user runs this update again, for the words after a failure:
    // "Run \"quenbsl-cli update --port /dev/ttyUSB0\" again"; empty says
    // to press Start again.
    std::string rerunHow;
    InstrumentState instrumentState = InstrumentState::OldFirmware;
    // The journal of the settings this run restores: the run's own once it is
    // written, or a waiting one this instrument's settings were found in. Its
    // path is empty when there is none.
    SettingsJournal journal;
    // The settings a restore could not put back, for the words at the end;
    // empty when all are back.
    std::string settingsMissing;
    // The lower layer's status that ended the run, where a step put one into
    // words; the run's own code otherwise (run_control.cpp fills that in).
    Outcome outcome;
    // The runs of one command on several ports share these (null for a
    // single run): update/settings_claims.h.
    SettingsClaims* settingsClaims = nullptr;
    std::atomic<bool> busy{false};
    UpdateHooks hooks;
};

// Creates the contexts (profile, loader with an embedded image, on `log`),
// names the instrument after `type` and sets the progress steps. The image is
// the build's own unless another is given (the digital sensor's for a sensor
// update); expectedVersion is its version. The caller reads loader.status
// afterwards.
void UpdateStateCreate(UpdateState& state, ErrorLog* log, DeviceType type,
                       const EmbeddedFirmware* image = nullptr);
// Releases the contexts.
void UpdateStateFree(UpdateState& state);

// After another image was loaded: expectedVersion and writeStep follow it.
void UpdateStateImageChanged(UpdateState& state);

inline UpdateFrontEnd& FrontEnd(UpdateState& state) {
    return *state.hooks.frontEnd;
}
