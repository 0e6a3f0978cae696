// The window after start-up: texts, menus for each command line, the port
// list, the settings kept between starts, the log file and the options.

#include "window_fixture.h"

#include <QScreen>

#include <cstdlib>
#include <filesystem>

namespace {

// One command line and the menu items it is expected to enable or show.
struct StartCase {
    const char* name;
    QStringList arguments;
    bool fileMenu;     // "&Open Firmware File..." enabled
    bool factoryItems; // "&Replace Serial Number" and "&Don't Erase Data" shown
};

void PrintTo(const StartCase& startCase, std::ostream* out) {
    *out << startCase.name;
}

class StartUp : public WindowTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUp, ShowsTheMenusOfItsCommandLine) {
    // A port is offered, so the Start and Update items are not disabled for lack of one.
    ports = {NamedPort("/dev/ttyS0")};
    open(GetParam().arguments);
    EXPECT_EQ(control<QAction>("OpenFirmwareFile1")->isEnabled(), GetParam().fileMenu);
    EXPECT_EQ(control<QAction>("PromptforSerialNumber1")->isVisible(), GetParam().factoryItems);
    EXPECT_EQ(control<QAction>("DontEraseData1")->isVisible(), GetParam().factoryItems);
    // The sensor type items belong to the digital sensor build only.
    EXPECT_FALSE(control<QAction>("N4TR1")->isVisible());
    EXPECT_TRUE(control<QAction>("UpdateFirmware1")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("btnStart")->isDefault());
    // The TCD keeps its data in an update, so no erase warning comes.
    QTest::qWait(600);
    EXPECT_TRUE(boxes.shown().empty());
}

// Only the exact lower-case switches count: "-Factory" and "rep" without its dash change nothing.
INSTANTIATE_TEST_SUITE_P(
    Window, StartUp,
    ::testing::Values(StartCase{"NoArguments", {}, false, false},
                      StartCase{"Rep", {"-rep"}, true, false},
                      StartCase{"Factory", {"-factory"}, true, true},
                      StartCase{"CapitalFactoryIsIgnored", {"-Factory"}, false, false},
                      StartCase{"OtherArgumentsAreIgnored", {"-x", "rep"}, false, false}),
    [](const ::testing::TestParamInfo<StartCase>& test) { return test.param.name; });

