#include "programs.h"

#include "support/temp_dir.h"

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

    const Result missing =
        Cli({"identify", "--port", "/dev/ttyQuenNoSuchPort", "--log", dir.file("log.txt")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(Has(missing, "There is no port")) << missing.output;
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

    const Result changed = Cli({"sensor", "--port", sim.port(), "--set-address", "b", "--set-type",
                                "TX-TM", "--log", log});
    EXPECT_EQ(changed.exitCode, 0) << changed.output;
    EXPECT_TRUE(Has(changed, "Address:           b")) << changed.output;
    EXPECT_TRUE(Has(changed, "Sensor type:       TX-TM Sensor")) << changed.output;

    // The comm device is back at its prompt.
    const Result identified = Cli({"identify", "--port", sim.port(), "--log", log});
    EXPECT_EQ(identified.exitCode, 0) << identified.output;
    EXPECT_TRUE(Has(identified, "TCD 1.03")) << identified.output;
    EXPECT_EQ(sim.stop(), 0);
}

TEST(Cli, SensorSaysWhatToDoWhenNoSensorCanBeReached) {
    TempDir dir;
    struct Case {
        std::vector<std::string> sim;
        const char* says;
    };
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
    const Result image = Cli({"image"});
    EXPECT_EQ(image.exitCode, 0);
    EXPECT_TRUE(Has(image, "TCD 1.04")) << image.output;
    EXPECT_EQ(Cli({"ports"}).exitCode, 0);
}

} // namespace
