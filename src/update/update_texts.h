#pragma once
// Every text an update run shows: message boxes with their titles, status
// lines, the connect label and the start-up notices. Kept together, exact as
// the users know them (their old spellings included), so both front ends say
// the same thing.

#include <cstdint>
#include <string>
#include <string_view>

struct Outcome; // update/outcome.h

// The names a text is built from: the window caption ("TCD Firmware
// Updater"), the instrument's name and the port's display name.
struct TextNames {
    std::string_view caption;
    std::string_view name;
    std::string_view port;
};

// A message box: its text and its title.
struct BoxText {
    std::string text;
    std::string title;
};

// Box titles.
inline constexpr std::string_view kTitleConnectionError = "Connection Error";
inline constexpr std::string_view kTitleWrongDevice = "Wrong Device";
inline constexpr std::string_view kTitleNewerFirmware = "Newer Firmware";
inline constexpr std::string_view kTitleBatteriesTooLow = "Batteries Too Low";
inline constexpr std::string_view kTitleSettingsRetrieveError = "Settings Retrieve Error";
inline constexpr std::string_view kTitleSettingsError = "Settings Error";
inline constexpr std::string_view kTitleLoaderError = "Firmware Loader Error";
inline constexpr std::string_view kTitleInfoEraseError = "INFO Memory Erase Error";
inline constexpr std::string_view kTitleFirmwareEraseError = "Firmware Erase Error";
inline constexpr std::string_view kTitleUploadError = "Firmware Upload Error";
inline constexpr std::string_view kTitleFirmwareError = "Firmware Error";
inline constexpr std::string_view kTitleDataEraseError = "Data Erase Error";
inline constexpr std::string_view kTitleEraseWarning = "Data Erase Warning";
inline constexpr std::string_view kTitleLaunchError = "Application Launch Error";
inline constexpr std::string_view kTitleCalibrate = "Please Calibrate Your CR-70";
inline constexpr std::string_view kTitleDontQuit = "Don't Quit Now!";
inline constexpr std::string_view kTitleWrongDeviceVersion = "Wrong Device Version";
inline constexpr std::string_view kTitleWrongSensorType = "Wrong Sensor Type";

// --- The instrument update sequence ---

// The first connection failed with `cause` (not the loader's answer).
// `found` is the identity's name when both its type and version are known,
// else empty.
BoxText ConnectFailureBox(const TextNames& names, const Outcome& cause, std::string_view found,
                          std::uint32_t foundVersion);
BoxText WrongDeviceBox(const TextNames& names, std::string_view found);
BoxText NewerFirmwareQuestion(const TextNames& names);
BoxText BatteryLowBox();
BoxText SettingsRetrieveQuestion(const TextNames& names);
BoxText SettingsSaveFailedBox(const TextNames& names);
BoxText NoLoaderBox(const TextNames& names);
BoxText LoaderConnectFailedBox(const TextNames& names);
// The loader error box text, from the erase to the reconnection.
std::string LoaderErrorText(const TextNames& names, int code);
BoxText CorruptFirmwareBox(const TextNames& names);
BoxText SettingsFileMissingBox(const TextNames& names);
BoxText SettingsFileUnreadableBox(const TextNames& names, int status);
BoxText SomeSettingsRefusedBox(const TextNames& names);
BoxText SettingsRestoreFailedBox(const TextNames& names, int status);
BoxText DataChipErrorBox(const TextNames& names);
BoxText DataEraseFailedBox(const TextNames& names, int status);

std::string StatusCheckingBattery();
std::string StatusSavingSettings(std::string_view name);
std::string StatusStartingLoader();
std::string StatusErasing();
std::string StatusUploading();
std::string StatusRestarting(std::string_view name);
std::string StatusCheckingFirmware();
std::string StatusRestoring();
std::string StatusErasingData();

// --- The digital sensor update sequence ---
// (names.name is the sensor type's name, "4TR Sensor"; `comm` is the name of
// the comm device or of what was found instead.)

BoxText SensorConnectFailureBox(const TextNames& names, const Outcome& cause);
BoxText NotACommDeviceBox(const TextNames& names, std::string_view found);
// `version` is the firmware version number (123 for 1.23), shown as "1.23".
BoxText CommDeviceTooOldBox(std::string_view comm, std::int32_t version, char revision);
BoxText CommDeviceBatteryLowBox();
BoxText LoaderEngineFailedBox(const TextNames& names);
BoxText SensorSettingsRetrieveQuestion(const TextNames& names);
BoxText SensorTypeQuestion(const TextNames& names, std::string_view claimedType);
BoxText SensorNoLoaderBox();
BoxText SensorRestoreFailedBox(const TextNames& names, int status);
BoxText SensorTypeFailedBox(const TextNames& names, int status);

std::string StatusCheckingCommDeviceBattery();
std::string StatusSavingSensorSettings();

// --- Run control ---

std::string CaptionFor(std::string_view name); // name + " Firmware Updater"
std::string ConnectLabelRunning(std::string_view name);
std::string ConnectLabelIdle(std::string_view name);
std::string ConnectLabelDone(std::string_view name);
std::string StatusConnecting(std::string_view name);
std::string StatusSuccess(std::uint32_t seconds);
std::string SettingsFileName(std::string_view name); // name + ".settings.txt"
BoxText EraseWarningBox(std::string_view caption, std::string_view name);
BoxText LaunchErrorBox(std::string_view caption, int status);
BoxText CalibrationBox();

// --- Settings safety: the journal, the lock and the restore read back ---

inline constexpr std::string_view kTitleUpdateInProgress = "Update In Progress";
inline constexpr std::string_view kTitleSavedSettingsFound = "Saved Settings Found";
inline constexpr std::string_view kTitleSavedSettingsWaiting = "Saved Settings Waiting";
inline constexpr std::string_view kTitleSettingsRestore = "Settings Restore";

// `folder` is the data folder, `lockFile` the lock another run holds.
BoxText UpdateInProgressBox(const TextNames& names, std::string_view lockFile);
// The data folder cannot be written; `reason` is the system's.
BoxText DataFolderBox(const TextNames& names, std::string_view folder, std::string_view reason);
// `owner` names the journal's instrument and when it was saved; `file` its settings.
BoxText JournalRestoreQuestion(const TextNames& names, std::string_view owner,
                               std::string_view file);
// `list` holds one line per journal.
BoxText SeveralJournalsBox(const TextNames& names, std::string_view list);
BoxText JournalsWaitingBox(const TextNames& names, std::string_view list);
BoxText RestoringFromJournalBox(const TextNames& names, std::string_view owner,
                                std::string_view file);
// After the restart another instrument answered; `found` says what it reports.
BoxText OtherInstrumentBox(const TextNames& names, std::string_view found);
// The image does not fit the instrument; checked before its loader is entered.
BoxText ImageDoesNotFitBox(const TextNames& names, std::string_view why);

// --- The close guard ---
BoxText DontQuitBox(std::string_view caption, std::string_view name);
