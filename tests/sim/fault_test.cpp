/*
 * Tests the fault specs the simulator accepts and how each one changes what a host hears. A host
 * talks to the simulator through its pseudo-terminal, in firmware mode with text commands or in
 * loader mode with checksummed frames. Config builds a SimConfig from a type and fault specs.
 * Connect takes the simulator through the boot command, the "$" prompt and the "P" reply into a
 * connected loader. Faults can be given at start or added to a running simulator. Some tests give
 * the simulator a state file, and its memory, mode and settings then survive a restart.
 */
#include "sim/sim_faults.h"
#include "sim/simulator.h"

#include "sim/sim_host.h"
#include "support/temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds a config holding only an instrument type and its fault specs. Every other field keeps its
// default.
SimConfig Config(const std::string& type, std::vector<std::string> faults = {}) {
    SimConfig config;
    config.type = type;
    config.faults = std::move(faults);
    return config;
}

void Connect(SimHost& host) {
    // The boot reply is read up to its CR. A bare CR then gets "$", and "P" gets "#", after which
    // loader frames are accepted.
    ASSERT_EQ(host.exchange("boot QALT\r", '\r'), "\rOK\r");
    ASSERT_EQ(host.exchange("\r", '$'), "$");
    ASSERT_EQ(host.exchange("P", '#'), "#");
}

TEST(FaultSyntax, AcceptsTheDocumentedFormsOnly) {
    // Every spec in this list must parse. These specs take an optional count, a loader command
    // letter, a fraction, a phase name or a battery level from 0 to 100.
    const char* good[] = {"echo",
                          "errors",
                          "errors=3",
                          "silent=1",
                          "empty",
                          "no-loader",
                          "boot-error=2",
                          "refuse=W",
                          "refuse=X:2",
                          "corrupt=0.01",
                          "corrupt=1:7",
                          "corrupt-answers=0.05:3",
                          "lose-answer=W:3",
                          "lose-answer=V:1",
                          "drop-after-writes=5",
                          "drop-at=boot",
                          "drop-at=restart",
                          "battery=0",
                          "battery=100",
                          "broken-dataflash",
                          "corrupt-code",
                          "no-name",
                          "sensor-post=good",
                          "sensor-post=corrupt",
                          "sensor-post=undetermined"};
    for (const char* spec : good) {
        SimFaults faults;
        EXPECT_TRUE(SimAddFault(faults, spec)) << spec;
    }
    // Every spec in this list must be rejected. Among them are zero counts, unknown letters,
    // fractions outside 0 to 1, values on flag-only faults, upper case, trailing characters and
    // missing values.
    const char* bad[] = {"",
                         "echo=1",
                         "errors=0",
                         "errors=-1",
                         "errors=x",
                         "refuse=Q",
                         "refuse=W:0",
                         "refuse=W2",
                         "corrupt",
                         "corrupt=2",
                         "corrupt=-1",
                         "drop-at=here",
                         "drop-at",
                         "battery",
                         "battery=101",
                         "no-name=1",
                         "ERRORS=1",
                         "silent=1x",
                         "drop-after-writes=0",
                         "corrupt-answers",
                         "corrupt-answers=1.5",
                         "lose-answer=W",
                         "lose-answer=W:0",
                         "lose-answer=Q:1",
                         "sensor-post",
                         "sensor-post=bad"};
    for (const char* spec : bad) {
        SimFaults faults;
        EXPECT_FALSE(SimAddFault(faults, spec)) << spec;
        // A rejected spec must leave the SimFaults untouched, with no error count and no echo.
        EXPECT_EQ(faults.errors, 0);
        EXPECT_FALSE(faults.echo);
    }
}

TEST(FaultSyntax, MalformedFaultKeepsTheSimulatorFromStarting) {
    Simulator sim(Config("TCD", {"errors=x"}));
    // A malformed fault in the config makes start fail with -EINVAL. On a running simulator,
    // addFault simply returns false.
    EXPECT_EQ(sim.start(), -EINVAL);
    Simulator running(Config("TCD"));
    ASSERT_EQ(running.start(), 0);
    EXPECT_FALSE(running.addFault("bogus"));
    EXPECT_TRUE(running.addFault("battery=42"));
}

// One fault spec and the exchanges it must produce, each a command and the exact answer text.
struct AnswerCase {
    const char* fault;
    std::vector<std::pair<const char*, const char*>> exchanges; // command, answer
};

