// The comm device's port lent to the loader client and given back, as the
// sensor update does it: the link talks, the loader borrows the port through
// "]", the link gets it back through "[", and the port stays the link's.

#include "loader/bsl_context.h"
#include "loader/loader_entry.h"
#include "sdi12/sensor_relay_test.h"

#include <gtest/gtest.h>

namespace {

TEST_F(SensorRelayTest, ALentPortComesBackOpenAndUsableByTheLink) {
    relay("TX-TE");
    ASSERT_EQ(SDIGetSensorVersion(&sdi), 208);
    ASSERT_EQ(SDIInvokeQuenBSL(&sdi), 1);
    ASSERT_EQ(QSWrite(link, "]", 1, nullptr), 1);

    BSLContext loader;
    BSLCreate(&loader, log.get());
    ASSERT_EQ(BSLHandOff(&loader, &link, link.portName.c_str(), false, 3), 1);
    EXPECT_EQ(BSLAttach(&loader), 1);
    char reply[kBSLReplySize] = {};
    EXPECT_GT(BSLCommand(&loader, 'g', nullptr, 0, '\r', reply, nullptr), 0);
    EXPECT_STREQ(reply, "+12+\r");
    EXPECT_EQ(BSLRelease(&loader), 1);
    BSLFree(&loader, 0);

    ASSERT_TRUE(link.portHandle.isOpen());
    ASSERT_EQ(QSWrite(link, "[", 1, nullptr), 1);
    ASSERT_EQ(QSWrite(link, "`", 1, nullptr), 1);
    char answer[64] = {};
    std::uint32_t length = sizeof answer;
    EXPECT_GT(DeviceCommand(link, "get -ver\r", '>', 1000, answer, &length, nullptr), 0);
    EXPECT_STREQ(answer, "\rTCD 1.03\r>");
}

} // namespace
