// The steps of a run as a front end hears them, and the sentence a run that
// did not succeed ends with: where the instrument is and what finishes the
// job, for a stop (a close, Ctrl-C) in each step and a line lost in each.

#include "update/update_instrument.h"
#include "update/update_texts.h"

#include "loader/loader_programming.h"

#include "update/update_sim_test.h"

#include <set>
#include <string>
#include <vector>

namespace {

using Report = RecordingFrontEnd::StepReport;

// A front end that asks the run to stop as soon as it enters `at`.
struct StopAtStep : RecordingFrontEnd {
    // Must point at the run's keep-running flag before the run starts, because step writes through
    // it whenever the entered step equals at; the test points it at state.hooks.keepRunning.
    std::atomic<bool>* keepRunning = nullptr;
    // Done is the case table's "no stop". Left at Done, the flag could only drop as the run enters
    // its last step, which none of the failing runs reach.
    UpdateStep at = UpdateStep::Done;
    // The report is recorded before the flag drops, so the step in which the stop was asked still
    // shows in steps and stepReports.
    void step(UpdateStep step, std::uint32_t done, std::uint32_t total) override {
        RecordingFrontEnd::step(step, done, total);
        if (step == at) {
            *keepRunning = false;
        }
    }
};

// Keeps the reports of one step in the order they came; the result is empty when the step was
// never told.
std::vector<Report> ReportsOf(const std::vector<Report>& all, UpdateStep step) {
    std::vector<Report> of;
    for (const Report& report : all) {
        if (report.step == step) {
            of.push_back(report);
        }
    }
    return of;
}

// Erasing and writing are measured from 0 up to their total, never backwards;
// every other step has no measure.
void ExpectMeasures(const std::vector<Report>& all, std::uint32_t eraseBytes,
                    std::uint32_t writeBytes) {
    // Each pass pairs a measured step with the total it must count up to: the flash bytes for
    // Erase and the image bytes for Write.
    for (const auto& [step, total] :
         {std::pair{UpdateStep::Erase, eraseBytes}, std::pair{UpdateStep::Write, writeBytes}}) {
        // Labels any failure inside this pass with the step's name, so an erase failure and a
        // write failure can be told apart.
        SCOPED_TRACE(std::string(UpdateStepName(step)));
        const std::vector<Report> reports = ReportsOf(all, step);
        // At least three reports means a start, an end and some progress in between, not just 0
        // and the total. Being an ASSERT, a failure here leaves the whole function and skips the
        // other step and the zero-total check below.
        ASSERT_GE(reports.size(), 3U);
        EXPECT_EQ(reports.front().done, 0U);
        EXPECT_EQ(reports.back().done, total);
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].total, total);
            // Equal neighbours are allowed: progress may repeat but not go back. The i == 0 test
            // keeps reports[i - 1] from reading before the first report.
            EXPECT_TRUE(i == 0 || reports[i].done >= reports[i - 1].done);
        }
    }
    // Any report of an unmeasured step, each time it is told, must carry a total of 0.
    for (const Report& report : all) {
        if (report.step != UpdateStep::Erase && report.step != UpdateStep::Write) {
            EXPECT_EQ(report.total, 0U) << UpdateStepName(report.step);
        }
    }
}

class RunStepsTest : public UpdateSimTest {
protected:
    // Faults are handed to the simulator as given, so an empty list gives an instrument that
    // answers everything. The serial number setting is put in once the simulator has started.
    void startTcd(std::vector<std::string> faults = {}) {
        SimConfig config = InstrumentConfig("TCD", "1.03", "1.04");
        config.faults = std::move(faults);
        start(config);
        sim->setSetting("sn", "TCD/4711");
    }
    // Rounded down to whole segments. If a segment were 512 bytes and the range 1300, 1300 / 512 =
    // 2 segments, so 1024 bytes would be expected as the erase total.
    [[nodiscard]] std::uint32_t tcdFlashBytes() const {
        DeviceIdentity tcd;
        SetDeviceIdentity(DeviceType::TCD, 104, &tcd);
        // In whole segments, as the loader erases them.
        return (tcd.flashEnd - tcd.flashStart) / kBSLFlashSegmentBytes * kBSLFlashSegmentBytes;
    }
};

