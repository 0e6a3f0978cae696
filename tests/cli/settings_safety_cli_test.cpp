// The settings-safety matrix: quenbsl-cli update as a real process against
// quenbsl-sim instruments that keep their memory and settings in state files,
// broken in every way a careful user could break it (killed at each phase,
// Ctrl-C once and twice, the line dropped during the restore, answers garbled,
// another instrument between a failed run and its rerun, an instrument
// swapped at the restart, two runs on one data folder, a digital sensor
// killed and rerun on the same powered comm device). One invariant over every
// case:
// - exit status 0 only with the flash equal to srecord's reading of the image
//   and every setting as before;
// - every failure is finished by at most two clean reruns;
// - no instrument ends with another's serial number or name;
// - the journal and its settings file survive everything but a restore that
//   was read back complete.

#include "data_folder.h"
#include "plugged_instrument.h"
#include "programs.h"

#include "loader/srecord.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using programs::Has;
using programs::Result;
using programs::Running;
using programs::Sim;

constexpr const char* kImage = QUEN_SOURCE_DIR "/firmware/TCD 1-04.txt";
constexpr int kExitSettingsNotRestored = 3;

class SettingsSafety : public ::testing::Test {
protected:
    // The port every instrument of the test is plugged in on.
    [[nodiscard]] std::string port() const { return data.file("port"); }

    std::unique_ptr<Instrument> make(const std::string& id, const std::string& serial,
                                     const std::string& name, std::vector<std::string> extra = {}) {
        return std::make_unique<Instrument>(data.file(""), id, serial, name, std::move(extra));
    }

    [[nodiscard]] std::vector<std::string> updateLine() const {
        return {"update", "--port", port(), "--yes", "--log", data.file("log.txt")};
    }

    // The journals waiting in the data folder, as text.
    [[nodiscard]] std::vector<std::string> journals() const {
        std::vector<std::string> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(data.file("Quenta/QuenBSL"), error)) {
            if (entry.path().string().ends_with(".journal.txt")) {
                std::ifstream in(entry.path());
                found.emplace_back(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
            }
        }
        return found;
    }

    [[nodiscard]] bool journalOf(const Instrument& unit) const {
        for (const std::string& journal : journals()) {
            const std::size_t file = journal.find("file=\"");
            if (journal.find("sn=\"" + unit.serial() + "\"") != std::string::npos &&
                file != std::string::npos &&
                fs::exists(journal.substr(file + 6, journal.find('"', file + 6) - file - 6))) {
                return true;
            }
        }
        return false;
    }

    // The invariant after one run of `unit` (unplugged now): `exit` 0 only
    // with the image and every setting; settings lost only with a journal.
    void check(const Instrument& unit, const Result& run, const std::string& when) {
        runs.push_back("=== " + unit.id() + ", " + when + ", exit " + std::to_string(run.exitCode) +
                       "\n" + run.output);
        SCOPED_TRACE(unit.id() + ", " + when + ":\n" + run.output);
        const auto settings = unit.settings();
        const auto value = [&](const std::string& key) {
            const auto found = settings.find(key);
            return found == settings.end() ? std::string() : found->second;
        };
        // Never another instrument's serial number or name.
        for (const Instrument* other : all) {
            if (other != &unit) {
                EXPECT_NE(value("sn"), other->serial());
                EXPECT_NE(value("name"), other->name());
            }
        }
        const bool settingsBack = value("sn") == unit.serial() && value("name") == unit.name();
        if (run.exitCode == 0) {
            EXPECT_TRUE(settingsBack) << "sn " << value("sn") << ", name " << value("name");
            for (const std::string& setting : unit.extra()) {
                const std::size_t equals = setting.find('=');
                EXPECT_EQ(value(setting.substr(0, equals)), setting.substr(equals + 1));
            }
            DeviceIdentity tcd;
            SetDeviceIdentity(DeviceType::TCD, 999, &tcd);
            ExpectFlashHolds(unit.memory(), kImage, tcd);
        } else if (!settingsBack) {
            EXPECT_TRUE(journalOf(unit)) << "the settings are lost and no journal keeps them";
        }
    }

