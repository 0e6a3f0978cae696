// The fault matrix: the line to a simulated TCD drops at each phase of an
// update, the instrument is plugged in again and the update is run once more
// with the same data folder. The second run must leave the flash holding the
// image and every saved setting back; no run may report a clean success with
// anything less.

#include "update/update_instrument.h"

#include "loader/srecord.h"
#include "update/update_sim_test.h"

#include <string>

namespace {

constexpr const char* kTcdFirmware = QUEN_FIRMWARE_DIR "/TCD 1-04.txt";

struct Drop {
    const char* label;
    const char* fault;
};

class FaultMatrix : public UpdateSimTest, public ::testing::WithParamInterface<Drop> {
protected:
    // The settings the instrument is given before the first run.
    const std::vector<std::pair<std::string, std::string>> settings_ = {{"sn", "TCD/4711"},
                                                                        {"name", "ROOFTOP"}};

    void expectEverythingBack() {
        DeviceIdentity tcd;
        SetDeviceIdentity(DeviceType::TCD, 999, &tcd);
        ExpectFlashHolds(sim->memory(), kTcdFirmware, tcd);
        for (const auto& [key, value] : settings_) {
            EXPECT_EQ(sim->setting(key), value) << key;
        }
    }

    // A run that reports a clean success (nothing left to restore) must
    // have left everything as it should be.
    void expectNoFalseSuccess(const RunResult& run, const char* which) {
        if (run.result == 1 && run.settingsKeptPath.empty()) {
            SCOPED_TRACE(which);
            expectEverythingBack();
        }
    }
};

TEST_P(FaultMatrix, TheNextRunFinishesTheUpdate) {
    SimConfig config = InstrumentConfig("TCD", "1.03", "1.04");
    config.faults = {GetParam().fault};
    start(config);
    for (const auto& [key, value] : settings_) {
        sim->setSetting(key, value);
    }

    const RunResult first = run(kInstrumentUpdate);
    if (!sim->running()) {
        replug();
    }
    expectNoFalseSuccess(first, "first run");

    RecordingFrontEnd secondUi;
    state.hooks.frontEnd = &secondUi;
    const RunResult second = run(kInstrumentUpdate);

    EXPECT_EQ(second.result, 1) << ::testing::PrintToString(secondUi.titles());
    EXPECT_TRUE(second.settingsKeptPath.empty()) << second.settingsKeptPath;
    expectEverythingBack();
}

INSTANTIATE_TEST_SUITE_P(Phases, FaultMatrix,
                         ::testing::Values(Drop{"BeforeTheLoader", "drop-at=boot"},
                                           Drop{"MidEraseInfo", "drop-at=erase-info"},
                                           Drop{"MidEraseFlash", "drop-at=erase-flash"},
                                           Drop{"MidWrite", "drop-after-writes=20"},
                                           Drop{"BeforeTheVectors", "drop-at=vectors"},
                                           Drop{"DuringTheRestart", "drop-at=restart"},
                                           Drop{"DuringTheRestore", "drop-at=restore"}),
                         [](const ::testing::TestParamInfo<Drop>& named) {
                             return std::string(named.param.label);
                         });

} // namespace
