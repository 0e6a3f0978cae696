#pragma once
// A created profile context connected by QPConnect to a simulated instrument
// that the test starts, and what that instrument has received since a mark.

#include "profile/profile_connection.h"
#include "profile/profile_context.h"

#include "sim/sim_host.h"
#include "sim/simulator.h"
#include "support/log_capture.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class ProfileSimTest : public ::testing::Test {
protected:
    void SetUp() override { QPCreate(&profile, log.get()); }
    void TearDown() override {
        QPFree(&profile, 0);
        sim.reset();
    }

    // Starts the instrument and connects to it by profile; QPConnect's result.
    int start(const SimConfig& config, std::uint32_t tries = 3) {
        sim = std::make_unique<Simulator>(config);
        if (sim->start() != 0) {
            ADD_FAILURE() << "the simulator did not start";
            return 0;
        }
        return QPConnect(profile, sim->portPath().c_str(), kBaud9600Index, tries, &identity);
    }

    // The firmware command lines the instrument received from now on.
    [[nodiscard]] std::size_t mark() const { return sim->commandsReceived().size(); }
    [[nodiscard]] std::vector<std::string> since(std::size_t from) const {
        const std::vector<std::string> all = sim->commandsReceived();
        return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
    }

    LogCapture log;
    ProfileContext profile;
    DeviceIdentity identity;
    std::unique_ptr<Simulator> sim;
};
