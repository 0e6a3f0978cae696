// QPConnect, QPDisconnect and the checks around an update against the
// simulated instruments: identification, the service login, instruments
// that cannot be updated, a loader answering instead of the firmware, and
// the self-test, data erase, battery and clock commands.

#include "device/device_session.h"
#include "device/maintenance.h"
#include "device/settings_commands.h"

#include "profile/profile_sim_test.h"
#include "transport/timing.h"

#include <algorithm>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Adds nothing of its own; ProfileSimTest supplies the simulator, profile, identity, log and the
// start helper used below.
class ProfileConnect : public ProfileSimTest {};

TEST_F(ProfileConnect, IdentifiesTheInstrumentAndKeepsWhatItLearned) {
    // start returns QPConnect's status, 1 meaning connected; the version answer "FC 1.30" becomes
    // version 130 in the identity and the profile.
    ASSERT_EQ(start(InstrumentConfig("FC", "1.30")), 1);
    EXPECT_EQ(identity.type, DeviceType::FC);
    EXPECT_EQ(identity.version, 130U);
    EXPECT_EQ(profile.identity.versionText, "FC 1.30");
    EXPECT_EQ(profile.settingsType, 14);
    EXPECT_EQ(profile.deviceInfo.versionText, "FC 1.30");
    EXPECT_EQ(profile.deviceInfo.firmwareVersion, 130);
    EXPECT_EQ(profile.deviceInfo.newFirmware, 1);
    EXPECT_TRUE(log.contains("Quen_protocol: QPConnect successfully connected to device"));
    const std::vector<std::string> seen = sim->commandsReceived();
    // FC is not among the types that need the service login, so that command must never be sent.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "login *2931"), 0);
    EXPECT_EQ(QPDisconnect(profile), 1);
    EXPECT_FALSE(profile.link.portHandle.isOpen());
    EXPECT_EQ(profile.settingsType, 14); // kept for the steps after the update
}

// Vapora Lite, Vapora Series 3 and Vapora 4 are served after a service
// login, which lets the serial number be written, and logged out of at the end.
TEST_F(ProfileConnect, LogsInWithTheServiceNameWhereTheTypeNeedsIt) {
    // The types are started in turn on one fixture: after connecting the last command is the
    // login, and after disconnecting it is the logout.
    for (const auto& [type, version] :
         {std::pair{"VLITE", "1.18"}, std::pair{"R3B", "3.51"}, std::pair{"VS4", "2.10"}}) {
        ASSERT_EQ(start(InstrumentConfig(type, version)), 1) << type;
        EXPECT_EQ(sim->commandsReceived().back(), "login *2931") << type;
        EXPECT_EQ(QPDisconnect(profile), 1);
        EXPECT_EQ(sim->commandsReceived().back(), "logout") << type;
    }
    ASSERT_EQ(start(InstrumentConfig("VS4", "2.10")), 1);
    profile.instrumentInfo.serialNumber.assign("V4-777");
    EXPECT_EQ(SetInstInfo(profile, kInfoSerialNumber), 1);
    // The simulator keeps the value under "sn", which shows the write reached the instrument.
    EXPECT_EQ(sim->setting("sn"), "V4-777");
}

TEST_F(ProfileConnect, RefusesFirmwareThatCannotBeUpdatedAndStaysConnected) {
    for (const auto& [type, version] :
         {std::pair{"KV30", "1.02"}, std::pair{"KV3", "1.20"}, std::pair{"R3B", "3.50"}}) {
        // R3B 3.50 is refused here while 3.51 above connects, so the refusal depends on the
        // version, not only on the type.
        EXPECT_EQ(start(InstrumentConfig(type, version)), kProfileNotUpdatable) << type;
        EXPECT_TRUE(log.contains("QPConnect this firmware version is not supported"));
        char answer[32];
        std::uint32_t length = sizeof answer;
        // A raw "get -ver" still gets an answer ending in '>', which shows the port stayed open
        // after the refusal.
        EXPECT_GT(DeviceCommand(profile.link, "get -ver\r", '>', 1000, answer, &length, nullptr), 0)
            << type;
        EXPECT_EQ(profile.settingsType, 0) << type; // nothing taken from a refused instrument
        QPDisconnect(profile);
    }
}

TEST_F(ProfileConnect, ReportsTheLoaderWaitingOrListeningInsteadOfTheFirmware) {
    // The simulator is built by hand rather than through start, so the instrument can be put into
    // its loader before QPConnect runs.
    sim = std::make_unique<Simulator>(InstrumentConfig("TCD", "1.04"));
    ASSERT_EQ(sim->start(), 0);
    {
        SimHost host(sim->portPath());
        host.send("boot QALT\r");
        // WaitFor polls until the simulator reports loader mode; the receive then reads what the
        // loader sent, so QPConnect starts on a quiet line.
        ASSERT_TRUE(WaitFor([&] { return sim->mode() == SimMode::Loader; }));
        host.receive(200);
    }
    EXPECT_EQ(QPConnect(profile, sim->portPath().c_str(), kBaud9600Index, 1, &identity),
              kDeviceLoaderWaiting);
    EXPECT_TRUE(log.contains("QPConnect found the QuenBSL listening (-81)"));
    QPDisconnect(profile);
    {
        SimHost host(sim->portPath());
        // Sending "P" to the waiting loader gets "#" back, and QPConnect then reports the loader
        // as listening, a different status from waiting.
        host.send("P");
        EXPECT_EQ(host.receive(500, '#'), "#");
    }
    EXPECT_EQ(QPConnect(profile, sim->portPath().c_str(), kBaud9600Index, 1, &identity),
              kDeviceLoaderListening);
}

