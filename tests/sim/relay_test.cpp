/*
 * Tests the comm device's relay to its SDI-12 sensor and the sensor's own loader behind it. "["
 * switches the device into relay mode, "|" before each SDI-12 command is the wake character, "]"
 * passes the line through to the sensor's loader, and "`" returns to the device's prompt. Config
 * builds each device with an optional sensor model and sensor faults, and the tests check the
 * answers on the line together with sim.mode(), sim.setting() and sim.sensorMemory().
 */
#include "sim/simulator.h"

#include "sim/sim_host.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// FC gets version 1.30 and every other type 1.03; an empty sensorType means no sensor is attached.
SimConfig Config(const std::string& type, const std::string& sensorType = "TX-TE",
                 std::vector<std::string> faults = {}) {
    SimConfig config;
    config.type = type;
    config.version = type == "FC" ? "1.30" : "1.03";
    config.sensorType = sensorType;
    config.faults = std::move(faults);
    return config;
}

// One SDI-12 command through the relay, with the wake character before it.
std::string Sdi(SimHost& host, const std::string& command) {
    // SDI-12 answers end in CR LF, so the exchange stops at '\n'.
    return host.exchange("|" + command, '\n');
}

TEST(Relay, SwitchesOnTheRelayCharactersAndRelaysSdi12) {
    Simulator sim(Config("TCD"));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    host.send("[");
    // The mode changes after the byte is read, so the test polls for it instead of checking once.
    ASSERT_TRUE(WaitFor([&] { return sim.mode() == SimMode::Relay; }));
    struct Exchange {
        const char* command;
        std::string answer;
    };
    // X5 and X9 write the calibration and the sensor type that X4 and X8 then read, and "?Ab!"
    // moves the sensor to address 'b', after which "?" and 'b' both reach it.
    const Exchange exchanges[] = {
        {"?!", "0\r\n"},
        {"?I!", "013QUENTA  TX-TE 208\r\n"},
        {"?X4!", "0 1.0000 0.0000 25.00\r\n"},
        {"?X5 2.5 0.1!", "0OK\r\n"},
        {"?X4!", "0  2.5 0.1\r\n"}, // the sensor puts a blank before the calibration
        {"?X8!", "0\x7F\r\n"},
        {"?X9 }!", "0OK\r\n"},
        {"?X8!", "0}\r\n"},
        {"?Ab!", "b\r\n"},
        {"bI!", "b13QUENTA  TX-TE 208\r\n"},
        {"?post!", "bCode Good!\r\n"},
    };
    for (const Exchange& e : exchanges) {
        EXPECT_EQ(Sdi(host, e.command), e.answer) << e.command;
    }
    host.send("|0I!"); // no longer its address
    EXPECT_EQ(host.receive(200), "");
    // The stored calibration keeps the blank the sensor puts in front of it.
    EXPECT_EQ(sim.setting("sensor.calibration"), " 2.5 0.1");
    EXPECT_EQ(sim.setting("sensor.address"), "b");
    EXPECT_EQ(sim.setting("sensor.type"), "}");

    // While relaying, prompt commands go to the sensor side, which ignores them, so nothing comes
    // back until "`" ends the relay.
    host.send("get -ver\r"); // not for the prompt while relaying
    EXPECT_EQ(host.receive(200), "");
    host.send("`");
    EXPECT_EQ(host.exchange("get -ver\r"), "\rTCD 1.03\r>");
    EXPECT_EQ(sim.mode(), SimMode::Firmware);
}

