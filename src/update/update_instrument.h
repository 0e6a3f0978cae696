#pragma once
// The instrument firmware update: identify, check, save the settings,
// reprogram through the loader, wait for the restart, check the new code,
// restore the settings, set the clock and erase the old data. Every failure is
// told to the user through the front end before the negative code returns.

#include "update/app_state.h"
#include "update/run_control.h"

// Result codes of the sequence besides the lower layers' own.
inline constexpr int kUpdateOk = 1;
inline constexpr int kUpdateConnectFailed = -20;
inline constexpr int kUpdateCancelled = -40;
inline constexpr int kUpdateLoaderFailed = -110;
inline constexpr int kUpdateNoLoader = -112;
inline constexpr int kUpdateWrongDevice = -121;
inline constexpr int kUpdateOtherInstrument = -122; // another instrument answered after the restart
inline constexpr int kUpdateBusy = -123;            // another run holds the settings' lock
inline constexpr int kUpdateSettingsUnclear = -124; // several saved settings could apply
inline constexpr int kUpdateBatteryLow = -130;

// Battery charge below which no update starts, in percent.
inline constexpr int kMinBatteryPercent = 10;

// The whole sequence: 1, or the negative code of the step that failed.
int UpdateInstrument(UpdateState& state);

// Steps 1 to 5: connect, identify, check type, version and battery, save the
// settings. 1 when the update may go on, also when the loader answered
// instead of the firmware (deviceIdentity then follows the image's type).
int IdentifyForUpdate(UpdateState& state);

// Steps 6 to 9: into the loader, erase, program, vectors, loader closed and
// the restart waited for. 1, or the code of the box shown.
int ProgramInstrument(UpdateState& state);

// Erase, program and vectors on an open loader connection (steps shared with
// the digital sensor update), with an optional pause before the writing
// starts. 1, or the code of the box shown.
int EraseAndProgram(UpdateState& state, std::uint32_t pauseBeforeWriteMs = 0);

// An image the instrument cannot hold is refused before its loader is
// entered: 1, or the check's code after the box.
int CheckImageFits(UpdateState& state);

// The flash command: connect, refuse another type (unless ignoreType) or a
// firmware that cannot be updated, then steps 6 to 9. No version or battery
// check, no settings saved or restored.
int FlashInstrument(UpdateState& state);

// The failure clean-up of the instrument sequence: the loader's port closed.
void InstrumentCleanUp(UpdateState& state);

// The instrument build's run: this sequence and its clean-up.
inline constexpr UpdateSequence kInstrumentUpdate{&UpdateInstrument, &InstrumentCleanUp};
inline constexpr UpdateSequence kInstrumentFlash{&FlashInstrument, &InstrumentCleanUp, false};
