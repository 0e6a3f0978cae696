// Every text of an update run against the words the users know, exactly,
// spelling included.
#include "update/update_texts.h"

#include "update/outcome.h"

#include "device/device_link.h"
#include "profile/profile_context.h"

#include <gtest/gtest.h>

namespace {

// The names every text below is built from: the updater's caption, the device and the port as it
// is shown. Each expected string spells them out in full.
const TextNames kNames{"TCD Firmware Updater", "TCD", "COM3 (USB Serial Port)"};

// A port the operating system refused, as the channel records it (the
// numbers are Windows' own; the kind is what decides the words).
Outcome PortRefused(SerialFault kind, int number) {
    // The channel's outcome for a refused port: the serial layer, the system-error code and a
    // detail of the refusal's kind with the system's number.
    return {StatusLayer::Serial, kSerialSystemError, {kind, number}};
}

// One row: the box as built by the code under test when the table is made, and the text and title
// it must have.
struct TextCase {
    const char* name;
    // Built once, when the suite is instantiated, before any test runs.
    BoxText box;
    // Compared whole, newlines included, so any change to a text builder must be made here byte
    // for byte.
    const char* text;
    const char* title;
};

// Found by gtest for the parameter type, so a failing row prints its name instead of its bytes.
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

// Parameterised only by the table; it needs no setup of its own.
class BoxTexts : public ::testing::TestWithParam<TextCase> {};

// Text and title are checked apart, so a failure says which of the two is off.
TEST_P(BoxTexts, AreExactly) {
    const TextCase& c = GetParam();
    EXPECT_EQ(c.box.text, c.text);
    // The title is checked exactly as well. Different boxes share titles such as "Connection
    // Error" or "Settings Error", so the text alone tells them apart.
    EXPECT_EQ(c.box.title, c.title);
}

// Worked cases from the rows. A serial refusal's kind picks the wording: PortInUse and PortMissing
// name the port, NotASerialPort and IsFolder name the CLI's ports command, and Other adds the
// number. With kProfileNotUpdatable, a device name and version give the "does not support" text,
// while an empty name gives the unknown-device text. Sensor boxes say "communication device"
// instead of the device name. LaunchErrorBox has its own texts for -60 and -101, and any other
// code, such as -7, gets the generic text with the number. The LoaderError row passes its own
// title, so only LoaderErrorText is tested.
INSTANTIATE_TEST_SUITE_P(
    Update, BoxTexts,
    ::testing::Values(
        TextCase{"PortInUse",
                 ConnectFailureBox(kNames, PortRefused(SerialFault::PortInUse, 5), "", 0),
                 "Comm Port \"COM3 (USB Serial Port)\" is already in use by another "
                 "application.\nPlease choose a new Comm Port to use or quit the application "
                 "using this port.",
                 "Connection Error"},
        TextCase{"PortMissing",
                 ConnectFailureBox(kNames, PortRefused(SerialFault::PortMissing, 2), "", 0),
                 "Comm Port \"COM3 (USB Serial Port)\" isn't available.\nPlease choose a new "
                 "Comm Port to use.",
                 "Connection Error"},
        TextCase{"NoAnswer",
                 ConnectFailureBox(kNames, {StatusLayer::Device, kDeviceNotListening, {}}, "", 0),
                 "The TCD Firmware Updater is unable to connect to your TCD\n on Comm Port \"COM3 "
                 "(USB Serial Port)\".\n\nPlease check your serial cable and Comm Port choice.",
                 "Connection Error"},
        TextCase{"NotSupported",
                 ConnectFailureBox(kNames, {StatusLayer::Profile, kProfileNotUpdatable, {}}, "Kv30",
                                   102),
                 "The TCD Firmware Updater does not support your Kv30\nrunning version 102.",
                 "Connection Error"},
        TextCase{"UnknownDevice",
                 ConnectFailureBox(kNames, {StatusLayer::Profile, kProfileNotUpdatable, {}}, "", 0),
                 "The TCD Firmware Updater is unable to connect to your unknown device\n on Comm "
                 "Port \"COM3 (USB Serial Port)\".\n\nPlease check your serial cable and Comm Port "
                 "choice.\n\nPlease verify the device connected is a \"TCD\" and has a version "
                 "of\nfirmware that supports updates.",
                 "Connection Error"},
        TextCase{"OtherConnectError",
                 ConnectFailureBox(kNames, {StatusLayer::Profile, kProfileLoginFailed, {}}, "", 0),
                 "The TCD Firmware Updater is unable to connect to your TCD\n on Comm Port \"COM3 "
                 "(USB Serial Port)\".\n\nPlease check your serial cable and Comm Port "
                 "choice.\nError -25",
                 "Connection Error"},
        // A refusal the user can be told no more about shows the system's
        // number negated, as it always has.
        TextCase{"OtherPortError",
                 ConnectFailureBox(kNames, PortRefused(SerialFault::Other, 87), "", 0),
                 "The TCD Firmware Updater is unable to connect to your TCD\n on Comm Port \"COM3 "
                 "(USB Serial Port)\".\n\nPlease check your serial cable and Comm Port "
                 "choice.\nError -87",
                 "Connection Error"},
        TextCase{"NotASerialPort",
                 ConnectFailureBox(kNames, PortRefused(SerialFault::NotSerialPort, 25), "", 0),
                 "COM3 (USB Serial Port) is not a serial port. Name the port the instrument's "
                 "cable or adapter is on (quenbsl-cli ports lists them).",
                 "Connection Error"},
        TextCase{"PortIsAFolder",
                 ConnectFailureBox(kNames, PortRefused(SerialFault::IsFolder, 21), "", 0),
                 "COM3 (USB Serial Port) is a folder, not a serial port. Name the port the "
                 "instrument's cable or adapter is on (quenbsl-cli ports lists them).",
                 "Connection Error"},
        TextCase{"SensorPortInUse",
                 SensorConnectFailureBox(kNames, PortRefused(SerialFault::PortInUse, 16)),
                 "Comm Port \"COM3 (USB Serial Port)\" is already in use by another "
                 "application.\nPlease choose a new Comm Port to use or quit the application "
                 "using this port.",
                 "Connection Error"},
        TextCase{"SensorNoAnswer",
                 SensorConnectFailureBox(kNames, {StatusLayer::Device, kDeviceNotListening, {}}),
                 "The TCD Firmware Updater is unable to connect to your communication device\n "
                 "on Comm Port \"COM3 (USB Serial Port)\".\n\nPlease check your serial cable and "
                 "Comm Port choice.",
                 "Connection Error"},
        TextCase{"SensorOtherError",
                 SensorConnectFailureBox(kNames, {StatusLayer::Device, kDeviceErrorAnswer, {}}),
                 "The TCD Firmware Updater is unable to connect to your communication device\n "
                 "on Comm Port \"COM3 (USB Serial Port)\".\n\nPlease check your serial cable and "
                 "Comm Port choice.\nError -34",
                 "Connection Error"},
        TextCase{"WrongDevice", WrongDeviceBox(kNames, "Kv30"),
                 "The TCD Firmware Updater expected to find a TCD;\nhowever, it found a "
                 "Kv30.\n\nThis updater can not update a Kv30.",
                 "Wrong Device"},
        TextCase{"Newer", NewerFirmwareQuestion(kNames),
                 "The firmware in your TCD\nis newer than the version in this updater.\n\nAre you "
                 "sure you want to load older firmware.",
                 "Newer Firmware"},
        TextCase{"Battery", BatteryLowBox(),
                 "The battery power is too low!\n\nPlease replace the batteries before running "
                 "this updater.",
                 "Batteries Too Low"},
        TextCase{"RetrieveQuestion", SettingsRetrieveQuestion(kNames),
                 "The TCD Firmware Updater could not retrieve the settings from your TCD.\nThis "
                 "can happen when an intrument is new or doesn't have a serial number set "
                 "yet.\n\nClick OK to continue loading new firmware.\nClick CANCEL to try "
                 "retrieving the settings again.",
                 "Settings Retrieve Error"},
        TextCase{"SaveFailed", SettingsSaveFailedBox(kNames),
                 "This TCD Firmware Updater could not retrieve the settings from your TCD.\nPlease "
                 "try again or contact Quenta for help.",
                 "Settings Error"},
        TextCase{"NoLoader", NoLoaderBox(kNames),
                 "This TCD does not have a working firmware loader.\n\nPlease contact Quenta for "
                 "help.",
                 "Firmware Loader Error"},
        TextCase{"LoaderConnect", LoaderConnectFailedBox(kNames),
                 "The TCD Firmware Updater is unable to connect to the firmware loader in your "
                 "TCD.\n\nPlease try again.",
                 "Firmware Loader Error"},
        TextCase{"LoaderError", BoxText{LoaderErrorText(kNames, -40), "x"},
                 "The TCD Firmware Updater encountered an error working with your TCD.\n\nPlease "
                 "try again.\n\n[Error -40]",
                 "x"},
        TextCase{"Corrupt", CorruptFirmwareBox(kNames),
                 "The new firmware for your TCD is corrupt!\n\nPlease try again or contact Quenta.",
                 "Firmware Error"},
        TextCase{"FileMissing", SettingsFileMissingBox(kNames),
                 "The TCD Firmware Updater couldn't find the settings file for your TCD.\n\nPlease "
                 "try again or contact Quenta for help.",
                 "Settings Error"},
        TextCase{"FileUnreadable", SettingsFileUnreadableBox(kNames, -105),
                 "The TCD Firmware Updater failed to read the settings file for your "
                 "TCD.\n\nPlease try again or contact Quenta for help.\n\nError: -105",
                 "Settings Error"},
        TextCase{"SomeRefused", SomeSettingsRefusedBox(kNames),
                 "The TCD Firmware Updater failed to restore some of the settings for your "
                 "TCD.\n\nPlease check the settings after this updater is finished.",
                 "Settings Error"},
        TextCase{"RestoreFailed", SettingsRestoreFailedBox(kNames, -102),
                 "The TCD Firmware Updater failed to restore the settings for your TCD.\n\nPlease "
                 "try again.\n\n[Error -102]",
                 "Settings Error"},
        TextCase{"DataChip", DataChipErrorBox(kNames),
                 "The TCD Firmware Updater was unable to erase the data in your TCDbecause the "
                 "data storage chip is reporting errors.\n\nPlease contact Quenta for help.",
                 "Data Erase Error"},
        TextCase{"DataErase", DataEraseFailedBox(kNames, -30),
                 "The TCD Firmware Updater was unable to erase the data in your TCD.\nPlease try "
                 "again.\n[Error: -30]",
                 "Data Erase Error"},
        TextCase{"EraseWarning", EraseWarningBox("Kv30 Firmware Updater", "Kv30"),
                 "WARNING: The Kv30 Firmware Updater will erase all measurment data\n stored in "
                 "your Kv30.\n\n Please download any data you want to save before continuing.",
                 "Data Erase Warning"},
        TextCase{"LaunchMemory", LaunchErrorBox("TCD Firmware Updater", -60),
                 "The TCD Firmware Updater ran out of memory while allocating internal "
                 "buffers.\n\nPlease restart this application and try again.",
                 "Application Launch Error"},
        TextCase{"LaunchCorrupt", LaunchErrorBox("TCD Firmware Updater", -101),
                 "The internal firware file for this TCD Firmware Updater is corrupt.\n\nPlease "
                 "restart this application and try again.",
                 "Application Launch Error"},
        TextCase{"LaunchOther", LaunchErrorBox("TCD Firmware Updater", -7),
                 "The TCD Firmware Updater got an unexpected error starting up.\n[Error: "
                 "-7]\n\nPlease restart this application and try again.",
                 "Application Launch Error"},
        TextCase{"Calibrate", CalibrationBox(),
                 "Updating the firmware in your Lumex CR-70 requires you to calibrate\nthe "
                 "internal sensors using the external sensor as a reference.\n\nPlease see your "
                 "CR-70 user manual for probe calibration instructions.\n\nPlease also reset the "
                 "Daylight Savings setting in your Lumex CR-70.",
                 "Please Calibrate Your CR-70"},
        TextCase{"DontQuit", DontQuitBox("TCD Firmware Updater", "TCD"),
                 "The TCD Firmware Updater is updating your TCD!\nThis process should NOT be "
                 "interrupted.\n\nYour TCD may be unusable or have missing settings\nuntil you "
                 "complete the firmware update process.\n\nClick OK to continue updating "
                 "yourTCD.\n",
                 "Don't Quit Now!"}),
    [](const auto& test) { return std::string(test.param.name); });

// Short texts built from a device name or a number, checked exactly as the boxes are.
TEST(UpdateTexts, StatusLinesAndLabels) {
    EXPECT_EQ(StatusSavingSettings("TCD"), "Saving settings for this TCD...");
    EXPECT_EQ(StatusRestarting("TCD"), "Restarting the TCD, please wait...");
    EXPECT_EQ(StatusConnecting("TCD"), "Connecting to TCD...");
    // The number of seconds is written as given, with no rounding or unit change.
    EXPECT_EQ(StatusSuccess(65), "Successfully updated firmware in 65 seconds.");
    EXPECT_EQ(ConnectLabelRunning("TCD"), "Do NOT disconnect TCD until finished.");
    EXPECT_EQ(ConnectLabelIdle("TCD"), "Connect TCD to computer comm port.");
    EXPECT_EQ(ConnectLabelDone("TCD"), "You may disconnect your TCD now.");
    // The device name followed by ".settings.txt", the same ending the simulated tests look for in
    // the data folder.
    EXPECT_EQ(SettingsFileName("TCD"), "TCD.settings.txt");
    // The device name followed by " Firmware Updater", which gives the same caption kNames uses
    // above.
    EXPECT_EQ(CaptionFor("TCD"), "TCD Firmware Updater");
}

} // namespace
