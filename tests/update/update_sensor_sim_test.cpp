// The digital sensor update run against a simulated sensor behind a simulated
// comm device: a whole update keeping the sensor's address and calibration, a
// sensor whose loader an earlier run left connected, the checks of the comm
// device and the sensor that stop before anything is erased, and every text
// they show.

#include "update/update_sensor.h"

#include "profile/settings_journal.h"
#include "update/update_texts.h"

#include "loader/embedded_firmware.h"

#include "loader/srecord.h"
#include "update/update_sim_test.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kSensorFirmware = QUEN_FIRMWARE_DIR "/TERRO-TE 2-09.txt";
constexpr const char* kCalibration = "2.5000 0.1000 20.00";
// How long the simulated sensor takes to restart or to leave a waiting
// loader, with room to spare; the sequence's own waits last only this long.
constexpr auto kSensorBack = std::chrono::milliseconds(400);

// A front end that asks the run to stop once the write is under way, as a
// user's Ctrl-C would: the sensor's loader is left connected.
class StopWhileWriting : public RecordingFrontEnd {
public:
    explicit StopWhileWriting(UpdateState& state) : state_(state) {}
    void setProgress(int position) override {
        RecordingFrontEnd::setProgress(position);
        if (position > 40) {
            state_.hooks.keepRunning = false;
        }
    }

private:
    UpdateState& state_;
};

class SensorUpdateTest : public UpdateSimTest {
protected:
    void SetUp() override {
        UpdateSimTest::SetUp();
        UpdateStateFree(state);
        UpdateStateCreate(state, log.get(), DeviceType::TERRO_TE, &EmbeddedSensorFirmwareImage());
        ChooseSensorType(state, kSensor4TR);
        state.hooks.frontEnd = &ui;
        state.hooks.sleep = [this](std::uint32_t ms) {
            waits.push_back(ms);
            if (ms >= 1000) {
                std::this_thread::sleep_for(kSensorBack);
            }
        };
    }

    // A comm device of `commType` with a sensor of `model` whose address is
    // "5" and whose calibration is kCalibration.
    void startSensor(const std::string& model, std::vector<std::string> faults = {},
                     const std::string& commType = "TCD", const std::string& commVersion = "1.03") {
        SimConfig config = InstrumentConfig(commType, commVersion);
        config.sensorType = model;
        config.faults = std::move(faults);
        config.transcriptPath = data.file("transcript.txt");
        start(config);
        if (!model.empty()) {
            sim->setSetting("sensor.address", "5");
            sim->setSetting("sensor.calibration", kCalibration);
        }
    }

    // The relay characters the host sent, in order.
    [[nodiscard]] std::string relayCharacters() const {
        std::ifstream in(data.file("transcript.txt"));
        std::string sent;
        for (std::string line; std::getline(in, line);) {
            const std::size_t at = line.find("host> ");
            if (at == std::string::npos) {
                continue;
            }
            for (const char c : line.substr(at + 6)) {
                if (c == kRelayToSensor || c == kRelayToSensorLoader || c == kRelayEnd) {
                    sent += c;
                }
            }
        }
        return sent;
    }

    void expectSensorHoldsTheImage() {
        DeviceIdentity sensor;
        SetDeviceIdentity(DeviceType::TERRO_TE, 999, &sensor);
        ExpectFlashHolds(sim->sensorMemory(), kSensorFirmware, sensor);
    }

    [[nodiscard]] bool sensorUntouched() const {
        const std::vector<std::uint8_t> memory = sim->sensorMemory();
        return memory == untouched_;
    }
    void rememberSensorMemory() { untouched_ = sim->sensorMemory(); }

    [[nodiscard]] TextNames names() const {
        return {state.caption, state.instrumentName, state.portDisplayName};
    }

private:
    std::vector<std::uint8_t> untouched_;
};

