/*
 * Exercises the radio module of a KV30 logger: the "+++" command mode and its AT settings,
 * answering only to its own name, and a sleeping logger that needs a wake sequence. RadioConfig
 * gives every test the same type, version and radio; only asleep differs.
 */
#include "sim/simulator.h"

#include "sim/sim_host.h"

#include <gtest/gtest.h>
#include <string>

namespace {

SimConfig RadioConfig(bool asleep) {
    SimConfig config;
    config.type = "KV30";
    config.version = "1.18";
    config.radio = true;
    config.asleep = asleep;
    return config;
}

TEST(Radio, CommandModeReadsAndWritesTheModuleSettings) {
    Simulator sim(RadioConfig(false));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    // The exchange stops at 'K', and the expected "OK\r" also holds the CR that follows it.
    EXPECT_EQ(host.exchange("+++", 'K'), "OK\r");
    EXPECT_EQ(sim.mode(), SimMode::Radio);
    struct Exchange {
        const char* command;
        const char* answer;
    };
    const Exchange exchanges[] = {
        {"ATHP\r", "1\r"},  {"ATHP3\r", "OK\r"},    {"ATHP\r", "3\r"},    {"ATHP7\r", "ERROR\r"},
        {"ATDT\r", "0\r"},  {"ATDT1A2B\r", "OK\r"}, {"ATDT\r", "1A2B\r"}, {"ATVR\r", "1A07\r"},
        {"ATWR\r", "OK\r"}, {"ATXY\r", "ERROR\r"},  {"ATCN\r", "OK\r"},
    };
    // ATHP7 and ATXY must be refused with ERROR and leave the channel at 3; ATCN leaves command
    // mode, which the Firmware check after the loop relies on.
    for (const Exchange& e : exchanges) {
        EXPECT_EQ(host.exchange(e.command, '\r'), e.answer) << e.command;
    }
    EXPECT_EQ(sim.mode(), SimMode::Firmware);
    EXPECT_EQ(sim.setting("radio.channel"), "3");
    EXPECT_EQ(host.exchange("get -ver\r"), "\rKV30 1.18\r>"); // through to the logger again
}

TEST(Radio, OnlyTheNamedLoggerAnswersAndLogoutMakesItQuiet) {
    Simulator sim(RadioConfig(false));
    ASSERT_EQ(sim.start(), 0);
    sim.setSetting("name", "FIELD7");
    SimHost host(sim.portPath());
    // The leading CR clears anything already on the logger's line before the query.
    EXPECT_EQ(host.exchange("\rquery\r"), "FIELD7\r>");
    EXPECT_EQ(host.exchange("login FIELD7\r"), "\rOK\r>");
    host.send("login OTHER\r");
    // Silence is shown by receive returning nothing within its quiet period; a login for another
    // name gets no answer at all.
    EXPECT_EQ(host.receive(200), "");
    host.send("logout\r");
    EXPECT_EQ(host.receive(100), "");
    host.send("login FIELD7\r"); // gone quiet after the logout
    EXPECT_EQ(host.receive(200), "");
}

TEST(Radio, SleepingLoggerWakesOnTheWakeSequence) {
    Simulator sim(RadioConfig(true));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    host.send("\rquery\r");
    EXPECT_EQ(host.receive(200), "");
    // Sixty CRs make the wake sequence; after it the query is answered with the default name
    // QUEN01.
    host.send(std::string(60, '\r'));
    EXPECT_EQ(host.exchange("\rquery\r"), "QUEN01\r>");
    host.send("logout\r"); // asleep again until the next wake sequence
    host.send("\rquery\r");
    EXPECT_EQ(host.receive(200), "");
}

} // namespace
