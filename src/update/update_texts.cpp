/*
 * Builds every user-facing message of an update run, either as a BoxText (text plus title) or as a
 * plain status string, by joining fixed phrases with the caption, instrument name and port from
 * TextNames. Connection failures are sorted in two stages. PortFailureText first looks only at the
 * serial fault inside the Outcome, and only when that yields nothing does a layer-and-code check
 * pick the connect text. The digital sensor texts reuse the same port stage and the instrument's
 * settings question. Nothing here holds state; each function returns a fresh string.
 */
#include "update/update_texts.h"

#include "update/outcome.h"

#include "device/device_link.h"
#include "loader/bsl_context.h"
#include "profile/profile_context.h"

namespace {

// Appends the parts in the given order; an empty list gives an empty string, and an empty part
// adds nothing.
std::string Join(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) {
        text += part;
    }
    return text;
}

// Decimal text with a leading minus for negatives, used for every error code, status and count
// shown.
std::string Number(long long value) {
    return std::to_string(value);
}

// The port itself failed: its own words, or empty when the system's failure
// is not one the user can be told more about than its number.
std::string PortFailureText(const TextNames& names, const Outcome& cause) {
    // The port's display name between double quotes, as both port texts show it.
    const std::string port = Join({"\"", names.port, "\""});
    // Only the serial fault recorded in the Outcome decides here; the failure's layer and code are
    // looked at by the callers after this returns empty.
    switch (OutcomePortFault(cause)) {
    case SerialFault::PortInUse:
        return Join({"Comm Port ", port, " is already in use by another application.\n",
                     "Please choose a new Comm Port to use or quit the application using this "
                     "port."});
    case SerialFault::PortMissing:
        return Join(
            {"Comm Port ", port, " isn't available.\nPlease choose a new Comm Port to use."});
    case SerialFault::NoPermission:
    case SerialFault::NotSerialPort:
    case SerialFault::IsFolder:
    case SerialFault::PortGone:
        // These four faults have no fixed wording in this file, so the Outcome's own sentence,
        // built from the same names, is shown instead.
        return OutcomeSentence(cause, names);
    // No port fault, or one without its own message: leaving the switch returns an empty string,
    // which tells both callers to build their connect text instead.
    case SerialFault::None:
    case SerialFault::Other:
        break;
    }
    return {};
}

// Both the layer and the code must match, so an equal number coming from another layer is not
// taken for kDeviceNotListening or kProfileNotUpdatable.
bool Is(const Outcome& cause, StatusLayer layer, int code) {
    return cause.layer == layer && cause.code == code;
}

// The first connection failed, the port itself did not.
std::string ConnectFailureText(const TextNames& names, const Outcome& cause, std::string_view found,
                               std::uint32_t foundVersion) {
    const std::string port = Join({"\"", names.port, "\""});
    // The device never answered: the text names the expected instrument and carries no error
    // number.
    if (Is(cause, StatusLayer::Device, kDeviceNotListening)) {
        return Join({"The ", names.caption, " is unable to connect to your ", names.name,
                     "\n on Comm Port ", port,
                     ".\n\nPlease check your serial cable and Comm Port choice."});
    }
    // The device answered but cannot be updated. With a known identity, the text names it and its
    // raw version number, so version 123 is shown as "running version 123.". With an empty name,
    // it is called an unknown device and the user is asked to check it.
    if (Is(cause, StatusLayer::Profile, kProfileNotUpdatable)) {
        if (!found.empty()) {
            return Join({"The ", names.caption, " does not support your ", found, "\n",
                         "running version ", Number(foundVersion), "."});
        }
        return Join({"The ", names.caption, " is unable to connect to your unknown device",
                     "\n on Comm Port ", port,
                     ".\n\nPlease check your serial cable and Comm Port choice.\n\n",
                     "Please verify the device connected is a \"", names.name,
                     "\" and has a version of\nfirmware that supports updates."});
    }
    // Any other cause gets the generic connect text plus the Outcome's box code, so failures
    // without their own wording can still be told apart.
    return Join({"The ", names.caption, " is unable to connect to your ", names.name,
                 "\n on Comm Port ", port,
                 ".\n\nPlease check your serial cable and Comm Port choice.\nError ",
                 Number(OutcomeBoxCode(cause))});
}

} // namespace