TEST_F(SensorUpdateTest, AWholeUpdateKeepsAddressCalibrationAndType) {
    startSensor("4TR");
    EXPECT_EQ(state.instrumentName, "4TR Sensor");
    EXPECT_EQ(state.expectedVersion, 209U);

    const RunResult result = run(kSensorUpdate);

    ASSERT_EQ(result.result, 1) << ::testing::PrintToString(ui.titles()) << log.text();
    EXPECT_TRUE(ui.boxes.empty());
    expectSensorHoldsTheImage();
    EXPECT_EQ(sim->setting("sensor.address"), "5");
    EXPECT_EQ(sim->setting("sensor.calibration"), kCalibration);
    EXPECT_EQ(sim->setting("sensor.type"), "z");
    EXPECT_FALSE(settingsFileExists());
    EXPECT_EQ(relayCharacters(), "][][`");
    EXPECT_EQ(sim->mode(), SimMode::Firmware); // the comm device is back at its prompt
    const std::vector<std::string> statuses = {"Connecting to 4TR Sensor...",
                                               "Checking TCD battery power...",
                                               "Saving settings for this digital sensor...",
                                               "Starting the firmware loader...",
                                               "Erasing firmware memory...",
                                               "Uploading new firmware code...",
                                               "Restarting the 4TR Sensor, please wait...",
                                               "Checking new firmware...",
                                               "Restoring settings...",
                                               "Successfully updated firmware in " +
                                                   std::to_string(result.seconds) + " seconds."};
    EXPECT_EQ(ui.statuses, statuses);
    // The relay settles after "]" and "[", a pause before writing, the restart.
    EXPECT_EQ(waits, (std::vector<std::uint32_t>{500, 500, 100, 2000}));
    EXPECT_EQ(ui.bar.back(), 100);
    EXPECT_EQ(ui.connectLabels.back(), "You may disconnect your 4TR Sensor now.");
}

// The steps of a whole sensor update as the front end hears them: each once,
// in order, erasing and writing measured in bytes up to their totals.
TEST_F(SensorUpdateTest, AWholeUpdateTellsEachStepOnceInOrder) {
    startSensor("4TR");
    ASSERT_EQ(run(kSensorUpdate).result, 1) << ::testing::PrintToString(ui.titles());
    EXPECT_EQ(ui.steps,
              (std::vector<UpdateStep>{UpdateStep::Identify, UpdateStep::Checks, UpdateStep::Save,
                                       UpdateStep::Loader, UpdateStep::Erase, UpdateStep::Write,
                                       UpdateStep::Vectors, UpdateStep::Restart, UpdateStep::Check,
                                       UpdateStep::Restore, UpdateStep::Done}));
    std::uint32_t written = 0;
    for (const RecordingFrontEnd::StepReport& report : ui.stepReports) {
        if (report.step == UpdateStep::Write) {
            EXPECT_EQ(report.total, state.hooks.imageBytes);
            EXPECT_GE(report.done, written);
            written = report.done;
        }
    }
    EXPECT_EQ(written, state.hooks.imageBytes);
}

// An update cut short while writing leaves the sensor's loader connected; the
// next run finds it so, skips the save and the questions, and restores the
// address and calibration from the settings file the first run left.
TEST_F(SensorUpdateTest, ASensorWhoseLoaderIsConnectedIsFinishedFromTheSettingsFile) {
    startSensor("4TR");
    StopWhileWriting stopping(state);
    state.hooks.frontEnd = &stopping;
    ASSERT_EQ(run(kSensorUpdate).result, -40);
    ASSERT_TRUE(settingsFileExists());
    EXPECT_EQ(sim->setting("sensor.calibration"), "1.0000 0.0000 25.00"); // lost with the erase
    // The journal protects the only copy now, so that no run saves over it.
    ASSERT_EQ(SettingsJournalList(state.dataFolder, "TERRO-TE").size(), 1U);

    state.hooks.frontEnd = &ui;
    ui.script({false}); // a question would be refused
    const RunResult second = run(kSensorUpdate);

    ASSERT_EQ(second.result, 1) << ::testing::PrintToString(ui.titles()) << log.text();
    EXPECT_FALSE(second.settingsNotAllRestored);
    // Only the word of whose settings are restored.
    EXPECT_EQ(ui.titles(), std::vector<std::string>{"Settings Restore"});
    EXPECT_TRUE(SettingsJournalList(state.dataFolder, "TERRO-TE").empty());
    expectSensorHoldsTheImage();
    EXPECT_EQ(sim->setting("sensor.address"), "5");
    EXPECT_EQ(sim->setting("sensor.calibration"), kCalibration);
    EXPECT_FALSE(settingsFileExists());
    EXPECT_FALSE(std::filesystem::exists(state.settingsFilePath + ".pending"));
    // First run: probe, save, loader; its clean-up ends the exchange. Second:
    // probe finds the loader connected, programs, relays again, ends.
    EXPECT_EQ(relayCharacters(), "][]`][`");
}