TEST_F(WindowTest, StartsWithTheTextsOfTheBuildsInstrument) {
    ports = {NamedPort("/dev/ttyS0")};
    open();
    EXPECT_EQ(window->windowTitle().toStdString(), "TCD Firmware Updater");
    EXPECT_EQ(text("userText1"), "This utility updates TCD firmware to");
    // The second label shows the version the build writes, in bold.
    EXPECT_EQ(text("userText2"), "TCD 1.04");
    EXPECT_EQ(text("lblConnect"), "Connect TCD to computer comm port.");
    EXPECT_EQ(text("commLabel"), "Connect to TCD with Comm Port");
    EXPECT_TRUE(control<QLabel>("userText2")->font().bold());
    EXPECT_TRUE(control<QLabel>("lblConnect")->font().bold());
    EXPECT_FALSE(control<QLabel>("statusText")->isVisible());
    EXPECT_EQ(control<QProgressBar>("statusBar")->value(), 0);
    EXPECT_EQ(control<QAction>("About1")->text().toStdString(), "&About TCD Firmware Updater");
    EXPECT_EQ(control<QAction>("UpdateFirmware1")->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+F")));
    EXPECT_EQ(control<QAction>("Help2")->shortcut(), QKeySequence(Qt::Key_F1));
    // The progress step per write is derived from the loader's image length. The exact compare
    // holds because the same expression gives the same double.
    EXPECT_EQ(window->state().hooks.writeStep, 35328.0 / window->state().loader.imageLength);
    // The expected version is the "1.04" shown above, written without its dot.
    EXPECT_EQ(window->choices().expectedVersion, 104U);
}

// With no stored settings, both options start unchecked and the first offered port is chosen.
// Closing writes all three values to the settings file.
TEST_F(WindowTest, AFirstStartChoosesTheFirstPortAndKeepsItsSettingsAtClose) {
    ports = {NamedPort("/dev/ttyS0"), NamedPort("/dev/ttyUSB0")};
    open();
    EXPECT_FALSE(control<QAction>("VerboseErrorFile1")->isChecked());
    EXPECT_FALSE(control<QAction>("ForceFindAllCommPorts1")->isChecked());
    EXPECT_EQ(control<QComboBox>("cbCommPort")->currentText().toStdString(), "/dev/ttyS0");
    EXPECT_EQ(window->choices().commPortName, "/dev/ttyS0");
    closeWindow();
    // The flags are stored as the integers 0 and 1.
    EXPECT_EQ(stored("FindAllComms").toInt(), 0);
    EXPECT_EQ(stored("VerboseLog").toInt(), 0);
    EXPECT_EQ(stored("CommPort").toString().toStdString(), "/dev/ttyS0");
}

TEST_F(WindowTest, TheRememberedPortIsChosenAgain) {
    store("CommPort", "/dev/ttyUSB0");
    store("FindAllComms", 1);
    ports = {NamedPort("/dev/ttyS0"), NamedPort("/dev/ttyUSB0")};
    open();
    // A stored FindAllComms of 1 makes the window ask for the port list with findAll true.
    EXPECT_TRUE(lastFindAll);
    EXPECT_TRUE(control<QAction>("ForceFindAllCommPorts1")->isChecked());
    // Index 1 is /dev/ttyUSB0, the remembered port.
    EXPECT_EQ(control<QComboBox>("cbCommPort")->currentIndex(), 1);
    EXPECT_EQ(window->choices().commPortName, "/dev/ttyUSB0");
}

TEST_F(WindowTest, ARememberedPortThatIsGoneGivesWayToTheFirst) {
    store("CommPort", "/dev/ttyUSB7");
    ports = {NamedPort("/dev/ttyS0"), NamedPort("/dev/ttyUSB0")};
    open();
    // The remembered /dev/ttyUSB7 is not among the offered ports, so index 0 is chosen.
    EXPECT_EQ(control<QComboBox>("cbCommPort")->currentIndex(), 0);
    EXPECT_EQ(window->choices().commPortName, "/dev/ttyS0");
    closeWindow();
    // The next close replaces the stale remembered port with the chosen one.
    EXPECT_EQ(stored("CommPort").toString().toStdString(), "/dev/ttyS0");
}

TEST_F(WindowTest, NoPortsLeaveStartDisabledUntilOneIsChosen) {
    open();
    auto* list = control<QComboBox>("cbCommPort");
    // With no ports, the list holds a single placeholder entry and nothing can be started.
    EXPECT_EQ(list->currentText().toStdString(), "No Comm Ports Found");
    EXPECT_FALSE(control<QPushButton>("btnStart")->isEnabled());
    EXPECT_FALSE(control<QAction>("UpdateFirmware1")->isEnabled());
    // QAction::trigger does nothing on a disabled action, so no run starts even after the events
    // are processed.
    control<QAction>("UpdateFirmware1")->trigger();
    QTest::qWait(200);
    EXPECT_FALSE(window->running());
    EXPECT_EQ(window->choices().commPortName, "");

    // Plugged in meanwhile: the list is enumerated again as it opens.
    ports = {NamedPort("/dev/ttyUSB0")};
    // Opening the popup enumerates the ports again; the new port list is read there.
    list->showPopup();
    list->hidePopup();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->itemText(0).toStdString(), "/dev/ttyUSB0");
    // Emitting activated stands in for the user picking the entry, which enables Start and records
    // the port.
    emit list->activated(0);
    EXPECT_TRUE(control<QPushButton>("btnStart")->isEnabled());
    EXPECT_TRUE(control<QAction>("UpdateFirmware1")->isEnabled());
    EXPECT_EQ(window->choices().commPortName, "/dev/ttyUSB0");
    closeWindow();
    EXPECT_EQ(stored("CommPort").toString().toStdString(), "/dev/ttyUSB0");
}

TEST_F(WindowTest, VerboseLoggingFollowsItsMenuAtOnceAndIsKept) {
    store("VerboseLog", 1);
    open();
    EXPECT_TRUE(control<QAction>("VerboseErrorFile1")->isChecked());
    // The stored flag is applied at open: verbose logging sets the log's verbosity to 30.
    EXPECT_EQ(window->state().errorLog->verbosity, 30U);
    control<QAction>("VerboseErrorFile1")->trigger();
    // The change is applied at once, not at close: unchecked gives 1.
    EXPECT_EQ(window->state().errorLog->verbosity, 1U);
    control<QAction>("ForceFindAllCommPorts1")->trigger();
    closeWindow();
    EXPECT_EQ(stored("VerboseLog").toInt(), 0);
    // Both toggles reach the settings file only through closeWindow.
    EXPECT_EQ(stored("FindAllComms").toInt(), 1);
}

TEST_F(WindowTest, AnEmptyLogIsNotLeftBehindButOneWithLinesIs) {
    open();
    const std::string log = window->state().errorLog->fileName;
    // The log is named after the window's caption.
    EXPECT_EQ(std::filesystem::path(log).filename(), "TCD Firmware Updater.errors.txt");
    closeWindow();
    // A log with no lines is removed when the window closes.
    EXPECT_FALSE(std::filesystem::exists(log));

    open();
    // One line written at error level is enough to keep the file.
    ErrorLogPrint(window->state().errorLog, kLogError, "test", "a line");
    closeWindow();
    EXPECT_TRUE(std::filesystem::exists(log));
}

