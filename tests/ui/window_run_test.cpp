// Whole runs through the window against a simulated instrument: Start, the
// worker thread, the controls during and after the run, the close guard.

#include "window_fixture.h"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>

namespace {

// Runs `step` and ends the whole test program with a message, rather than
// letting it hang, when the step has not returned within `limit`.
template <typename Step>
void EndsWithin(std::chrono::seconds limit, const char* what, Step step) {
    // The step and the watchdog thread share `returned` under `mutex`, and the predicate form of
    // wait_for means a notify sent before the watchdog starts waiting is still seen.
    std::mutex mutex;
    std::condition_variable done;
    bool returned = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // wait_for with a predicate returns false only when `limit` passes with `returned` still
        // false. Abort then ends the whole program, because a stuck step cannot be broken off from
        // another thread. For example, with a 20 s limit and a step that takes 25 s, the program
        // ends at 20 s with the message.
        if (!done.wait_for(lock, limit, [&] { return returned; })) {
            std::fprintf(stderr, "%s did not end within %lld s\n", what,
                         static_cast<long long>(limit.count()));
            std::abort();
        }
    });
    // The step runs on the calling thread, so window objects touched inside it stay on the thread
    // that made them.
    step();
    {
        // The flag is set under the lock, so the watchdog cannot check it just before the change
        // and then sleep through the notify.
        const std::lock_guard lock(mutex);
        returned = true;
    }
    done.notify_all();
    // Joined before returning, because the watchdog's lambda holds references to this function's
    // locals.
    watchdog.join();
}

// A TCD that relays to a 4TR sensor running 2.08.
SimConfig FourTrBehindATcd() {
    // A non-empty sensorType also makes the fixture's plugIn set sensorBehind, which cuts the
    // run's restart waits to 400 ms.
    SimConfig config = InstrumentConfig("TCD", "1.03");
    config.sensorType = "4TR";
    config.sensorVersion = "2.08";
    return config;
}

// Reads the whole file in one go. The log checks below use it after the window has gone, so they
// see only the lines the window left on disk.
std::string FileText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The success path. It checks that no box is shown, the status, the progress and the connect
// texts, and that a setting written before the update survives it. It also checks that Close takes
// over as the default button.
TEST_F(WindowTest, StartUpdatesTheInstrumentAndEnterThenCloses) {
    // Plugged in before open, so the port list offered while the window is built already holds the
    // simulator's port.
    plugIn(InstrumentConfig("TCD", "1.03", "1.04"));
    sim->setSetting("name", "ROOFTOP");
    open();
    showActive();
    ASSERT_TRUE(runThroughStart());
    // The recorded titles are printed so that a failure names the boxes that came up.
    EXPECT_TRUE(boxes.shown().empty()) << ::testing::PrintToString(boxes.titles());
    // regex_match must match the whole label, and any count of digits passes as the seconds.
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

    // Return presses the default button. Since that is now Close, the window hides.
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowTest, CloseRequestsDuringARunAreRefusedAndTheRunGoesOn) {
    plugIn(InstrumentConfig("TCD", "1.03", "1.04"));
    open({"-rep"});
    window->show();
    QSignalSpy finished(window.get(), &MainWindow::runFinished);
    control<QPushButton>("btnStart")->click();
    // Checked straight after the click, with no event processing in between, so the click itself
    // must disable these controls.
    EXPECT_FALSE(control<QPushButton>("btnStart")->isEnabled());
    EXPECT_FALSE(control<QPushButton>("btnClose")->isEnabled());
    EXPECT_FALSE(control<QAction>("UpdateFirmware1")->isEnabled());
    EXPECT_FALSE(control<QAction>("OpenFirmwareFile1")->isEnabled());
    // qWaitFor keeps processing events while it polls, so the worker's label updates reach the
    // window.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return text("lblConnect") == "Do NOT disconnect TCD until finished."; }, 10000));
    EXPECT_TRUE(window->running());
    EXPECT_FALSE(control<QComboBox>("cbCommPort")->isEnabled());

    // close() returns false when the close event is ignored. It and the Exit item each bring up
    // one warning, hence the two boxes below.
    EXPECT_FALSE(window->close());
    control<QAction>("Exit1")->trigger();
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(finished.wait(120000));
    ASSERT_EQ(boxes.shown().size(), 2U) << ::testing::PrintToString(boxes.titles());
    for (const auto& box : boxes.shown()) {
        EXPECT_EQ(box.title, "Don't Quit Now!");
        EXPECT_EQ(box.kind, NoticeKind::Warning);
        // rfind with a start of 0 is a starts-with test: it is 0 only when the text begins with
        // the prefix.
        EXPECT_EQ(box.text.rfind("The TCD Firmware Updater is updating your TCD!\n", 0), 0U);
    }
    EXPECT_EQ(text("statusText").rfind("Successfully updated firmware in ", 0), 0U);
    EXPECT_TRUE(control<QAction>("OpenFirmwareFile1")->isEnabled());
    // Once the run has finished, Exit is no longer refused.
    control<QAction>("Exit1")->trigger();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowTest, AFailedRunKeepsTheSettingsFileAndGivesTheControlsBack) {
    SimConfig config = InstrumentConfig("TCD", "1.03", "1.04");
    // The fault makes the run fail; the last box shown must be the loader error.
    config.faults = {"no-loader"};
    plugIn(config);
    open({"-factory"});
    window->show();
    // Triggering the item shows the serial number field, so the text set next is part of the run's
    // choices.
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
    // The settings file saved from the instrument stays in the data folder, ready for a later run.
    EXPECT_TRUE(std::filesystem::exists(data.file("TCD.settings.txt")));
    // The number typed for this run is not offered to the next.
    EXPECT_FALSE(control<QLineEdit>("newSNstr")->isVisible());
    EXPECT_TRUE(control<QLineEdit>("newSNstr")->text().isEmpty());
    EXPECT_FALSE(control<QAction>("PromptforSerialNumber1")->isChecked());
    // Both the run's state and the next run's choices drop the serial number replacement.
    EXPECT_FALSE(window->state().replaceSerialNumber);
    EXPECT_FALSE(window->choices().replaceSerialNumber);
    EXPECT_TRUE(control<QPushButton>("btnStart")->isEnabled());
    EXPECT_TRUE(control<QAction>("PromptforSerialNumber1")->isEnabled());
    EXPECT_TRUE(control<QAction>("DontEraseData1")->isEnabled());
}