TEST_F(RunStepsTest, AWholeUpdateTellsEachStepOnceInOrderWithTheBytesOfErasingAndWriting) {
    startTcd();
    // On failure the titles of the boxes that came up are printed, which shows why the run
    // stopped.
    ASSERT_EQ(run(kInstrumentUpdate).result, 1) << ::testing::PrintToString(ui.titles());
    DeviceIdentity tcd;
    // The same identity as tcdFlashBytes, which also decides which optional steps the run must
    // tell.
    SetDeviceIdentity(DeviceType::TCD, 104, &tcd);
    // The steps every whole update goes through, in order. Clock and DataErase are added only when
    // the identity has them, and Done always comes last.
    std::vector<UpdateStep> expected = {
        UpdateStep::Identify, UpdateStep::Checks, UpdateStep::Save,    UpdateStep::Loader,
        UpdateStep::Erase,    UpdateStep::Write,  UpdateStep::Vectors, UpdateStep::Restart,
        UpdateStep::Check,    UpdateStep::Restore};
    if (tcd.hasClock != 0) {
        expected.push_back(UpdateStep::Clock);
    }
    if (tcd.erasesData != 0) {
        expected.push_back(UpdateStep::DataErase);
    }
    expected.push_back(UpdateStep::Done);
    // Comparing the whole list checks the order and that no step is told twice or skipped.
    EXPECT_EQ(ui.steps, expected);
    // Erasing is measured in flash bytes and writing in the image's bytes, which the run leaves in
    // state.hooks.imageBytes.
    ExpectMeasures(ui.stepReports, tcdFlashBytes(), state.hooks.imageBytes);
    // Without this, an image size of 0 would let the write measure pass counting from 0 up to 0.
    EXPECT_GT(state.hooks.imageBytes, 0U);
}

TEST_F(RunStepsTest, FlashTellsOnlyTheProgrammingSteps) {
    startTcd();
    const RunResult flashed = run(kInstrumentFlash);
    ASSERT_EQ(flashed.result, 1);
    // Checks, Save, Check, Restore and the optional steps are absent: a flash run only programs
    // and restarts.
    EXPECT_EQ(ui.steps,
              (std::vector<UpdateStep>{UpdateStep::Identify, UpdateStep::Loader, UpdateStep::Erase,
                                       UpdateStep::Write, UpdateStep::Vectors, UpdateStep::Restart,
                                       UpdateStep::Done}));
    ExpectMeasures(ui.stepReports, tcdFlashBytes(), state.hooks.imageBytes);
    EXPECT_EQ(flashed.lastStep, UpdateStep::Done);
    // A run that succeeded has no where-sentence; that sentence is only for runs that did not
    // succeed.
    EXPECT_TRUE(flashed.where.empty());
}

// One row of the table: either a step to stop in or a simulator fault that drops the line, plus
// what the run must end with. The name becomes the test's name.
struct WhereCase {
    const char* name;
    UpdateStep stopAt;             // Done: no stop
    const char* fault;             // "": none
    UpdateStep lastStep;           // where the run ended
    InstrumentState state;         // what it left
    std::vector<std::string> says; // pieces of the where-sentence, in order
};

// Found by gtest for the parameter type, so failure messages print the case's name instead of its
// raw bytes.
void PrintTo(const WhereCase& c, std::ostream* out) {
    *out << c.name;
}

class WhereItEnds : public RunStepsTest, public ::testing::WithParamInterface<WhereCase> {};

