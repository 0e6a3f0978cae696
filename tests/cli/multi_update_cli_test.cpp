// quenbsl-cli update on several ports at once, as a service bench runs it
// against quenbsl-sim instruments that keep their memory and settings in
// state files: every instrument gets its own settings back; a line dropped
// on one port leaves the others updated and is finished by an update of that
// port alone; Ctrl-C stops every run and one rerun finishes them all; a
// question is answered by --yes or refused for that port.

#include "data_folder.h"
#include "plugged_instrument.h"
#include "programs.h"
#include "support/pty_pair.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using programs::Cli;
using programs::Has;
using programs::Result;
using programs::Running;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitCtrlC = 130;

class MultiUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* id : {"A", "B", "C"}) {
            units.push_back(std::make_unique<Instrument>(
                data.file(""), id, std::string("TCD-") + id, std::string("BENCH") + id));
        }
    }

    [[nodiscard]] std::string port(std::size_t index) const {
        return data.file("port-" + units[index]->id());
    }

    void plugAll() {
        for (std::size_t i = 0; i < units.size(); ++i) {
            units[i]->plug(port(i));
        }
    }

    [[nodiscard]] std::vector<std::string> updateLine(std::vector<std::string> extra) const {
        std::vector<std::string> line = {"update"};
        for (std::size_t i = 0; i < units.size(); ++i) {
            line.insert(line.end(), {"--port", port(i)});
        }
        line.insert(line.end(), {"--yes", "--log", data.file("log.txt")});
        line.insert(line.end(), extra.begin(), extra.end());
        return line;
    }

    // The instrument holds its own serial number and name (unplugged now).
    void expectOwnSettings(const Instrument& unit, const std::string& output) {
        const auto settings = unit.settings();
        EXPECT_EQ(settings.at("sn"), unit.serial()) << unit.id() << "\n" << output;
        EXPECT_EQ(settings.at("name"), unit.name()) << unit.id() << "\n" << output;
    }

    // The summary's row of a port: the line of the table that starts with it.
    static std::string rowOf(const Result& result, const std::string& port) {
        std::istringstream lines(result.output);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(port + "  ", 0) == 0) {
                return line;
            }
        }
        return {};
    }

    // Neither a journal nor a run's settings file is left in the data folder.
    [[nodiscard]] std::vector<std::string> leftBehind() const {
        std::vector<std::string> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(data.file("Quenta/QuenBSL"), error)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".journal.txt") || name.ends_with(".settings.txt")) {
                files.push_back(name);
            }
        }
        return files;
    }

    DataFolder data;
    std::vector<std::unique_ptr<Instrument>> units;
};

TEST_F(MultiUpdate, ThreeInstrumentsAtOnceEachGetTheirOwnSettingsBack) {
    const std::string list = data.file("ports.txt");
    std::ofstream(list) << "# the bench's slots\n" << port(0) << "\n\n  " << port(1) << "\n";
    plugAll();
    const Result run = Cli({"update", "--ports-from", list, "--port", port(2), "--yes", "--log",
                            data.file("log.txt")});
    for (const auto& unit : units) {
        unit->unplug();
    }
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run, "PORT")) << run.output;
    for (std::size_t i = 0; i < units.size(); ++i) {
        expectOwnSettings(*units[i], run.output);
        // Off a terminal every line names its port.
        EXPECT_TRUE(Has(run, port(i) + ": Restoring settings...")) << run.output;
        const std::string row = rowOf(run, port(i));
        EXPECT_NE(row.find(units[i]->serial()), std::string::npos) << run.output;
        EXPECT_NE(row.find("1.03 -> 1.04"), std::string::npos) << row;
        EXPECT_NE(row.find("updated"), std::string::npos) << row;
    }
    EXPECT_EQ(leftBehind(), std::vector<std::string>());
}

