// quenbsl-cli update as a user or a factory script runs it against quenbsl-sim:
// a whole update in JSON lines with its settings kept, questions without a
// terminal, wrong command lines, and Ctrl-C in the middle of the write with
// the update that finishes the job.

#include "data_folder.h"
#include "programs.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace {

using programs::Cli;
using programs::Has;
using programs::Result;
using programs::Sim;

// A factory script's run: JSON lines, the question answered by --yes, and
// the settings kept across the update.
TEST(CliUpdate, JsonLinesOfAWholeUpdateThatKeepsTheSettings) {
    DataFolder data;
    Sim sim({"--type", "TCD", "--version", "1.05", "--next-version", "1.04", "--setting",
             "sn=TCD-88", "--setting", "name=VALLEY"});
    const Result updated =
        Cli({"update", "--port", sim.port(), "--json", "--yes", "--log", data.file("log.txt")});
    EXPECT_EQ(updated.exitCode, 0) << updated.output;
    std::istringstream lines(updated.output);
    int objects = 0;
    for (std::string line; std::getline(lines, line); ++objects) {
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.front(), '{') << line;
        EXPECT_EQ(line.back(), '}') << line;
    }
    EXPECT_GT(objects, 20);
    EXPECT_TRUE(Has(updated, "{\"event\":\"question\",\"title\":\"Newer Firmware\""));
    EXPECT_TRUE(Has(updated, "\"answer\":\"ok\",\"answeredBy\":\"--yes\""));
    EXPECT_TRUE(Has(updated, "{\"event\":\"progress\",\"position\":100}"));
    EXPECT_TRUE(Has(updated, "{\"event\":\"result\",\"result\":1,\"success\":true,"));
    const Result after =
        Cli({"identify", "--port", sim.port(), "--settings", "--log", data.file("log.txt")});
    EXPECT_TRUE(Has(after, "TCD 1.04")) << after.output;
    EXPECT_TRUE(Has(after, "TCD-88")) << after.output;
    EXPECT_TRUE(Has(after, "VALLEY")) << after.output;
}

// Without a terminal to ask on, a question is answered Cancel and nothing is erased.
TEST(CliUpdate, AQuestionWithoutATerminalIsCancelled) {
    DataFolder data;
    Sim sim({"--type", "TCD", "--version", "1.05", "--next-version", "1.04"});
    const Result refused = Cli({"update", "--port", sim.port(), "--log", data.file("log.txt")});
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_TRUE(Has(refused, "[Newer Firmware]")) << refused.output;
    EXPECT_TRUE(Has(refused, "(Cancel: no terminal to ask on; --yes answers OK)"))
        << refused.output;
    const Result after = Cli({"identify", "--port", sim.port(), "--log", data.file("log.txt")});
    EXPECT_TRUE(Has(after, "TCD 1.05")) << after.output;
}

TEST(CliUpdate, WrongCommandLinesExitWith2) {
    const std::vector<std::vector<std::string>> lines = {
        {"update"},
        {"update", "--port", "/dev/null", "--rep", "--factory"},
        {"update", "--port", "/dev/null", "--serial", "0123456789ABCDEF"},
        {"update", "--port", "/dev/null", "extra"},
        {"update", "--port", "/dev/null", "--colour"},
    };
    for (const auto& line : lines) {
        const Result result = Cli(line);
        EXPECT_EQ(result.exitCode, 2) << line.back() << ": " << result.output;
        EXPECT_TRUE(Has(result, "Usage: quenbsl-cli update")) << result.output;
    }
}

