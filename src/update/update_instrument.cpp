/*
 * Runs the instrument's firmware update and the flash command over one UpdateState: Connect fills
 * deviceIdentity, and every later step reads it to decide what to check, save, erase or restore.
 * Each step either returns kUpdateOk or shows a box and returns a negative code, and
 * UpdateInstrument stops at the first negative one. ProgramInstrument is shared by both commands:
 * it writes the settings journal, enters the loader, erases and writes through EraseAndProgram,
 * then waits for the restart. instrumentState records whether the instrument is in its loader or
 * running new firmware, and the hooks carry the bar and any stop request.
 */
#include "update/update_instrument.h"

#include "update/sequence_messages.h"
#include "update/update_texts.h"
#include "update/whose_settings.h"

#include "loader/image_layout.h"
#include "loader/loader_entry.h"
#include "loader/loader_programming.h"
#include "profile/profile_connection.h"
#include "profile/settings_file.h"
#include "profile/settings_file_format.h"

#include <cstdio>

namespace {

constexpr std::uint8_t kBaud9600 = 2;
constexpr std::uint32_t kCommandTries = 3;
constexpr std::uint32_t kLoaderTries = 3;
constexpr int kReconnectAttempts = 3;
constexpr int kIdentifyAttempts = 3; // flash: identifications that name no type
constexpr int kCollections = 4;      // settings readings until two agree
// With three attempts the reconnection can spend up to three connects plus three one-second
// pauses, because Reconnect also pauses after the last failed attempt.
constexpr std::uint32_t kReconnectPauseMs = 1000;
constexpr std::uint32_t kReplacedVersion = 999; // the version of an instrument found in its loader
constexpr int kLoaderStartBar = 6;
constexpr int kWriteStartBar = 21;
constexpr int kVectorsDoneBar = 92;

// QPConnect fills state.deviceIdentity, which IdentifyForUpdate, FlashInstrument and the later
// steps rely on; a loader that answers instead of the firmware is reported through the returned
// status.
int Connect(UpdateState& state) {
    return QPConnect(state.profile, state.commPortName.c_str(), kBaud9600, kCommandTries,
                     &state.deviceIdentity);
}

// A status of the loader, whose channel holds the system's failure.
Outcome LoaderOutcome(const UpdateState& state, int status) {
    return OutcomeOf(StatusLayer::Loader, status, state.loader);
}

// True when the loader answered the connection attempt, whether it is already active or still
// waiting; callers then take the instrument's identity from the image.
bool LoaderAnswered(int status) {
    return status == kBSLLoaderActive || status == kBSLLoaderWaiting;
}

int ReportConnectFailure(UpdateState& state, int status) {
    const DeviceIdentity& id = state.deviceIdentity;
    // The name is shown only when both the version and the type were read; a half-read identity
    // gives an empty name, so the box never shows a guessed instrument.
    const bool known = id.version != 0 && id.type != DeviceType::Unknown;
    const std::string_view found = known ? std::string_view(id.name.c_str()) : std::string_view();
    const Outcome cause = ConnectOutcome(status, state.profile.link);
    return ErrorBox(state, ConnectFailureBox(Names(state), cause, found, id.version), cause,
                    kUpdateConnectFailed);
}

// The check runs only for instruments whose identity asks for it, but the bar steps by 2 either
// way. For example, a read of 1 with 9 percent fails, while a read of 0 or less goes on.
int CheckBattery(UpdateState& state) {
    if (state.deviceIdentity.checksBattery != 0) {
        Status(state, StatusCheckingBattery());
        std::int32_t percent = 0;
        const int read = QPCheckBattery(state.profile, &percent);
        // An unreadable battery does not stop the update.
        if (read > 0 && percent < kMinBatteryPercent) {
            return ErrorBox(state, BatteryLowBox(), kUpdateBatteryLow);
        }
    }
    StepBar(state.hooks);
    return kUpdateOk;
}

int SaveSettings(UpdateState& state) {
    if (state.deviceIdentity.savesSettings == 0) {
        return kUpdateOk;
    }
    Status(state, StatusSavingSettings(state.instrumentName));
    // A positive answer means the settings are read from the instrument. Zero means they come from
    // a journal, so nothing is read, and a negative code is a stop or a failure that is passed on.
    if (const int whose = DecideWhoseSettings(state); whose <= 0) {
        return whose == 0 ? kUpdateOk : whose; // from a journal, or stopped
    }
    // Read twice before anything is erased: a value garbled on the line
    // would otherwise be saved, and restored, as the instrument's own.
    int saved = QPCollectVerified(state.profile, kCollections);
    if (saved >= 0) {
        saved = QPWriteCollected(state.profile, state.settingsFilePath.c_str(), nullptr);
        if (saved >= 0) {
            return kUpdateOk;
        }
        // In repMode the box is shown and the run falls through to the question below instead of
        // ending.
        DataFolderErrorBox(state, saved);
        if (!state.repMode) {
            return saved;
        }
    } else if (!state.repMode) {
        return ErrorBox(state, SettingsSaveFailedBox(Names(state)),
                        CollectOutcome(saved, state.profile.link), saved);
    }
    // Clearing the failure and dropping settingsHeld, then setting settingsNotRetrieved, makes
    // RestoreSettings send nothing from this run's missing file.
    state.outcome = Outcome{}; // the run may go on without the settings
    state.profile.settingsHeld = false;
    if (!Ask(state, SettingsRetrieveQuestion(Names(state)))) {
        return kUpdateCancelled;
    }
    state.settingsNotRetrieved = true;
    return kUpdateOk;
}

// Returns the positive connect status as soon as an attempt succeeds. Otherwise the box reports
// the cause of the last attempt.
int Reconnect(UpdateState& state) {
    int connected = 0;
    for (int attempt = 0; attempt < kReconnectAttempts; ++attempt) {
        connected = Connect(state);
        if (connected > 0) {
            return connected;
        }
        UpdateWait(state.hooks, kReconnectPauseMs);
    }
    return LoaderErrorBox(state, kTitleConnectionError,
                          ConnectOutcome(connected, state.profile.link));
}

// Only the serial number is held, so the restore sends nothing else.
void HoldOnlyNewSerialNumber(UpdateState& state) {
    // Clearing this flag lets the check in RestoreSettings go on to RestoreAndReadBack, which then
    // has only the new serial number to send.
    state.settingsNotRetrieved = false;
    state.profile.settingsHeld = true;
    state.profile.instrumentInfo.held = kInfoSerialNumber;
    state.profile.deviceInfo.haveMask = kHaveSerialNumber;
    state.profile.heldMask = kHaveSerialNumber;
}

// Never fails the run: every restore failure is only shown as a notice and the sequence continues.
void RestoreSettings(UpdateState& state) {
    const bool newSerial = state.replaceSerialNumber && !state.newSerialNumber.empty();
    if (state.settingsNotRetrieved && newSerial) {
        HoldOnlyNewSerialNumber(state);
    }
    if (state.deviceIdentity.savesSettings == 0 || state.settingsNotRetrieved) {
        return;
    }
    const int restored =
        RestoreAndReadBack(state, newSerial ? state.newSerialNumber.c_str() : nullptr);
    // Success is judged by state.settingsRestored. The returned code only picks which message is
    // shown.
    if (state.settingsRestored) {
        return;
    }
    const TextNames names = Names(state);
    const Outcome cause = RestoreOutcome(restored);
    const auto fileFailed = [&cause](int code) {
        return cause.layer == StatusLayer::SettingsFile && cause.code == code;
    };
    // A missing file gets a notice of its own, and the box chosen below follows it.
    if (fileFailed(kSettingsFileNotFound)) {
        FrontEnd(state).notice(SettingsFileMissingBox(names).text, kTitleSettingsError,
                               NoticeKind::Error);
    }
    BoxText box;
    if (fileFailed(kSettingsFileAccessDenied) || fileFailed(kSettingsFileBadHandle)) {
        box = SettingsFileUnreadableBox(names, restored);
    } else if (restored >= 0 ||
               (cause.layer == StatusLayer::Device && cause.code == kDeviceSomeFailed)) {
        box = SomeSettingsRefusedBox(names);
    } else {
        box = SettingsRestoreFailedBox(names, restored);
    }
    FrontEnd(state).notice(box.text, box.title, NoticeKind::Error);
}

int EraseOldData(UpdateState& state) {
    // Skipped for instruments that do not erase data, or when the user asked to keep it; a broken
    // data chip gets its own box.
    if (state.deviceIdentity.erasesData == 0 || state.dontEraseData) {
        return kUpdateOk;
    }
    Status(state, StatusErasingData());
    const int erased = QPEraseData(state.profile);
    if (erased >= 0) {
        return kUpdateOk;
    }
    const TextNames names = Names(state);
    const Outcome cause{StatusLayer::Device, erased, {}};
    return ErrorBox(state,
                    erased == kDeviceDataFlashBroken ? DataChipErrorBox(names)
                                                     : DataEraseFailedBox(names, erased),
                    cause, erased);
}

} // namespace

