#pragma once
// A created link, connected over the serial line to a simulated instrument
// that the test starts, and what that instrument has received.

#include "device/device_link.h"
#include "device/device_session.h"

#include "sim/simulator.h"
#include "support/log_capture.h"

#include <algorithm>
#include <cstddef>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// How often the instrument received `line`.
inline int Count(const Simulator& sim, const std::string& line) {
    const std::vector<std::string> seen = sim.commandsReceived();
    return static_cast<int>(std::count(seen.begin(), seen.end(), line));
}

class SimLinkTest : public ::testing::Test {
protected:
    void SetUp() override { DeviceLinkCreate(&link, log.get()); }
    void TearDown() override {
        DeviceLinkFree(&link, 0);
        sim.reset();
    }

    // Starts a simulated instrument and connects to it over the serial line,
    // with `options` applied first when given.
    void connect(const std::string& type, const std::string& version, bool oldFirmware = false,
                 LinkOptions* options = nullptr) {
        SimConfig config;
        config.type = type;
        config.version = version;
        config.oldFirmware = oldFirmware;
        connect(config, options);
    }
    void connect(const SimConfig& config, LinkOptions* options = nullptr) {
        sim = std::make_unique<Simulator>(config);
        ASSERT_EQ(sim->start(), 0);
        if (options != nullptr) {
            ASSERT_EQ(DeviceLinkOptions(link, options, 1), 1);
        }
        ConnectRequest request;
        request.portName.assign(sim->portPath());
        request.linkKind = kLinkSerial;
        ASSERT_EQ(DeviceConnect(link, &request), 1);
    }

    // The firmware command lines the instrument received from now on.
    std::size_t mark() const { return sim->commandsReceived().size(); }
    std::vector<std::string> since(std::size_t mark) const {
        const std::vector<std::string> all = sim->commandsReceived();
        return {all.begin() + static_cast<std::ptrdiff_t>(mark), all.end()};
    }

    LogCapture log;
    DeviceLink link;
    std::unique_ptr<Simulator> sim;
};