// Reads the child's output until `piece` appears; false when it ended first.
bool ReadUntil(int fd, const std::string& piece, std::string* output) {
    char buffer[512];
    while (output->find(piece) == std::string::npos) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 30000) <= 0) {
            return false;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        output->append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// Ctrl-C in the write stops the loader; the instrument waits in it, and the
// next update finishes the job with the settings from the settings file.
TEST(CliUpdate, CtrlCStopsSafelyAndTheNextUpdateFinishes) {
    DataFolder data;
    const std::string state = data.file("sim.state");
    std::string output;
    {
        // Paced, so that the write is still running when Ctrl-C comes.
        Sim sim({"--type", "TCD", "--version", "1.03", "--state", state, "--setting", "sn=TCD-9",
                 "--pace"});
        programs::Spawned child = programs::Spawn(
            QUENBSL_CLI, {"update", "--port", sim.port(), "--log", data.file("log.txt")});
        ASSERT_TRUE(ReadUntil(child.output, "Uploading new firmware code...", &output)) << output;
        ::kill(child.pid, SIGINT);
        ReadUntil(child.output, "\x04", &output); // to the end
        ::close(child.output);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_EQ(WEXITSTATUS(status), 130) << output; // as every command after Ctrl-C
    }
    EXPECT_NE(output.find("[Error -40]"), std::string::npos) << output;
    EXPECT_NE(output.find("waits in its firmware loader"), std::string::npos) << output;
    // Kept under a name of this instrument's own, which no other instrument's run touches.
    EXPECT_NE(output.find("TCD TCD-9 QUEN01.settings.txt"), std::string::npos) << output;
    EXPECT_NE(output.find("Stopping at the next safe point"), std::string::npos) << output;

    // Plugged in again, unpaced: it still waits in its loader.
    Sim sim({"--type", "TCD", "--state", state, "--next-version", "1.04"});
    const Result finished = Cli({"update", "--port", sim.port(), "--log", data.file("log.txt")});
    EXPECT_EQ(finished.exitCode, 0) << finished.output;
    EXPECT_TRUE(Has(finished, "Successfully updated firmware in ")) << finished.output;
    EXPECT_TRUE(Has(finished, "You may disconnect your TCD now.")) << finished.output;
    // The programming is shown in bytes, in plain lines off a terminal.
    EXPECT_TRUE(Has(finished, "Erasing: 100% (59392 of 59392 bytes)\n")) << finished.output;
    EXPECT_TRUE(Has(finished, "Writing: 100% (")) << finished.output;
    EXPECT_FALSE(Has(finished, "\r")) << finished.output;
    const Result after =
        Cli({"identify", "--port", sim.port(), "--settings", "--log", data.file("log.txt")});
    EXPECT_TRUE(Has(after, "TCD 1.04")) << after.output;
    EXPECT_TRUE(Has(after, "TCD-9")) << after.output;
}

// A port that cannot be used is named with the same sentence by every
// command that opens it: update, flash and identify, run as a user runs them.
TEST(CliPorts, UpdateFlashAndIdentifySayTheSameSentenceForAPortThatCannotBeUsed) {
    DataFolder data;
    TempDir dir;
    const std::string plainFile = dir.file("settings.txt");
    std::ofstream(plainFile) << "not a port";
    Sim sim({"--type", "TCD"});
    const std::string pick =
        " Name the port the instrument's cable or adapter is on (quenbsl-cli ports lists them).";
    struct Case {
        const char* fault;
        std::string port;
        std::string sentence;
    };
    const Case cases[] = {
        {"in use", sim.port(),
         "Port " + sim.port() +
             " is in use by another program. Close that program (or its terminal session) and "
             "try again."},
        {"not a serial port", plainFile, plainFile + " is not a serial port." + pick},
        {"folder", dir.path().string(),
         dir.path().string() + " is a folder, not a serial port." + pick},
        {"missing", dir.file("ttyUSB9"),
         "There is no port " + dir.file("ttyUSB9") +
             ". Check that the cable or adapter is plugged in and pick the port again "
             "(quenbsl-cli ports lists them)."},
    };
    // Another program holds the simulator's port the way serial programs
    // lock a port they use.
    const int held = ::open(sim.port().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const std::string log = data.file("log.txt");
    for (const Case& c : cases) {
        for (const char* command : {"update", "flash", "identify"}) {
            const Result result = Cli({command, "--port", c.port, "--log", log});
            EXPECT_EQ(result.exitCode, 1) << c.fault << ", " << command << ": " << result.output;
            EXPECT_TRUE(Has(result, c.sentence))
                << c.fault << ", " << command << ": " << result.output;
            // The port's fault is never told as a cable fault.
            EXPECT_FALSE(Has(result, "serial cable"))
                << c.fault << ", " << command << ": " << result.output;
        }
    }
    ::close(held);
    EXPECT_EQ(sim.stop(), 0);
}

} // namespace