TEST_F(SensorUpdateTest, AConnectedLoaderWithoutASettingsFileStillEndsWithOne) {
    startSensor("4TR");
    StopWhileWriting stopping(state);
    state.hooks.frontEnd = &stopping;
    ASSERT_EQ(run(kSensorUpdate).result, -40);
    std::filesystem::remove(state.settingsFilePath);
    for (const SettingsJournal& journal : SettingsJournalList(state.dataFolder, "")) {
        SettingsJournalRemove(journal); // every copy lost
    }

    state.hooks.frontEnd = &ui;
    const RunResult second = run(kSensorUpdate);

    EXPECT_EQ(second.result, 1);
    EXPECT_TRUE(second.settingsNotAllRestored);
    ASSERT_EQ(ui.titles(), std::vector<std::string>{"Settings Error"});
    EXPECT_EQ(ui.boxes[0].text.rfind("The 4TR Sensor Firmware Updater failed to restore the "
                                     "calibration and address\nfor your 4TR Sensor.",
                                     0),
              0U)
        << ui.boxes[0].text;
    expectSensorHoldsTheImage();
}

TEST_F(SensorUpdateTest, ASensorWithoutALoaderIsLeftAsItWas) {
    startSensor("4TR", {"sensor-no-loader"});
    rememberSensorMemory();

    const RunResult result = run(kSensorUpdate);

    EXPECT_EQ(result.result, -82);
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_EQ(ui.boxes[0].title, "Firmware Loader Error");
    EXPECT_EQ(ui.boxes[0].text, "This digital sensor does not have a working firmware loader.."
                                "\n\nPlease contact Quenta for help.");
    EXPECT_TRUE(sensorUntouched());
    // The clean-up ends the exchange: the comm device answers at its prompt again.
    EXPECT_EQ(relayCharacters(), "][`");
    EXPECT_EQ(sim->mode(), SimMode::Firmware);
    EXPECT_TRUE(settingsFileExists()); // a failed run keeps what it saved
    EXPECT_EQ(ui.connectLabels.back(), "Connect 4TR Sensor to computer comm port.");
}

struct TypeCase {
    const char* label;
    const char* model;
    bool answer;
    int result;
    const char* typeAfter;
};

class SensorTypeQuestion : public SensorUpdateTest,
                           public ::testing::WithParamInterface<TypeCase> {};

TEST_P(SensorTypeQuestion, IsAskedForAnotherTypeAndCancelErasesNothing) {
    const TypeCase& c = GetParam();
    startSensor(c.model);
    rememberSensorMemory();
    ui.script({c.answer});

    EXPECT_EQ(run(kSensorUpdate).result, c.result);

    ASSERT_EQ(ui.boxes.size(), 1U) << ::testing::PrintToString(ui.titles());
    EXPECT_TRUE(ui.boxes[0].question);
    EXPECT_EQ(ui.boxes[0].title, "Wrong Sensor Type");
    EXPECT_EQ(ui.boxes[0].text, "The attached sensor is claiming to be a \"TX-TM Sensor\"\n\n"
                                "This firmware updater is for a \"4TR Sensor\".\n\n"
                                "Are you sure you want to load the firmware for a 4TR Sensor?\n");
    EXPECT_EQ(sensorUntouched(), c.result < 0);
    EXPECT_EQ(sim->setting("sensor.type"), c.typeAfter);
}

INSTANTIATE_TEST_SUITE_P(Answers, SensorTypeQuestion,
                         ::testing::Values(TypeCase{"Cancel", "TX-TM", false, -40, "}"},
                                           TypeCase{"OK", "TX-TM", true, 1, "z"}),
                         [](const ::testing::TestParamInfo<TypeCase>& named) {
                             return std::string(named.param.label);
                         });

// The checks before the sensor is touched: what each shows and returns.
struct RefusalCase {
    const char* label;
    const char* commType;
    const char* commVersion;
    std::vector<std::string> faults;
    const char* revision;
    int result;
    const char* title;
    const char* text; // with %C for the caption
};

