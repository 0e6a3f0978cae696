// The loader client against the simulated instrument over a pty: entry into
// the loader, full reflashes checked against srecord's reading of the same
// TI-Text file, refusals, lost lines, stopping, and quenbsl-cli flash.

#include "device/catalogue.h"
#include "loader/loader_entry.h"
#include "loader/loader_programming.h"
#include "loader/ti_text.h"
#include "make_ti_text.h"
#include "sim/simulator.h"
#include "srecord.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "transport/timing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Built by pasting QUEN_FIRMWARE_DIR in front of the literal, so the macro has to expand to a
// string literal. The TCD reflashes compare memory against this file.
constexpr const char* kTcdFirmware = QUEN_FIRMWARE_DIR "/TCD 1-04.txt";
// Compares what the update erases and programs with srecord's reading.
void ExpectMemoryMatches(const Simulator& sim, const std::string& tiText,
                         const DeviceIdentity& identity) {
    ExpectFlashHolds(sim.memory(), tiText, identity);
}

// Every simulated instrument starts as firmware version 1.03 of the given type. faults are
// simulator fault strings such as "refuse=W:2", in force from the start.
SimConfig Instrument(const char* type, std::vector<std::string> faults = {}) {
    SimConfig config;
    config.type = type;
    config.version = "1.03";
    config.faults = std::move(faults);
    return config;
}

// Plugs the instrument in again after its line dropped; 0 or the start's error.
int PlugInAgain(Simulator& sim) {
    // Waits up to 100 times 20 ms, about two seconds, for the simulator to stop after its line
    // dropped, then starts it again whether or not it stopped.
    for (int i = 0; i < 100 && sim.running(); ++i) {
        MsWait(20);
    }
    return sim.start();
}

// Each test's loader context logs into log_ at detail level, and the tests search that log for the
// loader's messages. log_ is declared before loader_, so it already exists when BSLCreate receives
// it.
class LoaderOnSim : public ::testing::Test {
protected:
    LoaderOnSim() { BSLCreate(&loader_, log_.get()); }
    ~LoaderOnSim() override { BSLFree(&loader_, 0); }

    // Connects and runs every step of a reflash with `type`'s layout.
    int flash(Simulator& sim, DeviceType type, BSLStep* step = nullptr) {
        // identity_ supplies the loader baud rate here, and the layout used by BSLProgram and by
        // the later memory comparison.
        SetDeviceIdentity(type, 999, &identity_);
        const int version =
            BSLConnect(&loader_, sim.portPath().c_str(), identity_.loaderBaud, true, 3);
        if (version < 0) {
            return version;
        }
        // When step is given, tests read it afterwards to see which step the run ended on. The
        // connection is closed whatever BSLProgram returns, so a failed run can be followed by a
        // fresh flash().
        const int result = BSLProgram(&loader_, identity_, step);
        BSLDisconnect(&loader_);
        return result;
    }

    LogCapture log_{kLogDetail};
    BSLContext loader_;
    DeviceIdentity identity_;
};

TEST_F(LoaderOnSim, ReflashesTheEmbeddedTcdImageAtFourDigitsAnd9600Baud) {
    Simulator sim(Instrument("TCD"));
    ASSERT_EQ(sim.start(), 0);
    std::vector<std::string> seen;
    loader_.progressHook = [&](std::uint32_t total, std::uint32_t done, int phase, char op) {
        seen.push_back(std::string(1, op) + std::to_string(phase) + ":" + std::to_string(done) +
                       "/" + std::to_string(total));
        return true;
    };
    ASSERT_GT(flash(sim, DeviceType::TCD), 0);
    EXPECT_EQ(loader_.loaderVersion, 12);
    ExpectMemoryMatches(sim, kTcdFirmware, identity_);
    // Progress: erase from 0 to its end, then the write over the whole image text.
    ASSERT_FALSE(seen.empty());
    // The erase reports from 0 at phase 1 up to its total of 116 at phase 2. The write total is
    // the length of the image text, 25536 characters, and the closing phase-2 report comes last.
    EXPECT_EQ(seen.front(), "X1:0/116");
    EXPECT_NE(std::find(seen.begin(), seen.end(), "X2:116/116"), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "W1:0/25536"), seen.end());
    EXPECT_EQ(seen.back(), "W2:25536/25536");
    EXPECT_TRUE(log_.contains("BSLSendVectors successful"));
}

