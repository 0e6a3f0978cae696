#include "update/run_control.h"

#include "update/settings_restore_pending.h"
#include "update/update_texts.h"

#include "profile/profile_connection.h"
#include "transport/timing.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kHostModule = "QuenBSL Host";
constexpr const char* kWindowModule = "QuenBSL frmMain";

void Prepare(UpdateState& state) {
    state.busy = true;
    state.hooks.keepRunning = true;
    SetBar(state.hooks, 0);
    FrontEnd(state).setConnectLabel(ConnectLabelRunning(state.instrumentName));
    state.settingsFilePath = SettingsFilePathFor(state);
    // Nothing of the previous run may leak into this one.
    state.profile.deviceInfo = DeviceInfo{};
    state.profile.instrumentInfo = InstrumentInfo{};
    state.profile.settingsHeld = false;
    state.profile.heldMask = 0;
    state.deviceIdentity = DeviceIdentity{};
    state.settingsNotRetrieved = false;
    state.settingsRestored = false;
    state.instrumentState = InstrumentState::OldFirmware;
    FrontEnd(state).setStatus(StatusConnecting(state.instrumentName));
    FrontEnd(state).pump(0);
}

void AfterFailure(UpdateState& state, const UpdateSequence& sequence) {
    FrontEnd(state).hideStatus();
    SetBar(state.hooks, 0);
    if (sequence.cleanUp != nullptr) {
        sequence.cleanUp(state);
    }
    QPDisconnect(state.profile);
    FrontEnd(state).setConnectLabel(ConnectLabelIdle(state.instrumentName));
}

std::uint32_t AfterSuccess(UpdateState& state, std::uint32_t startMs) {
    const std::uint32_t seconds = (MsClock() - startMs) / 1000;
    if (state.deviceIdentity.calibrationNotice != 0) {
        CalibrationNotice(state, state.deviceIdentity.type);
    }
    SetBar(state.hooks, 100);
    FrontEnd(state).setStatus(StatusSuccess(seconds));
    FrontEnd(state).pump(0);
    ErrorLogPrint(state.errorLog, kLogDetail, kHostModule, "Finished updating device in %d seconds",
                  static_cast<int>(seconds));
    FrontEnd(state).setConnectLabel(ConnectLabelDone(state.instrumentName));
    return seconds;
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The settings file goes only when every setting it held is back in the
// instrument; otherwise it is the only copy, and stays. Once the instrument
// was erased it has lost those settings, so the file waits to be restored.
std::string SettlementOfSettingsFile(const UpdateState& state, bool succeeded) {
    if (succeeded && state.settingsRestored) {
        std::error_code ignored;
        std::filesystem::remove(state.settingsFilePath, ignored);
        MarkSettingsRestorePending(state, false);
        return {};
    }
    if (!FileExists(state.settingsFilePath)) {
        return {};
    }
    if (state.instrumentState != InstrumentState::OldFirmware) {
        MarkSettingsRestorePending(state, true);
    }
    return state.settingsFilePath;
}

void GiveControlsBack(UpdateState& state) {
    state.replaceSerialNumber = false;
    state.newSerialNumber.clear();
    FrontEnd(state).controlsBack();
    state.busy = false;
}

} // namespace

std::string SettingsFilePathFor(const UpdateState& state) {
    return (std::filesystem::path(state.dataFolder) / SettingsFileName(state.instrumentName))
        .string();
}

RunResult RunUpdate(UpdateState& state, const UpdateSequence& sequence) {
    Prepare(state);
    const std::uint32_t startMs = MsClock();
    RunResult run;
    run.result = sequence.run(state);
    if (run.result < 0) {
        AfterFailure(state, sequence);
    } else {
        run.seconds = AfterSuccess(state, startMs);
    }
    run.settingsKeptPath = SettlementOfSettingsFile(state, run.result >= 0);
    GiveControlsBack(state);
    return run;
}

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

bool QuitGuard(UpdateState& state) {
    if (state.busy) {
        const BoxText box = DontQuitBox(state.caption, state.instrumentName);
        FrontEnd(state).notice(box.text, box.title, NoticeKind::Warning);
        return false;
    }
    state.hooks.keepRunning = false;
    return true;
}
