// quenbsl-cli update --sensor against a quenbsl-sim process: the digital
// sensor behind a TCD updated with the sensor image, its address and
// calibration kept, and the command lines it refuses.

#include "data_folder.h"
#include "programs.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using programs::Cli;
using programs::Has;
using programs::Result;
using programs::Sim;

// The settings file goes to a data folder of the test's own.
class SensorUpdateCli : public ::testing::Test {
protected:
    // Each test gets a fresh fixture and so a folder of its own, which keeps one test's log and
    // settings files out of another's.
    DataFolder data;
};

TEST_F(SensorUpdateCli, UpdatesTheSensorBehindATcdKeepingItsAddressAndCalibration) {
    const std::string log = data.file("log.txt");
    // The simulator starts with a sensor address and a calibration set, so that the checks after
    // the update can show that both survived it.
    Sim sim({"--type", "TCD", "--sensor-type", "TX-TM", "--setting", "sensor.address=7",
             "--setting", "sensor.calibration=2.5000 0.1000 20.00"});

    // --yes answers the update's question without a terminal, and --sensor-type names which sensor
    // image is sent.
    const Result updated = Cli({"update", "--sensor", "--sensor-type", "TX-TM", "--port",
                                sim.port(), "--yes", "--log", log});

    EXPECT_EQ(updated.exitCode, 0) << updated.output;
    EXPECT_TRUE(Has(updated, "Successfully updated firmware in ")) << updated.output;
    EXPECT_TRUE(Has(updated, "You may disconnect your TX-TM Sensor now.")) << updated.output;
    // The same simulator process is asked again, so what it shows is the state the update left
    // behind.
    const Result shown = Cli({"sensor", "--port", sim.port(), "--log", log});
    EXPECT_EQ(shown.exitCode, 0) << shown.output;
    for (const char* line : {"Address:           7", "Calibration:       2.5000 0.1000 20.00",
                             "Sensor type:       TX-TM Sensor"}) {
        EXPECT_TRUE(Has(shown, line)) << line << "\n" << shown.output;
    }
    EXPECT_EQ(sim.stop(), 0);
}

TEST_F(SensorUpdateCli, ASensorWithoutALoaderFailsWithItsMessage) {
    // The fault makes the simulated sensor behave as one without a firmware loader.
    Sim sim({"--type", "TCD", "--sensor-type", "4TR", "--fault", "sensor-no-loader"});

    const Result failed =
        Cli({"update", "--sensor", "--port", sim.port(), "--yes", "--log", data.file("log.txt")});

    // A failed run exits with 1, unlike the wrong command lines below, which exit with 2.
    EXPECT_EQ(failed.exitCode, 1) << failed.output;
    EXPECT_TRUE(Has(failed, "This digital sensor does not have a working firmware loader."))
        << failed.output;
    // The comm device was given its prompt back.
    const Result identified =
        Cli({"identify", "--port", sim.port(), "--log", data.file("log.txt")});
    // The comm device answering identify with its own version shows it is usable again after the
    // failed sensor update.
    EXPECT_TRUE(Has(identified, "TCD 1.03")) << identified.output;
}

TEST_F(SensorUpdateCli, WrongSensorCommandLinesExitWithTwo) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Each case pairs a refused command line with words its usage message must contain: a sensor
    // type --sensor does not take, --sensor-type without --sensor, and --serial together with
    // --sensor.
    const Case cases[] = {
        {{"update", "--port", "/dev/null", "--sensor", "--sensor-type", "TX-TE"}, "4TR or TX-TM"},
        {{"update", "--port", "/dev/null", "--sensor-type", "4TR"}, "goes with --sensor"},
        {{"update", "--port", "/dev/null", "--sensor", "--serial", "X1"}, "not with --sensor"},
    };
    for (const Case& c : cases) {
        const Result result = Cli(c.args);
        EXPECT_EQ(result.exitCode, 2) << result.output;
        EXPECT_TRUE(Has(result, c.says)) << result.output;
    }
}

} // namespace
