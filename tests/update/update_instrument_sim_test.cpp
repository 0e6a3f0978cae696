// The instrument update run against simulated instruments: a whole update
// with the settings kept, every check that stops it before anything is erased,
// the failures after the erase and the next run that finishes the update from
// the loader and the settings file.

#include "update/update_instrument.h"

#include "profile/settings_journal.h"
#include "update/update_texts.h"

#include "loader/ti_text.h"
#include "profile/profile_connection.h"

#include "loader/make_ti_text.h"
#include "update/update_sim_test.h"

#include <fstream>

namespace {

class InstrumentUpdateTest : public UpdateSimTest {
protected:
    // Asks the restarted instrument for its identity, as a user would afterwards.
    DeviceIdentity identifyAfterwards() {
        DeviceIdentity identity;
        EXPECT_EQ(QPConnect(state.profile, state.commPortName.c_str(), 2, 3, &identity), 1);
        QPDisconnect(state.profile);
        return identity;
    }
    // Programs a made-up image for `type` instead of the embedded one.
    void useImage(const std::string& fileName) {
        const std::string file = data.file(fileName);
        std::ofstream(file, std::ios::binary)
            << MakeTiText({{0x1200, 600}, {0xFE00, 64}}, 3, 0x1200);
        ASSERT_GT(BSLLoadTIFile(&state.loader, file.c_str()), 0);
        UpdateStateImageChanged(state);
    }

