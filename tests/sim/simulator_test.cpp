/*
 * Runs the instrument simulator end to end and checks its exact answer bytes, including line
 * endings and the '>' prompt. Each test builds a Simulator from an InstrumentConfig and calls
 * start(), which returns 0 or a negative errno. The test then talks to the simulator's
 * pseudo-terminal through a SimHost at portPath(). start() has to succeed before portPath() is
 * used, so every test asserts on it first. Other tests cover line speed, port lifetime across stop
 * and start, refused configurations, and the standalone executable's first output line and exit
 * codes.
 */
#include "sim/simulator.h"

#include "sim/sim_host.h"
#include "support/temp_dir.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// One instrument per parameter: the type and firmware version given to InstrumentConfig, and the
// exact answers expected to the version and battery queries.
struct VersionCase {
    const char* type;
    const char* version;
    const char* versionAnswer;
    const char* batteryAnswer;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const VersionCase& c, std::ostream* out) {
    *out << c.type;
}

// Holds no state of its own; GetParam hands each instantiated test its VersionCase.
class FirmwareAnswers : public ::testing::TestWithParam<VersionCase> {};

// Loggers and the comm device end lines with CR, the measuring instruments
// with CR LF; the version answer starts with a lone CR on all of them.
TEST_P(FirmwareAnswers, VersionAndValueForms) {
    const VersionCase& c = GetParam();
    Simulator sim(InstrumentConfig(c.type, c.version));
    // ASSERT rather than EXPECT, so a refused start ends the test before anything talks to a port
    // that does not exist.
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    EXPECT_EQ(host.exchange("get -ver\r"), c.versionAnswer);
    EXPECT_EQ(host.exchange("get -batt\r"), c.batteryAnswer);
    // Commands are recorded in arrival order without their trailing CR, so the two exchanges must
    // appear once each and nothing else.
    EXPECT_EQ(sim.commandsReceived(), (std::vector<std::string>{"get -ver", "get -batt"}));
}

// The battery figure is the same for every type, so the four cases differ only in the name,
// version and line-ending form.
INSTANTIATE_TEST_SUITE_P(
    Types, FirmwareAnswers,
    ::testing::Values(VersionCase{"TCD", "1.03", "\rTCD 1.03\r>", "\r87\r>"},
                      VersionCase{"KV30", "1.23", "\rKV30 1.23\r>", "\r87\r>"},
                      VersionCase{"VS4", "2.10", "\rVS4 2.10\r\n>", "\r\n87\r\n>"},
                      VersionCase{"FC", "1.30", "\rFC 1.30\r\n>", "\r\n87\r\n>"}));

TEST(Firmware, AnswersTheBasicCommands) {
    Simulator sim(InstrumentConfig("TCD"));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    struct Exchange {
        const char* command;
        const char* answer;
    };
    // Each command is sent alone and its whole answer compared. login accepts only the names
    // listed with OK, and query answers without a leading CR. Out-of-range time or date fields and
    // an unknown baud code get ERROR, an unknown verb gets '?', and an unknown get option gets
    // Unsupported.
    const Exchange exchanges[] = {
        {"post\r", "\rCode Good!\r>"},
        {"post -init\r", "\rCode Good!\r>"},
        {"yes\r", "\rOK\r>"},
        {"login\r", "\rOK\r>"},
        {"login QUEN01\r", "\rOK\r>"},
        {"login *2931\r", "\rOK\r>"},
        {"login OTHER\r", "\rERROR\r>"},
        {"logout\r", "\rOK\r>"},
        {"query\r", "QUEN01\r>"},
        {"set -sec 668077508\r", "\rOK\r>"},
        {"set -t 9:5:7\r", "\rOK\r>"},
        {"set -d 2021-3-3\r", "\rOK\r>"},
        {"set -t 24:00:00\r", "\rERROR\r>"},
        {"set -d 2021-2-30\r", "\rERROR\r>"},
        {"set -baud 7\r", "\rERROR\r>"},
        {"boot NOTQALT\r", "\rERROR\r>"},
        {"frobnicate\r", "\r?\r>"},
        {"get -nothing\r", "\rUnsupported\r>"},
        {"get -hver\r", "\rUnsupported\r>"}, // only the FieldCheck has it
    };
    for (const Exchange& e : exchanges) {
        // All exchanges share one assertion, so the command is streamed into the failure message
        // to show which one broke.
        EXPECT_EQ(host.exchange(e.command), e.answer) << e.command;
    }
}

