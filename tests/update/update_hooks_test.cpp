// The progress report and run control without an instrument: bar moves for
// erase and write reports, keepRunning, the close guard and the notices.
#include "update/run_control.h"
#include "update/update_hooks.h"

#include "update/recording_front_end.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(UpdateProgress, EraseAndWriteReportsMoveTheBar) {
    RecordingFrontEnd ui;
    UpdateHooks hooks;
    hooks.frontEnd = &ui;
    // Each write report adds this step to the bar: 35328 / 25536 is about 1.3834586 positions per
    // report.
    hooks.writeStep = 35328.0 / 25536.0; // the embedded image
    SetBar(hooks, 8);
    // The 'X' report moves the bar one position, from the 8 set just before to 9, and the call
    // answers true.
    EXPECT_TRUE(UpdateProgress(hooks, 10, 1, 1, 'X'));
    EXPECT_EQ(ui.bar.back(), 9);
    hooks.writePosition = 21;
    // Write reports advance from writePosition rather than from the last bar value, so 50 of them
    // add about 69.17 to the 21 set here.
    for (int report = 0; report < 50; ++report) {
        UpdateProgress(hooks, 25536, 0, 1, 'W');
    }
    EXPECT_EQ(ui.bar.back(), 90); // 21 + 50 x 1.3834586 = 90.17
    const std::size_t moves = ui.bar.size();
    EXPECT_TRUE(UpdateProgress(hooks, 0, 0, 1, 'Q')); // moves nothing, still answers
    EXPECT_EQ(ui.bar.size(), moves);
}

TEST(UpdateProgress, AnswersKeepRunningSetFromAnotherThread) {
    UpdateHooks hooks;
    // The join orders the other thread's write before the check, and UpdateProgress answers with
    // the current keepRunning.
    std::thread([&hooks] { hooks.keepRunning = false; }).join();
    EXPECT_FALSE(UpdateProgress(hooks, 1, 1, 2, 'W'));
}

class RunControl : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a fresh state with no log and the TCD type, freed again in TearDown.
        UpdateStateCreate(state, nullptr, DeviceType::TCD);
        state.hooks.frontEnd = &ui;
    }
    void TearDown() override { UpdateStateFree(state); }
    RecordingFrontEnd ui;
    UpdateState state;
};

TEST_F(RunControl, TheCloseGuardRefusesDuringARunOnly) {
    // While busy, QuitGuard shows one box and leaves keepRunning true; once idle, it accepts and
    // clears keepRunning.
    state.busy = true;
    EXPECT_FALSE(QuitGuard(state));
    ASSERT_EQ(ui.titles(), std::vector<std::string>{"Don't Quit Now!"});
    EXPECT_TRUE(state.hooks.keepRunning);
    state.busy = false;
    EXPECT_TRUE(QuitGuard(state));
    EXPECT_FALSE(state.hooks.keepRunning);
}

TEST_F(RunControl, OnlyTheCr70GetsTheCalibrationNotice) {
    CalibrationNotice(state, DeviceType::TCD);
    EXPECT_TRUE(ui.boxes.empty());
    CalibrationNotice(state, DeviceType::CR70);
    EXPECT_EQ(ui.titles(), std::vector<std::string>{"Please Calibrate Your CR-70"});
}

TEST_F(RunControl, TheEraseWarningIsDueOnlyOutsideRepAndFactoryModes) {
    EXPECT_FALSE(EraseWarningDue(state, DeviceType::TCD));
    EXPECT_TRUE(EraseWarningDue(state, DeviceType::KV30));
    state.repMode = true;
    EXPECT_FALSE(EraseWarningDue(state, DeviceType::KV30));
}

TEST_F(RunControl, AnUnusableLoaderContextIsReportedOnce) {
    EXPECT_FALSE(ReportStartupError(state));
    // The default loader status reports nothing, while a negative one gives a single launch-error
    // box.
    state.loader.status = -101;
    EXPECT_TRUE(ReportStartupError(state));
    ASSERT_EQ(ui.titles(), std::vector<std::string>{"Application Launch Error"});
}

// A failing sequence: the clean-up, the labels and the controls given back.
TEST_F(RunControl, AFailedRunCleansUpAndGivesTheControlsBack) {
    // Static, because the captureless lambdas in the sequence cannot capture a local.
    static bool cleaned = false;
    const UpdateSequence failing{[](UpdateState&) { return -20; },
                                 [](UpdateState&) { cleaned = true; }};
    // The settings path is still derived from an unusable folder, joined with the type's file
    // name.
    state.dataFolder = "/nonexistent";
    state.replaceSerialNumber = true;
    state.newSerialNumber = "SN1";
    const RunResult result = RunUpdateSequence(state, failing);
    EXPECT_EQ(result.result, -20);
    EXPECT_TRUE(cleaned);
    EXPECT_EQ(ui.connectLabels.back(), "Connect TCD to computer comm port.");
    EXPECT_EQ(ui.controlsGivenBack, 1);
    EXPECT_FALSE(state.busy);
    // The failed run clears the replacement serial number so that it never carries into the next
    // run.
    EXPECT_TRUE(state.newSerialNumber.empty());
    EXPECT_EQ(state.settingsFilePath,
              (std::filesystem::path("/nonexistent") / "TCD.settings.txt").string());
}

} // namespace