TEST_F(MultiUpdate, ALineDroppedOnOnePortLeavesTheOthersUpdatedAndARerunFinishesIt) {
    units[0]->plug(port(0));
    units[1]->plug(port(1), {"drop-after-writes=20"});
    units[2]->plug(port(2));
    const Result run = Cli(updateLine({}));
    for (const auto& unit : units) {
        unit->unplug();
    }
    EXPECT_EQ(run.exitCode, kExitFailed) << run.output;
    expectOwnSettings(*units[0], run.output);
    expectOwnSettings(*units[2], run.output);
    const std::string failed = rowOf(run, port(1));
    EXPECT_NE(failed.find("failed"), std::string::npos) << run.output;
    EXPECT_NE(failed.find("in its loader"), std::string::npos) << run.output;
    EXPECT_TRUE(Has(run, "quenbsl-cli update --port " + port(1))) << run.output;

    units[1]->plug(port(1));
    const Result rerun = Cli({"update", "--port", port(1), "--yes", "--log", data.file("log.txt")});
    units[1]->unplug();
    EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
    expectOwnSettings(*units[1], rerun.output);
    EXPECT_EQ(leftBehind(), std::vector<std::string>());
}

TEST_F(MultiUpdate, CtrlCStopsEveryRunAndOneRerunFinishesThemAll) {
    plugAll();
    Result stopped;
    {
        Running cli(updateLine({}));
        ASSERT_TRUE(cli.waitFor("Uploading new firmware code...")) << cli.finish().output;
        cli.signal(SIGINT);
        stopped = cli.finish();
    }
    EXPECT_EQ(stopped.exitCode, kExitCtrlC) << stopped.output;
    EXPECT_TRUE(Has(stopped, "Stopping every run at its next safe point")) << stopped.output;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::string row = rowOf(stopped, port(i));
        // Where each one is: stopped somewhere, or done before the stop came.
        EXPECT_TRUE(row.find("stopped") != std::string::npos ||
                    row.find("updated") != std::string::npos)
            << stopped.output;
    }
    // The same command again, with JSON lines that each name their port.
    const Result rerun = Cli(updateLine({"--json"}));
    for (const auto& unit : units) {
        unit->unplug();
    }
    EXPECT_EQ(rerun.exitCode, 0) << stopped.output << rerun.output;
    std::istringstream lines(rerun.output);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("{\"port\":\"", 0), 0U) << line;
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        expectOwnSettings(*units[i], stopped.output + rerun.output);
        EXPECT_TRUE(Has(rerun, "{\"port\":\"" + port(i) + "\",\"event\":\"result\",\"result\":1,"))
            << rerun.output;
    }
    EXPECT_EQ(leftBehind(), std::vector<std::string>());
}

// Two types at once on one data folder: two TCDs updated by one command
// while a second command updates the digital sensor behind a third TCD.
// Each type keeps its own lock and files; every instrument ends with its own
// settings.
TEST_F(MultiUpdate, TwoTypesAtOnceOnOneDataFolderEachKeepTheirOwnSettings) {
    units.pop_back();
    plugAll();
    const std::string calibration = "2.5000 0.1000 20.00";
    programs::Sim sensorTcd({"--type", "TCD", "--sensor-type", "4TR", "--setting",
                             "sensor.address=7", "--setting", "sensor.calibration=" + calibration});
    Result tcds;
    Result sensor;
    {
        Running sensorRun({"update", "--sensor", "--port", sensorTcd.port(), "--yes", "--log",
                           data.file("sensor-log.txt")});
        tcds = Cli(updateLine({}));
        sensor = sensorRun.finish();
    }
    for (const auto& unit : units) {
        unit->unplug();
    }
    EXPECT_EQ(tcds.exitCode, 0) << tcds.output;
    EXPECT_EQ(sensor.exitCode, 0) << sensor.output;
    for (const auto& unit : units) {
        expectOwnSettings(*unit, tcds.output);
    }
    const Result shown = Cli({"sensor", "--port", sensorTcd.port(), "--log", data.file("log.txt")});
    EXPECT_TRUE(Has(shown, "Address:           7")) << shown.output;
    EXPECT_TRUE(Has(shown, "Calibration:       " + calibration)) << shown.output;
    EXPECT_EQ(leftBehind(), std::vector<std::string>());
}

