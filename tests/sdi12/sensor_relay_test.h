#pragma once
// A device link connected to a simulated comm device that relays to its
// digital sensor, an SDI-12 context on that link, and what the host put on
// the wire since the relay was switched on.

#include "sdi12/sdi12_context.h"

#include "device/sim_link_test.h"
#include "support/temp_dir.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

class SensorRelayTest : public SimLinkTest {
protected:
    void TearDown() override {
        Sdi12ContextFree(&sdi, 0);
        SimLinkTest::TearDown();
    }

    // A comm device of `type` (a TCD unless told) with a sensor of `model`
    // (none when empty) running `sensorVersion`, switched to relaying.
    void relay(const std::string& model, const std::string& sensorVersion = "2.08",
               const std::vector<std::string>& faults = {}, const std::string& type = "TCD") {
        SimConfig config;
        config.type = type;
        config.version = type == "FC" ? "1.30" : "1.03";
        config.sensorType = model;
        config.sensorVersion = sensorVersion;
        config.faults = faults;
        config.transcriptPath = dir.file("transcript.txt");
        connect(config);
        ASSERT_EQ(QSWrite(link, "[", 1, nullptr), 1);
        // The transcript holds the "[" once the comm device has switched.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (sim->mode() != SimMode::Relay && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(sim->mode(), SimMode::Relay);
        Sdi12ContextCreate(&sdi, log.get(), &link);
    }

    // Every byte the host sent after switching the relay on, escaped as the
    // transcript writes it ("\r" for a carriage return).
    std::string sentSinceRelay() const {
        std::ifstream in(dir.file("transcript.txt"));
        std::string all;
        for (std::string line; std::getline(in, line);) {
            const std::size_t at = line.find("host> ");
            if (at != std::string::npos) {
                all += line.substr(at + 6);
            }
        }
        const std::size_t relay = all.find('[');
        return relay == std::string::npos ? all : all.substr(relay + 1);
    }

    TempDir dir;
    Sdi12Context sdi;
};
