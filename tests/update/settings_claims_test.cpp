// The claims that keep the settings of runs side by side apart: a journal
// taken by one run is no other run's, a journal written from another port of
// the command is left to that port, and nothing is claimed for a single run.

#include "update/settings_claims.h"

#include <gtest/gtest.h>

namespace {

SettingsJournal Journal(const std::string& path, const std::string& port) {
    SettingsJournal journal;
    journal.path = path;
    journal.port = port;
    return journal;
}

TEST(SettingsClaims, WhichJournalsARunMayConsider) {
    SettingsClaims claims;
    claims.ports = {"/dev/ttyUSB0", "/dev/ttyUSB1"};
    ClaimJournal(&claims, "/dev/ttyUSB1", Journal("taken", ""));
    struct Case {
        const char* label;
        SettingsJournal journal;
        bool another;
    };
    const Case cases[] = {
        {"claimed by the other run", Journal("taken", ""), true},
        {"written from the other port", Journal("other", "/dev/ttyUSB1"), true},
        {"written from this port", Journal("own", "/dev/ttyUSB0"), false},
        {"from a port not in the command", Journal("away", "/dev/ttyUSB7"), false},
        {"an older record without a port", Journal("older", ""), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClaimedByAnotherRun(&claims, "/dev/ttyUSB0", c.journal), c.another) << c.label;
    }
    std::vector<SettingsJournal> all;
    for (const Case& c : cases) {
        all.push_back(c.journal);
    }
    EXPECT_EQ(UnclaimedJournals(&claims, "/dev/ttyUSB0", all).size(), 3U);
    EXPECT_EQ(UnclaimedJournals(&claims, "/dev/ttyUSB1", all).size(), 4U);
}

TEST(SettingsClaims, ASingleRunHasNoClaims) {
    ClaimJournal(nullptr, "/dev/ttyUSB0", Journal("taken", ""));
    EXPECT_FALSE(ClaimedByAnotherRun(nullptr, "/dev/ttyUSB0", Journal("x", "/dev/ttyUSB1")));
    EXPECT_FALSE(HoldSettingsClaims(nullptr).owns_lock());
}

TEST(SettingsClaims, APortsFileTagIsItsLastName) {
    EXPECT_EQ(PortFileTag("/dev/ttyUSB0"), "ttyUSB0");
    EXPECT_EQ(PortFileTag("COM3"), "COM3");
    EXPECT_EQ(PortFileTag("\\\\.\\COM12"), "COM12");
    EXPECT_EQ(PortFileTag("/dev/serial/by-id/usb-FTDI one"), "usb-FTDI_one");
}

} // namespace