// A stop in any step is told as a stop, never as an error box; a lost line
// has its box. Either way the run ends with one sentence for where the
// instrument is, which names the file its settings wait in once it was erased.
TEST_P(WhereItEnds, WithOneSentenceForWhereTheInstrumentIs) {
    const WhereCase& c = GetParam();
    // An empty fault string, tested by its first character, starts the simulator with no faults.
    startTcd(*c.fault != '\0' ? std::vector<std::string>{c.fault} : std::vector<std::string>{});
    StopAtStep stopper;
    stopper.keepRunning = &state.hooks.keepRunning;
    stopper.at = c.stopAt;
    // The stopper replaces the recording front end, so this test reads its boxes and titles from
    // the stopper and not from ui.
    state.hooks.frontEnd = &stopper;
    const RunResult result = run(kInstrumentUpdate);
    // Every case, stop or lost line, makes the run fail with a negative result.
    ASSERT_LT(result.result, 0);
    // The step the run ended in need not be the one the stop was asked in. In StopWhileConnecting
    // the stop comes on entering Identify, but the run ends in Checks.
    EXPECT_EQ(result.lastStep, c.lastStep) << UpdateStepName(result.lastStep);
    EXPECT_EQ(state.instrumentState, c.state);
    const bool stopped = c.stopAt != UpdateStep::Done;
    // A stop shows no box at all, while each lost line must show at least one.
    if (stopped) {
        EXPECT_TRUE(stopper.boxes.empty()) << ::testing::PrintToString(stopper.titles());
    } else {
        EXPECT_FALSE(stopper.boxes.empty());
    }
    // Each search starts where the previous piece was found, so the pieces must appear in the
    // listed order. The first missing piece ends the test and prints the whole sentence.
    std::size_t at = 0;
    for (const std::string& piece : c.says) {
        at = result.where.find(piece, at);
        ASSERT_NE(at, std::string::npos) << piece << "\n" << result.where;
    }
    // Any state but OldFirmware counts as erased. Then the settings path must be set and named in
    // the sentence. In StopAtTheLoader, left InLoader, it is named after "settings wait in". In
    // StopWhileSaving and LineLostAtTheLoaderEntry, left on the old firmware, it must not be.
    const bool erased = c.state != InstrumentState::OldFirmware;
    EXPECT_EQ(!result.settingsKeptPath.empty() &&
                  result.where.find(result.settingsKeptPath) != std::string::npos,
              erased)
        << result.where;
    // Even a lost line's sentence never contains "Error"; the error text belongs to the box.
    EXPECT_EQ(result.where.find("Error"), std::string::npos) << result.where;
}

// Shared start of the instruction most sentences end with; each case adds what pressing it will
// do.
const std::string kPress = "Press Start again";

