/*
 * Runs the quenbsl-cli program on whole command lines through the programs helpers and checks its
 * exit code and output. Cli gives back a Result with the exit code and output of one command line,
 * and Has looks for a piece of text in that output. Sim stands behind the port() the command is
 * pointed at. Running keeps a command going so a test can wait for a progress line and send it a
 * signal. The codes the tests hold to are 0 for success, 1 for a failed run, 2 for a wrong command
 * line, and 128 plus the signal number for a stopped flash.
 */
#include "programs.h"

#include "support/temp_dir.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using programs::Cli;
using programs::Has;
using programs::Result;
using programs::Sim;

TEST(Cli, WrongCommandLinesExitWithTwoAndSayHow) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Each line pairs a command line with a piece of its message, and each one must exit with 2.
    // Options that need a port are given /dev/null because a bad value such as TX-TE or "!" must
    // be refused as a wrong command line, exit 2, rather than as a port problem, exit 1.
    const Case cases[] = {
        {{}, "Usage: quenbsl-cli"},
        {{"reflash"}, "unknown command"},
        {{"identify"}, "--port"},
        {{"flash"}, "--port"},
        {{"identify", "--port"}, "needs a value"},
        {{"ports", "--bogus"}, "unknown option"},
        {{"sensor", "--port", "/dev/null", "--set-type", "TX-TE"}, "4TR or TX-TM"},
        {{"sensor", "--port", "/dev/null", "--set-address", "!"}, "a digit or a letter"},
    };
    for (const Case& c : cases) {
        const Result result = Cli(c.args);
        EXPECT_EQ(result.exitCode, 2) << result.output;
        EXPECT_TRUE(Has(result, c.says)) << result.output;
    }
    // Help is the one case here that exits 0, and its text must name each command listed below.
    const Result help = Cli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* command :
         {"ports", "identify", "image", "flash", "set-time", "erase-data", "sensor"}) {
        EXPECT_TRUE(Has(help, command)) << command;
    }
    EXPECT_EQ(Cli({"--version"}).exitCode, 0);
}

