// The window's decisions without a toolkit: start-up for each command line,
// the texts of the builds, the port list, the options kept between starts,
// firmware files, Help and About, the timers and the close guard.

#include "logic_fixture.h"

#include <filesystem>
#include <fstream>

namespace {

// One row of the start-up table: the command line and the menu state it must produce. The two
// flags also stand for the logic's own repMode and factoryMode choices, so one row checks both the
// view and the choices.
struct StartCase {
    const char* name;
    std::vector<std::string> arguments;
    bool fileItem;     // "&Open Firmware File..." enabled
    bool factoryItems; // "&Replace Serial Number" and "&Don't Erase Data" shown
};

// Each StartCase row runs as its own test, with the fixture's fresh view, store and data folder.
class StartUp : public LogicTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUp, ShowsTheItemsOfItsCommandLine) {
    // One port is offered so that Start and Update have a port to act on. With none, both stay
    // disabled, as the no-ports test below shows.
    ports = {Port("COM3")};
    open(GetParam().arguments);
    EXPECT_EQ(view.enabled(Control::OpenFirmwareFile1), GetParam().fileItem);
    EXPECT_EQ(view.visible(Control::PromptforSerialNumber1), GetParam().factoryItems);
    EXPECT_EQ(view.visible(Control::DontEraseData1), GetParam().factoryItems);
    // These four items belong to the sensor build. The standard build hides them for every command
    // line in the table.
    for (const Control item : {Control::N3, Control::Set1, Control::N4TR1, Control::TXTM1}) {
        EXPECT_FALSE(view.visible(item)); // the digital sensor build's only
    }
    EXPECT_TRUE(view.enabled(Control::UpdateFirmware1));
    EXPECT_TRUE(view.enabled(Control::btnStart));
    EXPECT_EQ(view.defaultButton, Control::btnStart);
    // The TCD keeps its data in an update: no erase warning is armed.
    EXPECT_TRUE(view.armed.empty());
    // Across the rows, the file item is enabled exactly when rep mode is on, and the factory items
    // are shown exactly when factory mode is on.
    EXPECT_EQ(logic->choices().repMode, GetParam().fileItem);
    EXPECT_EQ(logic->choices().factoryMode, GetParam().factoryItems);
}

// The rows show how the arguments are matched. "-factory" alone also enables the file item, so
// factory mode brings rep mode with it. The match is exact and case-sensitive, so "-Factory" is
// ignored. The dash is required, so "rep" and "/rep" do nothing.
INSTANTIATE_TEST_SUITE_P(
    Window, StartUp,
    ::testing::Values(StartCase{"NoArguments", {}, false, false},
                      StartCase{"Rep", {"-rep"}, true, false},
                      StartCase{"Factory", {"-factory"}, true, true},
                      StartCase{"RepAndFactory", {"-rep", "-factory"}, true, true},
                      StartCase{"CapitalFactoryIsIgnored", {"-Factory"}, false, false},
                      StartCase{"OtherArgumentsAreIgnored", {"-x", "rep", "/rep"}, false, false}),
    [](const ::testing::TestParamInfo<StartCase>& each) { return each.param.name; });

// The texts all come from the build's instrument type and its firmware version, here TCD and 1.04.
TEST_F(LogicTest, StartsWithTheTextsOfTheBuildsInstrument) {
    ports = {Port("COM3")};
    open();
    EXPECT_EQ(view.text(Control::Caption), "TCD Firmware Updater");
    EXPECT_EQ(view.text(Control::userText1), "This utility updates TCD firmware to");
    EXPECT_EQ(view.text(Control::userText2), "TCD 1.04");
    EXPECT_EQ(view.text(Control::lblConnect), "Connect TCD to computer comm port.");
    EXPECT_EQ(view.text(Control::commLabel), "Connect to TCD with Comm Port");
    EXPECT_EQ(view.text(Control::About1), "&About TCD Firmware Updater");
    EXPECT_FALSE(view.visible(Control::statusText));
    EXPECT_EQ(view.bar, 0);
    // The check is an exact equality of doubles. It holds only if the logic computes the write
    // step as this very quotient of 35328 and the loaded image's length.
    EXPECT_EQ(logic->state().hooks.writeStep, 35328.0 / logic->state().loader.imageLength);
    // The version is stored as a number, 1.04 giving 104. The file tests below show 3.12 giving
    // 312 in the same way.
    EXPECT_EQ(logic->state().expectedVersion, 104U);
    EXPECT_EQ(std::filesystem::path(logic->errorsFilePath()).filename(),
              "TCD Firmware Updater.errors.txt");
}

