/*
 * Runs one update from start to end: Prepare resets every per-run field of the state and shows the
 * connecting status, the type lock may be taken, the sequence's run function does the work, and
 * then AfterFailure or AfterSuccess follows. The run's outcome, what is left of the settings file
 * and, after a failure, the sentence saying where the instrument stands are then gathered into the
 * RunResult before the controls go back. The busy flag set by Prepare and cleared by
 * GiveControlsBack is what QuitGuard checks when the user tries to close.
 */
#include "update/run_control.h"

#include "update/sequence_messages.h"
#include "update/settings_claims.h"
#include "update/update_instrument.h"
#include "update/update_sensor.h"
#include "update/update_texts.h"
#include "update/whose_settings.h"

#include "profile/profile_connection.h"
#include "profile/settings_lock.h"
#include "transport/timing.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kHostModule = "QuenBSL Host";
constexpr const char* kWindowModule = "QuenBSL frmMain";

// keepRunning is set true again because QuitGuard or a stop of the previous run may have left it
// false.
void Prepare(UpdateState& state) {
    state.busy = true;
    state.hooks.keepRunning = true;
    SetBar(state.hooks, 0);
    FrontEnd(state).setConnectLabel(ConnectLabelRunning(state.instrumentName));
    // Worked out again for every run, since it follows the data folder, the port and whether
    // settingsClaims is set.
    state.settingsFilePath = SettingsFilePathFor(state);
    // Nothing of the previous run may leak into this one.
    state.profile.deviceInfo = DeviceInfo{};
    state.profile.instrumentInfo = InstrumentInfo{};
    state.profile.settingsHeld = false;
    state.profile.heldMask = 0;
    state.deviceIdentity = DeviceIdentity{};
    state.settingsNotRetrieved = false;
    state.settingsRestored = false;
    state.journal = SettingsJournal{};
    state.settingsMissing.clear();
    // Until a step records otherwise the instrument counts as still running its old firmware;
    // WhereAfter reads this after a failure.
    state.instrumentState = InstrumentState::OldFirmware;
    // Code 0 here means RunUpdateSequence's test for a negative outcome code only picks up a cause
    // recorded during this run.
    state.outcome = Outcome{};
    state.questionDeclined = false;
    state.resumed = false;
    EnterStep(state.hooks, UpdateStep::Identify);
    FrontEnd(state).setStatus(StatusConnecting(state.instrumentName));
    FrontEnd(state).pump(0);
}

// The sequence's clean-up, when it has one, runs before the profile connection is closed.
void AfterFailure(UpdateState& state, const UpdateSequence& sequence) {
    FrontEnd(state).hideStatus();
    SetBar(state.hooks, 0);
    if (sequence.cleanUp != nullptr) {
        sequence.cleanUp(state);
    }
    QPDisconnect(state.profile);
    FrontEnd(state).setConnectLabel(ConnectLabelIdle(state.instrumentName));
}

// Integer division rounds down: 61999 ms gives 61 seconds. The unsigned subtraction stays right
// even if the millisecond clock wraps between start and end.
std::uint32_t AfterSuccess(UpdateState& state, std::uint32_t startMs) {
    const std::uint32_t seconds = (MsClock() - startMs) / 1000;
    if (state.deviceIdentity.calibrationNotice != 0) {
        CalibrationNotice(state, state.deviceIdentity.type);
    }
    SetBar(state.hooks, 100);
    EnterStep(state.hooks, UpdateStep::Done);
    FrontEnd(state).setStatus(StatusSuccess(seconds));
    FrontEnd(state).pump(0);
    ErrorLogPrint(state.errorLog, kLogDetail, kHostModule, "Finished updating device in %d seconds",
                  static_cast<int>(seconds));
    FrontEnd(state).setConnectLabel(ConnectLabelDone(state.instrumentName));
    return seconds;
}

// The error_code overload makes a path that cannot be examined count as absent instead of
// throwing.
bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The settings file and the journal go only when every setting they held was
// read back from the instrument; otherwise they are the only copy, and stay.
std::string SettlementOfSettingsFile(UpdateState& state, bool succeeded) {
    // Only a successful run that restored the settings removes the file; a failed removal is
    // ignored and still reports nothing kept.
    if (succeeded && state.settingsRestored) {
        CloseSettingsJournal(state);
        std::error_code ignored;
        std::filesystem::remove(state.settingsFilePath, ignored);
        return {};
    }
    if (!state.journal.path.empty() && FileExists(state.journal.settingsFile)) {
        // Beside other runs the port's own file is a working copy that no
        // later run of another port would find: the journal's is the one kept.
        if (state.settingsClaims != nullptr) {
            std::error_code ignored;
            std::filesystem::remove(state.settingsFilePath, ignored);
        }
        return state.journal.settingsFile;
    }
    // Without a journal copy, the port's own file is reported when it is there, else nothing.
    return FileExists(state.settingsFilePath) ? state.settingsFilePath : std::string();
}

// After a failure or a stop: where the instrument is and what finishes the job.
std::string WhereAfter(const UpdateState& state, int result, const std::string& settingsKept) {
    WhereFacts facts;
    facts.name = state.instrumentName;
    // The display name is preferred; the raw port name stands in when the display name is empty.
    facts.port = state.portDisplayName.empty() ? state.commPortName : state.portDisplayName;
    facts.state = state.instrumentState;
    facts.step = state.hooks.step;
    facts.stopped = StopRequested(state.hooks);
    facts.declined = state.questionDeclined;
    facts.resumed = state.resumed;
    // Either loader-missing code, the instrument's or the sensor's, counts as no loader.
    facts.noLoader = result == kUpdateNoLoader || result == kUpdateSensorNoLoader;
    facts.settingsFile = settingsKept;
    facts.rerun = state.rerunHow;
    return WhereSentence(facts);
}

