// Whole runs through the window logic against a simulated instrument: Start,
// the timer, the worker thread and its calls served in the window's thread,
// the snapshot, the controls after the run, the close guard during it and a
// window that goes away in the middle of one.

#include "logic_fixture.h"

#include "sim/sim_host.h"
#include "sim/simulator.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

namespace {

class RunLogicTest : public LogicTest {
protected:
    RunLogicTest() {
        // The restart waits last only until the simulated instrument is back.
        sleep = [this](std::uint32_t) {
            for (int polls = 0; polls < 100 && sim && sim->mode() == SimMode::Off; ++polls) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        };
    }
    void plugIn(SimConfig config) {
        sim = std::make_unique<Simulator>(std::move(config));
        ASSERT_EQ(sim->start(), 0);
        ports = {Port(sim->portPath())};
    }
    // Start pressed and its timer fired, as the view does.
    void start() {
        logic->btnStartClick();
        ASSERT_EQ(view.armed.back(), WindowTimer::Start);
        logic->timerFired(WindowTimer::Start);
    }
    bool runToEnd() {
        return view.serveUntil([this] { return runsFinished > 0; });
    }

    std::unique_ptr<Simulator> sim;
};

TEST_F(RunLogicTest, StartUpdatesTheInstrumentAndGivesTheControlsBack) {
    plugIn(InstrumentConfig("TCD", "1.03", "1.04"));
    sim->setSetting("name", "ROOFTOP");
    open();
    start();
    EXPECT_TRUE(logic->running());
    EXPECT_TRUE(view.busyCursor);
    EXPECT_FALSE(view.enabled(Control::cbCommPort));
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(lastRunSucceeded);
    EXPECT_TRUE(view.boxes.boxes.empty()) << ::testing::PrintToString(view.boxes.titles());
    EXPECT_TRUE(std::regex_match(view.text(Control::statusText),
                                 std::regex("Successfully updated firmware in [0-9]+ seconds\\.")))
        << view.text(Control::statusText);
    EXPECT_TRUE(view.visible(Control::statusText));
    EXPECT_EQ(view.bar, 100);
    EXPECT_EQ(view.text(Control::lblConnect), "You may disconnect your TCD now.");
    EXPECT_EQ(view.sounds, std::vector<NoticeKind>{NoticeKind::Information});
    EXPECT_EQ(sim->setting("name"), "ROOFTOP");
    EXPECT_FALSE(logic->running());
    EXPECT_FALSE(view.busyCursor);
    for (const Control item : {Control::btnStart, Control::btnClose, Control::cbCommPort,
                               Control::UpdateFirmware1, Control::VerboseErrorFile1}) {
        EXPECT_TRUE(view.enabled(item)) << static_cast<int>(item);
    }
    // Enter now closes.
    EXPECT_EQ(view.defaultButton, Control::btnClose);
    EXPECT_TRUE(closeWindow());
}

TEST_F(RunLogicTest, CloseRequestsDuringARunAreRefusedAndTheRunGoesOn) {
    plugIn(InstrumentConfig("TCD", "1.03", "1.04"));
    open({"-rep"});
    start();
    EXPECT_FALSE(logic->closeRequested());
    ASSERT_TRUE(view.serveUntil([this] {
        return view.text(Control::lblConnect) == "Do NOT disconnect TCD until finished.";
    }));
    EXPECT_FALSE(logic->closeRequested());
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(view.boxes.boxes.size(), 2U) << ::testing::PrintToString(view.boxes.titles());
    for (const auto& box : view.boxes.boxes) {
        EXPECT_EQ(box.title, "Don't Quit Now!");
        EXPECT_EQ(box.kind, NoticeKind::Warning);
        EXPECT_EQ(box.text.rfind("The TCD Firmware Updater is updating your TCD!\n", 0), 0U);
    }
    EXPECT_TRUE(lastRunSucceeded);
    EXPECT_TRUE(view.enabled(Control::OpenFirmwareFile1));
    EXPECT_TRUE(closeWindow());
}

TEST_F(RunLogicTest, AFailedRunKeepsTheSettingsFileAndForgetsTheSerialNumber) {
    SimConfig config = InstrumentConfig("TCD", "1.03", "1.04");
    config.faults = {"no-loader"};
    plugIn(config);
    open({"-factory"});
    logic->promptforSerialNumber1Click();
    view.setText(Control::newSNstr, "TCD/1");
    start();
    EXPECT_EQ(logic->state().newSerialNumber, "TCD/1");
    EXPECT_TRUE(logic->state().replaceSerialNumber);
    // What is pressed during the run changes the next run's choices only.
    logic->dontEraseData1Click();
    EXPECT_TRUE(logic->choices().dontEraseData);
    EXPECT_FALSE(logic->state().dontEraseData);
    ASSERT_TRUE(runToEnd());
    EXPECT_FALSE(lastRunSucceeded);
    ASSERT_FALSE(view.boxes.boxes.empty());
    EXPECT_EQ(view.boxes.boxes.back().title, "Firmware Loader Error")
        << ::testing::PrintToString(view.boxes.titles());
    EXPECT_FALSE(view.visible(Control::statusText));
    EXPECT_EQ(view.bar, 0);
    EXPECT_EQ(view.text(Control::lblConnect), "Connect TCD to computer comm port.");
    EXPECT_TRUE(std::filesystem::exists(data.file("TCD.settings.txt")));
    EXPECT_FALSE(view.visible(Control::newSNstr));
    EXPECT_EQ(view.text(Control::newSNstr), "");
    EXPECT_FALSE(view.isChecked(Control::PromptforSerialNumber1));
    EXPECT_FALSE(logic->state().replaceSerialNumber);
    EXPECT_TRUE(view.sounds.empty());
    EXPECT_TRUE(view.enabled(Control::btnStart));
}

// A run that fails writes to the log where it left the instrument and what
// finishes the job, in the same sentence the command line shows, with the
// window's way of running it again.
TEST_F(RunLogicTest, AFailedRunLogsWhereItLeftTheInstrument) {
    struct Case {
        const char* fault;
        const char* step;
        const char* says;
    };
    for (const Case& c :
         {Case{"drop-at=write", "write",
               " waits in its firmware loader, its firmware half written: it will not run until "
               "it is programmed. Press Start again to finish the update."},
          Case{"no-loader", "loader", " still runs its old firmware."}}) {
        SimConfig config = InstrumentConfig("TCD", "1.03", "1.04");
        config.faults = {c.fault};
        plugIn(config);
        open();
        start();
        ASSERT_TRUE(runToEnd());
        EXPECT_FALSE(lastRunSucceeded);
        const std::string logFile = logic->errorsFilePath();
        std::ifstream file(logFile);
        const std::string lines((std::istreambuf_iterator<char>(file)), {});
        const std::string expected = std::string("Update ended in step ") + c.step + ": ";
        const std::size_t at = lines.find(expected);
        ASSERT_NE(at, std::string::npos) << c.fault << "\n" << lines;
        const std::string line = lines.substr(at, lines.find('\n', at) - at);
        EXPECT_NE(line.find("TCD on " + sim->portPath() + c.says), std::string::npos) << line;
        EXPECT_TRUE(closeWindow());
        logic.reset();
        sim.reset();
        runsFinished = 0;
    }
}

TEST_F(RunLogicTest, AWindowThatGoesAwayDuringARunStopsItWithoutWaitingForIt) {
    plugIn(InstrumentConfig("TCD", "1.03", "1.04"));
    open();
    start();
    ASSERT_TRUE(view.serveUntil([this] { return view.bar > 25; }));
    const std::string log = logic->errorsFilePath();
    // Nothing serves the window's calls any more: the run must not wait.
    logic.reset();
    EXPECT_EQ(store.writes, 1);
    EXPECT_EQ(runsFinished, 0);
    // Stopped while writing: the instrument waits in its loader.
    EXPECT_EQ(sim->mode(), SimMode::Loader);
    std::ifstream file(log);
    const std::string lines((std::istreambuf_iterator<char>(file)), {});
    EXPECT_NE(lines.find("Window closed during an update; the update was asked to stop"),
              std::string::npos);
}

} // namespace