TEST(Relay, OnlyCommDevicesThatCanRelaySwitch) {
    struct Case {
        const char* type;
        const char* version;
        const char* revision;
        bool relays;
    };
    // TCD relays; FC relays from 1.23 on with revision B or C, but not at 1.22 or with revision A;
    // KV30 and VS4 never do.
    const Case cases[] = {
        {"TCD", "1.03", "B", true},  {"FC", "1.23", "B", true},  {"FC", "1.30", "C", true},
        {"FC", "1.22", "B", false},  {"FC", "1.30", "A", false}, {"KV30", "1.18", "B", false},
        {"VS4", "2.10", "B", false},
    };
    for (const Case& c : cases) {
        // Only the TCD case gets a sensor; the others are built without one.
        SimConfig config = Config(c.type, std::string(c.type) == "TCD" ? "TX-TE" : "");
        config.version = c.version;
        config.hardwareRevision = c.revision;
        Simulator sim(config);
        ASSERT_EQ(sim.start(), 0) << c.type;
        SimHost host(sim.portPath());
        host.send("[get -ver\r");
        const std::string answer = host.receive(300, '>');
        // A device that relays passes "get -ver" to the sensor side and so never shows the '>'
        // prompt; one that cannot relay ignores "[" and answers the command.
        EXPECT_EQ(answer.find('>') == std::string::npos, c.relays)
            << c.type << " " << c.version << " " << c.revision << ": " << answer;
    }
}

TEST(Relay, WithoutASensorNothingAnswers) {
    Simulator sim(Config("TCD", ""));
    ASSERT_EQ(sim.start(), 0);
    // Without a sensor there is no sensor memory, yet "[" still puts the device into relay mode,
    // where the SDI-12 command finds no one to answer.
    EXPECT_TRUE(sim.sensorMemory().empty());
    SimHost host(sim.portPath());
    host.send("[|?!");
    EXPECT_EQ(host.receive(200), "");
    EXPECT_EQ(sim.mode(), SimMode::Relay);
}

TEST(Relay, SensorFaults) {
    Simulator sim(Config("FC", "4TR", {"sensor-no-loader", "sensor-silent=1"}));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    // With sensor-silent=1 the first command goes unanswered and the same command sent again is
    // answered.
    host.send("[|?I!");
    EXPECT_EQ(host.receive(200), "");
    EXPECT_EQ(Sdi(host, "?I!"), "013QUENTA  4TR   208\r\n");
    EXPECT_EQ(Sdi(host, "?X8!"), "0z\r\n");
    // With sensor-no-loader the sensor refuses to start its loader, so "]" finds nothing
    // listening.
    EXPECT_EQ(Sdi(host, "?B!"), "0No BSL\r\n");
    host.send("]\r");
    EXPECT_EQ(host.receive(200), ""); // no loader listening
}

