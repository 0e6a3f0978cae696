// The sensor operations against the simulated sensor behind a simulated comm
// device, over a pseudo-terminal.

#include "sdi12/sensor_relay_test.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

// One row of the sensor table. It holds the comm device the sensor sits behind, and the model and
// version text the simulated sensor reports. It also holds the version number and type code
// SDIGetSensorInfo must derive, and the calibration it must read back.
struct SensorCase {
    const char* name;
    const char* commDevice;
    const char* model;
    const char* version;
    std::uint32_t versionNumber;
    std::uint8_t type;
    const char* calibration; // empty: the sensor is too old to hold one
};

// The case's name, not its bytes, where a test run lists the parameter.
void PrintTo(const SensorCase& c, std::ostream* out) {
    *out << c.name;
}

class SensorInfo : public SensorRelayTest, public ::testing::WithParamInterface<SensorCase> {};

TEST_P(SensorInfo, ReadsVersionCalibrationAndType) {
    const SensorCase& c = GetParam();
    // Starts the simulated sensor behind the given comm device with no faults. The sensor answers
    // as the case's model and version.
    relay(c.model, c.version, {}, c.commDevice);
    ASSERT_EQ(SDIGetSensorInfo(&sdi), 1);
    EXPECT_EQ(sdi.address, '0');
    EXPECT_EQ(sdi.version, c.versionNumber);
    EXPECT_EQ(sdi.sensorType, c.type);
    EXPECT_EQ(sdi.calibration, c.calibration);
    // The expected identification is a fixed eight-character prefix, then the model padded with
    // spaces to six characters, then the version number. For example, "4TR" at 2.07 ends in "4TR
    // 207".
    std::string model(c.model);
    model.resize(6, ' ');
    EXPECT_EQ(sdi.identification, "QUENTA  " + model + std::to_string(c.versionNumber));

    // Calibration is asked for from 1.21 on, the type from 2.08 on.
    const std::string sent = sentSinceRelay();
    // Only version numbers above 120 ask for the calibration with "?X4!". So the 1.20 row expects
    // no such command and an empty calibration, while the 1.21 row expects both. Only 208 and
    // above ask for the type with "?X8!". The 207 rows still expect 4TR to give 122, TX-TM to give
    // 125 and any other model to give 255, so that type is derived from the model without asking.
    EXPECT_EQ(sent.find("?X4!") != std::string::npos, c.versionNumber > 120) << sent;
    EXPECT_EQ(sent.find("?X8!") != std::string::npos, c.versionNumber >= 208) << sent;
}

INSTANTIATE_TEST_SUITE_P(
    Sensors, SensorInfo,
    ::testing::Values(
        SensorCase{"TxTeOnTcd", "TCD", "TX-TE", "2.08", 208, 127, "1.0000 0.0000 25.00"},
        SensorCase{"TxTeOnFieldCheck", "FC", "TX-TE", "2.08", 208, 127, "1.0000 0.0000 25.00"},
        SensorCase{"FourTrBefore208", "TCD", "4TR", "2.07", 207, 122, "1.0000 0.0000 25.00"},
        SensorCase{"TxTmBefore208", "TCD", "TX-TM", "2.07", 207, 125, "1.0000 0.0000 25.00"},
        SensorCase{"OtherModelBefore208", "TCD", "X1", "2.07", 207, 255, "1.0000 0.0000 25.00"},
        SensorCase{"Version121HoldsCalibration", "TCD", "TX-TE", "1.21", 121, 127,
                   "1.0000 0.0000 25.00"},
        SensorCase{"Version120HoldsNone", "TCD", "TX-TE", "1.20", 120, 127, ""}),
    [](const ::testing::TestParamInfo<SensorCase>& tested) {
        // The case name becomes the test name, so each name must be unique and made only of
        // letters, digits and underscores.
        return std::string(tested.param.name);
    });

TEST_F(SensorRelayTest, OneWakeBeforeTheFirstTryAndAPresenceCheckBeforeTheSecond) {
    // The "sensor-silent=1" fault leaves the first "?I!" unanswered. The transcript shows the
    // presence check "?!" sent before the retried "?I!", and the retried command still yields
    // version 208.
    relay("TX-TE", "2.08", {"sensor-silent=1"});
    EXPECT_EQ(SDIGetSensorVersion(&sdi), 208);
    EXPECT_EQ(sentSinceRelay(), "|?I!|||?!?I!");
}

TEST_F(SensorRelayTest, NoSensorAttachedGivesMinus21AfterOnePresenceCheck) {
    // An empty model means no sensor answers at all.
    relay("");
    char answer[16] = "stale";
    std::uint32_t length = sizeof answer;
    // On failure the answer buffer is cleared and the length set to 0, even though the buffer held
    // "stale" text. The transcript shows a single presence check and no retry.
    EXPECT_EQ(SDISendCommand(&sdi, "?I!", answer, &length, nullptr), -21);
    EXPECT_EQ(length, 0U);
    EXPECT_STREQ(answer, "");
    EXPECT_EQ(sentSinceRelay(), "|?I!|||?!");
}