// Opened with "-factory" so that the sensor items are reachable, with the sensor build passed in
// place of the standard one.
TEST_F(LogicTest, TheSensorBuildNamesTheSensorTypeAndTheCommDevice) {
    ports = {Port("COM3")};
    open({"-factory"}, kSensorBuild);
    EXPECT_EQ(view.text(Control::Caption), "4TR Sensor Firmware Updater");
    EXPECT_EQ(view.text(Control::userText1), "This utility updates 4TR Sensor firmware to");
    EXPECT_EQ(view.text(Control::commLabel), "Connect to TCD and Digital Sensor with Comm Port");
    EXPECT_EQ(view.text(Control::lblConnect), "Connect TCD to computer comm port.");
    EXPECT_EQ(std::filesystem::path(logic->errorsFilePath()).filename(),
              "4TR Sensor Firmware Updater.errors.txt");
    for (const Control item : {Control::N3, Control::Set1, Control::N4TR1, Control::TXTM1}) {
        EXPECT_TRUE(view.visible(item));
    }
    // Set1 is shown but not enabled. The other three items are both shown and usable.
    EXPECT_FALSE(view.enabled(Control::Set1));
    EXPECT_TRUE(view.isChecked(Control::N4TR1));

    // Choosing type 125 moves the check mark from N4TR1 to TXTM1 and renames the instrument in the
    // texts, but leaves the caption as it was.
    logic->chooseSensorType(125);
    EXPECT_FALSE(view.isChecked(Control::N4TR1));
    EXPECT_TRUE(view.isChecked(Control::TXTM1));
    // The logic's own record of the check mark must agree with what it told the view.
    EXPECT_TRUE(logic->checked(Control::TXTM1));
    EXPECT_EQ(logic->choices().sensorType, 125);
    EXPECT_EQ(view.text(Control::userText1),
              "This utility updates " + logic->choices().instrumentName + " firmware to");
    EXPECT_NE(logic->choices().instrumentName, "4TR Sensor");
    // The caption keeps the type the window started with.
    EXPECT_EQ(logic->choices().caption, "4TR Sensor Firmware Updater");
}

// The store starts empty, as on a first start, so nothing steers the choice of port. The first
// port listed is taken.
TEST_F(LogicTest, AFirstStartChoosesTheFirstPortAndKeepsItsOptionsAtClose) {
    ports = {Port("COM3"), Port("COM5")};
    open();
    EXPECT_FALSE(view.isChecked(Control::VerboseErrorFile1));
    EXPECT_FALSE(view.isChecked(Control::ForceFindAllCommPorts1));
    EXPECT_EQ(view.ports, (std::vector<std::string>{"COM3", "COM5"}));
    EXPECT_EQ(view.selectedPort, 0);
    EXPECT_EQ(logic->choices().commPortName, "COM3");
    // Options are written only when the window closes. Opening the window writes nothing, and a
    // close writes exactly once.
    EXPECT_EQ(store.writes, 0); // written at close only
    ASSERT_TRUE(closeWindow());
    EXPECT_EQ(store.writes, 1);
    EXPECT_FALSE(store.values.findAllComms);
    EXPECT_FALSE(store.values.verboseLog);
    EXPECT_EQ(store.values.commPort, "COM3");
}

// One row for the remembered port. It gives what the store holds (possibly nothing), the index the
// list should select and the port name the logic should end up with.
struct RememberCase {
    const char* name;
    std::optional<std::string> remembered;
    int selected;
    const char* chosen;
};

class RememberedPort : public LogicTest, public ::testing::WithParamInterface<RememberCase> {};

// With findAllComms stored as true, the logic passes true to the ports callback and shows the item
// checked.
TEST_P(RememberedPort, IsChosenWhenItIsStillThere) {
    store.values.commPort = GetParam().remembered;
    store.values.findAllComms = true;
    ports = {Port("COM3"), Port("COM5")};
    open();
    EXPECT_TRUE(lastFindAll);
    EXPECT_TRUE(view.isChecked(Control::ForceFindAllCommPorts1));
    EXPECT_EQ(view.selectedPort, GetParam().selected);
    EXPECT_EQ(logic->choices().commPortName, GetParam().chosen);
    ASSERT_TRUE(closeWindow());
    EXPECT_EQ(store.values.commPort, GetParam().chosen);
    EXPECT_TRUE(store.values.findAllComms);
}