// A port fault's text wins. Only when PortFailureText returns empty is the connect text built, and
// both go under the Connection Error title.
BoxText ConnectFailureBox(const TextNames& names, const Outcome& cause, std::string_view found,
                          std::uint32_t foundVersion) {
    std::string text = PortFailureText(names, cause);
    if (text.empty()) {
        text = ConnectFailureText(names, cause, found, foundVersion);
    }
    return {text, std::string(kTitleConnectionError)};
}

BoxText WrongDeviceBox(const TextNames& names, std::string_view found) {
    return {
        Join({"The ", names.caption, " expected to find a ", names.name, ";\nhowever, it found a ",
              found, ".\n\nThis updater can not update a ", found, "."}),
        std::string(kTitleWrongDevice)};
}

BoxText NewerFirmwareQuestion(const TextNames& names) {
    return {Join({"The firmware in your ", names.name,
                  "\nis newer than the version in this updater.\n\n",
                  "Are you sure you want to load older firmware."}),
            std::string(kTitleNewerFirmware)};
}

BoxText BatteryLowBox() {
    return {"The battery power is too low!\n\n"
            "Please replace the batteries before running this updater.",
            std::string(kTitleBatteriesTooLow)};
}

// Worded as a question: OK to go on loading the new firmware, CANCEL to try the retrieve again.
BoxText SettingsRetrieveQuestion(const TextNames& names) {
    return {Join({"The ", names.caption, " could not retrieve the settings from your ", names.name,
                  ".\nThis can happen when an intrument is new or doesn't have ",
                  "a serial number set yet.\n\nClick OK to continue loading new firmware.",
                  "\nClick CANCEL to try retrieving the settings again."}),
            std::string(kTitleSettingsRetrieveError)};
}

// Unlike the question above, this box offers no choice and carries the general Settings Error
// title.
BoxText SettingsSaveFailedBox(const TextNames& names) {
    return {Join({"This ", names.caption, " could not retrieve the settings from your ", names.name,
                  ".\nPlease try again or contact Quenta for help."}),
            std::string(kTitleSettingsError)};
}

BoxText NoLoaderBox(const TextNames& names) {
    return {Join({"This ", names.name, " does not have a working firmware loader.",
                  "\n\nPlease contact Quenta for help."}),
            std::string(kTitleLoaderError)};
}

BoxText LoaderConnectFailedBox(const TextNames& names) {
    return {Join({"The ", names.caption, " is unable to connect to the firmware loader in your ",
                  names.name, ".\n\nPlease try again."}),
            std::string(kTitleLoaderError)};
}

// Returns only the text, with the code in brackets, for example "[Error -5]"; the caller supplies
// the title.
std::string LoaderErrorText(const TextNames& names, int code) {
    return Join({"The ", names.caption, " encountered an error working with your ", names.name,
                 ".\n\nPlease try again.\n\n[Error ", Number(code), "]"});
}

BoxText CorruptFirmwareBox(const TextNames& names) {
    return {Join({"The new firmware for your ", names.name,
                  " is corrupt!\n\nPlease try again or contact Quenta."}),
            std::string(kTitleFirmwareError)};
}

BoxText SettingsFileMissingBox(const TextNames& names) {
    return {Join({"The ", names.caption, " couldn't find the settings file for your ", names.name,
                  ".\n\nPlease try again or contact Quenta for help."}),
            std::string(kTitleSettingsError)};
}

// The read status follows as "Error: " and its number, unlike the bracketed codes of the restore
// and loader texts.
BoxText SettingsFileUnreadableBox(const TextNames& names, int status) {
    return {
        Join({"The ", names.caption, " failed to read the settings file for your ", names.name,
              ".\n\nPlease try again or contact Quenta for help.", "\n\nError: ", Number(status)}),
        std::string(kTitleSettingsError)};
}

BoxText SomeSettingsRefusedBox(const TextNames& names) {
    return {Join({"The ", names.caption, " failed to restore some of the settings for your ",
                  names.name, ".\n\nPlease check the settings after this updater is finished."}),
            std::string(kTitleSettingsError)};
}

BoxText SettingsRestoreFailedBox(const TextNames& names, int status) {
    return {Join({"The ", names.caption, " failed to restore the settings for your ", names.name,
                  ".\n\nPlease try again.\n\n[Error ", Number(status), "]"}),
            std::string(kTitleSettingsError)};
}