class FirmwareFaults : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(FirmwareFaults, ChangeTheAnswers) {
    const AnswerCase& c = GetParam();
    Simulator sim(Config("TCD", {c.fault}));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    for (const auto& [command, answer] : c.exchanges) {
        host.send(command);
        const std::string expected = answer;
        // An empty expected answer means the host listens 200 ms and must hear nothing. Otherwise
        // it reads up to 2 s, until the '>' prompt.
        const std::string got = expected.empty() ? host.receive(200) : host.receive(2000, '>');
        EXPECT_EQ(got, expected) << c.fault << " / " << command;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FirmwareFaults,
    ::testing::Values(
        AnswerCase{"echo", {{"get -ver\r", "get -ver\r\rTCD 1.03\r>"}}},
        AnswerCase{"errors=2",
                   {{"get -ver\r", "\rERROR\r>"},
                    {"get -ver\r", "\rERROR\r>"},
                    {"get -ver\r", "\rTCD 1.03\r>"}}},
        AnswerCase{"errors", {{"get -ver\r", "\rERROR\r>"}, {"post\r", "\rERROR\r>"}}},
        AnswerCase{"silent=1", {{"get -ver\r", ""}, {"get -ver\r", "\rTCD 1.03\r>"}}},
        AnswerCase{"empty=1", {{"get -ver\r", "\r\r>"}, {"get -ver\r", "\rTCD 1.03\r>"}}},
        AnswerCase{"no-loader", {{"boot QALT\r", "\rQuenBSL MISSING\r>"}}},
        AnswerCase{"boot-error=1", {{"boot QALT\r", "\rERROR\r>"}}},
        AnswerCase{"battery=5", {{"get -batt\r", "\r5\r>"}}},
        AnswerCase{"broken-dataflash", {{"yes\r", "\rDataFlash FAIL\r>"}}},
        AnswerCase{"no-name", {{"query\r", "\r>"}}},
        AnswerCase{"corrupt=1", {{"get -ver\r", ""}}}));

TEST(LoaderFaults, RefusedCommandIsAcceptedOnceTheRefusalsAreUsedUp) {
    Simulator sim(Config("TCD", {"refuse=W:1"}));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    Connect(host);
    // A write needs an erased segment and a write address first, so the X and @ frames come before
    // W.
    ASSERT_EQ(Command(host, 'X', "1200"), "+\r");
    ASSERT_EQ(Command(host, '@', "1200"), "+\r");
    // With "refuse=W:1" the first W is refused with "-" and the second is accepted.
    EXPECT_EQ(Command(host, 'W', "1234"), "-\r");
    EXPECT_EQ(Command(host, 'W', "1234"), "+\r");
}

TEST(LoaderFaults, ALostAnswerStillLeavesTheWriteDone) {
    Simulator sim(Config("TCD", {"lose-answer=W:2"}));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    Connect(host);
    ASSERT_EQ(Command(host, 'X', "1200"), "+\r");
    ASSERT_EQ(Command(host, '@', "1200"), "+\r");
    EXPECT_EQ(Command(host, 'W', "1111"), "+\r");
    // The second write is the one whose answer is lost, so nothing arrives within 300 ms.
    host.send(LoaderFrame('W', "2222"));
    EXPECT_EQ(host.receive(300), "");
    EXPECT_EQ(Command(host, 'W', "3333"), "+\r"); // the write address moved on regardless
    const std::vector<std::uint8_t> memory = sim.memory();
    // The payload "1111" went to 0x1200, the unanswered "2222" to 0x1202 and "3333" to 0x1204. The
    // low byte of each word sits first.
    EXPECT_EQ(memory[0x1202], 0x22);
    EXPECT_EQ(memory[0x1204], 0x33);
}

TEST(LoaderFaults, CorruptAnswersGarbleWhatTheHostHearsNotWhatTheLoaderDoes) {
    Simulator sim(Config("TCD"));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    Connect(host);
    // The fault is added while the loader is connected. Every answer after this is garbled but
    // keeps its length of 2 bytes.
    ASSERT_TRUE(sim.addFault("corrupt-answers=1:5"));
    host.send(LoaderFrame('X', "1000"));
    const std::string answer = host.receive(200);
    ASSERT_EQ(answer.size(), 2U);
    EXPECT_NE(answer, "+\r");
    EXPECT_NE(answer[0], '+');
    // Setting the fraction to 0 stops the garbling, and the version request is answered cleanly
    // again.
    ASSERT_TRUE(sim.addFault("corrupt-answers=0"));
    EXPECT_EQ(Command(host, 'g', ""), "+12+\r");
    EXPECT_EQ(sim.memory()[0x1000], 0xFF); // the erase took place
}

TEST(LoaderFaults, NoLoaderKeepsTheFirmwareRunning) {
    Simulator sim(Config("TCD", {"no-loader"}));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    // With "no-loader" the boot command is refused and the instrument stays in its firmware.
    host.exchange("boot QALT\r");
    EXPECT_EQ(sim.mode(), SimMode::Firmware);
    EXPECT_EQ(host.exchange("get -ver\r"), "\rTCD 1.03\r>");
}

TEST(LoaderFaults, DropAfterWritesHangsUpOnceTheLastWriteWasAnswered) {
    // With "drop-after-writes=2" the simulator stops after answering the second W. The host then
    // sees a hang-up.
    Simulator sim(Config("TCD", {"drop-after-writes=2"}));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    Connect(host);
    ASSERT_EQ(Command(host, 'X', "1200"), "+\r");
    ASSERT_EQ(Command(host, '@', "1200"), "+\r");
    EXPECT_EQ(Command(host, 'W', "1111"), "+\r");
    EXPECT_EQ(Command(host, 'W', "2222"), "+\r");
    ASSERT_TRUE(WaitFor([&] { return !sim.running(); }));
    EXPECT_TRUE(host.hungUp());
    const std::vector<std::uint8_t> memory = sim.memory();
    EXPECT_EQ(memory[0x1202], 0x22);
    // Only two writes were made, so 0x1204 stays erased at 0xFF.
    EXPECT_EQ(memory[0x1204], 0xFF);
}

TEST(LoaderFaults, DropAtAPhaseHangsUpWithoutAnswering) {
    // With "drop-at=erase-flash" an information-memory erase is still answered. The first
    // main-flash erase, at 0x1100, ends the session with no answer and leaves the mode Off.
    Simulator sim(Config("TCD", {"drop-at=erase-flash"}));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    Connect(host);
    EXPECT_EQ(Command(host, 'X', "1000"), "+\r"); // information memory
    host.send(LoaderFrame('X', "1100"));
    EXPECT_EQ(host.receive(300), "");
    EXPECT_FALSE(sim.running());
    EXPECT_EQ(sim.mode(), SimMode::Off);
}

TEST(LoaderFaults, CorruptCodeAfterProgramming) {
    Simulator sim(Config("TCD", {"corrupt-code"}));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    // The "corrupt-code" fault only shows once a programming session has ended. Before that, post
    // still reports good code.
    EXPECT_EQ(host.exchange("post\r"), "\rCode Good!\r>"); // not before programming
    Connect(host);
    std::string vectors;
    // A V frame carries 16 vectors of four digits each, which is 64 digits. Here all of them point
    // to 0x1200.
    for (int i = 0; i < 16; ++i) {
        vectors += "1200";
    }
    ASSERT_EQ(host.exchange(LoaderFrame('V', vectors), '+'), "+\r");
    // Once the vectors are accepted the simulator restarts into firmware, and post then reports
    // corrupt code.
    ASSERT_TRUE(WaitFor([&] { return sim.mode() == SimMode::Firmware; }));
    EXPECT_EQ(host.exchange("post\r"), "\rCode Corrupt!\r>");
}

// Unplugged in the middle of an update and plugged in again, the instrument is
// still in its loader with its flash half written, waiting for a connection.
TEST(State, UnpluggedMidUpdateComesBackInItsLoader) {
    TempDir dir;
    SimConfig config = Config("TCD", {"drop-after-writes=1"});
    config.statePath = dir.file("state.txt");
    {
        Simulator sim(config);
        ASSERT_EQ(sim.start(), 0);
        sim.setSetting("location", "north field");
        SimHost host(sim.portPath());
        Connect(host);
        ASSERT_EQ(Command(host, 'X', "1200"), "+\r");
        ASSERT_EQ(Command(host, '@', "1200"), "+\r");
        ASSERT_EQ(Command(host, 'W', "ABCD"), "+\r");
        ASSERT_TRUE(WaitFor([&] { return !sim.running(); }));
    }
    // The faults are cleared so the restored simulator does not drop again.
    config.faults.clear();
    Simulator again(config);
    ASSERT_EQ(again.start(), 0);
    EXPECT_EQ(again.mode(), SimMode::Loader);
    EXPECT_EQ(again.setting("location"), "north field");
    const std::vector<std::uint8_t> memory = again.memory();
    // "ABCD" was written at 0x1200, so its low byte 0xCD comes first. The next word at 0x1202 was
    // never written and stays erased.
    EXPECT_EQ(memory[0x1200], 0xCD);
    EXPECT_EQ(memory[0x1202], 0xFF);
    EXPECT_EQ(memory[0xFFFE], 0xFF); // the vectors were erased on entry
    SimHost host(again.portPath());
    // A restored loader waits for a connection, so any CR-terminated line gets "$".
    EXPECT_EQ(host.exchange("get -ver\r", '$'), "$");
    EXPECT_EQ(host.exchange("P", '#'), "#");
}

TEST(State, RestartInProcessKeepsTheLoaderToo) {
    // The same Simulator object is stopped by "drop-at=write" and then started again. Its loader
    // mode survives without any state file.
    Simulator sim(Config("KV30", {"drop-at=write"}));
    ASSERT_EQ(sim.start(), 0);
    {
        SimHost host(sim.portPath());
        Connect(host);
        ASSERT_EQ(Command(host, '@', "1200"), "+\r");
        host.send(LoaderFrame('W', "0000"));
        ASSERT_TRUE(WaitFor([&] { return !sim.running(); }));
    }
    ASSERT_EQ(sim.start(), 0);
    EXPECT_EQ(sim.mode(), SimMode::Loader);
    SimHost host(sim.portPath());
    EXPECT_EQ(host.exchange("\r", '$'), "$");
}

TEST(State, UnreadableStateFileKeepsTheSimulatorFromStarting) {
    TempDir dir;
    SimConfig config = Config("TCD");
    config.statePath = dir.file("state.txt");
    { std::ofstream(config.statePath) << "QuenBSL simulator state 1\ntype TCD\nmemory zz\nend\n"; }
    EXPECT_EQ(Simulator(config).start(), -EINVAL);
    { std::ofstream(config.statePath) << "QuenBSL simulator state 1\ntype VS4\nend\n"; }
    EXPECT_EQ(Simulator(config).start(), -EINVAL);
}

// Whatever bytes arrive, in whatever state, the simulator keeps serving.
TEST(BadInput, RandomBytesInEveryStateNeverStopIt) {
    // A fixed seed keeps the noise the same on every run.
    std::mt19937 random(20261212);
    for (const char* type : {"TCD", "VS4"}) {
        // Stage 0 sends noise to the firmware and stage 1 to a loader entered with the boot
        // command and "P". Stage 2 sends it to a simulator with a radio. The VS4 loader listens at
        // 57600, so the host switches speed to match.
        for (int stage = 0; stage < 3; ++stage) {
            SimConfig config = Config(type);
            config.radio = stage == 2;
            Simulator sim(config);
            ASSERT_EQ(sim.start(), 0);
            SimHost host(sim.portPath(), std::string(type) == "VS4" && stage == 1 ? B57600 : B9600);
            if (stage == 1) {
                host.send("boot QALT\r");
                host.receive(100);
                host.send("P");
            }
            std::string noise;
            for (int i = 0; i < 20000; ++i) {
                const std::uint32_t r = random();
                // Mostly bytes the instrument reacts to, to reach deep into its parsers.
                const char* interesting = "\r\n+.PXWV@g0123456789ABCDEF-set get boot QALT";
                // One draw in three gives a raw byte, the low 8 bits of r >> 8. The others pick
                // from the interesting string, whose 44 characters make the modulo reach every
                // character but never the terminator.
                noise.push_back(r % 3 == 0 ? static_cast<char>(r >> 8)
                                           : interesting[(r >> 8) % 44]);
            }
            host.send(noise);
            host.receive(300);
            // After 20000 bytes the simulator must still be running, whatever state the noise left
            // it in.
            EXPECT_TRUE(sim.running()) << type << " stage " << stage;
            sim.stop();
        }
    }
}

} // namespace