// The remembered name must match a listed port exactly. "COM7" is absent and "com5" differs in
// case, so both fall back to index 0 (COM3), as does a store with no port at all.
INSTANTIATE_TEST_SUITE_P(Window, RememberedPort,
                         ::testing::Values(RememberCase{"Present", "COM5", 1, "COM5"},
                                           RememberCase{"Gone", "COM7", 0, "COM3"},
                                           RememberCase{"CaseMatters", "com5", 0, "COM3"},
                                           RememberCase{"NoneRemembered", std::nullopt, 0, "COM3"}),
                         [](const ::testing::TestParamInfo<RememberCase>& each) {
                             return each.param.name;
                         });

// Nothing is offered, so the list shows a single placeholder entry. No port is chosen and Start
// stays disabled.
TEST_F(LogicTest, NoPortsLeaveStartDisabledUntilOneIsChosen) {
    open();
    EXPECT_EQ(view.ports, (std::vector<std::string>{"No Comm Ports Found"}));
    EXPECT_FALSE(view.enabled(Control::btnStart));
    EXPECT_FALSE(view.enabled(Control::UpdateFirmware1));
    EXPECT_EQ(logic->choices().commPortName, "");
    // Choosing "No Comm Ports Found" changes nothing; Start does nothing.
    logic->cbCommPortChange(0);
    logic->btnStartClick();
    EXPECT_FALSE(view.enabled(Control::btnStart));
    EXPECT_TRUE(view.armed.empty());

    // Plugged in meanwhile: the list is enumerated again as it opens.
    ports = {Port("COM4")};
    // Opening the drop-down asks the environment's callback for the ports again, so the newly
    // offered COM4 replaces the placeholder.
    logic->cbCommPortDropDown();
    EXPECT_EQ(view.ports, (std::vector<std::string>{"COM4"}));
    logic->cbCommPortChange(0);
    EXPECT_TRUE(view.enabled(Control::btnStart));
    EXPECT_TRUE(view.enabled(Control::UpdateFirmware1));
    EXPECT_EQ(logic->choices().commPortName, "COM4");
    ASSERT_TRUE(closeWindow());
    EXPECT_EQ(store.values.commPort, "COM4");
}

// The remembered COM9 is not offered. Closing then writes an empty port over it rather than
// keeping the old name.
TEST_F(LogicTest, AClosedWindowWithoutPortsKeepsAnEmptyPort) {
    store.values.commPort = "COM9";
    open();
    ASSERT_TRUE(closeWindow());
    EXPECT_EQ(store.values.commPort, "");
}

// Verbose logging is applied to the log at once: verbosity is 30 with the item checked and 1
// without it.
TEST_F(LogicTest, VerboseLoggingFollowsItsItemAtOnceAndIsKept) {
    store.values.verboseLog = true;
    open();
    EXPECT_TRUE(view.isChecked(Control::VerboseErrorFile1));
    EXPECT_EQ(logic->state().errorLog->verbosity, 30U);
    logic->verboseErrorFile1Click();
    EXPECT_FALSE(view.isChecked(Control::VerboseErrorFile1));
    EXPECT_EQ(logic->state().errorLog->verbosity, 1U);
    // This toggles find-all from false to true. It takes effect in the store only through the
    // single write at close.
    logic->forceFindAllCommPorts1Click();
    ASSERT_TRUE(closeWindow());
    EXPECT_FALSE(store.values.verboseLog);
    EXPECT_TRUE(store.values.findAllComms);
}

// At close, a log with no lines is deleted and one with lines is kept. The path is read before the
// close because the logic is gone afterwards.
TEST_F(LogicTest, AnEmptyLogIsNotLeftBehindButOneWithLinesIs) {
    open();
    const std::string log = logic->errorsFilePath();
    ASSERT_TRUE(closeWindow());
    EXPECT_FALSE(std::filesystem::exists(log));

    // A fresh window in the same data folder uses the same log path, so the second check is on the
    // file the first window removed.
    open();
    ErrorLogPrint(logic->state().errorLog, kLogError, "test", "a line");
    ASSERT_TRUE(closeWindow());
    EXPECT_TRUE(std::filesystem::exists(log));
}

// Without "-factory" the item does nothing visible: the serial number field stays hidden.
TEST_F(LogicTest, TheSerialNumberFieldAppearsWithItsItemInFactoryModeOnly) {
    open();
    logic->promptforSerialNumber1Click();
    EXPECT_FALSE(view.visible(Control::newSNstr));

    // open() swaps in a new logic for the same view without going through the close guard.
    open({"-factory"});
    EXPECT_FALSE(view.visible(Control::newSNstr));
    logic->promptforSerialNumber1Click();
    EXPECT_TRUE(view.visible(Control::newSNstr));
    EXPECT_TRUE(view.visible(Control::newSN));
    EXPECT_TRUE(view.isChecked(Control::PromptforSerialNumber1));
    // Showing the field also moves the keyboard focus to it, so the number can be typed at once.
    EXPECT_EQ(view.focused, Control::newSNstr);
    logic->promptforSerialNumber1Click();
    EXPECT_FALSE(view.visible(Control::newSNstr));
    EXPECT_FALSE(view.visible(Control::newSN));
    logic->dontEraseData1Click();
    EXPECT_TRUE(view.isChecked(Control::DontEraseData1));
}