TEST(Firmware, ClockReadsBackWhatWasSet) {
    // SXIG is not among the parameterised types but still keeps a settable clock.
    Simulator sim(InstrumentConfig("SXIG"));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    host.exchange("set -t 9:5:7\r");
    host.exchange("set -d 2021-3-3\r");
    const std::string answer = host.exchange("get -t\r");
    // The match stops at the minute, because the clock keeps running between set and get and the
    // seconds may have moved on.
    EXPECT_NE(answer.find("Date\\Time: 2021-03-03 09:05:"), std::string::npos) << answer;

    host.exchange("set -sec 668077508\r"); // 2021-03-03 09:05:08
    const std::string seconds = host.exchange("get -sec\r");
    // Ten characters are CR LF plus the first eight digits of the nine-digit count, so a change in
    // the last digit from the running clock cannot fail the test.
    EXPECT_EQ(seconds.substr(0, 10), "\r\n66807750") << seconds;
}

TEST(Firmware, FieldCheckReportsItsHardwareRevision) {
    Simulator sim(InstrumentConfig("FC"));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    // The hardware answer uses the CR LF form of the measuring instruments, and this is the only
    // type shown here that answers get -hver.
    EXPECT_EQ(host.exchange("get -hver\r"), "\r\nB\r\n>");
}

TEST(Firmware, EmptyLinesAndLineFeedsGetNoAnswer) {
    Simulator sim(InstrumentConfig("KV30"));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    // CR, CR LF and CR make empty lines, and each draws no answer at all, not even a prompt.
    host.send("\r\r\n\r");
    EXPECT_EQ(host.receive(), "");
    // The leading CR is one more empty line and does not disturb the command after it.
    EXPECT_EQ(host.exchange("\rquery\r"), "QUEN01\r>");
}

TEST(Firmware, OverlongLineIsAnsweredWithAnError) {
    Simulator sim(InstrumentConfig("TCD"));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    // A line far longer than any command is answered like an unknown verb. The next command is
    // answered normally, so the line was emptied after the error.
    EXPECT_EQ(host.exchange(std::string(1000, 'x') + "\r"), "\r?\r>");
    EXPECT_EQ(host.exchange("get -ver\r"), "\rTCD 1.03\r>");
}

TEST(LineSpeed, HostAtAnotherRateGetsNoAnswer) {
    Simulator sim(InstrumentConfig("TCD"));
    ASSERT_EQ(sim.start(), 0);
    // The host opens at 19200 while the simulator listens at 9600, so the bytes arrive garbled.
    SimHost host(sim.portPath(), B19200);
    host.send("get -ver\r");
    // No prompt within 300 ms, and the simulator finished no command.
    EXPECT_EQ(host.receive(300).find('>'), std::string::npos);
    EXPECT_TRUE(sim.commandsReceived().empty());
    // Back at the right rate, the garbage still in the instrument's line makes
    // the next command unknown; the one after it is answered.
    host.setBaud(B9600);
    EXPECT_EQ(host.exchange("get -ver\r"), "\r?\r>");
    EXPECT_EQ(host.exchange("get -ver\r"), "\rTCD 1.03\r>");
}

TEST(LineSpeed, SetBaudAnswersAtTheOldRateThenChanges) {
    Simulator sim(InstrumentConfig("KV30", "1.18"));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    // The OK goes out at the old rate and the simulator switches afterwards. Code 3 gives 57600
    // here, and code 0 below brings back 9600.
    EXPECT_EQ(host.exchange("set -baud 3\r"), "\rOK\r>");
    EXPECT_EQ(sim.baud(), 57600U);
    // Nothing in the exchange changes the host's rate, so the test follows the new rate itself.
    host.setBaud(B57600);
    EXPECT_EQ(host.exchange("get -ver\r"), "\rKV30 1.18\r>");
    EXPECT_EQ(host.exchange("set -baud 0\r"), "\rOK\r>");
    host.setBaud(B9600);
    EXPECT_EQ(host.exchange("get -ver\r"), "\rKV30 1.18\r>");
}