BoxText DataChipErrorBox(const TextNames& names) {
    // The name and "because" have always been joined without a space.
    return {Join({"The ", names.caption, " was unable to erase the data in your ", names.name,
                  "because the data storage chip is reporting errors.\n\nPlease contact Quenta "
                  "for help."}),
            std::string(kTitleDataEraseError)};
}

BoxText DataEraseFailedBox(const TextNames& names, int status) {
    return {Join({"The ", names.caption, " was unable to erase the data in your ", names.name,
                  ".\nPlease try again.\n[Error: ", Number(status), "]"}),
            std::string(kTitleDataEraseError)};
}

// The sensor run reuses the port texts unchanged. Otherwise its text names the communication
// device, not the sensor, since the port connects to the comm device.
BoxText SensorConnectFailureBox(const TextNames& names, const Outcome& cause) {
    if (std::string text = PortFailureText(names, cause); !text.empty()) {
        return {text, std::string(kTitleConnectionError)}; // the port's own texts are the same
    }
    std::string text =
        Join({"The ", names.caption, " is unable to connect to your communication device",
              "\n on Comm Port \"", names.port,
              "\".\n\nPlease check your serial cable and Comm Port choice."});
    // The error number is appended for every cause except a device that never answered, as in the
    // instrument's connect text.
    if (!Is(cause, StatusLayer::Device, kDeviceNotListening)) {
        text += Join({"\nError ", Number(OutcomeBoxCode(cause))});
    }
    return {text, std::string(kTitleConnectionError)};
}

BoxText NotACommDeviceBox(const TextNames& names, std::string_view found) {
    return {
        Join({"The ", names.caption, " expected to find an TERRO Comm Device (TCD or FieldCheck)",
              ";\nhowever, it found a ", found, ".\n\nThis updater can not work with a ", found,
              "."}),
        std::string(kTitleWrongDevice)};
}

BoxText CommDeviceTooOldBox(std::string_view comm, std::int32_t version, char revision) {
    // The version as "0.00": 123 is "1.23".
    const std::int32_t magnitude = version < 0 ? -version : version;
    // Adding 100 before dropping the first digit pads the hundredths to two places: 7 gives 107,
    // then "07", so 7 reads "0.07"; 123 gives 123, then "23".
    const std::string hundredths = std::to_string(100 + magnitude % 100).substr(1);
    // The sign is written apart from the magnitude, so -105 shows as "-1.05": magnitude 105 gives
    // 1 and "05".
    const std::string shown =
        Join({version < 0 ? "-" : "", Number(magnitude / 100), ".", hundredths});
    // The revision character becomes a one-character view of the parameter, which lives until Join
    // has copied it.
    return {Join({"Your ", comm, " version ", shown, " with hardware revision '",
                  std::string_view(&revision, 1), "' ",
                  "doesn't\nsupport bootstrapping digital sensors.\n\nPlease use a supported "
                  "TERRO Comm Device (TCD or FieldCheck)"}),
            std::string(kTitleWrongDeviceVersion)};
}

BoxText CommDeviceBatteryLowBox() {
    return {"The battery power in the TCD is too low!\n\n"
            "Please replace the batteries before running this updater.",
            std::string(kTitleBatteriesTooLow)};
}

BoxText LoaderEngineFailedBox(const TextNames& names) {
    return {Join({"The ", names.caption,
                  " is unable to start the QuenBSL engine.\n\nPlease try again."}),
            std::string(kTitleLoaderError)};
}

// The sensor run asks the very same question as the instrument run, with names.name holding the
// sensor type's name.
BoxText SensorSettingsRetrieveQuestion(const TextNames& names) {
    return SettingsRetrieveQuestion(names); // the instrument's question, word for word
}

// Shows the sensor's claimed type beside names.name and asks whether to load the firmware for
// names.name anyway.
BoxText SensorTypeQuestion(const TextNames& names, std::string_view claimedType) {
    return {Join({"The attached sensor is claiming to be a \"", claimedType, "\"\n\n",
                  "This firmware updater is for a \"", names.name, "\".\n\n",
                  "Are you sure you want to load the firmware for a ", names.name, "?\n"}),
            std::string(kTitleWrongSensorType)};
}

BoxText SensorNoLoaderBox() {
    // The sentence has always ended with two full stops.
    return {Join({"This digital sensor does not have a working firmware loader.",
                  ".\n\nPlease contact Quenta for help."}),
            std::string(kTitleLoaderError)};
}