TEST(Cli, IdentifyReportsTheInstrumentAndAMissingPortSaysWhatToDo) {
    TempDir dir;
    Sim sim({"--type", "KV30", "--version", "1.14"});
    const Result found = Cli({"identify", "--port", sim.port(), "--log", dir.file("log.txt")});
    EXPECT_EQ(found.exitCode, 0) << found.output;
    EXPECT_TRUE(Has(found, "KV30 1.14")) << found.output;

    // No Sim is needed for this case: a port path that does not exist must give exit code 1, not
    // the usage code 2, along with a hint about what to do.
    const Result missing =
        Cli({"identify", "--port", "/dev/ttyQuenNoSuchPort", "--log", dir.file("log.txt")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(Has(missing, "There is no port")) << missing.output;
    // The simulator is expected to end with status 0 once both commands are done with it.
    EXPECT_EQ(sim.stop(), 0);
}

TEST(Cli, SensorShowsAndChangesTheSensorBehindATcdAndGivesThePromptBack) {
    TempDir dir;
    const std::string log = dir.file("log.txt");
    Sim sim({"--type", "TCD", "--sensor-type", "TX-TE"});
    const Result shown = Cli({"sensor", "--port", sim.port(), "--log", log});
    EXPECT_EQ(shown.exitCode, 0) << shown.output;
    for (const char* line :
         {"Address:           0", "Identification:    QUENTA  TX-TE 208", "Firmware version:  2.08",
          "Calibration:       1.0000 0.0000 25.00", "Sensor type:       TERRO-TE Sensor"}) {
        EXPECT_TRUE(Has(shown, line)) << line << "\n" << shown.output;
    }

    // Both changes go in one run, and the new values must show in that same run's output: address
    // 0 becomes b, and the sensor type TX-TE becomes TX-TM.
    const Result changed = Cli({"sensor", "--port", sim.port(), "--set-address", "b", "--set-type",
                                "TX-TM", "--log", log});
    EXPECT_EQ(changed.exitCode, 0) << changed.output;
    EXPECT_TRUE(Has(changed, "Address:           b")) << changed.output;
    EXPECT_TRUE(Has(changed, "Sensor type:       TX-TM Sensor")) << changed.output;

    // The comm device is back at its prompt.
    const Result identified = Cli({"identify", "--port", sim.port(), "--log", log});
    EXPECT_EQ(identified.exitCode, 0) << identified.output;
    // No --version was given to this Sim, and identify is expected to report 1.03.
    EXPECT_TRUE(Has(identified, "TCD 1.03")) << identified.output;
    EXPECT_EQ(sim.stop(), 0);
}

TEST(Cli, SensorSaysWhatToDoWhenNoSensorCanBeReached) {
    TempDir dir;
    struct Case {
        std::vector<std::string> sim;
        const char* says;
    };
    // Each of three instruments leaves no sensor to reach: a TCD without --sensor-type, a KV30
    // logger, and an FC with a sensor type. Each must give exit code 1 and its own explanation.
    const Case cases[] = {
        {{"--type", "TCD"}, "no digital sensor answers"},
        {{"--type", "KV30", "--version", "1.14"}, "is not a comm device"},
        {{"--type", "FC", "--version", "1.22", "--sensor-type", "TX-TE"}, "cannot relay"},
    };
    for (const Case& c : cases) {
        Sim sim(c.sim);
        const Result result = Cli({"sensor", "--port", sim.port(), "--log", dir.file("log.txt")});
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_TRUE(Has(result, c.says)) << result.output;
    }
}

TEST(Cli, FlashReflashesTheInstrumentWhichThenRunsTheNewFirmware) {
    TempDir dir;
    const std::string log = dir.file("log.txt");
    Sim sim({"--type", "TCD", "--version", "1.03", "--next-version", "1.04"});
    const Result flashed = Cli({"flash", "--port", sim.port(), "--log", log});
    EXPECT_EQ(flashed.exitCode, 0) << flashed.output;
    const Result identified = Cli({"identify", "--port", sim.port(), "--log", log});
    EXPECT_TRUE(Has(identified, "TCD 1.04")) << identified.output;
}

TEST(Cli, AnInterruptedFlashIsFinishedByRunningItAgain) {
    TempDir dir;
    const std::string log = dir.file("log.txt");
    const std::string state = dir.file("state");
    {
        // The inner block ends this Sim's life before the second Sim starts on the same state
        // file. That file is what carries the half-done flash into the rerun. With
        // drop-after-writes=5, the flash must end with 1.
        Sim sim({"--type", "TCD", "--state", state, "--fault", "drop-after-writes=5"});
        const Result cut = Cli({"flash", "--port", sim.port(), "--log", log});
        EXPECT_EQ(cut.exitCode, 1);
        EXPECT_TRUE(Has(cut, "flash")) << cut.output; // the message names the way out
    }
    // Plugged in again: the instrument still waits in its loader.
    Sim sim({"--type", "TCD", "--state", state, "--next-version", "1.04"});
    const Result finished = Cli({"flash", "--port", sim.port(), "--log", log});
    EXPECT_EQ(finished.exitCode, 0) << finished.output;
    const Result identified = Cli({"identify", "--port", sim.port(), "--log", log});
    EXPECT_TRUE(Has(identified, "TCD 1.04")) << identified.output;
}

TEST(Cli, SettingsClockAndDataEraseOnALogger) {
    TempDir dir;
    const std::string log = dir.file("log.txt");
    Sim sim({"--type", "KV30", "--version", "1.14", "--setting", "name=SITE7"});
    const Result settings = Cli({"identify", "--port", sim.port(), "--settings", "--log", log});
    EXPECT_EQ(settings.exitCode, 0) << settings.output;
    EXPECT_TRUE(Has(settings, "SITE7")) << settings.output;
    // The settings listing must report how many settings it read, here 15 of 15.
    EXPECT_TRUE(Has(settings, "Read 15 of 15 settings.")) << settings.output;

    const Result clock = Cli({"set-time", "--port", sim.port(), "--log", log});
    EXPECT_EQ(clock.exitCode, 0) << clock.output;
    EXPECT_TRUE(Has(clock, "(local time)")) << clock.output;

    // Without a terminal to ask on, the erase needs --yes.
    const Result refused = Cli({"erase-data", "--port", sim.port(), "--log", log});
    EXPECT_EQ(refused.exitCode, 2) << refused.output;
    EXPECT_TRUE(Has(refused, "--yes")) << refused.output;
    const Result erased = Cli({"erase-data", "--port", sim.port(), "--yes", "--log", log});
    EXPECT_EQ(erased.exitCode, 0) << erased.output;
    // The erase output still shows the name setting SITE7.
    EXPECT_TRUE(Has(erased, "SITE7")) << erased.output;
}

// The measuring instruments' own settings, lists included, read by the
// selection word of their type.
TEST(Cli, IdentifySettingsListsTheInstrumentInformation) {
    TempDir dir;
    const std::string log = dir.file("log.txt");
    struct Case {
        std::vector<std::string> sim;
        std::vector<const char*> shows;
    };
    // The FC and VS4 cases expect different section titles and items. Each case must end with its
    // own "Read N of N instrument settings." count.
    const Case cases[] = {
        {{"--type", "FC", "--version", "1.30", "--hardware-revision", "A"},
         {"Instrument information (FieldCheck):", "Calibration 2:", "3 1.00 0.00",
          "Sensor list:", "Read 10 of 10 instrument settings."}},
        {{"--type", "VS4", "--version", "2.10", "--setting", "eqn.1=RH*2"},
         {"Instrument information (Vapora 4):", "User 1:", "wet bulb", "Equation 1:", "RH*2",
          "tau:", "Read 7 of 7 instrument settings."}},
    };
    for (const Case& c : cases) {
        Sim sim(c.sim);
        const Result listed = Cli({"identify", "--port", sim.port(), "--settings", "--log", log});
        EXPECT_EQ(listed.exitCode, 0) << listed.output;
        for (const char* piece : c.shows) {
            EXPECT_TRUE(Has(listed, piece)) << piece << "\n" << listed.output;
        }
    }
}

TEST(Cli, ImageShowsTheEmbeddedFirmwareAndPortsListsWithoutFailing) {
    // Needs no Sim: image reads the firmware built into the program. The ports command must exit 0
    // even when it finds no ports.
    const Result image = Cli({"image"});
    EXPECT_EQ(image.exitCode, 0);
    EXPECT_TRUE(Has(image, "TCD 1.04")) << image.output;
    EXPECT_EQ(Cli({"ports"}).exitCode, 0);
}

} // namespace

namespace {

using programs::Running;

TEST(CliHelp, EveryCommandExplainsItselfAndWrongWordsAreNamed) {
    for (const char* command :
         {"ports", "identify", "image", "flash", "set-time", "erase-data", "sensor", "settings"}) {
        for (const char* asks : {"--help", "-h"}) {
            const Result help = Cli({command, asks});
            EXPECT_EQ(help.exitCode, 0) << command << " " << asks;
            // Every command's help, whether asked for with --help or -h, must show its own usage
            // line, the --log FILE option and an example that starts with that command.
            EXPECT_TRUE(Has(help, std::string("Usage: quenbsl-cli ") + command)) << help.output;
            EXPECT_TRUE(Has(help, "--log FILE")) << help.output;
            EXPECT_TRUE(Has(help, std::string("Example:\n  quenbsl-cli ") + command))
                << help.output;
        }
    }
    // Help wins over whatever else is wrong on the line.
    EXPECT_EQ(Cli({"flash", "--bogus", "--help"}).exitCode, 0);

    // The expected code is 2, not the 1 an unusable port gives, so the surplus argument must be
    // caught before /dev/ttyS0 is opened. The message points to the command's own help.
    const Result extra = Cli({"identify", "--port", "/dev/ttyS0", "surplus"});
    EXPECT_EQ(extra.exitCode, 2);
    EXPECT_TRUE(Has(extra, "unexpected argument 'surplus'")) << extra.output;
    EXPECT_TRUE(Has(extra, "quenbsl-cli identify --help")) << extra.output;

    // The main help keeps one line per command, whatever its options.
    const Result main = Cli({"--help"});
    for (const char* command :
         {"ports", "identify", "image", "flash", "set-time", "erase-data", "sensor", "settings"}) {
        // A newline, two spaces, the command and then a space means each command starts its own
        // indented line in the main help.
        EXPECT_TRUE(Has(main, std::string("\n  ") + command + " ")) << main.output;
    }
}

TEST(CliLog, EveryCommandTakesTheLogOptionsAndRefusesALogItCannotWrite) {
    TempDir dir;
    // The folder does not exist, so the log cannot be created. Each command must refuse with 2,
    // pass on the system's "No such file or directory", and print no "Details:" line pointing at
    // that log.
    const std::string missingFolder = dir.file("no-such-folder/log.txt");
    const std::vector<std::vector<std::string>> commands = {
        {"ports"},
        {"image"},
        {"identify", "--port", "/dev/null"},
        {"flash", "--port", "/dev/null"},
        {"set-time", "--port", "/dev/null"},
        {"erase-data", "--port", "/dev/null", "--yes"},
        {"sensor", "--port", "/dev/null"},
        {"settings", "save", "--port", "/dev/null"},
    };
    // Taken by value, so appending -v and --log changes a copy and leaves the table untouched.
    for (std::vector<std::string> command : commands) {
        command.insert(command.end(), {"-v", "--log", missingFolder});
        const Result refused = Cli(command);
        EXPECT_EQ(refused.exitCode, 2) << command[0] << ": " << refused.output;
        EXPECT_TRUE(Has(refused, "cannot write the log file " + missingFolder)) << refused.output;
        EXPECT_TRUE(Has(refused, "No such file or directory")) << refused.output;
        EXPECT_FALSE(Has(refused, "Details:")) << refused.output;
    }
    // With a log that can be written, ports and image succeed even with -v.
    const Result ports = Cli({"ports", "-v", "--log", dir.file("log.txt")});
    EXPECT_EQ(ports.exitCode, 0) << ports.output;
    EXPECT_EQ(Cli({"image", "-v", "--log", dir.file("log.txt")}).exitCode, 0);
}

TEST(CliPorts, WhatIsNotASerialPortIsNamedWithWhatToDo) {
    TempDir dir;
    const std::string plainFile = dir.file("settings.txt");
    std::ofstream(plainFile) << "not a port";
    struct Case {
        std::string port;
        std::string says;
    };
    // Five kinds of path that are not usable ports: a device, a plain file, a folder, the
    // controlling terminal, and a name that does not exist. Each must give exit code 1 with its
    // own wording.
    const Case cases[] = {
        {"/dev/null", "/dev/null is not a serial port"},
        {plainFile, plainFile + " is not a serial port"},
        {dir.path().string(), dir.path().string() + " is a folder, not a serial port"},
        {"/dev/tty", "/dev/tty is not a serial port"},
        {dir.file("ttyUSB9"), "There is no port " + dir.file("ttyUSB9")},
    };
    const std::string log = dir.file("log.txt");
    for (const Case& c : cases) {
        for (const char* command : {"identify", "flash"}) {
            const Result result = Cli({command, "--port", c.port, "--log", log});
            EXPECT_EQ(result.exitCode, 1) << result.output;
            EXPECT_TRUE(Has(result, c.says)) << result.output;
            EXPECT_TRUE(Has(result, "quenbsl-cli ports lists them")) << result.output;
            // The system's code is never read as the protocol's own statuses.
            EXPECT_FALSE(Has(result, "connection")) << result.output;
            EXPECT_FALSE(Has(result, "(error")) << result.output;
        }
    }
}

TEST(CliFlash, AnInterruptLeavesThePortFreeAndSaysHowToFinish) {
    TempDir dir;
    const std::string log = dir.file("log.txt");
    const std::string state = dir.file("state");
    struct Case {
        int signal;
        const char* during; // the progress line the signal is sent on
        int exitCode;
        const char* says;
    };
    // The expected codes are 128 plus the signal: SIGTERM is 15, giving 143, and SIGINT is 2,
    // giving 130. Each message names the step that was cut short.
    const Case cases[] = {
        {SIGTERM, "Erasing: ", 143, "Stopped while erasing."},
        {SIGINT, "Writing: 10%", 130, "Stopped while writing the firmware."},
    };
    for (const Case& c : cases) {
        // Every case and the final run share one state file, so the second case starts from the
        // loader the first one left waiting.
        Sim sim({"--type", "TCD", "--pace", "--state", state});
        Running flash({"flash", "--port", sim.port(), "--log", log});
        // If the progress line never comes, ASSERT_TRUE ends the test, so no signal goes to a run
        // at an unknown step.
        ASSERT_TRUE(flash.waitFor(c.during));
        flash.signal(c.signal);
        const Result stopped = flash.finish();
        EXPECT_EQ(stopped.exitCode, c.exitCode) << stopped.output;
        EXPECT_TRUE(Has(stopped, c.says)) << stopped.output;
        EXPECT_TRUE(Has(stopped, "waits in its firmware loader")) << stopped.output;
        EXPECT_TRUE(Has(stopped, "Run \"quenbsl-cli flash --port " + sim.port() +
                                     "\" again to finish the update."))
            << stopped.output;
        // Not an error box: the user asked for the stop.
        EXPECT_FALSE(Has(stopped, "[Error -40]")) << stopped.output;
        // The port was released: the next program finds the loader waiting.
        const Result identify = Cli({"identify", "--port", sim.port(), "--log", log});
        // A second program can open the port and get the loader's answer, which shows the stopped
        // flash let go of it.
        EXPECT_TRUE(Has(identify, "answers with its loader")) << identify.output;
    }
    // Run again (without pacing, to keep the test short), flash finishes the update.
    Sim sim({"--type", "TCD", "--state", state, "--next-version", "1.04"});
    const Result finished = Cli({"flash", "--port", sim.port(), "--log", log, "--quiet"});
    EXPECT_EQ(finished.exitCode, 0) << finished.output;
    // --quiet leaves the result line only.
    EXPECT_EQ(finished.output.rfind("Flashed TCD 1.04 in ", 0), 0U) << finished.output;
    EXPECT_EQ(std::count(finished.output.begin(), finished.output.end(), '\n'), 1)
        << finished.output;
    EXPECT_TRUE(Has(Cli({"identify", "--port", sim.port(), "--log", log}), "TCD 1.04"));
}

TEST(CliFlash, ProgressLinesCountBytes) {
    TempDir dir;
    Sim sim({"--type", "TCD"});
    const Result flashed = Cli({"flash", "--port", sim.port(), "--log", dir.file("log.txt")});
    EXPECT_EQ(flashed.exitCode, 0) << flashed.output;
    // The exact erase line is expected, with the full byte count. There is no carriage return
    // because the output is captured and not sent to a terminal.
    EXPECT_TRUE(Has(flashed, "Erasing: 100% (59392 of 59392 bytes)\n")) << flashed.output;
    EXPECT_TRUE(Has(flashed, "Writing: 100% (")) << flashed.output;
    EXPECT_FALSE(Has(flashed, "\r")) << flashed.output; // plain lines off a terminal
}

TEST(CliFlash, AnotherInstrumentTypeIsRefusedBeforeAnythingIsErasedUnlessForced) {
    TempDir dir;
    const std::string log = dir.file("log.txt");
    Sim kv30({"--type", "KV30", "--version", "1.14"});
    // Without --force, a KV30 must be refused with exit 1 before any erase or write step is
    // printed. The identify that follows shows its firmware still answers.
    const Result refused = Cli({"flash", "--port", kv30.port(), "--log", log});
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    // The instrument's own name for its type, as its firmware reports it.
    EXPECT_TRUE(Has(refused, "[Wrong Device]\nThe TCD Firmware Updater expected to find a TCD;\n"
                             "however, it found a Kv30.\n\nThis updater can not update a Kv30."))
        << refused.output;
    EXPECT_FALSE(Has(refused, "Erasing")) << refused.output;
    EXPECT_FALSE(Has(refused, "Flashed")) << refused.output;
    // Its firmware still answers: nothing was erased.
    EXPECT_TRUE(Has(Cli({"identify", "--port", kv30.port(), "--log", log}), "KV30 1.14"));

    // --force lets the same KV30 be erased and written with the TCD image.
    const Result forced = Cli({"flash", "--port", kv30.port(), "--force", "--log", log});
    EXPECT_EQ(forced.exitCode, 0) << forced.output;
    EXPECT_TRUE(Has(forced, "Erasing: 100%")) << forced.output;
    EXPECT_TRUE(Has(forced, "Flashed TCD 1.04 in ")) << forced.output;
}

TEST(CliIdentify, ShowsWhatEachInstrumentIsWithoutContradictions) {
    TempDir dir;
    const std::string log = dir.file("log.txt");
    {
        Sim vs4({"--type", "VS4", "--version", "2.00"});
        const Result shown = Cli({"identify", "--port", vs4.port(), "--log", log});
        EXPECT_EQ(shown.exitCode, 0) << shown.output;
        EXPECT_FALSE(Has(shown, "Logger kind")) << shown.output;
    }
    {
        Sim kv30({"--type", "KV30", "--version", "1.14", "--setting", "name=SITE7"});
        const Result settings =
            Cli({"identify", "--port", kv30.port(), "--settings", "--log", log});
        EXPECT_EQ(settings.exitCode, 0) << settings.output;
        EXPECT_FALSE(Has(settings, "No Radio Module Installed")) << settings.output;
    }
    Sim tcd({"--type", "TCD"});
    // A radio login of XYZ is refused with exit 1. The message must name XYZ and point to the log
    // in a Details line, and it must not use the word "status".
    const Result refused = Cli({"identify", "--port", tcd.port(), "--radio", "XYZ", "--log", log});
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_TRUE(Has(refused, "refused the radio login")) << refused.output;
    EXPECT_TRUE(Has(refused, "XYZ")) << refused.output;
    EXPECT_TRUE(Has(refused, "Details: " + log)) << refused.output;
    EXPECT_FALSE(Has(refused, "status")) << refused.output;
}

TEST(CliImage, AFileShowsItsVersionAsTheEmbeddedImageDoes) {
    TempDir dir;
    const std::string file = dir.file("TCD 1-05.txt");
    // The copy holds the 1.04 firmware text under a name ending in 1-05. The version shown is
    // 1.05, so it must come from the file name.
    std::filesystem::copy_file(QUEN_SOURCE_DIR "/firmware/TCD 1-04.txt", file);
    const Result image = Cli({"image", file});
    EXPECT_EQ(image.exitCode, 0) << image.output;
    EXPECT_TRUE(Has(image, "Version:  1.05\n")) << image.output;
}

TEST(CliSim, AVersionThatIsNoVersionIsAWrongCommandLine) {
    for (const char* option : {"--version", "--next-version"}) {
        // The second argument runs QUENBSL_SIM instead of the CLI. A version that is not a number,
        // such as abc, must be refused with the usage code 2.
        const Result result = Running({option, "abc"}, QUENBSL_SIM).finish();
        EXPECT_EQ(result.exitCode, 2) << result.output;
        EXPECT_TRUE(Has(result, "wants a version such as 1.04")) << result.output;
    }
}

} // namespace