TEST_F(WindowTest, TheSerialNumberFieldAppearsWithItsMenuItem) {
    open({"-factory"});
    auto* field = control<QLineEdit>("newSNstr");
    EXPECT_FALSE(field->isVisible());
    // Shown and activated first, because only a widget in the active window can hold focus.
    showActive();
    control<QAction>("PromptforSerialNumber1")->trigger();
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(control<QLabel>("newSN")->isVisible());
    // The field takes at most 15 characters.
    EXPECT_EQ(field->maxLength(), 15);
    EXPECT_TRUE(window->choices().replaceSerialNumber);
    // Checking the item moves the focus into the field, ready for typing.
    EXPECT_EQ(QApplication::focusWidget(), field);
    control<QAction>("PromptforSerialNumber1")->trigger();
    EXPECT_FALSE(field->isVisible());
    EXPECT_FALSE(window->choices().replaceSerialNumber);
}

TEST_F(WindowTest, EscapePressesCloseAndTheWindowKeepsItsSize) {
    open();
    showActive();
    // Equal minimum and maximum sizes make the window fixed, and the hints remove its minimize and
    // maximize buttons.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinMaxButtonsHint);
    // Escape presses Close, so the window hides.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// One pixel is allowed either way for rounding. For example, an 801-pixel-wide frame cannot sit
// exactly centred in an even-width area.
TEST_F(WindowTest, TheWindowIsCentredOnTheScreen) {
    open();
    showActive();
    const QRect area = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1)
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1)
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
}

TEST_F(WindowTest, HelpAndAboutNameTheInstrument) {
    open();
    control<QAction>("Help2")->trigger();
    control<QAction>("About1")->trigger();
    // Boxes are recorded in the order they are shown: Help first, About second.
    ASSERT_EQ(boxes.shown().size(), 2U);
    const auto& help = boxes.shown()[0];
    EXPECT_EQ(help.title, "Help");
    EXPECT_EQ(help.kind, NoticeKind::Plain);
    EXPECT_EQ(help.text.rfind("The TCD Firmware Updater replaces the firmware that operates your "
                              "TCD.\nFollowing the simple steps will help ensure a successful "
                              "update.\n\nBefore beginning",
                              0),
              0U);
    // The TCD build's help has no erase warning paragraph.
    EXPECT_EQ(help.text.find("WARNING: Updating"), std::string::npos);
    const auto& about = boxes.shown()[1];
    EXPECT_EQ(about.title, "About TCD Firmware Updater");
    EXPECT_EQ(about.kind, NoticeKind::Information);
    // The engine's version comes from the QUEN_VERSION macro, joined to the literals at compile
    // time.
    EXPECT_NE(about.text.find("\n\nQuenBSL Engine version " QUEN_VERSION
                              "\nCommunication Protocol version 1.6.4\n\n"),
              std::string::npos);
}

} // namespace

namespace {

// In the sensor build the caption, instrument name and log name follow the sensor type. The
// connect texts still name the comm device.
TEST_F(WindowTest, TheSensorBuildNamesTheSensorTypeAndTheCommDevice) {
    ports = {NamedPort("/dev/ttyS0")};
    open({"-factory"}, kSensorBuild);
    EXPECT_EQ(window->windowTitle().toStdString(), "4TR Sensor Firmware Updater");
    EXPECT_EQ(window->choices().instrumentName, "4TR Sensor");
    EXPECT_EQ(text("userText1"), "This utility updates 4TR Sensor firmware to");
    EXPECT_EQ(text("commLabel"), "Connect to TCD and Digital Sensor with Comm Port");
    EXPECT_EQ(text("lblConnect"), "Connect TCD to computer comm port.");
    EXPECT_EQ(std::filesystem::path(window->state().errorLog->fileName).filename(),
              "4TR Sensor Firmware Updater.errors.txt");
    // All four sensor items are shown in factory mode.
    for (const char* item : {"N3", "Set1", "N4TR1", "TXTM1"}) {
        EXPECT_TRUE(control<QAction>(item)->isVisible()) << item;
    }
    // Set1 is shown but stays disabled.
    EXPECT_FALSE(control<QAction>("Set1")->isEnabled());
    EXPECT_TRUE(control<QAction>("N4TR1")->isChecked());

    // Choosing TX-TM unchecks 4TR: one type is checked at a time.
    control<QAction>("TXTM1")->trigger();
    EXPECT_EQ(window->choices().sensorType, kSensorTXTM);
    EXPECT_FALSE(control<QAction>("N4TR1")->isChecked());
    EXPECT_TRUE(control<QAction>("TXTM1")->isChecked());
    EXPECT_EQ(text("userText1"),
              "This utility updates " + window->choices().instrumentName + " firmware to");
    // The instrument name and first label follow the chosen type, but the caption does not.
    EXPECT_NE(window->choices().instrumentName, "4TR Sensor");
    // The caption keeps the type the window started with.
    EXPECT_EQ(window->windowTitle().toStdString(), "4TR Sensor Firmware Updater");
}

TEST_F(WindowTest, TheSensorItemsNeedFactoryMode) {
    open({}, kSensorBuild);
    // Without -factory the sensor type items and the factory items stay hidden.
    EXPECT_FALSE(control<QAction>("N4TR1")->isVisible());
    EXPECT_FALSE(control<QAction>("DontEraseData1")->isVisible());
}

} // namespace
