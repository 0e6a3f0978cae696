#include "update/update_sensor.h"

#include "update/sequence_messages.h"
#include "update/update_instrument.h"
#include "update/update_texts.h"
#include "update/whose_settings.h"

#include "loader/loader_entry.h"
#include "profile/profile_connection.h"
#include "profile/settings_file.h"
#include "transport/serial_channel.h"

#include <array>
#include <cctype>

namespace {

constexpr std::uint8_t kBaud9600 = 2;
constexpr std::uint32_t kCommandTries = 3;
constexpr std::uint32_t kLoaderTries = 3;
constexpr std::uint32_t kSensorLoaderBaud = 9600;
constexpr std::uint32_t kReplacedVersion = 999; // the image's identity, as for a loader found
constexpr std::uint32_t kRelaySettleMs = 500;   // after "[" or "]", before the first command
constexpr std::uint32_t kLoaderGiveUpMs = 1000; // a waiting loader restarts the sensor's firmware
constexpr std::uint32_t kPauseBeforeWriteMs = 100;
constexpr std::uint32_t kSensorRestartMs = 2000; // the new firmware starts before "?post!"
constexpr std::uint32_t kRevisionQueryMs = 1000;
constexpr std::uint32_t kRevisionAnswerSize = 32;
constexpr std::uint32_t kRecoverMs =
    1000;                       // a comm device ends its relay, a sensor's loader gives up
constexpr int kCollections = 4; // settings readings until two agree
constexpr int kLoaderStartBar = 6;
constexpr int kVectorsDoneBar = 92;
constexpr std::uint8_t kSensorTypeOther = 1;
constexpr char kRevisionUnknown = '?';

// One relay character on the comm device's line.
void Relay(UpdateState& state, char character) {
    QSWrite(state.profile.link, &character, 1, nullptr);
}

// The comm device's board revision: the first visible character of the
// "get -hver" answer; kRevisionUnknown when there is none.
int ReadHardwareRevision(UpdateState& state, char* revision) {
    std::array<char, kRevisionAnswerSize + 1> answer{};
    std::uint32_t length = kRevisionAnswerSize;
    const int read = DeviceCommand(state.profile.link, "get -hver\r", '>', kRevisionQueryMs,
                                   answer.data(), &length, nullptr);
    *revision = kRevisionUnknown;
    for (std::uint32_t i = 0; read > 0 && i < length && i < kRevisionAnswerSize; ++i) {
        if (answer[i] != '\0' && std::isspace(static_cast<unsigned char>(answer[i])) == 0) {
            *revision = answer[i];
            break;
        }
    }
    return read;
}

// Step 2: a comm device that relays to sensors.
int CheckCommDevice(UpdateState& state) {
    const DeviceInfo& info = state.profile.deviceInfo;
    const auto kind = static_cast<LoggerKind>(info.typeCode);
    if (kind == LoggerKind::TerroCommDev) {
        return kUpdateOk;
    }
    const std::string found = state.deviceIdentity.name.c_str();
    if (kind != LoggerKind::FieldCheck) {
        return ErrorBox(state, NotACommDeviceBox(Names(state), found), kUpdateWrongDevice);
    }
    char revision = kRevisionUnknown;
    const int read = ReadHardwareRevision(state, &revision);
    if (read > 0 && info.firmwareVersion >= kFieldCheckRelayVersion &&
        revision >= kFieldCheckRelayRevision) {
        return kUpdateOk;
    }
    return ErrorBox(state, CommDeviceTooOldBox(found, info.firmwareVersion, revision),
                    kUpdateCommDeviceCannotRelay);
}

// Step 3: a failed reading does not stop the update.
int CheckCommDeviceBattery(UpdateState& state) {
    StepBar(state.hooks);
    Status(state, StatusCheckingCommDeviceBattery());
    std::int32_t percent = 0;
    if (QPCheckBattery(state.profile, &percent) > 0 && percent < kMinBatteryPercent) {
        return ErrorBox(state, CommDeviceBatteryLowBox(), kUpdateBatteryLow);
    }
    return kUpdateOk;
}

// Step 5: whether the sensor's loader answers through the pass-through. True
// when the sensor's settings are still to be saved: false when its loader
// already holds a connection (an update was cut short while programming).
bool ProbeSensorLoader(UpdateState& state) {
    Relay(state, kRelayToSensorLoader);
    UpdateWait(state.hooks, kRelaySettleMs);
    const int probe = BSLCheck(&state.loader, state.commPortName.c_str(), kSensorLoaderBaud);
    if (probe == kBSLLoaderWaiting) {
        // A loader left waiting: ending the exchange makes it give up and
        // restart the sensor's firmware, which can then be asked again.
        Relay(state, kRelayEnd);
        UpdateWait(state.hooks, kLoaderGiveUpMs);
        return true;
    }
    if (probe == kBSLLoaderActive) {
        state.instrumentState = InstrumentState::InLoader;
        ChooseJournalInLoader(state);
        return false;
    }
    return true;
}

int SaveSensorSettings(UpdateState& state) {
    Status(state, StatusSavingSensorSettings());
    Relay(state, kRelayToSensor);
    UpdateWait(state.hooks, kRelaySettleMs);
    const int whose = DecideWhoseSettings(state);
    if (whose < 0) {
        return whose;
    }
    int saved = 0;
    if (whose == 0) {
        // The settings come from a journal; the sensor is only read, for the
        // version and type questions.
        saved = SDIGetSensorInfo(&state.profile.sdi);
    } else if (saved = QPCollectVerified(state.profile, kCollections); saved >= 0) {
        const int written =
            QPWriteCollected(state.profile, state.settingsFilePath.c_str(), nullptr);
        return written < 0 ? DataFolderErrorBox(state, written) : kUpdateOk;
    }
    if (saved >= 0) {
        return kUpdateOk;
    }
    state.profile.settingsHeld = false;
    if (!state.repMode && !state.factoryMode) {
        return ErrorBox(state, SettingsSaveFailedBox(Names(state)),
                        CollectOutcome(saved, state.profile.link), saved);
    }
    if (!Ask(state, SensorSettingsRetrieveQuestion(Names(state)))) {
        return kUpdateCancelled;
    }
    state.settingsNotRetrieved = true; // no file of another run is restored into it
    return kUpdateOk;
}

// Steps 7c and 7d: an older image, or one for another sensor type, only when
// the user says so.
int ConfirmSensor(UpdateState& state) {
    const Sdi12Context& sdi = state.profile.sdi;
    if (sdi.version > state.expectedVersion && !Ask(state, NewerFirmwareQuestion(Names(state)))) {
        return kUpdateCancelled;
    }
    if (sdi.sensorType != state.sensorType) {
        std::array<char, kSdiTypeNameSize> claimed{};
        SDISensorTypeName(sdi.sensorType, claimed.data());
        if (!Ask(state, SensorTypeQuestion(Names(state), claimed.data()))) {
            return kUpdateCancelled;
        }
    }
    return kUpdateOk;
}

// Step 7e: the sensor starts its loader; the comm device then passes bytes to it.
int StartSensorLoader(UpdateState& state) {
    if (const int fits = CheckImageFits(state); fits < 0) {
        return fits;
    }
    // The last moment the sensor holds its settings: the journal protects them from here.
    if (const int journal = WriteSettingsJournal(state); journal < 0) {
        return journal;
    }
    const int invoked = SDIInvokeQuenBSL(&state.profile.sdi);
    const Outcome cause = OutcomeOf(StatusLayer::Sdi12, invoked, state.profile.link);
    if (invoked == kSdiNoLoader) {
        return ErrorBox(state, SensorNoLoaderBox(), cause, kUpdateSensorNoLoader);
    }
    if (invoked < 0) {
        return ErrorBox(state, LoaderConnectFailedBox(Names(state)), cause, kUpdateLoaderFailed);
    }
    Relay(state, kRelayToSensorLoader);
    state.instrumentState = InstrumentState::InLoader;
    return kUpdateOk;
}

// Step 7, when the sensor runs its firmware.
int PrepareSensor(UpdateState& state) {
    if (const int saved = SaveSensorSettings(state); saved < 0) {
        return saved;
    }
    if (const int confirmed = ConfirmSensor(state); confirmed < 0) {
        return confirmed;
    }
    return StartSensorLoader(state);
}

// Steps 8 to 12: attach to the sensor's loader, program, give the port back
// and relay to the sensor again.
int ProgramSensor(UpdateState& state) {
    SetBar(state.hooks, kLoaderStartBar);
    Status(state, StatusStartingLoader());
    if (const int attached = BSLAttach(&state.loader); attached < 0) {
        return ErrorBox(state, LoaderConnectFailedBox(Names(state)),
                        OutcomeOf(StatusLayer::Loader, attached, state.loader),
                        kUpdateLoaderFailed);
    }
    StepBar(state.hooks);
    if (const int programmed = EraseAndProgram(state, kPauseBeforeWriteMs); programmed < 0) {
        return programmed;
    }
    state.instrumentState = InstrumentState::NewFirmware;
    SetBar(state.hooks, kVectorsDoneBar);
    FrontEnd(state).pump(0);
    BSLRelease(&state.loader);
    Relay(state, kRelayToSensor);
    return kUpdateOk;
}

// Step 13: the sensor's own check of its new code; undetermined goes on.
int CheckSensorFirmware(UpdateState& state) {
    StepBar(state.hooks);
    Status(state, StatusCheckingFirmware());
    UpdateWait(state.hooks, kSensorRestartMs);
    const int checked = SDICheckBinary(&state.profile.sdi);
    if (checked == kSdiCorruptFirmware) {
        return ErrorBox(state, CorruptFirmwareBox(Names(state)), kSdiCorruptFirmware);
    }
    if (checked < 0) {
        return LoaderErrorBox(state, kTitleConnectionError,
                              OutcomeOf(StatusLayer::Sdi12, checked, state.profile.link));
    }
    return kUpdateOk;
}

// Steps 14 and 15: address and calibration (from memory, or from the file of
// an earlier run), then the chosen type. Failures are told and the run goes on.
void RestoreSensor(UpdateState& state) {
    StepBar(state.hooks);
    Status(state, StatusRestoring());
    if (!state.settingsNotRetrieved) {
        const int restored = RestoreAndReadBack(state, nullptr);
        if (!state.settingsRestored) {
            ErrorBox(
                state,
                SensorRestoreFailedBox(Names(state), restored < 0 ? restored : kDeviceSomeFailed),
                restored);
        }
    }
    const int typed = SDISetSensorType(&state.profile.sdi, state.sensorType);
    if (typed < 0) {
        ErrorBox(state, SensorTypeFailedBox(Names(state), typed), typed);
    }
}

} // namespace