TEST(Line, SurvivesTheHostClosingAndReopeningThePort) {
    Simulator sim(InstrumentConfig("TCD"));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    EXPECT_EQ(host.exchange("get -ver\r"), "\rTCD 1.03\r>");
    // Closing and reopening the host side must neither end the simulator nor lose its next answer.
    host.close();
    host.open();
    EXPECT_EQ(host.exchange("get -ver\r"), "\rTCD 1.03\r>");
    EXPECT_TRUE(sim.running());
}

TEST(Line, StopAndStartPlugsInAgainOnANewPort) {
    Simulator sim(InstrumentConfig("TCD"));
    ASSERT_EQ(sim.start(), 0);
    EXPECT_EQ(sim.mode(), SimMode::Firmware);
    // stop sets the mode back to Off and ends the serving.
    sim.stop();
    EXPECT_FALSE(sim.running());
    EXPECT_EQ(sim.mode(), SimMode::Off);
    // A second start must succeed after stop. The host is built only afterwards, because portPath
    // may now name a different port.
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    EXPECT_EQ(host.exchange("get -ver\r"), "\rTCD 1.03\r>");
}

TEST(Line, LinkPointsAtThePortWhileServing) {
    TempDir dir;
    SimConfig config = InstrumentConfig("TCD");
    // With linkPath set, the simulator makes a link there to its port. The host opens the link,
    // and stop removes it.
    config.linkPath = dir.file("instrument");
    Simulator sim(config);
    ASSERT_EQ(sim.start(), 0);
    SimHost host(config.linkPath);
    EXPECT_EQ(host.exchange("get -ver\r"), "\rTCD 1.03\r>");
    sim.stop();
    EXPECT_FALSE(std::filesystem::exists(config.linkPath));
}

TEST(Configuration, UnknownTypeOrBadVersionIsRefused) {
    // Type names must match exactly, case included, and a version needs digits on both sides of
    // the dot. The refusal comes from start as -EINVAL, not from the constructor.
    EXPECT_EQ(Simulator(InstrumentConfig("XYZ")).start(), -EINVAL);
    EXPECT_EQ(Simulator(InstrumentConfig("tcd")).start(), -EINVAL);
    EXPECT_EQ(Simulator(InstrumentConfig("TCD", "1")).start(), -EINVAL);
    EXPECT_EQ(Simulator(InstrumentConfig("TCD", "1.0a")).start(), -EINVAL);
    SimConfig next = InstrumentConfig("TCD");
    // nextVersion is checked against the same rule when start runs.
    next.nextVersion = "x";
    EXPECT_EQ(Simulator(next).start(), -EINVAL);
}

// quenbsl-sim: the port on the first line, a clean exit on SIGTERM.
TEST(Executable, PrintsThePortAndStopsOnSigterm) {
    int out[2];
    // The child's standard output goes into this pipe, so the parent can read the first line the
    // executable prints.
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // In the child, stdout becomes the pipe's write end. If exec fails, _exit(127) leaves without
    // running the parent's test framework in the child.
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::execl(QUENBSL_SIM_PATH, "quenbsl-sim", "--type", "TCD", "--version", "1.03",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string first;
    char c = 0;
    // Reads one byte at a time up to the first newline or end of file, so nothing after the port
    // line is consumed.
    while (::read(out[0], &c, 1) == 1 && c != '\n') {
        first += c;
    }
    ::close(out[0]);
    // rfind with a start of 0 only matches at the front, which makes this a prefix test.
    ASSERT_EQ(first.rfind("PORT /dev/", 0), 0U) << first;
    {
        // substr(5) drops "PORT " and leaves the /dev path. The inner block closes the host before
        // the signal is sent.
        SimHost host(first.substr(5));
        EXPECT_EQ(host.exchange("get -ver\r"), "\rTCD 1.03\r>");
    }
    ::kill(child, SIGTERM);
    int status = 0;
    // waitpid reaps the child. A clean stop means a normal exit with status 0, not death by the
    // signal.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Executable, MalformedFaultIsAUsageError) {
    // stderr is discarded. A fault value that does not parse must make the executable exit with
    // status 2, its usage error.
    const std::string command = std::string(QUENBSL_SIM_PATH) + " --fault errors=x 2>/dev/null";
    // On POSIX, std::system returns a wait status, so the W macros below apply to it.
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

} // namespace