int CheckImageFits(UpdateState& state) {
    BSLImageRefusal refusal;
    const int fits = BSLCheckImage(&state.loader, state.deviceIdentity, &refusal);
    if (fits > 0) {
        return kUpdateOk;
    }
    // snprintf truncates the reason to the 96-byte buffer, so a long segment description cannot
    // overflow it.
    char why[96];
    if (refusal.resetVector) {
        std::snprintf(why, sizeof why, "its reset vector 0x%04X points outside it",
                      static_cast<unsigned>(refusal.reset));
    } else {
        std::snprintf(why, sizeof why, "its segment at 0x%04X (%u bytes) lies outside it",
                      static_cast<unsigned>(refusal.segment.address),
                      static_cast<unsigned>(refusal.segment.bytes));
    }
    return ErrorBox(state, ImageDoesNotFitBox(Names(state), why), fits);
}

// Information memory is erased before main flash, and the vectors are written after the firmware.
// A failure at any point returns after its box, and nothing later is attempted.
int EraseAndProgram(UpdateState& state, std::uint32_t pauseBeforeWriteMs) {
    const DeviceIdentity& id = state.deviceIdentity;
    const bool five = id.fiveDigitAddresses != 0;
    Status(state, StatusErasing());
    int result =
        BSLEraseINFO(&state.loader, id.infoStart, id.infoSegments, id.infoSegmentSize, five);
    if (result < 0) {
        return LoaderErrorBox(state, kTitleInfoEraseError, LoaderOutcome(state, result));
    }
    result = BSLEraseFlash(&state.loader, id.flashStart, id.flashEnd, five);
    if (result < 0) {
        return LoaderErrorBox(state, kTitleFirmwareEraseError, LoaderOutcome(state, result));
    }
    // Set before the write so that each 'W' report in UpdateProgress adds writeStep starting from
    // 21 rather than from the erase's bar position.
    state.hooks.writePosition = kWriteStartBar;
    SetBar(state.hooks, kWriteStartBar);
    Status(state, StatusUploading());
    if (pauseBeforeWriteMs > 0) {
        UpdateWait(state.hooks, pauseBeforeWriteMs);
    }
    result = BSLSendFirmware(&state.loader, five);
    if (result < 0) {
        return LoaderErrorBox(state, kTitleUploadError, LoaderOutcome(state, result));
    }
    Status(state, StatusRestarting(state.instrumentName));
    result = BSLSendVectors(&state.loader);
    if (result < 0) {
        return LoaderErrorBox(state, kTitleUploadError, LoaderOutcome(state, result));
    }
    return kUpdateOk;
}

