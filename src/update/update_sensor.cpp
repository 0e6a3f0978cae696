#include "update/update_sensor.h"

#include "update/sequence_messages.h"
#include "update/settings_restore_pending.h"
#include "update/update_instrument.h"
#include "update/update_texts.h"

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
        return false;
    }
    return true;
}

int SaveSensorSettings(UpdateState& state) {
    Status(state, StatusSavingSensorSettings());
    Relay(state, kRelayToSensor);
    UpdateWait(state.hooks, kRelaySettleMs);
    // After an earlier run that erased the sensor and could not put its
    // address and calibration back, the file holds the only copy (restored
    // below); the sensor is only read, for the version and type questions.
    const int saved = SettingsRestorePending(state)
                          ? SDIGetSensorInfo(&state.profile.sdi)
                          : QPSaveInfo(state.profile, state.settingsFilePath.c_str());
    if (saved >= 0) {
        return kUpdateOk;
    }
    if (!state.repMode && !state.factoryMode) {
        return ErrorBox(state, SettingsSaveFailedBox(Names(state)), saved);
    }
    return Ask(state, SensorSettingsRetrieveQuestion(Names(state))) ? kUpdateOk : kUpdateCancelled;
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
    const int invoked = SDIInvokeQuenBSL(&state.profile.sdi);
    if (invoked == kSdiNoLoader) {
        return ErrorBox(state, SensorNoLoaderBox(), kUpdateSensorNoLoader);
    }
    if (invoked < 0) {
        return ErrorBox(state, LoaderConnectFailedBox(Names(state)), kUpdateLoaderFailed);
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
    if (BSLAttach(&state.loader) < 0) {
        return ErrorBox(state, LoaderConnectFailedBox(Names(state)), kUpdateLoaderFailed);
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
        return LoaderErrorBox(state, kTitleConnectionError, checked);
    }
    return kUpdateOk;
}

// Steps 14 and 15: address and calibration (from memory, or from the file of
// an earlier run), then the chosen type. Failures are told and the run goes on.
void RestoreSensor(UpdateState& state) {
    StepBar(state.hooks);
    Status(state, StatusRestoring());
    const int restored = QPRestoreInfo(state.profile, state.settingsFilePath.c_str(), nullptr);
    state.settingsRestored = restored == 1;
    if (restored < 0) {
        ErrorBox(state, SensorRestoreFailedBox(Names(state), restored), restored);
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

int UpdateDigitalSensor(UpdateState& state) {
    const int connected = QPConnect(state.profile, state.commPortName.c_str(), kBaud9600,
                                    kCommandTries, &state.deviceIdentity);
    if (connected < 0) {
        return ErrorBox(state, SensorConnectFailureBox(Names(state), connected),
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
        return ErrorBox(state, LoaderEngineFailedBox(Names(state)), lent);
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