TEST_F(SensorRelayTest, SettingsWrittenAreReadBack) {
    relay("TX-TE");
    ASSERT_EQ(SDIGetSensorVersion(&sdi), 208);
    EXPECT_EQ(SDISetSensorCalibration(&sdi, "2.5000 0.1000 20.00"), 1);
    EXPECT_EQ(SDISetSensorType(&sdi, kSensorTXTM), 1);
    EXPECT_EQ(SDISetSensorAddress(&sdi, 'b'), 1);
    // Setting the address does not update the context. Only the SDIGetSensorInfo call below reads
    // the new 'b' back from the sensor.
    EXPECT_EQ(sdi.address, '0'); // the context learns the address from the sensor

    ASSERT_EQ(SDIGetSensorInfo(&sdi), 1);
    EXPECT_EQ(sdi.address, 'b');
    EXPECT_EQ(sdi.calibration, "2.5000 0.1000 20.00");
    EXPECT_EQ(sdi.sensorType, kSensorTXTM);
    EXPECT_TRUE(log.contains("SDISetSensorAddress successfully set sensor address to 'b'"));
    EXPECT_TRUE(log.contains(
        "SDISetSensorCalibration successfully set sensor calibration to \"2.5000 0.1000 20.00\""));

    // Without a text the calibration the context holds is sent.
    sdi.calibration.assign("3.0 0.0 25.00");
    // With a null text the calibration the context holds is sent. The simulator's stored setting
    // proves it arrived.
    EXPECT_EQ(SDISetSensorCalibration(&sdi, nullptr), 1);
    EXPECT_EQ(sim->setting("sensor.calibration"), "3.0 0.0 25.00");
}

TEST_F(SensorRelayTest, ValuesThatWouldLeaveTheirCommandAreRefusedBeforeSending) {
    relay("TX-TE");
    // Any character that would end or break the command is refused with -11 before anything is
    // sent. This covers '!', CR, LF and DEL in a calibration, an address or a type.
    EXPECT_EQ(SDISetSensorCalibration(&sdi, "1.0!?X9 z"), -11);
    EXPECT_EQ(SDISetSensorCalibration(&sdi, "1.0\r0.0"), -11);
    EXPECT_EQ(SDISetSensorAddress(&sdi, '!'), -11);
    EXPECT_EQ(SDISetSensorAddress(&sdi, '\r'), -11);
    EXPECT_EQ(SDISetSensorAddress(&sdi, '\x7F'), -11);
    EXPECT_EQ(SDISetSensorType(&sdi, '!'), -11);
    EXPECT_EQ(SDISetSensorType(&sdi, '\n'), -11);
    // Nothing to send at all.
    EXPECT_EQ(SDISetSensorCalibration(&sdi, ""), 0);
    EXPECT_EQ(SDISetSensorType(&sdi, 0), 0);
    EXPECT_EQ(SDISetSensorType(&sdi, 255), 0);
    EXPECT_TRUE(log.contains("SDISetSensorCalibration doesn't have a valid calibration string"));
    EXPECT_TRUE(log.contains("SDISetSensorCalibration refused a calibration"));

    // Nothing was sent, and the simulated sensor keeps its default calibration.
    EXPECT_EQ(sentSinceRelay(), "");
    EXPECT_EQ(sim->setting("sensor.calibration"), "1.0000 0.0000 25.00");
}

// One sensor self-test outcome. It pairs the fault spec that makes the simulated sensor report it
// with the SDICheckBinary result expected: 1 for good, -66 for corrupt and 0 for undetermined.
struct PostCase {
    const char* name;
    const char* fault;
    int result;
};

// The case's name, not its bytes, where a test run lists the parameter.
void PrintTo(const PostCase& c, std::ostream* out) {
    *out << c.name;
}

class SensorPost : public SensorRelayTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(SensorPost, CheckBinaryTellsTheSensorsVerdict) {
    relay("TX-TE", "2.08", {GetParam().fault});
    EXPECT_EQ(SDICheckBinary(&sdi), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Verdicts, SensorPost,
                         ::testing::Values(PostCase{"Good", "sensor-post=good", 1},
                                           PostCase{"Corrupt", "sensor-post=corrupt", -66},
                                           PostCase{"Undetermined", "sensor-post=undetermined", 0}),
                         [](const ::testing::TestParamInfo<PostCase>& tested) {
                             return std::string(tested.param.name);
                         });

TEST_F(SensorRelayTest, InvokeStartsTheSensorsLoader) {
    relay("TX-TE");
    // Without faults, starting the sensor's loader returns 1.
    EXPECT_EQ(SDIInvokeQuenBSL(&sdi), 1);
}

TEST_F(SensorRelayTest, ASensorWithoutLoaderGivesMinus82) {
    relay("TX-TE", "2.08", {"sensor-no-loader"});
    // When the sensor reports that it has no loader, the call returns -82 and logs the reason.
    EXPECT_EQ(SDIInvokeQuenBSL(&sdi), -82);
    EXPECT_TRUE(log.contains("SDIInvokeQuenBSL: sensor reported a missing QuenBSL"));
}

} // namespace