    // Clean reruns of `unit` until one exits 0, at most two.
    void finish(Instrument& unit) {
        for (int rerun = 1; rerun <= 2; ++rerun) {
            unit.plug(port());
            const Result result = programs::Cli(updateLine());
            unit.unplug();
            check(unit, result, "clean rerun " + std::to_string(rerun));
            if (result.exitCode == 0) {
                EXPECT_FALSE(journalOf(unit)) << "a verified restore removes the journal";
                return;
            }
        }
        ADD_FAILURE() << unit.id() << " was not finished by two clean reruns";
    }

    // A run of `unit` that `breaker` breaks; every instrument is unplugged after it.
    Result brokenRun(Instrument& unit, const std::vector<std::string>& faults,
                     const std::function<void(Running&)>& breaker) {
        unit.plug(port(), faults);
        Result result;
        {
            Running cli(updateLine());
            breaker(cli);
            result = cli.finish();
        }
        for (Instrument* plugged : all) {
            plugged->unplug();
        }
        return result;
    }

    // Every run's output, shown when the case fails: how it came to be.
    void TearDown() override {
        if (HasFailure()) {
            for (const std::string& run : runs) {
                std::fprintf(stderr, "%s\n", run.c_str());
            }
        }
    }

    DataFolder data;
    std::vector<Instrument*> all;
    std::vector<std::string> runs;
};