void ChooseSensorType(UpdateState& state, std::uint8_t code) {
    state.sensorType = code == kSensor4TR || code == kSensorTXTM ? code : kSensorTypeOther;
    std::array<char, kSdiTypeNameSize> name{};
    SDISensorTypeName(state.sensorType, name.data());
    state.instrumentName = name.data();
    state.caption = CaptionFor(state.instrumentName);
}

// A comm device left relaying to the sensor, or passing bytes to its loader,
// by a run that was killed hears the next run's commands as the sensor's and
// does not answer them: ending the exchange brings its prompt back, and a
// sensor's loader left waiting gives up.
void RecoverCommDevice(UpdateState& state) {
    if (QSOpen(state.profile.link, state.commPortName.c_str(), kSensorLoaderBaud) < 0) {
        return; // the connection that follows tells the user why
    }
    Relay(state, kRelayEnd);
    UpdateWait(state.hooks, kRecoverMs);
    QSPurge(state.profile.link, 0);
    QSClose(state.profile.link);
}

int UpdateDigitalSensor(UpdateState& state) {
    int connected = QPConnect(state.profile, state.commPortName.c_str(), kBaud9600, kCommandTries,
                              &state.deviceIdentity);
    if (connected < 0) {
        QPDisconnect(state.profile);
        RecoverCommDevice(state);
        connected = QPConnect(state.profile, state.commPortName.c_str(), kBaud9600, kCommandTries,
                              &state.deviceIdentity);
    }
    if (connected < 0) {
        const Outcome cause = ConnectOutcome(connected, state.profile.link);
        return ErrorBox(state, SensorConnectFailureBox(Names(state), cause), cause,
                        kUpdateConnectFailed);
    }
    if (const int checked = CheckCommDevice(state); checked < 0) {
        return checked;
    }
    if (const int battery = CheckCommDeviceBattery(state); battery < 0) {
        return battery;
    }
    StepBar(state.hooks);
    const int lent = BSLHandOff(&state.loader, &state.profile.link, state.commPortName.c_str(),
                                true, kLoaderTries);
    if (lent < 0) {
        return ErrorBox(state, LoaderEngineFailedBox(Names(state)),
                        OutcomeOf(StatusLayer::Loader, lent, state.loader), lent);
    }
    const bool saveSettings = ProbeSensorLoader(state);
    state.profile.settingsType = static_cast<std::uint8_t>(DeviceType::TERRO_TE);
    SetDeviceIdentity(static_cast<DeviceType>(state.loader.imageType), kReplacedVersion,
                      &state.deviceIdentity);
    if (saveSettings) {
        if (const int prepared = PrepareSensor(state); prepared < 0) {
            return prepared;
        }
    }
    if (const int programmed = ProgramSensor(state); programmed < 0) {
        return programmed;
    }
    if (const int checked = CheckSensorFirmware(state); checked < 0) {
        return checked;
    }
    RestoreSensor(state);
    StepBar(state.hooks);
    Relay(state, kRelayEnd);
    QPDisconnect(state.profile);
    return kUpdateOk;
}

void SensorCleanUp(UpdateState& state) {
    Relay(state, kRelayEnd);
    BSLRelease(&state.loader);
}
