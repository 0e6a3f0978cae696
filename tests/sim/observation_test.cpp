/*
 * Checks what the simulator leaves for inspection besides its answers on the line: a transcript of
 * both directions, a memory image written on stop, a state file that a new Simulator reads back,
 * and a paced loader session. Each test fills a SimConfig, expects start() to return 0, and then
 * either talks through a SimHost on the simulator's port or reads the files after stop() or
 * destruction.
 */
#include "sim/simulator.h"

#include "sim/sim_host.h"
#include "support/temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Binary mode keeps the dump's bytes and the transcript's characters unchanged; a file that was
// never written reads as an empty string, which then fails the size or find checks below.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Observation, TranscriptRecordsBothWays) {
    TempDir dir;
    SimConfig config;
    config.transcriptPath = dir.file("transcript.txt");
    Simulator sim(config);
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    ASSERT_EQ(host.exchange("get -ver\r"), "\rTCD 1.03\r>");
    sim.stop();
    const std::string text = ReadFile(config.transcriptPath);
    // In the transcript a carriage return is written as the two characters backslash and r, and
    // each record ends with a real newline, so the C++ literal "\\r\n" is what is searched for.
    EXPECT_NE(text.find("host> get -ver\\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("inst> \\rTCD 1.03\\r>\n"), std::string::npos) << text;
}

TEST(Observation, MemoryDumpIsTheWholeAddressSpace) {
    TempDir dir;
    for (const char* type : {"TCD", "VS4"}) {
        SimConfig config;
        config.type = type;
        config.dumpMemoryPath = dir.file(std::string(type) + ".bin");
        Simulator sim(config);
        ASSERT_EQ(sim.start(), 0);
        sim.stop();
        const std::string dump = ReadFile(config.dumpMemoryPath);
        const std::vector<std::uint8_t> memory = sim.memory();
        ASSERT_EQ(dump.size(), memory.size());
        EXPECT_EQ(dump.size(), std::string(type) == "VS4" ? 0x20000U : 0x10000U);
        // Each char is cast to an unsigned byte so values above 0x7F, such as the erased 0xFF at
        // dump[0], compare equal to the memory bytes.
        EXPECT_TRUE(
            std::equal(memory.begin(), memory.end(), dump.begin(),
                       [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
        EXPECT_EQ(static_cast<std::uint8_t>(dump[0]), 0xFF);
    }
}

TEST(Observation, StateKeepsSettingsAndVersionAcrossARestart) {
    TempDir dir;
    SimConfig config;
    config.statePath = dir.file("state.txt");
    {
        Simulator sim(config);
        ASSERT_EQ(sim.start(), 0);
        sim.setSetting("name", "with space");
        sim.setSetting("eqn0", "a%b=c\r");
    }
    // The first Simulator is destroyed at the closing brace before this one is built, so the
    // settings can only come from the state file; the blank, the '%' and the CR check that its
    // format keeps such characters.
    Simulator again(config);
    EXPECT_EQ(again.setting("name"), "with space");
    EXPECT_EQ(again.setting("eqn0"), "a%b=c\r");
    ASSERT_EQ(again.start(), 0);
    EXPECT_EQ(again.mode(), SimMode::Firmware);
}

// With pacing, bytes take their wire time and erases their device time; the
// answers stay the same.
TEST(Observation, PacedLoaderSessionStillWorks) {
    SimConfig config;
    config.pace = true;
    config.eraseMs = 5;
    Simulator sim(config);
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    EXPECT_EQ(host.exchange("get -ver\r"), "\rTCD 1.03\r>");
    ASSERT_EQ(host.exchange("boot QALT\r", '\r'), "\rOK\r");
    ASSERT_EQ(host.exchange("\r", '$'), "$");
    ASSERT_EQ(host.exchange("P", '#'), "#");
    // The session runs X, then @, then W at 0x1200; pacing must slow the bytes and erases but not
    // change any "+\r" answer, which only has to arrive within exchange's 2 s of silence.
    EXPECT_EQ(host.exchange(LoaderFrame('X', "1200"), '\r'), "+\r");
    EXPECT_EQ(host.exchange(LoaderFrame('@', "1200"), '\r'), "+\r");
    EXPECT_EQ(host.exchange(LoaderFrame('W', std::string(512, 'A')), '\r'), "+\r");
    // 512 hex characters 'A' make 256 bytes of 0xAA, so the last of them lands at 0x1200 + 0xFF =
    // 0x12FF.
    EXPECT_EQ(sim.memory()[0x12FF], 0xAA);
}

} // namespace