// Waits for `status` in the output, then the pause, then the signal(s).
std::function<void(Running&)> SignalAt(const std::string& status, int signal, int times = 1,
                                       int pauseMs = 0) {
    return [=](Running& cli) {
        if (!cli.waitFor(status)) {
            return; // it ended before: the invariant still holds for what it did
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        for (int n = 0; n < times; ++n) {
            cli.signal(signal);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    };
}

struct Break {
    const char* label;
    std::vector<std::string> faults;
    std::function<void(Running&)> breaker;
};

class BrokenRun : public SettingsSafety, public ::testing::WithParamInterface<Break> {};

TEST_P(BrokenRun, IsFinishedByCleanRerunsWithEverySettingBack) {
    // A serial number of the case's own: cases running side by side never
    // share an instrument's identity.
    const std::string serial =
        "TCD-" + std::to_string(std::hash<std::string>{}(GetParam().label) % 100000);
    auto unit = make("A", serial, "ROOFTOP");
    all = {unit.get()};
    check(*unit, brokenRun(*unit, GetParam().faults, GetParam().breaker), "broken run");
    finish(*unit);
}

const auto kNoBreak = [](Running&) {};

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenRun,
    ::testing::Values(
        Break{"KilledWhileSaving", {}, SignalAt("Saving settings for this TCD...", SIGKILL)},
        Break{"KilledStartingTheLoader", {}, SignalAt("Starting the firmware loader...", SIGKILL)},
        Break{"KilledWhileErasing", {}, SignalAt("Erasing firmware memory...", SIGKILL)},
        Break{"KilledWhileWriting", {}, SignalAt("Writing: 10%", SIGKILL)},
        Break{"KilledAtTheVectors", {}, SignalAt("Restarting the TCD, please wait...", SIGKILL)},
        Break{"KilledInTheRestartPause",
              {},
              SignalAt("Restarting the TCD, please wait...", SIGKILL, 1, 2500)},
        Break{"KilledCheckingTheNewFirmware", {}, SignalAt("Checking new firmware...", SIGKILL)},
        Break{"KilledWhileRestoring", {}, SignalAt("Restoring settings...", SIGKILL)},
        Break{"CtrlCWhileWriting", {}, SignalAt("Writing: 10%", SIGINT)},
        Break{"CtrlCInTheRestartPause",
              {},
              SignalAt("Restarting the TCD, please wait...", SIGINT, 1, 2500)},
        Break{"CtrlCTwiceInTheRestartPause",
              {},
              SignalAt("Restarting the TCD, please wait...", SIGINT, 2, 2500)},
        Break{"LineDroppedDuringTheRestore", {"drop-at=restore"}, kNoBreak},
        // Rates low enough for the run to get past the identification.
        Break{"AnswersGarbledSeed1", {"corrupt-answers=0.001:1"}, kNoBreak},
        Break{"AnswersGarbledSeed5", {"corrupt-answers=0.001:5"}, kNoBreak},
        Break{"AnswersGarbledSeed9", {"corrupt-answers=0.0005:9"}, kNoBreak},
        Break{"AnswersGarbledSeed3", {"corrupt-answers=0.002:3"}, kNoBreak}),
    [](const ::testing::TestParamInfo<Break>& named) { return std::string(named.param.label); });

// A stop in the restart pause says at once what happens and what to run.
TEST_F(SettingsSafety, CtrlCInTheRestartPauseSaysWhatToRunNext) {
    auto unit = make("A", "TCD-12", "PAUSE");
    all = {unit.get()};
    const Result stopped =
        brokenRun(*unit, {}, SignalAt("Restarting the TCD, please wait...", SIGINT, 1, 2500));
    EXPECT_EQ(stopped.exitCode, 130) << stopped.output;
    EXPECT_TRUE(Has(stopped, "Stopping at the next safe point")) << stopped.output;
    EXPECT_TRUE(Has(stopped, "runs its new firmware")) << stopped.output;
    EXPECT_TRUE(Has(stopped, "quenbsl-cli update --port " + port())) << stopped.output;
    check(*unit, stopped, "stopped in the pause");
    EXPECT_TRUE(journalOf(*unit));
    finish(*unit);
}

// Instrument A is killed in its restart pause; B is updated in between: B
// keeps its own settings, A's wait in their journal (and B's run says so),
// and A's rerun gets them back.
TEST_F(SettingsSafety, AnotherInstrumentBetweenAFailedRunAndItsRerun) {
    auto a = make("A", "TCD-A1", "ALPHA");
    auto b = make("B", "TCD-B2", "BRAVO");
    all = {a.get(), b.get()};
    const Result first =
        brokenRun(*a, {}, SignalAt("Restarting the TCD, please wait...", SIGKILL, 1, 2500));
    check(*a, first, "killed in the pause");

    b->plug(port());
    const Result other = programs::Cli(updateLine());
    b->unplug();
    check(*b, other, "the other instrument");
    EXPECT_EQ(other.exitCode, 0) << other.output;
    EXPECT_TRUE(Has(other, "[Saved Settings Waiting]")) << other.output;
    EXPECT_TRUE(Has(other, "serial number TCD-A1, name ALPHA")) << other.output;
    EXPECT_TRUE(journalOf(*a));

    finish(*a);
}

// At the restart another instrument answers on the port: nothing is
// restored into it, the journal stays, and the right one is finished later.
TEST_F(SettingsSafety, ASwapAtTheRestartRestoresNothingIntoTheOtherInstrument) {
    auto a = make("A", "TCD-S1", "SIERRA");
    auto b = make("B", "TCD-T2", "TANGO");
    all = {a.get(), b.get()};
    const Result swapped = brokenRun(*a, {}, [&](Running& cli) {
        ASSERT_TRUE(cli.waitFor("Restarting the TCD, please wait..."));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        a->unplug();
        b->plug(port());
    });
    EXPECT_NE(swapped.exitCode, 0) << swapped.output;
    check(*b, swapped, "swapped in at the restart");
    EXPECT_EQ(b->settings().at("sn"), "TCD-T2");
    EXPECT_TRUE(journalOf(*a));
    finish(*a);
}

// Two runs on one data folder: the second is refused before it touches its
// instrument, and both instruments end updated with their own settings.
TEST_F(SettingsSafety, TwoRunsOnOneDataFolderAreNotAllowedToShare) {
    auto a = make("A", "TCD-L1", "LIMA");
    auto b = make("B", "TCD-M2", "MIKE");
    all = {a.get(), b.get()};
    const std::string otherPort = data.file("other-port");
    a->plug(port());
    b->plug(otherPort);
    Running first(updateLine());
    ASSERT_TRUE(first.waitFor("Saving settings for this TCD..."));
    const Result refused =
        programs::Cli({"update", "--port", otherPort, "--yes", "--log", data.file("log2.txt")});
    const Result done = first.finish();
    a->unplug();
    b->unplug();
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_TRUE(Has(refused, "[Update In Progress]")) << refused.output;
    check(*a, done, "the first run");
    check(*b, refused, "the refused run");
    EXPECT_EQ(b->settings().at("sn"), "TCD-M2");
    finish(*b);
}

// The digital sensor killed while its loader writes, and rerun on the same
// powered TCD: the rerun brings the TCD back to its prompt (no power cycle),
// finds the sensor's journal and puts its address and calibration back.
TEST_F(SettingsSafety, ASensorKilledMidUpdateIsFinishedOnTheSamePoweredTcd) {
    const std::string calibration = "2.5000 0.1000 20.00";
    const std::string state = data.file("tcd.state");
    const std::vector<std::string> line = {"update", "--sensor",          "--port", port(), "--yes",
                                           "--log",  data.file("log.txt")};
    {
        Sim tcd({"--type", "TCD", "--sensor-type", "4TR", "--link", port(), "--state", state,
                 "--setting", "sensor.address=7", "--setting",
                 "sensor.calibration=" + calibration});
        Result killed;
        {
            Running cli(line);
            SignalAt("Writing: 20%", SIGKILL)(cli);
            killed = cli.finish();
        }
        EXPECT_NE(killed.exitCode, 0);
        EXPECT_FALSE(journals().empty()) << "the sensor's settings wait in a journal";

        Result rerun;
        for (int attempt = 1; attempt <= 2; ++attempt) {
            rerun = programs::Cli(line);
            if (rerun.exitCode == 0) {
                break;
            }
        }
        EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
        EXPECT_TRUE(journals().empty());
        const Result shown =
            programs::Cli({"sensor", "--port", port(), "--log", data.file("log.txt")});
        EXPECT_TRUE(Has(shown, "Address:           7")) << shown.output;
        EXPECT_TRUE(Has(shown, "Calibration:       " + calibration)) << shown.output;
    }
}

// A restore that cannot be finished (the serial number is refused) ends with
// exit status 3, names what is missing and the command that finishes it; the
// journal stays.
TEST_F(SettingsSafety, ARestoreThatIsNotCompleteExitsWith3) {
    auto unit = make("A", "TCD-R3", "ROMEO");
    all = {unit.get()};
    unit->plug(port(), {"refuse-serial"});
    std::vector<std::string> json = updateLine();
    json.push_back("--json");
    const Result run = programs::Cli(json);
    unit->unplug();
    EXPECT_EQ(run.exitCode, kExitSettingsNotRestored) << run.output;
    EXPECT_TRUE(Has(run, "\"settingsRestored\":false")) << run.output;
    EXPECT_TRUE(Has(run, "not every setting is back in it: sn")) << run.output;
    EXPECT_TRUE(Has(run, "quenbsl-cli settings restore --port " + port() + " --file "))
        << run.output;
    check(*unit, run, "refused serial number");
    EXPECT_TRUE(journalOf(*unit));

    // The command it names finishes the job, and the journal goes with it.
    unit->plug(port());
    const Result restored = programs::Cli(
        {"settings", "restore", "--port", port(), "--file",
         data.file("Quenta/QuenBSL/TCD TCD-R3 ROMEO.settings.txt"), "--log", data.file("log.txt")});
    unit->unplug();
    EXPECT_EQ(restored.exitCode, 0) << restored.output;
    check(*unit, restored, "settings restore");
    EXPECT_FALSE(journalOf(*unit));
}

} // namespace