// The last argument makes each case's name its test name.
INSTANTIATE_TEST_SUITE_P(
    StopsAndLostLines, WhereItEnds,
    ::testing::Values(
        WhereCase{"StopWhileConnecting",
                  UpdateStep::Identify,
                  "",
                  UpdateStep::Checks,
                  InstrumentState::OldFirmware,
                  {"Stopped while checking the instrument.", "Nothing was erased", "old firmware"}},
        WhereCase{"StopWhileSaving",
                  UpdateStep::Save,
                  "",
                  UpdateStep::Save,
                  InstrumentState::OldFirmware,
                  {"Stopped while saving the settings.", "Nothing was erased", "old firmware"}},
        WhereCase{"StopAtTheLoader",
                  UpdateStep::Loader,
                  "",
                  UpdateStep::Loader,
                  InstrumentState::InLoader,
                  {"Stopped while starting the loader.", "waits in its firmware loader",
                   "nothing was erased yet", kPress + " to finish the update", "settings wait in"}},
        WhereCase{"StopWhileErasing",
                  UpdateStep::Erase,
                  "",
                  UpdateStep::Erase,
                  InstrumentState::InLoader,
                  {"Stopped while erasing.", "partly erased", kPress + " to finish the update"}},
        WhereCase{"StopWhileWriting",
                  UpdateStep::Write,
                  "",
                  UpdateStep::Write,
                  InstrumentState::InLoader,
                  {"Stopped while writing the firmware.", "half written",
                   kPress + " to finish the update"}},
        WhereCase{"StopAtTheRestart",
                  UpdateStep::Restart,
                  "",
                  UpdateStep::Restart,
                  InstrumentState::NewFirmware,
                  {"Stopped while waiting for the restart.", "runs its new firmware",
                   "settings are not back yet", kPress + " to restore them."}},
        WhereCase{"StopWhileChecking",
                  UpdateStep::Check,
                  "",
                  UpdateStep::Check,
                  InstrumentState::NewFirmware,
                  {"Stopped while checking the new firmware.", "runs its new firmware",
                   kPress + " to restore them."}},
        WhereCase{"StopBeforeTheRestore",
                  UpdateStep::Restore,
                  "",
                  UpdateStep::Restore,
                  InstrumentState::NewFirmware,
                  {"Stopped while restoring the settings.", "settings are not back yet",
                   kPress + " to restore them."}},
        WhereCase{"LineLostAtTheLoaderEntry",
                  UpdateStep::Done,
                  "drop-at=boot",
                  UpdateStep::Loader,
                  InstrumentState::OldFirmware,
                  {"Nothing was erased, but the TCD on ", "may wait in its firmware loader",
                   kPress + " to update it, or switch the TCD off and on"}},
        WhereCase{"LineLostWhileErasing",
                  UpdateStep::Done,
                  "drop-at=erase-flash",
                  UpdateStep::Erase,
                  InstrumentState::InLoader,
                  {"waits in its firmware loader", "partly erased", kPress}},
        WhereCase{"LineLostWhileWriting",
                  UpdateStep::Done,
                  "drop-at=write",
                  UpdateStep::Write,
                  InstrumentState::InLoader,
                  {"half written", kPress}},
        WhereCase{"LineLostOnTheVectors",
                  UpdateStep::Done,
                  "drop-at=vectors",
                  UpdateStep::Vectors,
                  InstrumentState::InLoader,
                  {"half written", kPress}},
        WhereCase{"LineLostAtTheRestart",
                  UpdateStep::Done,
                  "drop-at=restart",
                  UpdateStep::Restart,
                  InstrumentState::NewFirmware,
                  {"runs its new firmware", "settings are not back yet"}}),
    [](const auto& param) { return std::string(param.param.name); });

// A question answered Cancel changes nothing, and the run says so.
TEST_F(RunStepsTest, ACancelledQuestionSaysThatNothingWasChanged) {
    // With this configuration the run asks the "Newer Firmware" question before it changes
    // anything.
    start(InstrumentConfig("TCD", "1.05", "1.05"));
    ui.script({false}); // "Newer Firmware": Cancel
    const RunResult result = run(kInstrumentUpdate);
    EXPECT_EQ(result.result, kUpdateCancelled);
    // Only that one question came up: Cancel ends the run without any further box.
    EXPECT_EQ(ui.titles(), std::vector<std::string>{"Newer Firmware"});
    // The whole sentence must match exactly, with the port's display name that usePort set.
    EXPECT_EQ(result.where,
              "Nothing was changed: the TCD on " + state.portDisplayName + " is as it was.");
}

// A run that finds the instrument in its loader says that it resumes the
// update cut short, and where the settings come from.
TEST_F(RunStepsTest, ARunThatFindsTheLoaderSaysItResumesTheUpdate) {
    // The first run loses its line while writing, which leaves the instrument in its loader.
    startTcd({"drop-at=write"});
    ASSERT_LT(run(kInstrumentUpdate).result, 0);
    // The simulator starts again on the same link, as an instrument plugged back in would.
    replug();
    // Clearing leaves only the second run's status lines to check.
    ui.statuses.clear();
    ASSERT_EQ(run(kInstrumentUpdate).result, 1) << ::testing::PrintToString(ui.titles());
    ASSERT_GE(ui.statuses.size(), 2U);
    // The second status line of the resumed run is the resume message, with the device name in it.
    EXPECT_EQ(ui.statuses[1], StatusResumingInLoader("TCD"));
}

} // namespace