// "?B!" starts the sensor's loader; behind "]" the host speaks the loader
// protocol to it, and after the restart the sensor checks its new code.
TEST(SensorLoader, UpdateBehindThePassThrough) {
    SimConfig config = Config("TCD");
    config.sensorVersion = "2.10";
    Simulator sim(config);
    ASSERT_EQ(sim.start(), 0);
    const std::vector<std::uint8_t> commDeviceMemory = sim.memory();
    SimHost host(sim.portPath());
    host.send("[");
    ASSERT_EQ(Sdi(host, "?B!"), "0OK\r\n");
    host.send("]");
    ASSERT_EQ(host.exchange("\r", '$'), "$");
    ASSERT_EQ(host.exchange("P", '#'), "#");
    // 'g' is answered with "+12+\r", and the X commands that follow erase 0x1000, 0x1080 and then
    // every 512-byte block from 0x1100 up to below 0xF9FF.
    EXPECT_EQ(Command(host, 'g', ""), "+12+\r");
    char address[8];
    for (std::uint32_t a : {0x1000U, 0x1080U}) {
        std::snprintf(address, sizeof address, "%04X", a);
        ASSERT_EQ(Command(host, 'X', address), "+\r");
    }
    for (std::uint32_t a = 0x1100; a < 0xF9FF; a += 512) {
        std::snprintf(address, sizeof address, "%04X", a);
        ASSERT_EQ(Command(host, 'X', address), "+\r") << address;
    }
    // '@' sets the write address to 0x1200; the checks below look for the written bytes from there
    // and for an erased 0xFF after them.
    ASSERT_EQ(Command(host, '@', "1200"), "+\r");
    ASSERT_EQ(Command(host, 'W', "40B21122"), "+\r");
    // Sixty 'F's and then "1200" make the vector frame; its final "1200" is what puts 0x12 at
    // 0xFFFF in the sensor memory.
    std::string vectors(60, 'F');
    vectors += "1200";
    ASSERT_EQ(host.exchange(LoaderFrame('V', vectors), '+'), "+\r");
    // Only the sensor was reflashed: the device stays in relay mode and its own memory is exactly
    // the copy taken before the update.
    EXPECT_EQ(sim.mode(), SimMode::Relay); // the comm device itself was never reflashed
    EXPECT_EQ(sim.memory(), commDeviceMemory);
    const std::vector<std::uint8_t> sensorMemory = sim.sensorMemory();
    ASSERT_EQ(sensorMemory.size(), 0x10000U);
    EXPECT_EQ(sensorMemory[0x1200], 0xB2);
    EXPECT_EQ(sensorMemory[0x1203], 0x11);
    EXPECT_EQ(sensorMemory[0x1204], 0xFF);
    EXPECT_EQ(sensorMemory[0xFFFF], 0x12);

    host.send("[");
    // The sensor restarts after the update, so "?post!" is sent again until its check answers
    // "Code Good!".
    EXPECT_TRUE(WaitFor([&] {
        host.send("|?post!");
        return host.receive(100, '\n') == "0Code Good!\r\n";
    }));
    // The sensor now reports 210, from the configured sensorVersion 2.10.
    EXPECT_EQ(Sdi(host, "?I!"), "013QUENTA  TX-TE 210\r\n");
    host.send("`");
    EXPECT_EQ(host.exchange("get -ver\r"), "\rTCD 1.03\r>");
}

// A loader still waiting for its connection gives up at the end of the
// exchange; one that was connected stays, and answers as an active loader.
TEST(SensorLoader, EndOfExchangeWhileWaitingOrConnected) {
    Simulator sim(Config("TCD"));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    host.send("[");
    ASSERT_EQ(Sdi(host, "?B!"), "0OK\r\n");
    host.send("]");
    ASSERT_EQ(host.exchange("\r", '$'), "$");
    // The loader had only been reached with "\r", not connected with "P", so leaving with "`"
    // sends the sensor back to its firmware, which answers "?!".
    host.send("`[");
    EXPECT_EQ(Sdi(host, "?!"), "0\r\n"); // back in its firmware

    ASSERT_EQ(Sdi(host, "?B!"), "0OK\r\n");
    host.send("]");
    ASSERT_EQ(host.exchange("P", '#'), "#");
    // After "P" the loader stays, so SDI-12 gets no answer, and behind "]" a CR is answered "?\r"
    // as an active loader does.
    host.send("`[|?!");
    EXPECT_EQ(host.receive(200), ""); // still in its loader
    host.send("]");
    EXPECT_EQ(host.exchange("\r", '\r'), "?\r");
}

TEST(SensorConfiguration, RefusedWhereItCannotBe) {
    SimConfig logger = Config("KV30");
    // KV30 cannot carry a sensor, and Config gives it TX-TE by default, so start() refuses with
    // -EINVAL.
    EXPECT_EQ(Simulator(logger).start(), -EINVAL);
    SimConfig longModel = Config("TCD", "TX-TEMP");
    EXPECT_EQ(Simulator(longModel).start(), -EINVAL);
    // A sensor model longer than TX-TE is refused, and so is every version that is not one digit,
    // a point and two digits.
    for (const char* version : {"12.3", "2", "2.x", "2.100"}) {
        SimConfig config = Config("TCD");
        config.sensorVersion = version;
        EXPECT_EQ(Simulator(config).start(), -EINVAL) << version;
    }
}

} // namespace
