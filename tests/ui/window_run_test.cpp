// Whole runs through the window against a simulated instrument: Start, the
// worker thread, the controls during and after the run, the close guard.

#include "window_fixture.h"

#include <filesystem>
#include <regex>

namespace {

TEST_F(WindowTest, StartUpdatesTheInstrumentAndEnterThenCloses) {
    plugIn(InstrumentConfig("TCD", "1.03", "1.04"));
    sim->setSetting("name", "ROOFTOP");
    open();
    showActive();
    ASSERT_TRUE(runThroughStart());
    EXPECT_TRUE(boxes.shown().empty()) << ::testing::PrintToString(boxes.titles());
    EXPECT_TRUE(std::regex_match(text("statusText"),
                                 std::regex("Successfully updated firmware in [0-9]+ seconds\\.")))
        << text("statusText");
    EXPECT_TRUE(control<QLabel>("statusText")->isVisible());
    EXPECT_EQ(control<QProgressBar>("statusBar")->value(), 100);
    EXPECT_EQ(text("lblConnect"), "You may disconnect your TCD now.");
    EXPECT_EQ(sim->setting("name"), "ROOFTOP");
    EXPECT_FALSE(window->running());
    EXPECT_TRUE(control<QPushButton>("btnStart")->isEnabled());
    EXPECT_TRUE(control<QComboBox>("cbCommPort")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("btnClose")->isDefault());
    EXPECT_FALSE(control<QPushButton>("btnStart")->isDefault());

    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowTest, CloseRequestsDuringARunAreRefusedAndTheRunGoesOn) {
    plugIn(InstrumentConfig("TCD", "1.03", "1.04"));
    open({"-rep"});
    window->show();
    QSignalSpy finished(window.get(), &MainWindow::runFinished);
    control<QPushButton>("btnStart")->click();
    EXPECT_FALSE(control<QPushButton>("btnStart")->isEnabled());
    EXPECT_FALSE(control<QPushButton>("btnClose")->isEnabled());
    EXPECT_FALSE(control<QAction>("UpdateFirmware1")->isEnabled());
    EXPECT_FALSE(control<QAction>("OpenFirmwareFile1")->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return text("lblConnect") == "Do NOT disconnect TCD until finished."; }, 10000));
    EXPECT_TRUE(window->running());
    EXPECT_FALSE(control<QComboBox>("cbCommPort")->isEnabled());

    EXPECT_FALSE(window->close());
    control<QAction>("Exit1")->trigger();
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(finished.wait(120000));
    ASSERT_EQ(boxes.shown().size(), 2U) << ::testing::PrintToString(boxes.titles());
    for (const auto& box : boxes.shown()) {
        EXPECT_EQ(box.title, "Don't Quit Now!");
        EXPECT_EQ(box.kind, NoticeKind::Warning);
        EXPECT_EQ(box.text.rfind("The TCD Firmware Updater is updating your TCD!\n", 0), 0U);
    }
    EXPECT_EQ(text("statusText").rfind("Successfully updated firmware in ", 0), 0U);
    EXPECT_TRUE(control<QAction>("OpenFirmwareFile1")->isEnabled());
    control<QAction>("Exit1")->trigger();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowTest, AFailedRunKeepsTheSettingsFileAndGivesTheControlsBack) {
    SimConfig config = InstrumentConfig("TCD", "1.03", "1.04");
    config.faults = {"no-loader"};
    plugIn(config);
    open({"-factory"});
    window->show();
    control<QAction>("PromptforSerialNumber1")->trigger();
    control<QLineEdit>("newSNstr")->setText(QStringLiteral("TCD/1"));
    QSignalSpy finished(window.get(), &MainWindow::runFinished);
    control<QPushButton>("btnStart")->click();
    EXPECT_FALSE(control<QAction>("PromptforSerialNumber1")->isEnabled());
    EXPECT_FALSE(control<QAction>("DontEraseData1")->isEnabled());
    ASSERT_TRUE(finished.wait(120000));
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown().back().title, "Firmware Loader Error")
        << ::testing::PrintToString(boxes.titles());
    EXPECT_FALSE(control<QLabel>("statusText")->isVisible());
    EXPECT_EQ(control<QProgressBar>("statusBar")->value(), 0);
    EXPECT_EQ(text("lblConnect"), "Connect TCD to computer comm port.");
    EXPECT_TRUE(std::filesystem::exists(data.file("TCD.settings.txt")));
    // The number typed for this run is not offered to the next.
    EXPECT_FALSE(control<QLineEdit>("newSNstr")->isVisible());
    EXPECT_TRUE(control<QLineEdit>("newSNstr")->text().isEmpty());
    EXPECT_FALSE(control<QAction>("PromptforSerialNumber1")->isChecked());
    EXPECT_FALSE(window->state().replaceSerialNumber);
    EXPECT_TRUE(control<QPushButton>("btnStart")->isEnabled());
    EXPECT_TRUE(control<QAction>("PromptforSerialNumber1")->isEnabled());
    EXPECT_TRUE(control<QAction>("DontEraseData1")->isEnabled());
}

TEST_F(WindowTest, TheSensorBuildUpdatesTheSensorBehindTheCommDevice) {
    SimConfig config = InstrumentConfig("TCD", "1.03");
    config.sensorType = "4TR";
    config.sensorVersion = "2.08";
    plugIn(config);
    sim->setSetting("sensor.address", "5");
    open({}, kSensorBuild);
    showActive();
    EXPECT_EQ(text("userText2"), "TERRO-TE 2.09");
    ASSERT_TRUE(runThroughStart());
    EXPECT_TRUE(boxes.shown().empty()) << ::testing::PrintToString(boxes.titles());
    EXPECT_EQ(text("statusText").rfind("Successfully updated firmware in ", 0), 0U)
        << text("statusText");
    EXPECT_EQ(control<QProgressBar>("statusBar")->value(), 100);
    EXPECT_EQ(text("lblConnect"), "You may disconnect your 4TR Sensor now.");
    EXPECT_EQ(sim->setting("sensor.address"), "5");
}

} // namespace