TEST_F(LoaderOnSim, ReflashesAVs4ImageAtFiveDigitsAnd57600Baud) {
    TempDir dir;
    const std::string file = dir.file("VS4 2-00.txt");
    std::ofstream(file, std::ios::binary) << MakeTiText(Vs4Segments(2), 4, 0x2200);
    // The file is loaded into loader_ before connecting, and flash() then programs that image;
    // BSLLoadTIFile returns 1 on success.
    ASSERT_EQ(BSLLoadTIFile(&loader_, file.c_str()), 1);
    ASSERT_EQ(loader_.imageType, 15);

    Simulator sim(Instrument("VS4"));
    ASSERT_EQ(sim.start(), 0);
    ASSERT_GT(flash(sim, DeviceType::VS4), 0);
    // 0x20000 bytes reach past 0xFFFF, which four hex digits cannot address.
    EXPECT_EQ(sim.memory().size(), 0x20000U);
    ExpectMemoryMatches(sim, file, identity_);
}

TEST_F(LoaderOnSim, EntersFromRunningFirmwareAndFromAnActiveLoader) {
    Simulator sim(Instrument("TCD"));
    ASSERT_EQ(sim.start(), 0);
    // Started from running firmware, the connect enters the loader in one try and returns 12.
    EXPECT_EQ(BSLConnect(&loader_, sim.portPath().c_str(), 9600, false, 3), 12);
    EXPECT_EQ(sim.mode(), SimMode::Loader);
    EXPECT_TRUE(log_.contains("BSLInvocation successful (1 tries)"));
    BSLDisconnect(&loader_);

    // The loader still holds its connection: the boot command meets "?".
    EXPECT_EQ(BSLConnect(&loader_, sim.portPath().c_str(), 9600, false, 3), 12);
    EXPECT_TRUE(log_.contains("BSLInvocation found the QuenBSL already active"));
}

TEST_F(LoaderOnSim, FindsAndAttachesAWaitingLoader) {
    Simulator sim(Instrument("TCD"));
    ASSERT_EQ(sim.start(), 0);
    // The port is opened by hand and the boot command is written directly, leaving the loader
    // waiting for a connection, as the log line checked below shows.
    ASSERT_EQ(QSOpen(loader_, sim.portPath().c_str(), 9600), 1);
    loader_.connected = true;
    ASSERT_EQ(QSWrite(loader_, "boot QALT\r", 10, nullptr), 10);

    // -81 comes with the "waiting" message; once BSLAttach returns 1, the same check gives -80.
    EXPECT_EQ(BSLCheck(&loader_, sim.portPath().c_str(), 9600), -81);
    EXPECT_TRUE(log_.contains("BSLCheck found the QuenBSL waiting for a connection"));
    EXPECT_EQ(BSLAttach(&loader_), 1);
    EXPECT_EQ(BSLCheck(&loader_, sim.portPath().c_str(), 9600), -80);
}