TEST_F(WindowTest, TheSensorBuildUpdatesTheSensorBehindTheCommDevice) {
    plugIn(FourTrBehindATcd());
    // Read back after the run to show that the sensor's setting was kept across the update.
    sim->setSetting("sensor.address", "5");
    open({}, kSensorBuild);
    showActive();
    EXPECT_EQ(text("userText2"), "TERRO-TE 2.09");
    // runThroughStart waits up to 120 s for runFinished.
    ASSERT_TRUE(runThroughStart());
    EXPECT_TRUE(boxes.shown().empty()) << ::testing::PrintToString(boxes.titles());
    EXPECT_EQ(text("statusText").rfind("Successfully updated firmware in ", 0), 0U)
        << text("statusText");
    EXPECT_EQ(control<QProgressBar>("statusBar")->value(), 100);
    EXPECT_EQ(text("lblConnect"), "You may disconnect your 4TR Sensor now.");
    EXPECT_EQ(sim->setting("sensor.address"), "5");
}

// The state holds what the run was started with, and the choices hold what the next run would use.
// Changes made during a run must reach only the choices.
TEST_F(WindowTest, TheRunKeepsTheOptionsAndSerialNumberItWasStartedWith) {
    plugIn(InstrumentConfig("TCD", "1.03", "1.04"));
    sim->setSetting("sn", "TCD/1");
    open({"-factory"});
    window->show();
    control<QAction>("PromptforSerialNumber1")->trigger();
    control<QAction>("DontEraseData1")->trigger();
    auto* field = control<QLineEdit>("newSNstr");
    field->setText(QStringLiteral("TCD/77"));
    QSignalSpy finished(window.get(), &MainWindow::runFinished);
    control<QPushButton>("btnStart")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return text("lblConnect") == "Do NOT disconnect TCD until finished."; }, 10000));
    for (const char* item : {"PromptforSerialNumber1", "DontEraseData1", "OpenFirmwareFile1"}) {
        EXPECT_FALSE(control<QAction>(item)->isEnabled()) << item;
    }
    EXPECT_FALSE(field->isEnabled());
    // Clicks that get through all the same change only the next run's choices.
    control<QAction>("DontEraseData1")->setEnabled(true);
    // This toggles the choice only. The state keeps true and the choices turn false, as checked
    // after the run.
    control<QAction>("DontEraseData1")->trigger();
    // The new text does not reach the instrument, which ends with the number typed before Start.
    field->setText(QStringLiteral("OTHER"));
    // The log's verbosity is not the run's: it changes at once, mid-run.
    EXPECT_TRUE(control<QAction>("VerboseErrorFile1")->isEnabled());
    control<QAction>("VerboseErrorFile1")->trigger();
    // The verbose item sets the log's verbosity to 30 when checked and 1 when not, as the start
    // tests show. It is read with load() because the worker writes to the same log.
    EXPECT_EQ(window->state().errorLog->verbosity.load(), 30U);
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_TRUE(boxes.shown().empty()) << ::testing::PrintToString(boxes.titles());
    // The instrument's serial number is the one typed before Start.
    EXPECT_EQ(sim->setting("sn"), "TCD/77");
    EXPECT_TRUE(window->state().dontEraseData);
    EXPECT_FALSE(window->choices().dontEraseData);
    EXPECT_TRUE(field->isEnabled());
    EXPECT_TRUE(control<QAction>("DontEraseData1")->isEnabled());
}