// The restore covers the sensor's calibration and address, so on failure the user is told to
// recalibrate and check the address.
BoxText SensorRestoreFailedBox(const TextNames& names, int status) {
    return {Join({"The ", names.caption, " failed to restore the calibration and address\n",
                  "for your ", names.name,
                  ".\n\nPlease calibrate this sensor and check the address.\n\n[Error ",
                  Number(status), "]"}),
            std::string(kTitleSettingsError)};
}

// The text tells the user the firmware will pick the type itself, so this failure reads as a
// notice carrying its status.
BoxText SensorTypeFailedBox(const TextNames& names, int status) {
    return {Join({"The ", names.caption, " failed to set the sensor type for your ", names.name,
                  ".\n\nThe sensor type will be auto-determined by the firmware.\n\n[Error ",
                  Number(status), "]"}),
            std::string(kTitleSettingsError)};
}

// The sensor run's own status lines name the comm device's battery and a digital sensor, not
// names.name.
std::string StatusCheckingCommDeviceBattery() {
    return "Checking TCD battery power...";
}
std::string StatusSavingSensorSettings() {
    return "Saving settings for this digital sensor...";
}

std::string StatusCheckingBattery() {
    return "Checking battery power...";
}
std::string StatusSavingSettings(std::string_view name) {
    return Join({"Saving settings for this ", name, "..."});
}
std::string StatusStartingLoader() {
    return "Starting the firmware loader...";
}
std::string StatusErasing() {
    return "Erasing firmware memory...";
}
std::string StatusUploading() {
    return "Uploading new firmware code...";
}
std::string StatusRestarting(std::string_view name) {
    return Join({"Restarting the ", name, ", please wait..."});
}
std::string StatusCheckingFirmware() {
    return "Checking new firmware...";
}
std::string StatusRestoring() {
    return "Restoring settings...";
}
std::string StatusErasingData() {
    return "Erasing old data...";
}

std::string CaptionFor(std::string_view name) {
    return Join({name, " Firmware Updater"});
}
// The three connect labels cover a run in progress, no run, and a finished run.
std::string ConnectLabelRunning(std::string_view name) {
    return Join({"Do NOT disconnect ", name, " until finished."});
}
std::string ConnectLabelIdle(std::string_view name) {
    return Join({"Connect ", name, " to computer comm port."});
}
std::string ConnectLabelDone(std::string_view name) {
    return Join({"You may disconnect your ", name, " now."});
}
std::string StatusConnecting(std::string_view name) {
    return Join({"Connecting to ", name, "..."});
}
// Whole seconds as given: 42 gives "Successfully updated firmware in 42 seconds."
std::string StatusSuccess(std::uint32_t seconds) {
    return Join({"Successfully updated firmware in ", Number(seconds), " seconds."});
}
std::string SettingsFileName(std::string_view name) {
    return Join({name, ".settings.txt"});
}

// Takes the caption and name directly rather than TextNames, as do the other start-up notices
// below.
BoxText EraseWarningBox(std::string_view caption, std::string_view name) {
    return {Join({"WARNING: The ", caption, " will erase all measurment data\n stored in your ",
                  name, ".\n\n Please download any data you want to save before continuing."}),
            std::string(kTitleEraseWarning)};
}

// Two loader engine codes have their own wording: out of memory and a failed image check. Any
// other status is shown as "[Error: n]" with its number.
BoxText LaunchErrorBox(std::string_view caption, int status) {
    std::string text;
    if (status == kBSLNoMemory) {
        text = Join({"The ", caption, " ran out of memory while allocating internal buffers.\n\n",
                     "Please restart this application and try again."});
    } else if (status == kBSLImageCheckFailed) {
        text = Join({"The internal firware file for this ", caption, " is corrupt.\n\n",
                     "Please restart this application and try again."});
    } else {
        text = Join({"The ", caption, " got an unexpected error starting up.\n", "[Error: ",
                     Number(status), "]\n\n", "Please restart this application and try again."});
    }
    return {text, std::string(kTitleLaunchError)};
}

BoxText CalibrationBox() {
    return {"Updating the firmware in your Lumex CR-70 requires you to calibrate\n"
            "the internal sensors using the external sensor as a reference.\n\n"
            "Please see your CR-70 user manual for probe calibration instructions.\n\n"
            "Please also reset the Daylight Savings setting in your Lumex CR-70.",
            std::string(kTitleCalibrate)};
}