// fault is passed to the simulator, tries to BSLConnect, result is the expected return value and
// log is a line the log must contain.
struct RefusalCase {
    const char* name;
    const char* fault;
    std::uint32_t tries;
    int result;
    const char* log;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class EntryRefusals : public LoaderOnSim, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(EntryRefusals, EndTheConnectionWithTheirCodeAndReleaseThePort) {
    const RefusalCase& c = GetParam();
    Simulator sim(Instrument("TCD", {c.fault}));
    ASSERT_EQ(sim.start(), 0);
    EXPECT_EQ(BSLConnect(&loader_, sim.portPath().c_str(), 9600, false, c.tries), c.result);
    // A failed connect must leave the context disconnected with its port closed.
    EXPECT_FALSE(loader_.connected);
    EXPECT_FALSE(loader_.portHandle.isOpen());
    EXPECT_TRUE(log_.contains(c.log)) << log_.text();
    // Released: another program can open the port now.
    SerialChannel other;
    EXPECT_EQ(QSOpen(other, sim.portPath().c_str(), 9600), 1);
    QSClose(other);
}

// boot-error gives -110 even with 2 tries. A missing loader and a silent answer both give -112 but
// are logged by different functions, and a refused version command gives -1.
INSTANTIATE_TEST_SUITE_P(
    Firmware, EntryRefusals,
    ::testing::Values(RefusalCase{"Error", "boot-error", 2, -110,
                                  "BSLConnect failed to connect to device (error -110)"},
                      RefusalCase{"LoaderMissing", "no-loader", 1, -112,
                                  "BSLInvocation failed with error -112"},
                      RefusalCase{"EmptyAnswer", "silent", 1, -112,
                                  "BSLConnect failed to connect to device (error -112)"},
                      RefusalCase{"VersionRefused", "refuse=g", 1, -1,
                                  "BSLConnect failed to connect to device (error -1)"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(LoaderOnSim, RefusedFramesAreRetriedUpToTries) {
    // Two refused W frames and one refused X frame are taken up by the retries, and the reflash
    // still matches the file.
    Simulator sim(Instrument("TCD", {"refuse=W:2", "refuse=X:1"}));
    ASSERT_EQ(sim.start(), 0);
    ASSERT_GT(flash(sim, DeviceType::TCD), 0);
    ExpectMemoryMatches(sim, kTcdFirmware, identity_);

    // Three refusals of X use up the tries. step goes in as Vectors and comes back as EraseInfo,
    // so BSLProgram overwrites it with the step that failed.
    Simulator refusing(Instrument("TCD", {"refuse=X:3"}));
    ASSERT_EQ(refusing.start(), 0);
    BSLStep step = BSLStep::Vectors;
    EXPECT_EQ(flash(refusing, DeviceType::TCD, &step), -1);
    EXPECT_EQ(step, BSLStep::EraseInfo);
    EXPECT_TRUE(log_.contains("BSLEraseINFO failed with error -1"));
}

TEST_F(LoaderOnSim, ALostLineEndsTheWriteAndTheSameFlashRecovers) {
    // The line drops after five writes, so the run fails in the write step and the context ends
    // disconnected.
    Simulator sim(Instrument("TCD", {"drop-after-writes=5"}));
    ASSERT_EQ(sim.start(), 0);
    BSLStep step = BSLStep::EraseInfo;
    EXPECT_LT(flash(sim, DeviceType::TCD, &step), 0);
    EXPECT_EQ(step, BSLStep::Write);
    EXPECT_FALSE(loader_.connected);

    // Plugged in again, the instrument powers up in its loader.
    ASSERT_EQ(PlugInAgain(sim), 0);
    // A full flash from the start, erase included, writes the whole image again.
    ASSERT_GT(flash(sim, DeviceType::TCD), 0);
    ExpectMemoryMatches(sim, kTcdFirmware, identity_);
}

TEST_F(LoaderOnSim, StoppingMidWriteLeavesTheLoaderReadyForAnotherRun) {
    Simulator sim(Instrument("TCD"));
    ASSERT_EQ(sim.start(), 0);
    bool stop = true;
    // stop is captured by reference. It is true for the first run, so the hook stops the write
    // once 4096 characters are done, and false for the second run, so the same hook lets that run
    // finish.
    loader_.progressHook = [&](std::uint32_t, std::uint32_t done, int, char operation) {
        return !(stop && operation == 'W' && done >= 4096);
    };
    BSLStep step = BSLStep::EraseInfo;
    EXPECT_EQ(flash(sim, DeviceType::TCD, &step), -40);
    EXPECT_EQ(step, BSLStep::Write);
    EXPECT_TRUE(log_.contains("BSLSendFirmware failed with error -40"));

    stop = false;
    ASSERT_GT(flash(sim, DeviceType::TCD), 0);
    ExpectMemoryMatches(sim, kTcdFirmware, identity_);
}

// quenbsl-cli flash, as a user runs it; its output is not a terminal here.
std::string RunCli(const std::string& arguments, int* status) {
    // The binary path and every path in arguments are wrapped in single quotes for the shell, and
    // stderr is merged into the captured output. pclose returns a wait status, which callers
    // decode with WEXITSTATUS; a failed popen leaves the output empty and the status -1.
    const std::string command = std::string("'") + QUENBSL_CLI + "' " + arguments + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    *status = pipe != nullptr ? ::pclose(pipe) : -1;
    return output;
}

TEST(CliFlash, ReflashesTheSimulatedTcdAndTellsHowLong) {
    Simulator sim(Instrument("TCD"));
    ASSERT_EQ(sim.start(), 0);
    TempDir dir;
    const std::string log = dir.file("flash.errors.txt");
    int status = -1;
    // With -v the output must show both phases at 100% and the time taken, and the --log file must
    // hold the loader's success line.
    const std::string output =
        RunCli("flash --port '" + sim.portPath() + "' -v --log '" + log + "'", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("Erasing: 100%"), std::string::npos) << output;
    EXPECT_NE(output.find("Writing: 100%"), std::string::npos) << output;
    EXPECT_NE(output.find("Flashed TCD 1.04 in "), std::string::npos) << output;
    DeviceIdentity tcd;
    SetDeviceIdentity(DeviceType::TCD, 999, &tcd);
    ExpectMemoryMatches(sim, kTcdFirmware, tcd);
    std::ifstream in(log);
    const std::string logText((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_NE(logText.find("BSLSendFirmware successful"), std::string::npos);
}

TEST(CliFlash, AWriteWhoseSegmentHeaderStepsOverAReportEndsComplete) {
    Simulator sim(Instrument("TCD"));
    ASSERT_EQ(sim.start(), 0);
    TempDir dir;
    // The image text's second header lies at 510..515, over the report at 512.
    const std::string file = dir.file("TCD 1-05.txt");
    // The image text starts with the six-character header "@01200" followed by 252 bytes as 504
    // hex characters, so the second header begins at 6 + 504 = 510 and covers the report position
    // 512.
    std::ofstream(file, std::ios::binary) << MakeTiText({{0x1200, 252}, {0x1400, 50}}, 7, 0x1200);
    int status = -1;
    const std::string output = RunCli("flash --port '" + sim.portPath() + "' --firmware '" + file +
                                          "' --log '" + dir.file("e.txt") + "'",
                                      &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("Writing: 100%"), std::string::npos) << output;
    // No "stopped" in the output shows that the report falling inside the header did not end the
    // write early.
    EXPECT_EQ(output.find("stopped"), std::string::npos) << output;
    DeviceIdentity tcd;
    SetDeviceIdentity(DeviceType::TCD, 999, &tcd);
    ExpectMemoryMatches(sim, file, tcd);
}

TEST(CliFlash, ALostLineSaysThatRunningTheCommandAgainRecovers) {
    Simulator sim(Instrument("TCD", {"drop-after-writes=3"}));
    ASSERT_EQ(sim.start(), 0);
    TempDir dir;
    const std::string log = "--log '" + dir.file("e.txt") + "'";
    int status = -1;
    // Three writes in, the line drops. The command exits 1 and tells the user to run it again.
    std::string output = RunCli("flash --port '" + sim.portPath() + "' " + log, &status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_NE(output.find("was lost while writing the firmware"), std::string::npos) << output;
    EXPECT_NE(output.find("\" again to finish the update."), std::string::npos) << output;

    // After the simulator is started again, the identical command succeeds.
    ASSERT_EQ(PlugInAgain(sim), 0);
    output = RunCli("flash --port '" + sim.portPath() + "' " + log, &status);
    EXPECT_EQ(status, 0) << output;
}

// The loader carries out a write whose answer is lost; the repeat must not
// shift the rest of the image.
TEST_F(LoaderOnSim, AWriteWhoseAnswerIsLostIsNotWrittenTwice) {
    // Each fault lets the loader carry out a command but loses its answer, for a W, an @ and an X
    // frame. The repeats must still leave memory equal to the file.
    for (const char* fault : {"lose-answer=W:3", "lose-answer=@:2", "lose-answer=X:5"}) {
        Simulator sim(Instrument("TCD", {fault}));
        ASSERT_EQ(sim.start(), 0);
        ASSERT_GT(flash(sim, DeviceType::TCD), 0) << fault;
        ExpectMemoryMatches(sim, kTcdFirmware, identity_);
    }
}

TEST_F(LoaderOnSim, AnImageThatDoesNotFitIsRefusedBeforeTheErase) {
    TempDir dir;
    const std::string file = dir.file("TCD 1-05.txt");
    // A segment at 0x11200 lies beyond the TCD's memory. The file still loads, and the refusal
    // with -102 comes in BSLProgram, reported at the EraseInfo step although step was passed as
    // Vectors.
    std::ofstream(file, std::ios::binary) << MakeTiText({{0x11200, 16}}, 3, 0x1200);
    ASSERT_EQ(BSLLoadTIFile(&loader_, file.c_str()), 1);
    Simulator sim(Instrument("TCD"));
    ASSERT_EQ(sim.start(), 0);
    const std::vector<std::uint8_t> before = sim.memory();
    BSLStep step = BSLStep::Vectors;
    EXPECT_EQ(flash(sim, DeviceType::TCD, &step), -102);
    EXPECT_EQ(step, BSLStep::EraseInfo);
    // Below the vector segment, which the loader erases as it starts, nothing changed.
    const std::vector<std::uint8_t> after = sim.memory();
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 0xFE00, before.begin()));
}

// Many writes with garbled answers on one connection: whenever the writing
// reports success, the memory holds the file exactly.
TEST_F(LoaderOnSim, GarbledAnswersToWritesNeverLeaveOtherMemoryBehindASuccess) {
    TempDir dir;
    const std::string file = dir.file("TCD 1-05.txt");
    // Three segments, 2000 bytes at 0x1200, 900 at 0x3000 and 64 at 0xFE00, compared against
    // srecord's 64 KiB reading of the same file.
    std::ofstream(file, std::ios::binary)
        << MakeTiText({{0x1200, 2000}, {0x3000, 900}, {0xFE00, 64}}, 5, 0x1200);
    ASSERT_EQ(BSLLoadTIFile(&loader_, file.c_str()), 1);
    Simulator sim(Instrument("TCD"));
    ASSERT_EQ(sim.start(), 0);
    SetDeviceIdentity(DeviceType::TCD, 999, &identity_);
    ASSERT_GT(BSLConnect(&loader_, sim.portPath().c_str(), 9600, false, 3), 0);
    const std::vector<std::uint8_t> expected = SrecordImage(file, 0x10000);
    ASSERT_EQ(expected.size(), 0x10000U);
    int succeeded = 0;
    int failed = 0;
    for (int seed = 1; seed <= 6; ++seed) {
        ASSERT_GT(BSLEraseINFO(&loader_, 0x1000, 2, 128, false), 0);
        ASSERT_GT(BSLEraseFlash(&loader_, 0x1100, 0xF9FF, false), 0);
        // Each pass erases with clean answers and turns on corrupt-answers with this seed only for
        // the write. Setting it back to 0 afterwards keeps the next pass's erase unaffected.
        ASSERT_TRUE(sim.addFault("corrupt-answers=0.05:" + std::to_string(seed)));
        const int result = BSLSendFirmware(&loader_, false);
        ASSERT_TRUE(sim.addFault("corrupt-answers=0"));
        if (result < 0) {
            ++failed;
            continue;
        }
        ++succeeded;
        const std::vector<std::uint8_t> memory = sim.memory();
        // Compares 0x1000 up to 0xFFDF, leaving out the loader area 0xFA00-0xFDFF; the vectors
        // from 0xFFE0 are not sent in this test.
        for (std::uint32_t a = 0x1000; a < 0xFFE0; ++a) {
            if (a < 0xFA00 || a >= 0xFE00) {
                ASSERT_EQ(memory[a], expected[a]) << "seed " << seed << " at 0x" << std::hex << a;
            }
        }
    }
    // Failed writes are allowed: at least 3 of the 6 seeds must succeed, and the failure count is
    // only recorded as a test property.
    EXPECT_GE(succeeded, 3);
    RecordProperty("failed", failed);
    BSLDisconnect(&loader_);
}

// quenbsl-cli flash of `file` on `sim`; its exit status in `status`.
std::string FlashFile(const Simulator& sim, const std::string& file, const TempDir& dir,
                      int* status) {
    return RunCli("flash --port '" + sim.portPath() + "' --firmware '" + file + "' --log '" +
                      dir.file("e.txt") + "'",
                  status);
}

// Answers garbled on their way back make flash fail or repeat commands; it
// must never end with success while the memory differs from the file.
TEST(CliFlash, CorruptedAnswersNeverEndInSuccessWithOtherMemory) {
    TempDir dir;
    const std::string file = dir.file("TCD 1-05.txt");
    std::ofstream(file, std::ios::binary)
        << MakeTiText({{0x1200, 20000}, {0x8000, 300}, {0xFE00, 64}}, 11, 0x1200);
    DeviceIdentity tcd;
    SetDeviceIdentity(DeviceType::TCD, 999, &tcd);
    int succeeded = 0;
    constexpr int kSeeds = 5;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        // Every seed gets a fresh simulator that garbles answers from the start, so each run is a
        // complete flash through the CLI.
        Simulator sim(Instrument("TCD", {"corrupt-answers=0.01:" + std::to_string(seed)}));
        ASSERT_EQ(sim.start(), 0);
        int status = -1;
        const std::string output = FlashFile(sim, file, dir, &status);
        // The process must exit normally with status 0 or 1. Only a 0 is followed by the memory
        // check, and kSeeds / 2 = 2 successes are required.
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1) << output;
        if (WEXITSTATUS(status) == 0) {
            ++succeeded;
            SCOPED_TRACE("seed " + std::to_string(seed));
            ExpectMemoryMatches(sim, file, tcd);
        }
    }
    EXPECT_GE(succeeded, kSeeds / 2); // the repeats carry most runs through
}

TEST(CliFlash, FilesThatCannotBeProgrammedAreRefusedBeforeTheInstrumentHearsAnything) {
    struct Case {
        const char* name;
        std::string file;
        const char* says;
    };
    // Each file breaks one rule that the CLI checks before connecting. The "over 8 MiB" case pads
    // its first segment with 9 << 20 spaces, which is 9 MiB.
    const Case cases[] = {
        {"segment above 64 KiB", MakeTiText({{0x11200, 16}}, 1, 0x1200),
         "its segment at 0x11200 (up to 0x1120F) lies outside the memory that the TCD's loader "
         "writes, 0x1000-0xF9FF and 0xFE00-0xFFDF"},
        {"segment in RAM", MakeTiText({{0x0200, 16}}, 1, 0x1200), "its segment at 0x0200"},
        {"into the loader area", MakeTiText({{0xF9FE, 4}}, 1, 0x1200), "its segment at 0xF9FE"},
        {"reset vector", MakeTiText({{0x1200, 4}}, 1, 0x0200), "its reset vector 0x0200 points"},
        {"not bytes", "@1200\n1 2 3 4\n@FFFE\n00 12\nq\n",
         "it has data that is not bytes of two hexadecimal digits separated by white space "
         "(line 2: \"1\")"},
        {"no reset vector", "@1200\n01 02\n@FFE0\n00 44\nq\n", "sets no reset vector"},
        {"no vectors", "@1200\n01 02\nq\n", "has no vector segment"},
        {"over 8 MiB", "@1200\n" + std::string(9 << 20, ' ') + "\n@FFFE\n00 12\nq\n",
         "is larger than 8 MiB"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file("TCD 1-05.txt");
        // trunc makes each case overwrite the same file.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.file;
        Simulator sim(Instrument("TCD"));
        ASSERT_EQ(sim.start(), 0);
        int status = -1;
        const std::string output = FlashFile(sim, file, dir, &status);
        EXPECT_EQ(WEXITSTATUS(status), 1) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        // The specific message must replace the generic format hint, and the simulator must still
        // run its firmware without having received any command.
        EXPECT_EQ(output.find("(it starts with '@'"), std::string::npos) << output;
        EXPECT_EQ(sim.mode(), SimMode::Firmware);
        EXPECT_TRUE(sim.commandsReceived().empty()) << sim.commandsReceived().front();
    }
}

TEST(CliFlash, ALineLostWhileErasingOrOnTheVectorsIsNotCalledARefusal) {
    struct Case {
        const char* fault;
        const char* says;
    };
    // Two line drops at different stages and a missing loader: none may be called a refusal, and
    // only the two drops advise checking the cable.
    const Case cases[] = {
        {"drop-at=erase-flash", "was lost while erasing"},
        {"drop-at=vectors", "was lost while writing the vectors"},
        {"no-loader", "does not have a working firmware loader"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        Simulator sim(Instrument("TCD", {c.fault}));
        ASSERT_EQ(sim.start(), 0);
        int status = -1;
        const std::string log = dir.file("e.txt");
        const std::string output =
            RunCli("flash --port '" + sim.portPath() + "' --log '" + log + "'", &status);
        EXPECT_EQ(WEXITSTATUS(status), 1) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        EXPECT_EQ(output.find("refused"), std::string::npos) << output;
        EXPECT_EQ(output.find("Check the cable") != std::string::npos,
                  std::string(c.fault) != "no-loader")
            << output;
    }
}

} // namespace