    TextNames names() const { return {state.caption, state.instrumentName, state.portDisplayName}; }
};

TEST_F(InstrumentUpdateTest, AWholeUpdateKeepsTheSettings) {
    start(InstrumentConfig("TCD", "1.03", "1.04"));
    sim->setSetting("sn", "TCD/4711");
    sim->setSetting("name", "ROOFTOP");

    const RunResult result = run(kInstrumentUpdate);

    ASSERT_EQ(result.result, 1) << ::testing::PrintToString(ui.titles());
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(identifyAfterwards().version, 104U);
    EXPECT_EQ(sim->setting("sn"), "TCD/4711");
    EXPECT_EQ(sim->setting("name"), "ROOFTOP");
    EXPECT_FALSE(settingsFileExists());
    EXPECT_TRUE(result.settingsKeptPath.empty());
    const std::vector<std::string> statuses = {"Connecting to TCD...",
                                               "Checking battery power...",
                                               "Saving settings for this TCD...",
                                               "Starting the firmware loader...",
                                               "Erasing firmware memory...",
                                               "Uploading new firmware code...",
                                               "Restarting the TCD, please wait...",
                                               "Checking new firmware...",
                                               "Restoring settings...",
                                               StatusSuccess(result.seconds)};
    EXPECT_EQ(ui.statuses, statuses);
    EXPECT_EQ(ui.bar.back(), 100);
    EXPECT_EQ(ui.connectLabels, (std::vector<std::string>{"Do NOT disconnect TCD until finished.",
                                                          "You may disconnect your TCD now."}));
    EXPECT_EQ(ui.controlsGivenBack, 1);
    EXPECT_FALSE(state.busy);
    EXPECT_EQ(waits.front(), 7000U); // the TCD's restart wait
    EXPECT_GT(ui.waitsServed, 0);    // the lower layers' long waits served the front end
    EXPECT_TRUE(
        log.contains("Finished updating device in " + std::to_string(result.seconds) + " seconds"));
}

// The bar follows the positions the users know, from 0 through the write to 100.
TEST_F(InstrumentUpdateTest, TheBarMovesThroughItsPositions) {
    start(InstrumentConfig("TCD", "1.03", "1.04"));
    run(kInstrumentUpdate);
    const std::vector<int>& bar = ui.bar;
    ASSERT_GE(bar.size(), 10U);
    EXPECT_EQ(bar[0], 0);
    EXPECT_EQ(bar[1], 2); // connected
    EXPECT_EQ(bar[2], 4); // battery checked
    EXPECT_EQ(bar[3], 6); // loader starting
    EXPECT_EQ(bar[4], 8); // loader connected
    const auto written = std::find(bar.begin(), bar.end(), 92);
    ASSERT_NE(written, bar.end());
    EXPECT_GE(*(written - 1), 89); // about 69 during the write
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
}

struct RefusalCase {
    const char* name;
    const char* type;
    const char* version;
    std::vector<std::string> faults;
    std::vector<bool> answers;
    int result;
    const char* title; // of the one box shown; "" for none
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedBeforeErasing : public InstrumentUpdateTest,
                             public ::testing::WithParamInterface<RefusalCase> {};

// Every one of these ends before the instrument's loader was started.
TEST_P(RefusedBeforeErasing, EndsWithItsBoxAndErasesNothing) {
    const RefusalCase& c = GetParam();
    SimConfig config = InstrumentConfig(c.type, c.version);
    config.faults = c.faults;
    start(config);
    sim->setSetting("sn", "KEEP-1");
    for (const bool answer : c.answers) {
        ui.script({answer});
    }
    const RunResult result = run(kInstrumentUpdate);
    EXPECT_EQ(result.result, c.result);
    EXPECT_EQ(sim->mode(), SimMode::Firmware);
    const std::vector<std::string> titles = ui.titles();
    if (c.title[0] == '\0') {
        EXPECT_TRUE(std::all_of(ui.boxes.begin(), ui.boxes.end(),
                                [](const auto& box) { return box.question; }));
    } else {
        ASSERT_FALSE(titles.empty());
        EXPECT_EQ(titles.back(), c.title);
    }
    EXPECT_EQ(ui.connectLabels.back(), "Connect TCD to computer comm port.");
    EXPECT_FALSE(ui.statusShown);
    EXPECT_EQ(ui.bar.back(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, RefusedBeforeErasing,
    ::testing::Values(
        RefusalCase{"WrongType", "KV30", "1.03", {}, {}, -121, "Wrong Device"},
        RefusalCase{"NewerVersionCancelled", "TCD", "1.05", {}, {false}, -40, ""},
        RefusalCase{"Battery9", "TCD", "1.03", {"battery=9"}, {}, -130, "Batteries Too Low"},
        RefusalCase{"NoLoader", "TCD", "1.03", {"no-loader"}, {}, -112, "Firmware Loader Error"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(InstrumentUpdateTest, AWrongTypeIsNamedInItsBox) {
    start(InstrumentConfig("KV30", "1.03"));
    run(kInstrumentUpdate);
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_EQ(ui.boxes[0].text,
              "The TCD Firmware Updater expected to find a TCD;\nhowever, it found "
              "a Kv30.\n\nThis updater can not update a Kv30.");
    EXPECT_EQ(ui.boxes[0].kind, NoticeKind::Error);
}

// 10 % and a reading without a number go on; only below 10 % stops.
TEST_F(InstrumentUpdateTest, ABatteryOfTenPercentOrUnreadableGoesOn) {
    for (const char* fault : {"battery=10", "battery=unreadable"}) {
        SimConfig config = InstrumentConfig("TCD", "1.03", "1.04");
        config.faults = {fault};
        start(config);
        EXPECT_EQ(run(kInstrumentUpdate).result, 1) << fault;
        EXPECT_TRUE(ui.boxes.empty()) << fault;
    }
}

TEST_F(InstrumentUpdateTest, ANewerVersionAcceptedIsProgrammed) {
    start(InstrumentConfig("TCD", "1.05", "1.04"));
    ui.script({true});
    EXPECT_EQ(run(kInstrumentUpdate).result, 1);
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_TRUE(ui.boxes[0].question);
    EXPECT_EQ(ui.boxes[0].title, "Newer Firmware");
    EXPECT_EQ(identifyAfterwards().version, 104U);
}

// A corrupt new firmware ends the run; the settings file stays for the next one.
TEST_F(InstrumentUpdateTest, ACorruptNewFirmwareKeepsTheSettingsFile) {
    SimConfig config = InstrumentConfig("TCD", "1.03", "1.04");
    config.faults = {"corrupt-code"};
    start(config);
    const RunResult result = run(kInstrumentUpdate);
    EXPECT_EQ(result.result, -1);
    EXPECT_EQ(ui.titles(), std::vector<std::string>{"Firmware Error"});
    EXPECT_TRUE(settingsFileExists());
    // The journal's copy, named for the instrument, is the one kept for it.
    const auto journals = SettingsJournalList(state.dataFolder, "TCD");
    ASSERT_EQ(journals.size(), 1U);
    EXPECT_EQ(result.settingsKeptPath, journals.front().settingsFile);
}

// A logger whose data memory reports errors: the update is done, the data not erased.
TEST_F(InstrumentUpdateTest, ABrokenDataMemoryEndsWithItsBox) {
    useImage("KV30 1-05.txt");
    SimConfig config = InstrumentConfig("KV30", "1.03", "1.05");
    config.faults = {"broken-dataflash"};
    start(config);
    EXPECT_EQ(run(kInstrumentUpdate).result, -65);
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_EQ(ui.boxes[0].title, "Data Erase Error");
    EXPECT_EQ(ui.boxes[0].text, DataChipErrorBox({"TCD Firmware Updater", "TCD", ""}).text);
}

// Rep mode: settings that cannot be saved are given up after the question,
// and only the replacement serial number is written after programming.
TEST_F(InstrumentUpdateTest, RepModeWithoutSettingsWritesOnlyTheNewSerialNumber) {
    start(InstrumentConfig("TCD", "1.03", "1.04"));
    sim->setSetting("name", "OLDNAME");
    const std::string blocker = data.file("not-a-folder");
    std::ofstream(blocker) << "x";
    state.dataFolder = blocker; // the settings file cannot be written below a file
    state.repMode = true;
    state.replaceSerialNumber = true;
    state.newSerialNumber = "NEW-42";
    ui.script({true});
    const RunResult result = run(kInstrumentUpdate);
    EXPECT_EQ(result.result, 1);
    // The folder that cannot be written is named, then rep mode's question.
    ASSERT_EQ(ui.titles(), (std::vector<std::string>{"Settings Error", "Settings Retrieve Error"}));
    EXPECT_NE(ui.boxes[0].text.find(blocker), std::string::npos) << ui.boxes[0].text;
    EXPECT_EQ(sim->setting("sn"), "NEW-42");
    EXPECT_NE(sim->setting("name"), "OLDNAME"); // lost in the reflash, as the user accepted
    EXPECT_TRUE(state.newSerialNumber.empty()); // never applied to the next run
}

TEST_F(InstrumentUpdateTest, WithoutRepModeAFailedSaveStopsBeforeErasing) {
    start(InstrumentConfig("TCD", "1.03", "1.04"));
    const std::string blocker = data.file("not-a-folder");
    std::ofstream(blocker) << "x";
    state.dataFolder = blocker;
    EXPECT_LT(run(kInstrumentUpdate).result, 0);
    EXPECT_EQ(ui.titles(), std::vector<std::string>{"Settings Error"});
    EXPECT_EQ(sim->mode(), SimMode::Firmware);
}

// A run cut short in the write leaves the instrument in its loader; the next
// run programs it without the checks and restores the settings from the file.
TEST_F(InstrumentUpdateTest, TheNextRunFinishesFromTheLoaderAndTheSettingsFile) {
    SimConfig config = InstrumentConfig("TCD", "1.03", "1.04");
    config.faults = {"drop-at=write"};
    start(config);
    sim->setSetting("sn", "TCD/99");
    sim->setSetting("name", "FIELD7");
    const RunResult first = run(kInstrumentUpdate);
    EXPECT_LT(first.result, 0);
    EXPECT_TRUE(settingsFileExists());
    EXPECT_FALSE(first.settingsKeptPath.empty());

    replug();
    ui.boxes.clear();
    const RunResult second = run(kInstrumentUpdate);
    EXPECT_EQ(second.result, 1) << ::testing::PrintToString(ui.titles());
    // The run says whose settings it restores, and from where.
    ASSERT_EQ(ui.titles(), std::vector<std::string>{"Settings Restore"});
    EXPECT_NE(ui.boxes[0].text.find("serial number TCD/99, name FIELD7"), std::string::npos)
        << ui.boxes[0].text;
    EXPECT_TRUE(SettingsJournalList(state.dataFolder, "").empty());
    EXPECT_EQ(sim->setting("sn"), "TCD/99");
    EXPECT_EQ(sim->setting("name"), "FIELD7");
    EXPECT_FALSE(settingsFileExists());
    EXPECT_EQ(identifyAfterwards().version, 104U);
}

// A restore that fails shows its box, the run still programs the firmware but
// says that the settings are not all back, and the journal with its file is
// kept because it is the only full copy.
TEST_F(InstrumentUpdateTest, ARunWhoseRestoreFailedKeepsTheSettingsFile) {
    SimConfig config = InstrumentConfig("TCD", "1.03", "1.04");
    config.faults = {"drop-at=write"};
    start(config);
    sim->setSetting("sn", "TCD/5");
    run(kInstrumentUpdate);
    replug();
    const auto journals = SettingsJournalList(state.dataFolder, "TCD");
    ASSERT_EQ(journals.size(), 1U);
    std::ofstream(journals.front().settingsFile, std::ios::trunc) << "not a settings file";
    ui.boxes.clear();
    const RunResult result = run(kInstrumentUpdate);
    EXPECT_EQ(result.result, 1);
    EXPECT_TRUE(result.settingsNotAllRestored);
    ASSERT_FALSE(ui.boxes.empty());
    EXPECT_EQ(ui.boxes.back().title, "Settings Error");
    EXPECT_EQ(result.settingsKeptPath, journals.front().settingsFile);
    EXPECT_EQ(SettingsJournalList(state.dataFolder, "TCD").size(), 1U);
}

// A front end that asks to stop (a close, Ctrl-C) when a status line shows.
struct StopAtStatus : RecordingFrontEnd {
    std::atomic<bool>* keepRunning = nullptr;
    std::string at;
    void setStatus(std::string_view text) override {
        RecordingFrontEnd::setStatus(text);
        if (text == at) {
            *keepRunning = false;
        }
    }
};

// Stopped during the write, the loader ends its operation with -40 and the
// instrument waits in its loader. A stop the user asked for is no error: no
// box is shown, the run's where-sentence tells it.
TEST_F(InstrumentUpdateTest, StoppingDuringTheWriteEndsWithMinus40) {
    start(InstrumentConfig("TCD", "1.03", "1.04"));
    StopAtStatus stopper;
    stopper.keepRunning = &state.hooks.keepRunning;
    stopper.at = "Uploading new firmware code...";
    state.hooks.frontEnd = &stopper;
    const RunResult result = run(kInstrumentUpdate);
    EXPECT_EQ(result.result, -40);
    EXPECT_TRUE(stopper.titles().empty()) << ::testing::PrintToString(stopper.titles());
    EXPECT_EQ(result.lastStep, UpdateStep::Write);
    EXPECT_NE(result.where.find("Stopped while writing the firmware."), std::string::npos)
        << result.where;
    EXPECT_EQ(sim->mode(), SimMode::Loader);
    EXPECT_EQ(state.instrumentState, InstrumentState::InLoader);
}

// Stopped before the loader starts, nothing is erased and no box is shown.
TEST_F(InstrumentUpdateTest, StoppingBeforeTheLoaderLeavesTheFirmwareAlone) {
    start(InstrumentConfig("TCD", "1.03", "1.04"));
    StopAtStatus stopper;
    stopper.keepRunning = &state.hooks.keepRunning;
    stopper.at = "Saving settings for this TCD...";
    state.hooks.frontEnd = &stopper;
    EXPECT_EQ(run(kInstrumentUpdate).result, -40);
    EXPECT_TRUE(stopper.boxes.empty());
    EXPECT_EQ(sim->mode(), SimMode::Firmware);
    EXPECT_EQ(state.instrumentState, InstrumentState::OldFirmware);
}

} // namespace

namespace {

// flash: the loader steps only, after the type check that --force skips.
TEST_F(InstrumentUpdateTest, FlashRefusesAnotherTypeUnlessForced) {
    start(InstrumentConfig("KV30", "1.03"));
    EXPECT_EQ(run(kInstrumentFlash).result, -121);
    EXPECT_EQ(ui.titles(), std::vector<std::string>{"Wrong Device"});
    EXPECT_EQ(sim->mode(), SimMode::Firmware);

    ui.boxes.clear();
    state.ignoreType = true;
    EXPECT_EQ(run(kInstrumentFlash).result, 1) << ::testing::PrintToString(ui.titles());
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_FALSE(settingsFileExists()); // flash neither saves nor restores settings
}

} // namespace
