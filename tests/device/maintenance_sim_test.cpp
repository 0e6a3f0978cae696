// The clock and the data erase against the instrument simulator: both clock
// kinds set and read back, the old firmware's "time", and the erase with its
// identity check, a broken data flash and an instrument lost while erasing
// (the last two against a scripted far end that answers "yes" as told).

#include "device/device_link.h"
#include "device/device_session.h"
#include "device/maintenance.h"

#include "device/scripted_instrument.h"
#include "device/sim_link_test.h"
#include "sim/simulator.h"
#include "support/log_capture.h"
#include "transport/timing.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// 3 March 2021, 9:05:07, as seconds since 1 January 2000.
constexpr std::int64_t kMarch2021 = 7732LL * 86400 + 9 * 3600 + 5 * 60 + 7;
// The clocks run on while a test talks to them.
constexpr std::int64_t kClockSlack = 5;

// Takes the shared fixture whose connect, sim, since and log members these tests use.
class MaintenanceTest : public SimLinkTest {};

// Seconds since 1 January 2000 in local time: the Unix time plus the local UTC offset, minus the
// seconds from 1970 to 2000. This is the count the seconds clock receives when no time is given.
std::int64_t LocalNowSince2000() {
    return static_cast<std::int64_t>(std::time(nullptr)) + LocalUtcOffset() -
           kSecondsFrom1970To2000;
}

TEST_F(MaintenanceTest, CalendarClockIsSetWithoutPaddingAndReadBack) {
    connect("KV30", "1.23");
    const std::size_t before = sim->commandsReceived().size();
    std::int64_t seconds = kMarch2021;
    EXPECT_EQ(DeviceTime(link, &seconds, kDirectionWrite), 1);
    // The time goes before the date, and no field is zero-padded: 9:05:07 on 2021-03-03 is sent as
    // "set -t 9:5:7" and "set -d 2021-3-3".
    EXPECT_EQ(since(before), (std::vector<std::string>{"set -t 9:5:7", "set -d 2021-3-3"}));
    EXPECT_TRUE(log.contains("DeviceTime set device date to 2021-3-3"));

    std::int64_t read = 0;
    EXPECT_EQ(DeviceTime(link, &read, kDirectionRead), 1);
    EXPECT_GE(read, kMarch2021);
    EXPECT_LE(read, kMarch2021 + kClockSlack);
    // The log pads the minutes when reading back. It is matched only up to them, because the
    // seconds keep running.
    EXPECT_TRUE(log.contains("DeviceTime found device date/time 2021-3-3 9:05:"));
}

TEST_F(MaintenanceTest, SecondsClockTakesTheLocalTimeWhenNoneIsGiven) {
    connect("FC", "1.10");
    // A zero asks for the current local time. The value actually sent is written back into
    // seconds, so the command text can be compared with it.
    std::int64_t seconds = 0;
    const std::int64_t before = LocalNowSince2000();
    EXPECT_EQ(DeviceTime(link, &seconds, kDirectionWrite), 1);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, LocalNowSince2000());
    const std::vector<std::string> seen = sim->commandsReceived();
    EXPECT_EQ(seen.back(), "set -sec " + std::to_string(seconds));

    std::int64_t read = 0;
    EXPECT_EQ(DeviceTime(link, &read, kDirectionRead), 1);
    EXPECT_GE(read, seconds);
    EXPECT_LE(read, seconds + kClockSlack);
    EXPECT_EQ(sim->commandsReceived().back(), "get -sec");
}

TEST_F(MaintenanceTest, OldFirmwareReadsItsClockWithTime) {
    // The third argument connects as the old firmware. Its clock is written the usual way, but it
    // is read back with the plain "time" command.
    connect("KV3", "1.70", true);
    std::int64_t seconds = kMarch2021;
    EXPECT_EQ(DeviceTime(link, &seconds, kDirectionWrite), 1);
    std::int64_t read = 0;
    EXPECT_EQ(DeviceTime(link, &read, kDirectionRead), 1);
    EXPECT_EQ(sim->commandsReceived().back(), "time");
    EXPECT_GE(read, kMarch2021);
    EXPECT_LE(read, kMarch2021 + kClockSlack);
}