// Help comes as a plain box and About as an information box, in the order they were clicked.
TEST_F(LogicTest, HelpAndAboutNameTheInstrumentAndTheFileVersion) {
    open();
    logic->help2Click();
    logic->about1Click();
    ASSERT_EQ(view.boxes.boxes.size(), 2U);
    const auto& help = view.boxes.boxes[0];
    EXPECT_EQ(help.title, "Help");
    EXPECT_EQ(help.kind, NoticeKind::Plain);
    EXPECT_EQ(help.text.rfind("The TCD Firmware Updater replaces the firmware that operates your "
                              "TCD.\nFollowing the simple steps will help ensure a successful "
                              "update.\n\nBefore beginning",
                              0),
              0U);
    const auto& about = view.boxes.boxes[1];
    EXPECT_EQ(about.title, "About TCD Firmware Updater");
    EXPECT_EQ(about.kind, NoticeKind::Information);
    // The engine version shown in About is the fixture's fileVersion string, passed in through the
    // environment.
    EXPECT_NE(about.text.find("\n\nQuenBSL Engine version 1.2.3.4\nCommunication Protocol "
                              "version 1.6.4\n\n"),
              std::string::npos);
}

// An idle close is allowed at once, and it clears keepRunning. Repeated formClose calls and the
// later destruction still write the options only once and show no box.
TEST_F(LogicTest, CloseIsAllowedWhenIdleAndWritesTheOptionsOnce) {
    open();
    EXPECT_TRUE(logic->closeRequested());
    EXPECT_FALSE(logic->state().hooks.keepRunning);
    logic->formClose();
    logic->formClose();
    logic.reset();
    EXPECT_EQ(store.writes, 1);
    EXPECT_TRUE(view.boxes.boxes.empty());
}

// --- Firmware files ---

class FirmwareFileLogicTest : public LogicTest {
protected:
    // A valid TI-Text file (the TCD image's content) under `name`, chosen next.
    void choose(const std::string& name) {
        // The copy always holds the TCD 1.04 image whatever its name. The tests therefore show
        // that the type and version come from the file's name, not its content.
        const std::string path = data.file(name);
        std::filesystem::copy_file(QUEN_FIRMWARE_DIR "/TCD 1-04.txt", path,
                                   std::filesystem::copy_options::overwrite_existing);
        view.chosenFile = path;
    }
};

// Start only arms a timer. The items stay disabled until that timer fires and the run begins.
TEST_F(FirmwareFileLogicTest, StartArmsTheStartTimerAndTakesTheItemsAway) {
    ports = {Port("COM3")};
    open({"-factory"});
    logic->btnStartClick();
    EXPECT_EQ(view.armed, std::vector<WindowTimer>{WindowTimer::Start});
    for (const Control item : {Control::btnStart, Control::btnClose, Control::UpdateFirmware1,
                               Control::OpenFirmwareFile1, Control::DontEraseData1,
                               Control::PromptforSerialNumber1, Control::newSNstr}) {
        EXPECT_FALSE(view.enabled(item)) << static_cast<int>(item);
    }
    // The log's verbosity is not the run's and stays live.
    EXPECT_TRUE(view.enabled(Control::VerboseErrorFile1));
    // A second press before the timer fires arms nothing more.
    logic->btnStartClick();
    // The second click is ignored because a start is already pending.
    EXPECT_EQ(view.armed.size(), 1U);
    // No file replaces the image the run is about to send.
    choose("KV30 3-12.txt");
    // The file item is disabled by Start, so choosing a file now leaves the version shown
    // unchanged.
    logic->openFirmwareFile1Click();
    EXPECT_EQ(view.text(Control::userText2), "TCD 1.04");
}