// quenbsl-cli with its output on a terminal (the pseudo-terminal's slave):
// what the terminal received, and the exit status.
Result OnATerminal(const std::vector<std::string>& args) {
    PtyPair terminal;
    const int slave = ::open(terminal.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const programs::Spawned child = programs::Spawn(QUENBSL_CLI, args, slave);
    ::close(slave);
    const pid_t pid = child.pid;
    Result result;
    int status = 0;
    for (bool ended = false; !ended;) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        // Drains the terminal, also after the end: nothing may be left unread.
        for (pollfd entry{terminal.master(), POLLIN, 0}; ::poll(&entry, 1, 100) > 0;) {
            char buffer[4096];
            const ssize_t n = ::read(terminal.master(), buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            result.output.append(buffer, static_cast<std::size_t>(n));
        }
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// On a terminal each port has a line that is redrawn in place, then the table.
TEST(MultiUpdateTerminal, OneLinePerPortRedrawnInPlaceThenTheTable) {
    DataFolder data;
    programs::Sim first({"--type", "TCD", "--setting", "sn=TCD-T1"});
    programs::Sim second({"--type", "TCD", "--setting", "sn=TCD-T2"});
    const Result run = OnATerminal({"update", "--port", first.port(), "--port", second.port(),
                                    "--yes", "--log", data.file("log.txt")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Back up two lines, clear, and draw both ports again.
    EXPECT_TRUE(Has(run, "\x1b[2A\r\x1b[J" + first.port() + "  TCD  TCD-T1  ")) << run.output;
    EXPECT_TRUE(Has(run, second.port() + "  TCD  TCD-T2  ")) << run.output;
    EXPECT_TRUE(Has(run, "PORT")) << run.output;
    // No status line of its own: the ports' lines show the steps.
    EXPECT_FALSE(Has(run, first.port() + ": Restoring settings...")) << run.output;
}

// Questions are not asked of several runs at once: without --yes the port
// that asks is refused, and the summary says so.
TEST(MultiUpdateQuestions, WithoutYesAQuestionIsCancelledForItsPort) {
    DataFolder data;
    programs::Sim newer({"--type", "TCD", "--version", "1.05"});
    programs::Sim other({"--type", "TCD", "--version", "1.05"});
    const Result run = Cli(
        {"update", "--port", newer.port(), "--port", other.port(), "--log", data.file("log.txt")});
    EXPECT_EQ(run.exitCode, kExitFailed) << run.output;
    EXPECT_TRUE(Has(run, "[Newer Firmware]")) << run.output;
    EXPECT_TRUE(Has(run, newer.port() + ": asked \"Newer Firmware\": Cancel")) << run.output;
    EXPECT_TRUE(Has(run, "cancelled")) << run.output;
    const Result after = Cli({"identify", "--port", newer.port(), "--log", data.file("log.txt")});
    EXPECT_TRUE(Has(after, "TCD 1.05")) << after.output;
}

TEST(MultiUpdateQuestions, CommandLinesThatCannotServeSeveralPortsExitWith2) {
    const std::vector<std::vector<std::string>> lines = {
        {"update", "--port", "/dev/null", "--port", "/dev/zero", "--serial", "SN1"},
        {"update", "--port", "/dev/null", "--port", "/dev/null"},
        {"update", "--ports-from", "/nonexistent/ports.txt"},
        {"update", "--port", ""},
    };
    for (const auto& line : lines) {
        const Result result = Cli(line);
        EXPECT_EQ(result.exitCode, kExitUsage) << result.output;
        EXPECT_TRUE(Has(result, "Usage: quenbsl-cli update")) << result.output;
    }
}

} // namespace