TEST_F(MaintenanceTest, ClockRefusals) {
    connect("FH", "1.10"); // no clock
    std::size_t before = sim->commandsReceived().size();
    std::int64_t seconds = 5;
    // FH has no clock, so the read fails with -1 before any command goes out, and seconds is set
    // to -1.
    EXPECT_EQ(DeviceTime(link, &seconds, kDirectionRead), -1);
    EXPECT_EQ(seconds, -1);
    EXPECT_TRUE(since(before).empty());

    connect("KV30", "1.23");
    before = sim->commandsReceived().size();
    // A null pointer on read (-10) and a negative time on write (-11) are both refused before
    // anything is sent.
    EXPECT_EQ(DeviceTime(link, nullptr, kDirectionRead), -10);
    seconds = -7;
    EXPECT_EQ(DeviceTime(link, &seconds, kDirectionWrite), -11);
    EXPECT_TRUE(since(before).empty());

    // Three error answers make the read fail with -30, and seconds is again set to -1.
    ASSERT_TRUE(sim->addFault("errors=3"));
    EXPECT_EQ(DeviceTime(link, &seconds, kDirectionRead), -30);
    EXPECT_EQ(seconds, -1);
    EXPECT_TRUE(log.contains("DeviceTime failed with error -30"));
}

TEST_F(MaintenanceTest, EraseDataChecksTheIdentityFirst) {
    connect("KV30", "1.23");
    sim->setSetting("name", "RIVER1");
    link.info.deviceName.assign("RIVER2");
    // The identity is read from the instrument and compared with the name on the link; RIVER2
    // against RIVER1 fails with -37.
    EXPECT_EQ(EraseData(link), -37);
    EXPECT_TRUE(log.contains("EraseData: Identity mismatch. Class: RIVER2, Device: RIVER1"));

    ASSERT_TRUE(sim->addFault("no-name"));
    // When the instrument gives no name the result is also -37, but the log line differs from the
    // mismatch.
    EXPECT_EQ(EraseData(link), -37);
    EXPECT_TRUE(log.contains("EraseData failed checking the identity of device"));

    connect("KV30", "1.23");
    sim->setSetting("name", "RIVER1");
    link.info.deviceName.assign("RIVER1");
    // With matching names the erase goes ahead and is confirmed with exactly one "yes".
    EXPECT_EQ(EraseData(link), 1);
    const std::vector<std::string> seen = sim->commandsReceived();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "yes"), 1);
    EXPECT_TRUE(log.contains("InitializeDevice erased device data"));
}

TEST_F(MaintenanceTest, MismatchSendsNoYes) {
    connect("KV3B", "2.04");
    sim->setSetting("name", "HILL");
    // An empty name on the link does not match "HILL". Because the identity check comes first, no
    // "yes" is sent.
    link.info.deviceName.clear();
    EXPECT_EQ(EraseData(link), -37);
    const std::vector<std::string> seen = sim->commandsReceived();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "yes"), 0);
}

TEST_F(MaintenanceTest, EraseDataOnTheOldFirmware) {
    connect("KV3", "1.70", true);
    sim->setSetting("name", "OLDLOG");
    link.info.deviceName.assign("OLDLOG");
    EXPECT_EQ(EraseData(link), 1);
    EXPECT_EQ(sim->commandsReceived().back(), "yes");
}

TEST_F(MaintenanceTest, BrokenDataFlash) {
    connect("KV30", "1.23");
    sim->setSetting("name", "RIVER1");
    link.info.deviceName.assign("RIVER1");
    ASSERT_TRUE(sim->addFault("broken-dataflash"));
    // With the broken-dataflash fault the names match but the erase fails with -65.
    EXPECT_EQ(EraseData(link), -65);
    EXPECT_TRUE(log.contains("EraseData failed due to a broken DataFlash"));
}

