#pragma once
// An update state on a simulated instrument, with the recording front end,
// a data folder of its own and a sleep seam: the sequence's long waits are
// recorded and last only until the simulated instrument is back.

#include "update/app_state.h"
#include "update/run_control.h"

#include "sim/sim_host.h"
#include "sim/simulator.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "update/recording_front_end.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

class UpdateSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        UpdateStateCreate(state, log.get(), DeviceType::TCD);
        state.hooks.frontEnd = &ui;
        state.hooks.sleep = [this](std::uint32_t ms) { waitFor(ms); };
        state.dataFolder = data.path().string();
    }
    void TearDown() override {
        UpdateStateFree(state);
        sim.reset();
    }

    // The instrument is reached through a link of its own, which goes away
    // while it is unplugged, as an adapter's device name does: a reconnect
    // never reaches another test's simulator on a reused terminal number.
    void start(SimConfig config) {
        config.linkPath = port.file("port");
        sim = std::make_unique<Simulator>(config);
        ASSERT_EQ(sim->start(), 0);
        usePort();
    }
    // After the line was dropped: the instrument plugged in again.
    void replug() {
        ASSERT_EQ(sim->start(), 0);
        usePort();
    }
    void usePort() {
        state.commPortName = port.file("port");
        state.portDisplayName = state.commPortName;
    }

    RunResult run(const UpdateSequence& sequence) { return RunUpdateSequence(state, sequence); }

    [[nodiscard]] bool settingsFileExists() const {
        return std::filesystem::exists(data.file(state.instrumentName + ".settings.txt"));
    }

    LogCapture log;
    TempDir data;
    TempDir port;
    RecordingFrontEnd ui;
    UpdateState state;
    std::unique_ptr<Simulator> sim;
    std::vector<std::uint32_t> waits; // the sequence's own waits, as asked

private:
    // Waits no longer than the simulated instrument needs to come back.
    void waitFor(std::uint32_t ms) {
        waits.push_back(ms);
        for (int polls = 0; polls < 100 && sim && sim->mode() == SimMode::Off; ++polls) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
};
