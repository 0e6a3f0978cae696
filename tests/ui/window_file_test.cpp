// Firmware files opened from the window: the switch to the file's instrument
// type and the messages for files that cannot be used.

#include "window_fixture.h"

#include <filesystem>
#include <fstream>

namespace {

// Every chosen file has the same valid TCD content and differs only in its name, so each test
// shows what the window derives from the file name alone.
class FirmwareFileTest : public WindowTest {
protected:
    // A valid TI-Text file (the TCD image's content) under `name`, chosen next.
    void choose(const std::string& name) {
        const std::string path = data.file(name);
        // Overwriting lets the same name be chosen again within the test's data directory.
        std::filesystem::copy_file(QUEN_FIRMWARE_DIR "/TCD 1-04.txt", path,
                                   std::filesystem::copy_options::overwrite_existing);
        chosenFile = QString::fromStdString(path);
    }
    // The menu action reads chosenFile as the answer of the fixture's file dialog.
    void openFile() { control<QAction>("OpenFirmwareFile1")->trigger(); }
};

TEST_F(FirmwareFileTest, AFileOfAnotherTypeSwitchesTheWindowToIt) {
    open({"-rep"});
    // The content is the TCD image, but the name says KV30 3-12; the name wins, giving Kv30 with
    // version 312, shown as 3.12.
    choose("KV30 3-12.txt");
    openFile();
    // No message box appears for a usable file; on failure, the titles of any boxes shown are
    // printed.
    EXPECT_TRUE(boxes.shown().empty()) << ::testing::PrintToString(boxes.titles());
    EXPECT_EQ(text("userText2"), "KV30 3.12");
    EXPECT_EQ(text("userText1"), "This utility updates Kv30 firmware to");
    EXPECT_EQ(text("commLabel"), "Connect to Kv30 with Comm Port");
    EXPECT_EQ(text("lblConnect"), "Connect Kv30 to computer comm port.");
    EXPECT_EQ(window->choices().instrumentName, "Kv30");
    EXPECT_EQ(window->choices().expectedVersion, 312U);
    // The settings file follows the new instrument's name.
    EXPECT_EQ(std::filesystem::path(window->state().settingsFilePath).filename(),
              "Kv30.settings.txt");
    // The caption stays the build's; Help and About name the file's instrument.
    EXPECT_EQ(window->windowTitle().toStdString(), "TCD Firmware Updater");
    control<QAction>("Help2")->trigger();
    control<QAction>("About1")->trigger();
    ASSERT_EQ(boxes.shown().size(), 2U);
    // rfind from position 0 equal to 0 means the help text starts with this line.
    EXPECT_EQ(boxes.shown()[0].text.rfind("The TCD Firmware Updater replaces the firmware that "
                                          "operates your Kv30.\n",
                                          0),
              0U);
    EXPECT_EQ(boxes.shown()[1].title, "About Kv30 Firmware Updater");
}

TEST_F(FirmwareFileTest, AFileNamingNoTypeStaysWithTheBuildsType) {
    open({"-rep"});
    choose("firmware.txt");
    openFile();
    // A name with no known type gives exactly one warning, and the window keeps the build's TCD
    // type.
    ASSERT_EQ(boxes.shown().size(), 1U);
    EXPECT_EQ(boxes.shown()[0].title, "File Name Error");
    EXPECT_EQ(boxes.shown()[0].kind, NoticeKind::Warning);
    EXPECT_EQ(boxes.shown()[0].text,
              "The TCD Firmware Updater could not detirmine the instrument type\nfrom the file "
              "name \"firmware.txt\".\n\nInstrument type set to the default (for this build): "
              "\"TCD\".");
    EXPECT_EQ(window->state().loader.imageType, static_cast<std::uint8_t>(DeviceType::TCD));
    EXPECT_EQ(window->choices().instrumentName, "TCD");
    EXPECT_EQ(window->choices().expectedVersion, 104U);
    EXPECT_EQ(text("userText2"), "TCD 1.04");
}

TEST_F(FirmwareFileTest, FilesThatCannotBeUsedAreNamedAndChangeNothing) {
    // With no ports listed, Start stays disabled whatever file is loaded.
    ports = {};
    open({"-rep"});
    const std::string notFirmware = data.file("notes.txt");
    std::ofstream(notFirmware) << "hello\n";
    chosenFile = QString::fromStdString(notFirmware);
    openFile();
    // This path is never created, so opening it fails.
    chosenFile = QString::fromStdString(data.file("vanished.txt"));
    openFile();
    // An empty choice stands for a cancelled dialog and shows no box, so only two boxes appear.
    chosenFile.clear(); // cancelled
    openFile();
    ASSERT_EQ(boxes.shown().size(), 2U);
    EXPECT_EQ(boxes.shown()[0].title, "File Error");
    EXPECT_EQ(boxes.shown()[0].kind, NoticeKind::Error);
    EXPECT_EQ(boxes.shown()[0].text, "The file \"notes.txt\" is not a valid firmware file.\n"
                                     "Please choose a new firmware file to open.");
    EXPECT_EQ(boxes.shown()[1].text,
              "The TCD Firmware Updater could not opening \"vanished.txt\".\n"
              "Please try again.\nError -2");
    // After both failures, the window still shows the build's own firmware.
    EXPECT_EQ(text("userText2"), "TCD 1.04");
    EXPECT_FALSE(control<QPushButton>("btnStart")->isEnabled());
}

TEST_F(FirmwareFileTest, AFileLoadedWithoutAPortLeavesStartDisabled) {
    // Even a file that loads and switches the type cannot enable Start or the update action
    // without a port.
    ports = {};
    open({"-rep"});
    choose("KV30 3-12.txt");
    openFile();
    EXPECT_EQ(text("userText2"), "KV30 3.12");
    EXPECT_FALSE(control<QPushButton>("btnStart")->isEnabled());
    EXPECT_FALSE(control<QAction>("UpdateFirmware1")->isEnabled());
}

TEST_F(FirmwareFileTest, WithoutRepModeNoFileIsOpened) {
    open();
    choose("KV30 3-12.txt");
    openFile();
    // Without -rep, opening a file leaves the instrument as the build's TCD.
    EXPECT_EQ(window->choices().instrumentName, "TCD");
}

} // namespace