// A logger that knows its name and answers "yes" as `erase` says: empty for
// silence.
ScriptedInstrument::Script Logger(std::string erase) {
    // Answers the version and name queries, answers "yes" with the text given, and stays silent
    // for every other line.
    return [erase = std::move(erase)](const std::string& line) -> std::string {
        if (line == "get -ver") {
            return "\rKV30 1.23\r>";
        }
        if (line == "get -i") {
            return "\rRIVER1\r>";
        }
        return line == "yes" ? erase : std::string();
    };
}

// A calendar logger whose "get -t" answer is `clock`.
ScriptedInstrument::Script CalendarLogger(std::string clock) {
    // Answers only the version query and "get -t"; the connect and the clock read are the only
    // exchanges needed.
    return [clock = std::move(clock)](const std::string& line) -> std::string {
        if (line == "get -ver") {
            return "\rKV30 1.23\r>";
        }
        return line == "get -t" ? clock : std::string();
    };
}

TEST_F(MaintenanceTest, CalendarAnswersAreReadOrRefused) {
    struct Case {
        const char* answer;
        int result;
        std::int64_t seconds;
    };
    const Case cases[] = {
        {"\rDate\\Time: 2021-3-3 9:05:07\r>", 1, kMarch2021},
        {"\r2021-3-3 9:05:07\r>", 1, kMarch2021},          // no label: read from the start
        {"\rDate\\Time: 2021-2-30 9:05:07\r>", -30, -1},   // no such day
        {"\rDate\\Time: 1999-12-31 23:59:59\r>", -30, -1}, // before the count begins
        {"\rDate\\Time: 2021-3-3 9:05\r>", -30, -1},       // a field missing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ScriptedInstrument logger(CalendarLogger(c.answer));
        ConnectRequest request;
        request.portName.assign(logger.portPath());
        request.linkKind = kLinkSerial;
        ASSERT_EQ(DeviceConnect(link, &request), 1);
        std::int64_t seconds = 0;
        EXPECT_EQ(DeviceTime(link, &seconds, kDirectionRead), c.result);
        // A refused answer still sets seconds to -1, as in ClockRefusals.
        EXPECT_EQ(seconds, c.seconds);
        DisconnectDevice(link);
    }
}

TEST_F(MaintenanceTest, EraseAnsweredWithErrorsMeansABrokenDataFlash) {
    ScriptedInstrument logger(Logger("\rERROR\r>"));
    ConnectRequest request;
    request.portName.assign(logger.portPath());
    request.linkKind = kLinkSerial;
    ASSERT_EQ(DeviceConnect(link, &request), 1);
    link.info.deviceName.assign("RIVER1");
    EXPECT_EQ(EraseData(link), -65);
    // An "ERROR" reply to "yes" is retried until three "yes" lines have gone out, and then
    // reported as -65.
    EXPECT_EQ(logger.count("yes"), 3);
}

TEST_F(MaintenanceTest, InstrumentLostWhileErasing) {
    ScriptedInstrument logger(Logger(""));
    ConnectRequest request;
    request.portName.assign(logger.portPath());
    request.linkKind = kLinkSerial;
    ASSERT_EQ(DeviceConnect(link, &request), 1);
    link.info.deviceName.assign("RIVER1");
    // The erase runs on its own thread because the silent "yes" keeps it waiting. The main thread
    // polls up to 500 times at 10 ms, about 5 seconds, for the "yes" to arrive before hanging up.
    std::future<int> erase = std::async(std::launch::async, [this] { return EraseData(link); });
    // Once "yes" went out and nothing came back, the instrument is unplugged.
    for (int i = 0; i < 500 && logger.count("yes") == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    logger.hangUp();
    // Losing the instrument after "yes" gives the same -65 and log line as error answers to the
    // erase.
    EXPECT_EQ(erase.get(), -65);
    EXPECT_TRUE(log.contains("EraseData failed due to a broken DataFlash"));
}

} // namespace