int IdentifyForUpdate(UpdateState& state) {
    // A loader that answers is not a failure here, even when the status is negative; only other
    // negative results are reported.
    const int connected = Connect(state);
    if (connected < 0 && !LoaderAnswered(connected)) {
        return ReportConnectFailure(state, connected);
    }
    StepBar(state.hooks);
    const auto imageType = static_cast<DeviceType>(state.loader.imageType);
    // The loader path skips the type, version and battery checks. Settings can only come from a
    // journal, because the firmware that holds them cannot be asked.
    if (LoaderAnswered(connected)) {
        // The instrument waits in its loader: an update was cut short. Its
        // type is taken to be the image's; the checks and the save are skipped.
        SetDeviceIdentity(imageType, kReplacedVersion, &state.deviceIdentity);
        state.instrumentState = InstrumentState::InLoader;
        return state.deviceIdentity.savesSettings != 0 ? ChooseJournalInLoader(state) : kUpdateOk;
    }
    const DeviceIdentity& id = state.deviceIdentity;
    if (id.type != imageType) {
        return ErrorBox(state, WrongDeviceBox(Names(state), id.name.c_str()), kUpdateWrongDevice);
    }
    // Only a firmware newer than the image asks the user; an equal or older version goes on
    // silently.
    if (id.version > state.expectedVersion && !Ask(state, NewerFirmwareQuestion(Names(state)))) {
        return kUpdateCancelled;
    }
    if (const int battery = CheckBattery(state); battery < 0) {
        return battery;
    }
    // Runs only after the battery check has passed, so the settings are saved just before the
    // reprogramming that needs them.
    return SaveSettings(state);
}