// TX-TM is chosen before Start and 4TR is clicked during the run. The run must follow the first,
// and the choices the second.
TEST_F(WindowTest, TheSensorTypeChosenBeforeStartIsTheRunsWhateverIsClickedDuringIt) {
    plugIn(FourTrBehindATcd());
    open({"-factory"}, kSensorBuild);
    window->show();
    control<QAction>("TXTM1")->trigger();
    QSignalSpy finished(window.get(), &MainWindow::runFinished);
    control<QPushButton>("btnStart")->click();
    // Waits on running() rather than a label text, because the sensor build's texts name the
    // sensor.
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->running(); }, 10000));
    EXPECT_FALSE(control<QAction>("N4TR1")->isEnabled());
    EXPECT_FALSE(control<QAction>("TXTM1")->isEnabled());
    control<QAction>("N4TR1")->setEnabled(true);
    control<QAction>("N4TR1")->trigger();
    EXPECT_TRUE(control<QAction>("N4TR1")->isChecked());
    ASSERT_TRUE(finished.wait(120000));
    // The sensor claimed to be a 4TR; the run asked about the type it was
    // started for, and wrote that type.
    ASSERT_EQ(boxes.shown().size(), 1U) << ::testing::PrintToString(boxes.titles());
    // The one box is the type question. The script runs out at once, so it is answered OK and the
    // run goes on to write the type.
    EXPECT_EQ(boxes.shown()[0].title, "Wrong Sensor Type");
    EXPECT_NE(boxes.shown()[0].text.find("This firmware updater is for a \"TX-TM Sensor\""),
              std::string::npos);
    EXPECT_EQ(sim->setting("sensor.type"), "}");
    EXPECT_EQ(text("lblConnect"), "You may disconnect your TX-TM Sensor now.");
    // The click during the run did change the choices, so a next run would be for a 4TR.
    EXPECT_EQ(window->choices().sensorType, kSensor4TR);
}

// One case of the teardown test: its name is used as the test name suffix.
struct CloseCase {
    const char* name;
    bool closeFirst; // a close request (refused) before the window is let go
};

// Lets googletest print the case by its name in failure messages instead of as raw bytes.
void PrintTo(const CloseCase& closeCase, std::ostream* out) {
    *out << closeCase.name;
}

class GoneDuringARun : public WindowTest, public ::testing::WithParamInterface<CloseCase> {};

// The window goes away while the loader writes: the run is asked to stop and
// is seen to its end, so the window's end waits for no one.
TEST_P(GoneDuringARun, StopsTheRunAndEndsWithinSeconds) {
    // Pace slows the simulator, so the run is still writing when the window is destroyed.
    SimConfig config = InstrumentConfig("TCD", "1.03", "1.04");
    config.pace = true; // a whole run takes about 40 s
    plugIn(config);
    open();
    window->show();
    control<QPushButton>("btnStart")->click();
    // Waits for the upload stage, so the window goes away mid-write and not before the loader
    // starts.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return text("statusText") == "Uploading new firmware code..."; }, 60000));
    // The log's name is taken while the window still exists; after reset its state can no longer
    // be reached.
    const std::string log = window->state().errorLog->fileName;
    // Destroying the window must stop the worker and wait for it. A hang here aborts the program
    // after 20 s instead of stalling the suite.
    EndsWithin(std::chrono::seconds(20), "the window's end during a run", [&] {
        if (GetParam().closeFirst) {
            EXPECT_FALSE(window->close());
        }
        window.reset();
    });
    // A refused close request brings one warning, while destruction alone brings none.
    const std::size_t quitWarnings = GetParam().closeFirst ? 1U : 0U;
    ASSERT_EQ(boxes.shown().size(), quitWarnings) << ::testing::PrintToString(boxes.titles());
    // Stopped mid-write: the instrument waits in its loader, and its settings
    // are kept for the run that finishes the update.
    EXPECT_EQ(sim->mode(), SimMode::Loader);
    // The settings file saved at the start of the run is kept for the run that completes the
    // update.
    EXPECT_TRUE(std::filesystem::exists(data.file("TCD.settings.txt")));
    const std::string lines = FileText(log);
    EXPECT_NE(lines.find("Window closed during an update; the update was asked to stop"),
              std::string::npos);
    // The run never reached its end, so the log has no finishing line.
    EXPECT_EQ(lines.find("Finished updating device"), std::string::npos);
}

// The third argument names each instance from its case, giving names such as
// Window/GoneDuringARun.StopsTheRunAndEndsWithinSeconds/Destroyed.
INSTANTIATE_TEST_SUITE_P(Window, GoneDuringARun,
                         ::testing::Values(CloseCase{"Destroyed", false},
                                           CloseCase{"ClosedThenDestroyed", true}),
                         [](const ::testing::TestParamInfo<CloseCase>& each) {
                             return each.param.name;
                         });

} // namespace