TEST_F(ProfileConnect, RefusesMissingArgumentsAndTriesOutOfRange) {
    // A null or empty port name and a null identity pointer each give kDeviceMissingArgument.
    EXPECT_EQ(QPConnect(profile, nullptr, kBaud9600Index, 3, &identity), kDeviceMissingArgument);
    EXPECT_EQ(QPConnect(profile, "", kBaud9600Index, 3, &identity), kDeviceMissingArgument);
    EXPECT_EQ(QPConnect(profile, "/dev/null", kBaud9600Index, 3, nullptr), kDeviceMissingArgument);
    // Thirteen tries are out of range; the log records the -11 returned while configuring the
    // protocol.
    EXPECT_EQ(QPConnect(profile, "/dev/null", kBaud9600Index, 13, &identity), kDeviceOutOfRange);
    EXPECT_TRUE(log.contains("QPConnect received error -11 trying to configure TERRO_Prototcol"));
}

class ProfileChecks : public ProfileSimTest {};

TEST_F(ProfileChecks, SelfTestAsksWithOrWithoutInitialising) {
    ASSERT_EQ(start(InstrumentConfig("KV30", "1.23")), 1);
    // The flag chooses the command: true sends "post -init", false a plain "post".
    EXPECT_EQ(QPCheckFirmware(profile, true), 1);
    EXPECT_EQ(sim->commandsReceived().back(), "post -init");
    EXPECT_EQ(QPCheckFirmware(profile, false), 1);
    EXPECT_EQ(sim->commandsReceived().back(), "post");
    EXPECT_TRUE(log.contains("QPCheckFirmware: Device reports good firmware code!"));
}

TEST_F(ProfileChecks, BatteryReadsThePercentage) {
    SimConfig config = InstrumentConfig("FC", "1.30");
    // The fault string sets the simulated battery to 12 percent.
    config.faults = {"battery=12"};
    ASSERT_EQ(start(config), 1);
    std::int32_t percent = 0;
    EXPECT_EQ(QPCheckBattery(profile, &percent), 1);
    EXPECT_EQ(percent, 12);
    EXPECT_TRUE(log.contains("QPCheckBattery: 12% battery ("));
    // A null output pointer is refused with kDeviceMissingArgument.
    EXPECT_EQ(QPCheckBattery(profile, nullptr), kDeviceMissingArgument);
}

TEST_F(ProfileChecks, DataIsErasedByTheTypesOwnMeans) {
    ASSERT_EQ(start(InstrumentConfig("FC", "1.30")), 1);
    EXPECT_EQ(QPEraseData(profile), 1);
    // The erase ends with a "yes" confirmation as its last command.
    EXPECT_EQ(sim->commandsReceived().back(), "yes");
    EXPECT_TRUE(log.contains("QPEraseData erased device data ("));
    // After the fault the same erase returns its own status, kDeviceDataFlashBroken, with a
    // matching log line.
    ASSERT_TRUE(sim->addFault("broken-dataflash"));
    EXPECT_EQ(QPEraseData(profile), kDeviceDataFlashBroken);
    EXPECT_TRUE(log.contains("QPEraseData failed due to a broken DataFlash ("));
    QPDisconnect(profile);

    // A logger checks its name first: the one read before the update.
    ASSERT_EQ(start(InstrumentConfig("KV30", "1.23")), 1);
    std::uint32_t mask = kHaveName;
    // The mask selects only the name; reading it fills profile.deviceInfo, which the erase then
    // uses.
    ASSERT_EQ(DeviceSettings(profile.link, &profile.deviceInfo, &mask, kDirectionRead), 1);
    EXPECT_EQ(QPEraseData(profile), 1);
    EXPECT_EQ(sim->commandsReceived().back(), "yes");
    QPDisconnect(profile);

    // The comm device has no data to erase: nothing is sent.
    ASSERT_EQ(start(InstrumentConfig("TCD", "1.04")), 1);
    // mark records how many commands the simulator has seen so far, and since returns only those
    // sent after it.
    const std::size_t from = mark();
    EXPECT_EQ(QPEraseData(profile), kDeviceNotSupported);
    EXPECT_TRUE(since(from).empty());
}

// Local time in seconds since 2000: the Unix time plus the local offset, minus the seconds from
// 1970 to 2000.
std::int64_t LocalNowSince2000() {
    return static_cast<std::int64_t>(std::time(nullptr)) + LocalUtcOffset() -
           kSecondsFrom1970To2000;
}

TEST_F(ProfileChecks, ClockIsSetToTheLocalTimeWhereThereIsOne) {
    for (const auto& [type, version] : {std::pair{"VS4", "2.10"}, std::pair{"FC", "1.30"}}) {
        ASSERT_EQ(start(InstrumentConfig(type, version)), 1) << type;
        const std::int64_t before = LocalNowSince2000();
        EXPECT_GT(QPSetTime(profile), 0) << type;
        const std::string sent = sim->commandsReceived().back();
        // rfind at position 0 is a prefix test on "set -sec ", whose nine characters are followed
        // by the number.
        ASSERT_EQ(sent.rfind("set -sec ", 0), 0U) << sent;
        const std::int64_t seconds = std::stoll(sent.substr(9));
        // The value sent must lie between two readings of the local clock, taken before and after
        // the call.
        EXPECT_GE(seconds, before);
        EXPECT_LE(seconds, LocalNowSince2000());
        EXPECT_TRUE(log.contains("QPSetTime set the time to: " + std::to_string(seconds)));
        QPDisconnect(profile);
    }
    ASSERT_EQ(start(InstrumentConfig("TCD", "1.04")), 1);
    const std::size_t from = mark();
    // TCD gets kDeviceNotSupported and nothing is sent to it.
    EXPECT_EQ(QPSetTime(profile), kDeviceNotSupported);
    EXPECT_TRUE(since(from).empty());
}

} // namespace