class SensorRefusals : public SensorUpdateTest,
                       public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SensorRefusals, StopBeforeTheSensorIsTouched) {
    const RefusalCase& c = GetParam();
    SimConfig config = InstrumentConfig(c.commType, c.commVersion);
    const bool commDevice = std::string(c.commType) == "TCD" || std::string(c.commType) == "FC";
    config.sensorType = commDevice ? "4TR" : ""; // only a comm device has one
    config.hardwareRevision = c.revision;
    config.faults = c.faults;
    start(config);
    rememberSensorMemory();

    EXPECT_EQ(run(kSensorUpdate).result, c.result);

    std::string text = c.text;
    if (const std::size_t at = text.find("%C"); at != std::string::npos) {
        text.replace(at, 2, state.caption);
    }
    ASSERT_EQ(ui.boxes.size(), 1U) << ::testing::PrintToString(ui.titles());
    EXPECT_EQ(ui.boxes[0].title, c.title);
    EXPECT_EQ(ui.boxes[0].text, text);
    EXPECT_EQ(ui.boxes[0].kind, NoticeKind::Error);
    EXPECT_TRUE(sensorUntouched());
}

INSTANTIATE_TEST_SUITE_P(
    Checks, SensorRefusals,
    ::testing::Values(
        RefusalCase{"Logger",
                    "KV30",
                    "3.12",
                    {},
                    "B",
                    -121,
                    "Wrong Device",
                    "The %C expected to find an TERRO Comm Device (TCD or FieldCheck);\nhowever, "
                    "it found a Kv30.\n\nThis updater can not work with a Kv30."},
        RefusalCase{"FieldCheck122",
                    "FC",
                    "1.22",
                    {},
                    "B",
                    -120,
                    "Wrong Device Version",
                    "Your FieldCheck version 1.22 with hardware revision 'B' doesn't\nsupport "
                    "bootstrapping digital sensors.\n\nPlease use a supported TERRO Comm Device "
                    "(TCD or FieldCheck)"},
        RefusalCase{"FieldCheckRevisionA",
                    "FC",
                    "1.30",
                    {},
                    "A",
                    -120,
                    "Wrong Device Version",
                    "Your FieldCheck version 1.30 with hardware revision 'A' doesn't\nsupport "
                    "bootstrapping digital sensors.\n\nPlease use a supported TERRO Comm Device "
                    "(TCD or FieldCheck)"},
        RefusalCase{"Battery9",
                    "TCD",
                    "1.03",
                    {"battery=9"},
                    "B",
                    -130,
                    "Batteries Too Low",
                    "The battery power in the TCD is too low!\n\nPlease replace the batteries "
                    "before running this updater."}),
    [](const ::testing::TestParamInfo<RefusalCase>& named) {
        return std::string(named.param.label);
    });

TEST_F(SensorUpdateTest, AFieldCheck123OfRevisionBRelaysTheUpdate) {
    SimConfig config = InstrumentConfig("FC", "1.23");
    config.sensorType = "4TR";
    config.hardwareRevision = "B";
    start(config);

    EXPECT_EQ(run(kSensorUpdate).result, 1) << ::testing::PrintToString(ui.titles());
    expectSensorHoldsTheImage();
}

TEST_F(SensorUpdateTest, ANewerSensorIsAskedAboutAndCancelErasesNothing) {
    SimConfig config = InstrumentConfig("TCD", "1.03");
    config.sensorType = "4TR";
    config.sensorVersion = "2.10";
    start(config);
    rememberSensorMemory();
    ui.script({false});

    EXPECT_EQ(run(kSensorUpdate).result, -40);

    ASSERT_EQ(ui.titles(), std::vector<std::string>{"Newer Firmware"});
    EXPECT_EQ(ui.boxes[0].text, "The firmware in your 4TR Sensor\nis newer than the version in "
                                "this updater.\n\nAre you sure you want to load older firmware.");
    EXPECT_TRUE(sensorUntouched());
}

TEST_F(SensorUpdateTest, ACorruptNewFirmwareEndsTheRun) {
    startSensor("4TR", {"sensor-post=corrupt"});

    EXPECT_EQ(run(kSensorUpdate).result, -66);

    ASSERT_EQ(ui.titles(), std::vector<std::string>{"Firmware Error"});
    EXPECT_EQ(ui.boxes[0].text,
              "The new firmware for your 4TR Sensor is corrupt!\n\nPlease try again or contact "
              "Quenta.");
    EXPECT_TRUE(settingsFileExists());
}

} // namespace