int ProgramInstrument(UpdateState& state) {
    // Both stop checks come before anything is erased, so a stop there leaves the old firmware in
    // place.
    if (!state.hooks.keepRunning) {
        // Asked to stop before the loader was started: the firmware is whole.
        return kUpdateCancelled;
    }
    if (const int fits = CheckImageFits(state); fits < 0) {
        return fits;
    }
    // The last moment the settings are whole in the instrument: from here on
    // the journal is what protects them.
    if (const int journal = WriteSettingsJournal(state); journal < 0) {
        return journal;
    }
    QPDisconnect(state.profile);
    SetBar(state.hooks, kLoaderStartBar);
    Status(state, StatusStartingLoader());
    const int loader = BSLConnect(&state.loader, state.commPortName.c_str(),
                                  state.deviceIdentity.loaderBaud, true, kLoaderTries);
    // A missing loader gets its own box and code, so it can be told apart from a loader that
    // failed to connect.
    if (loader == kBSLLoaderMissing) {
        return ErrorBox(state, NoLoaderBox(Names(state)), LoaderOutcome(state, loader),
                        kUpdateNoLoader);
    }
    if (loader < 0) {
        return ErrorBox(state, LoaderConnectFailedBox(Names(state)), LoaderOutcome(state, loader),
                        kUpdateLoaderFailed);
    }
    StepBar(state.hooks);
    // From here the instrument is in its loader until the vectors are written.
    state.instrumentState = InstrumentState::InLoader;
    if (!state.hooks.keepRunning) {
        return kUpdateCancelled; // nothing erased yet
    }
    if (const int programmed = EraseAndProgram(state); programmed < 0) {
        return programmed;
    }
    SetBar(state.hooks, kVectorsDoneBar);
    // Draws the 92 bar now, because the restart wait below serves nothing when hooks.sleep is set.
    FrontEnd(state).pump(0);
    BSLDisconnect(&state.loader);
    state.instrumentState = InstrumentState::NewFirmware;
    UpdateWait(state.hooks, static_cast<std::uint32_t>(state.deviceIdentity.restartWaitMs));
    // A stop in the restart pause is safe: the firmware is programmed and the
    // journal holds the settings for the next run.
    return state.hooks.keepRunning ? kUpdateOk : kUpdateCancelled;
}

int FlashInstrument(UpdateState& state) {
    // An answer that names no type at all is more likely garbled on the line
    // than an unknown instrument: ask again before refusing.
    int connected = Connect(state);
    // The loop allows at most kIdentifyAttempts connects in all. It disconnects before each retry
    // and retries only while the answer is not-updatable and the type is still unknown.
    for (int attempt = 1; attempt < kIdentifyAttempts && connected == kProfileNotUpdatable &&
                          state.deviceIdentity.type == DeviceType::Unknown;
         ++attempt) {
        QPDisconnect(state.profile);
        connected = Connect(state);
    }
    const auto imageType = static_cast<DeviceType>(state.loader.imageType);
    // A connected instrument of another type, or one whose firmware cannot be updated, is refused
    // unless ignoreType is set. With ignoreType, the image's identity (version 999) is used and
    // the instrument is marked as still on old firmware.
    const bool refused = connected == kProfileNotUpdatable ||
                         (connected > 0 && state.deviceIdentity.type != imageType);
    if (LoaderAnswered(connected) || (refused && state.ignoreType)) {
        SetDeviceIdentity(imageType, kReplacedVersion, &state.deviceIdentity);
        state.instrumentState =
            LoaderAnswered(connected) ? InstrumentState::InLoader : InstrumentState::OldFirmware;
    } else if (connected < 0) {
        return ReportConnectFailure(state, connected);
    } else if (refused) {
        return ErrorBox(state, WrongDeviceBox(Names(state), state.deviceIdentity.name.c_str()),
                        kUpdateWrongDevice);
    }
    StepBar(state.hooks);
    return ProgramInstrument(state);
}

int UpdateInstrument(UpdateState& state) {
    if (const int identified = IdentifyForUpdate(state); identified < 0) {
        return identified;
    }
    if (const int programmed = ProgramInstrument(state); programmed < 0) {
        return programmed;
    }
    // After the restart the profile connection has to be made again, because ProgramInstrument
    // closed it before entering the loader.
    if (const int reconnected = Reconnect(state); reconnected < 0) {
        return reconnected;
    }
    if (const int same = CheckSameInstrument(state); same < 0) {
        return same;
    }
    StepBar(state.hooks);
    Status(state, StatusCheckingFirmware());
    const int checked = QPCheckFirmware(state.profile, state.deviceIdentity.postInit != 0);
    // postInit tells the firmware check whether the instrument needs its extra start-up step; a
    // corrupt result ends the run before anything is restored.
    if (checked < 0) {
        return ErrorBox(state, CorruptFirmwareBox(Names(state)), checked);
    }
    StepBar(state.hooks);
    Status(state, StatusRestoring());
    RestoreSettings(state);
    if (state.deviceIdentity.hasClock != 0) {
        // The clock's result is ignored: a failed time setting does not stop the run.
        QPSetTime(state.profile);
    }
    StepBar(state.hooks);
    // The old data is erased only after the settings and the clock are done, and a failure here
    // still ends the run with its code.
    if (const int erased = EraseOldData(state); erased < 0) {
        return erased;
    }
    QPDisconnect(state.profile);
    return kUpdateOk;
}

// Only the loader's port is closed here; the profile connection is not touched.
void InstrumentCleanUp(UpdateState& state) {
    BSLDisconnect(&state.loader);
}