// The content is the TCD image, yet the name "KV30 3-12.txt" switches everything to Kv30 3.12: the
// texts, the expected version 312 and the settings file name. The caption keeps the build's type,
// while About follows the new one.
TEST_F(FirmwareFileLogicTest, AFileOfAnotherTypeSwitchesTheWindowToIt) {
    ports = {Port("COM3")};
    open({"-rep"});
    choose("KV30 3-12.txt");
    logic->openFirmwareFile1Click();
    EXPECT_TRUE(view.boxes.boxes.empty()) << ::testing::PrintToString(view.boxes.titles());
    EXPECT_EQ(view.text(Control::userText2), "KV30 3.12");
    EXPECT_EQ(view.text(Control::userText1), "This utility updates Kv30 firmware to");
    EXPECT_EQ(view.text(Control::commLabel), "Connect to Kv30 with Comm Port");
    EXPECT_EQ(view.text(Control::lblConnect), "Connect Kv30 to computer comm port.");
    EXPECT_EQ(logic->state().expectedVersion, 312U);
    EXPECT_EQ(std::filesystem::path(logic->state().settingsFilePath).filename(),
              "Kv30.settings.txt");
    EXPECT_EQ(view.sounds, std::vector<NoticeKind>{NoticeKind::Information});
    EXPECT_EQ(view.text(Control::Caption), "TCD Firmware Updater");
    logic->about1Click();
    EXPECT_EQ(view.boxes.boxes.back().title, "About Kv30 Firmware Updater");
}

// A name from which no type can be read gives a warning box. It keeps the build's TCD type and its
// version 104.
TEST_F(FirmwareFileLogicTest, AFileNamingNoTypeKeepsTheBuildsTypeWithAWarning) {
    ports = {Port("COM3")};
    open({"-rep"});
    choose("firmware.txt");
    logic->openFirmwareFile1Click();
    ASSERT_EQ(view.boxes.boxes.size(), 1U);
    EXPECT_EQ(view.boxes.boxes[0].title, "File Name Error");
    EXPECT_EQ(view.boxes.boxes[0].kind, NoticeKind::Warning);
    EXPECT_NE(view.boxes.boxes[0].text.find("Instrument type set to the default (for this "
                                            "build): \"TCD\"."),
              std::string::npos);
    EXPECT_EQ(view.text(Control::userText2), "TCD 1.04");
    EXPECT_EQ(logic->state().expectedVersion, 104U);
}

// One kind of unusable file and the words its error box must contain.
struct BadFileCase {
    const char* name;
    const char* content; // null: the file is gone when it is opened
    const char* words;
};

class BadFile : public FirmwareFileLogicTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFile, IsRefusedWithItsBoxAndChangesNothing) {
    ports = {Port("COM3")};
    open({"-rep"});
    // The name reads as a valid TCD 2.00, so only the content or the opening can fail.
    view.chosenFile = data.file("TCD 2-00.txt");
    if (GetParam().content != nullptr) {
        // The temporary stream is flushed and closed at the end of this statement, before the
        // click reads the file.
        std::ofstream(view.chosenFile) << GetParam().content;
    }
    logic->openFirmwareFile1Click();
    ASSERT_EQ(view.boxes.boxes.size(), 1U);
    EXPECT_EQ(view.boxes.boxes[0].title, "File Error");
    EXPECT_EQ(view.boxes.boxes[0].kind, NoticeKind::Error);
    EXPECT_NE(view.boxes.boxes[0].text.find(GetParam().words), std::string::npos)
        << view.boxes.boxes[0].text;
    EXPECT_EQ(view.text(Control::userText2), "TCD 1.04");
    EXPECT_EQ(logic->state().expectedVersion, 104U);
    EXPECT_TRUE(view.sounds.empty());
}

// The words are matched as a substring of the box text. For the vanished file, the text must also
// go on to show an error code after "Error -".
INSTANTIATE_TEST_SUITE_P(
    Window, BadFile,
    ::testing::Values(BadFileCase{"NotTiText", "hello\n",
                                  "The file \"TCD 2-00.txt\" is not a valid firmware file.\n"},
                      BadFileCase{"Vanished", nullptr,
                                  "could not opening \"TCD 2-00.txt\".\nPlease try again.\n"
                                  "Error -"}),
    [](const ::testing::TestParamInfo<BadFileCase>& each) { return each.param.name; });

// The first click finds an empty chosenFile, as a cancelled dialog returns. It must show nothing
// and change nothing.
TEST_F(FirmwareFileLogicTest, ACancelledDialogAndAMissingRepModeChangeNothing) {
    open({"-rep"});
    logic->openFirmwareFile1Click(); // no file chosen
    open();
    choose("KV30 3-12.txt");
    // Without "-rep" the item is disabled, so even a valid file is ignored and no box appears from
    // either window.
    logic->openFirmwareFile1Click(); // the item is not there without -rep
    EXPECT_TRUE(view.boxes.boxes.empty());
    EXPECT_EQ(view.text(Control::userText2), "TCD 1.04");
}

} // namespace
