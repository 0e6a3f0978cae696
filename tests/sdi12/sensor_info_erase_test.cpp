// The simulated digital sensor loses its address and calibration when its own
// loader erases its information memory, as an update does; the comm device's
// settings stay.

#include "loader/bsl_context.h"
#include "loader/loader_entry.h"
#include "loader/loader_programming.h"
#include "sdi12/sensor_relay_test.h"

#include <gtest/gtest.h>

namespace {

TEST_F(SensorRelayTest, TheSensorsInformationEraseLosesItsAddressAndCalibration) {
    relay("TX-TE");
    sim->setSetting("sensor.address", "4");
    sim->setSetting("sensor.calibration", "2.5 0.1 20.00");
    sim->setSetting("sn", "TCD-9");
    ASSERT_EQ(SDIInvokeQuenBSL(&sdi), 1);
    ASSERT_EQ(QSWrite(link, "]", 1, nullptr), 1);
    BSLContext loader;
    BSLCreate(&loader, log.get());
    ASSERT_EQ(BSLHandOff(&loader, &link, link.portName.c_str(), false, 3), 1);
    ASSERT_EQ(BSLAttach(&loader), 1);
    EXPECT_EQ(sim->setting("sensor.calibration"), "2.5 0.1 20.00") << "connecting erases nothing";
    EXPECT_GT(BSLEraseINFO(&loader, 0x1000, 2, 128, false), 0);
    EXPECT_EQ(BSLRelease(&loader), 1);
    BSLFree(&loader, 0);

    EXPECT_EQ(sim->setting("sensor.address"), "0");
    EXPECT_EQ(sim->setting("sensor.calibration"), "1.0000 0.0000 25.00");
    EXPECT_EQ(sim->setting("sn"), "TCD-9") << "the comm device's own settings stay";
}

} // namespace