// The replacement serial number is cleared so it applies to one run only; busy goes false last,
// after the front end has its controls back.
void GiveControlsBack(UpdateState& state) {
    state.replaceSerialNumber = false;
    state.newSerialNumber.clear();
    FrontEnd(state).controlsBack();
    state.busy = false;
}

} // namespace

// Returns kUpdateOk without locking when there is no data folder. acquire's result: positive means
// held, 0 means another holder (box, kUpdateBusy), negative is a failure that is only logged.
int LockTypeSettings(UpdateState& state, SettingsLock& lock) {
    if (state.dataFolder.empty()) {
        return kUpdateOk;
    }
    const std::string path =
        (std::filesystem::path(state.dataFolder) /
         (std::string(DeviceTypeCode(static_cast<DeviceType>(state.loader.imageType))) + ".lock"))
            .string();
    const int locked = lock.acquire(path);
    if (locked > 0) {
        return kUpdateOk;
    }
    if (locked == 0) {
        return ErrorBox(state, UpdateInProgressBox(Names(state), path), kUpdateBusy);
    }
    // A folder that cannot be written holds no files a second run could
    // spoil; the save tells the user about the folder.
    ErrorLogPrint(state.errorLog, kLogError, kHostModule, "Could not lock %s (error %d)",
                  path.c_str(), -locked);
    return kUpdateOk;
}

std::string SettingsFilePathFor(const UpdateState& state) {
    // Beside other runs of the same type, each port has a file of its own.
    const std::string name = state.settingsClaims == nullptr
                                 ? state.instrumentName
                                 : state.instrumentName + " " + PortFileTag(state.commPortName);
    return (std::filesystem::path(state.dataFolder) / SettingsFileName(name)).string();
}

// The lock object lives until this function returns, so the whole sequence runs while it exists.
// run.result stays 0 when no lock is attempted, which is not negative and lets the run go on.
RunResult RunUpdateSequence(UpdateState& state, const UpdateSequence& sequence) {
    Prepare(state);
    RunResult run;
    SettingsLock lock;
    // With several runs at once, the command holds the lock for all of them.
    if (sequence.keepsSettings && state.settingsClaims == nullptr) {
        run.result = LockTypeSettings(state, lock);
    }
    // A lock refusal skips the sequence, AfterFailure and the settings settlement, so the status
    // and label are put back here by hand.
    if (run.result < 0) {
        run.outcome = {StatusLayer::Update, run.result, {}};
        FrontEnd(state).hideStatus();
        FrontEnd(state).setConnectLabel(ConnectLabelIdle(state.instrumentName));
        GiveControlsBack(state);
        return run;
    }
    // Timing starts after the lock, so a wait for it or its box is not counted in the seconds
    // reported.
    const std::uint32_t startMs = MsClock();
    run.result = sequence.run(state);
    if (run.result < 0) {
        AfterFailure(state, sequence);
    } else {
        run.seconds = AfterSuccess(state, startMs);
    }
    // A step that put a lower layer's status into words kept it; any other
    // end is the run's own code.
    run.outcome = run.result < 0 && state.outcome.code < 0
                      ? state.outcome
                      : Outcome{StatusLayer::Update, run.result, {}};
    // The settlement sees success as any result of 0 or more.
    run.settingsKeptPath = SettlementOfSettingsFile(state, run.result >= 0);
    run.lastStep = state.hooks.step;
    if (run.result < 0) {
        run.where = WhereAfter(state, run.result, run.settingsKeptPath);
    }
    // Set only after a success without a full restore, and only when a journal was in use or some
    // setting was named as missing.
    run.settingsNotAllRestored = run.result >= 0 && !state.settingsRestored &&
                                 (!state.journal.path.empty() || !state.settingsMissing.empty());
    if (run.settingsNotAllRestored) {
        run.settingsMissing = state.settingsMissing;
    }
    GiveControlsBack(state);
    return run;
}

// Only the CR70 gets the notice; any other type returns silently.
void CalibrationNotice(UpdateState& state, DeviceType type) {
    if (type != DeviceType::CR70) {
        return;
    }
    const BoxText box = CalibrationBox();
    FrontEnd(state).notice(box.text, box.title, NoticeKind::Warning);
}

bool EraseWarningDue(const UpdateState& state, DeviceType buildType) {
    return UpdateErasesData(buildType) && !state.repMode && !state.factoryMode;
}

void ShowEraseWarning(UpdateState& state) {
    const BoxText box = EraseWarningBox(state.caption, state.instrumentName);
    FrontEnd(state).notice(box.text, box.title, NoticeKind::Warning);
}

// A true return tells the front end to close; a loader status of 0 or more reports nothing.
bool ReportStartupError(UpdateState& state) {
    const int status = state.loader.status;
    if (status >= 0) {
        return false;
    }
    const BoxText box = LaunchErrorBox(state.caption, status);
    FrontEnd(state).notice(box.text, box.title, NoticeKind::Error);
    ErrorLogPrint(state.errorLog, kLogError, kWindowModule,
                  "HostBSL class got an constructor error (%d)", status);
    return true;
}

// During a run the warning is shown and keepRunning is left alone, so the run goes on.
bool QuitGuard(UpdateState& state) {
    if (state.busy) {
        const BoxText box = DontQuitBox(state.caption, state.instrumentName);
        FrontEnd(state).notice(box.text, box.title, NoticeKind::Warning);
        return false;
    }
    state.hooks.keepRunning = false;
    return true;
}