// The close guard's box; its text asks the user to click OK and carry on with the update.
BoxText DontQuitBox(std::string_view caption, std::string_view name) {
    return {Join({"The ", caption, " is updating your ", name,
                  "!\nThis process should NOT be interrupted.\n\n", "Your ", name,
                  " may be unusable or have missing settings\n",
                  "until you complete the firmware update process.\n\n",
                  "Click OK to continue updating your", name, ".\n"}),
            std::string(kTitleDontQuit)};
}

// --- Settings safety: the journal, the lock and the restore read back ---

BoxText UpdateInProgressBox(const TextNames& names, std::string_view lockFile) {
    // Tells the user another run holds the lock beside lockFile and that only one update may use
    // those settings at once.
    return {Join({"Another ", names.caption, " is updating a ", names.name,
                  " with the settings kept beside\n", lockFile, ".\n\nOnly one update of a ",
                  names.name,
                  " may use these settings at a time.\nPlease wait until it has finished, "
                  "then try again."}),
            std::string(kTitleUpdateInProgress)};
}

// folder and the system's reason are shown as given, the reason in parentheses, and the text
// states that nothing was erased.
BoxText DataFolderBox(const TextNames& names, std::string_view folder, std::string_view reason) {
    return {Join({"The ", names.caption, " could not write the settings of your ", names.name,
                  " to the folder\n", folder, "\n(", reason,
                  ").\n\nNothing was erased. Please make the folder writable or free some space, "
                  "then try again."}),
            std::string(kTitleSettingsError)};
}

// The text describes an instrument on new firmware with no serial number or name. It asks OK to
// restore owner's settings from file into it, or CANCEL to stop and keep them.
BoxText JournalRestoreQuestion(const TextNames& names, std::string_view owner,
                               std::string_view file) {
    return {
        Join({"This ", names.name,
              " runs the new firmware but holds no serial number and no name:\nan update of "
              "it was cut short after its settings were saved.\n\nThe saved settings are "
              "those of the ",
              names.name, " with ", owner, "\n(", file, ").\n\nClick OK to restore them into this ",
              names.name, ".\nClick CANCEL to stop; the saved settings are kept."}),
        std::string(kTitleSavedSettingsFound)};
}

// list sits between two line breaks; the text says no candidate is restored and all are kept.
BoxText SeveralJournalsBox(const TextNames& names, std::string_view list) {
    return {Join({"Several saved settings could belong to this ", names.name, ":\n", list, "\nThe ",
                  names.caption,
                  " will not guess whose they are, so it restores none of them.\nAll are kept: "
                  "restore the right file into this ",
                  names.name, " with the settings restore command."}),
            std::string(kTitleSettingsError)};
}

// The text says the listed journals belong to another instrument and are kept, while this one's
// settings go to files of its own.
BoxText JournalsWaitingBox(const TextNames& names, std::string_view list) {
    return {Join({"Settings saved from another ", names.name, " still wait to be restored:\n", list,
                  "\nThey are kept. Connect that ", names.name,
                  " and update it again to restore them.\nThe settings of this ", names.name,
                  " are saved to files of its own."}),
            std::string(kTitleSavedSettingsWaiting)};
}

// An information box with no question, naming owner and file on separate lines.
BoxText RestoringFromJournalBox(const TextNames& names, std::string_view owner,
                                std::string_view file) {
    return {Join({"Restoring the saved settings of the ", names.name, " with ", owner, "\nfrom ",
                  file, "."}),
            std::string(kTitleSettingsRestore)};
}

// found is what the instrument answering after the restart reports; the text says nothing was
// restored and the saved settings are kept.
BoxText OtherInstrumentBox(const TextNames& names, std::string_view found) {
    return {Join({"The ", names.name,
                  " that answered after the restart is not the one whose settings were saved\n(it "
                  "reports ",
                  found, ").\n\nNothing was restored; the saved settings are kept. Connect the ",
                  names.name, " that was being updated and run the update again."}),
            std::string(kTitleWrongDevice)};
}

// why goes on its own line after a colon; the text says the old firmware still runs because
// nothing was erased.
BoxText ImageDoesNotFitBox(const TextNames& names, std::string_view why) {
    return {Join({"The firmware image does not fit the memory of your ", names.name, ":\n", why,
                  "\n\nNothing was erased; the ", names.name, " still runs its old firmware."}),
            std::string(kTitleUploadError)};
}
