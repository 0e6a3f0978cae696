// Sessions against the instrument simulator over a pseudo-terminal: every
// instrument type identified, the simulator's fault switches classified, the
// link speed round trip, the loader answering instead of the firmware, and a
// logger reached over the simulated radio.

#include "device/catalogue.h"
#include "device/device_link.h"
#include "device/device_session.h"

#include "device/sim_link_test.h"
#include "sim/simulator.h"
#include "support/log_capture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

SimConfig Config(const std::string& type, const std::string& version = "1.23") {
    SimConfig config;
    config.type = type;
    config.version = version;
    return config;
}

class SimSessionTest : public ::testing::Test {
protected:
    // SetUp gives the link the capture log, which later checks such as log.contains search;
    // TearDown frees the link after each test, including one that failed part way.
    void SetUp() override { DeviceLinkCreate(&link, log.get()); }
    void TearDown() override { DeviceLinkFree(&link, 0); }

    // Builds a serial request with an empty device name by default; the radio tests pass
    // kLinkRadio and a logger name instead.
    ConnectRequest request(const Simulator& sim, std::uint8_t kind = kLinkSerial,
                           const char* name = "") {
        ConnectRequest r;
        r.portName.assign(sim.portPath());
        r.linkKind = kind;
        r.deviceName.assign(name);
        return r;
    }

    LogCapture log;
    DeviceLink link;
};

// Each code is connected with version "2.04", so the expected text is the code plus " 2.04" (for
// example "TCD 2.04") and the expected number is 204. Codes that map to LoggerKind::Unknown must
// still connect. IdentifyDevice, fed the text the login stored, is checked against the catalogue's
// DeviceTypeFromCode for the same code.
TEST_F(SimSessionTest, IdentifiesEveryInstrumentType) {
    struct Case {
        const char* code;
        LoggerKind kind;
    };
    const std::vector<Case> cases = {
        {"KV3", LoggerKind::Kv3},          {"KV3B", LoggerKind::Kv3b},
        {"KV30", LoggerKind::Kv30},        {"FH", LoggerKind::FieldHub},
        {"LH", LoggerKind::LinkHub},       {"VLITE", LoggerKind::Unknown},
        {"TP", LoggerKind::Unknown},       {"CR70", LoggerKind::Unknown},
        {"SM", LoggerKind::Unknown},       {"TERRO-TE", LoggerKind::Unknown},
        {"SXIG", LoggerKind::Unknown},     {"R3B", LoggerKind::Unknown},
        {"TCD", LoggerKind::TerroCommDev}, {"FC", LoggerKind::FieldCheck},
        {"VS4", LoggerKind::Unknown},
    };
    for (const Case& c : cases) {
        // A fresh simulator per case, so no fault or baud change carries over from the case
        // before.
        Simulator sim(Config(c.code, "2.04"));
        ASSERT_EQ(sim.start(), 0) << c.code;
        ConnectRequest r = request(sim);
        ASSERT_EQ(DeviceConnect(link, &r), 1) << c.code;
        const std::string expected = std::string(c.code) + " 2.04";
        EXPECT_EQ(link.info.versionText, expected) << c.code;
        EXPECT_EQ(link.info.typeCode, static_cast<std::uint8_t>(c.kind)) << c.code;
        EXPECT_EQ(link.info.firmwareVersion, 204) << c.code;
        EXPECT_EQ(link.info.newFirmware, 1) << c.code;
        DeviceIdentity identity;
        EXPECT_EQ(IdentifyDevice(link.info.versionText.c_str(), &identity), 1) << c.code;
        EXPECT_EQ(identity.type, DeviceTypeFromCode(c.code)) << c.code;
        EXPECT_EQ(DisconnectDevice(link), 1) << c.code;
        // DisconnectDevice must close the port, because the next case reopens a new
        // pseudo-terminal on the same link.
        EXPECT_FALSE(link.portHandle.isOpen()) << c.code;
    }
}

TEST_F(SimSessionTest, OldKv3FirmwareIsIdentifiedByItsShowPage) {
    struct Case {
        const char* version;
        int showResult;
    };
    // Both versions pass the login. Only the later show-page read tells them apart: "1.52" is read
    // as name, text and the number 152, while "1.05" makes VerCommand return -13.
    for (const Case c : {Case{"1.52", 1}, Case{"1.05", -13}}) {
        SimConfig config = Config("KV3", c.version);
        config.oldFirmware = true;
        Simulator sim(config);
        ASSERT_EQ(sim.start(), 0);
        ConnectRequest r = request(sim);
        // Index 6 asks for 115200, the rate SessionMovesTo115200AndBackOnDisconnect reaches. Here
        // it is written back as 2, the index at which InstrumentWithoutBaudChangeStaysAt9600 finds
        // the simulator still at 9600.
        r.baudIndex = 6;
        ASSERT_EQ(DeviceConnect(link, &r), 1) << c.version;
        EXPECT_EQ(link.info.typeCode, 2);
        EXPECT_EQ(link.info.newFirmware, 0);
        EXPECT_EQ(link.info.capabilities, 0x331CU);
        EXPECT_EQ(r.baudIndex, 2);        // the old firmware keeps 9600
        EXPECT_EQ(Count(sim, "show"), 0); // the login leaves the page for later
        // Known to be old now, the identification reads the page.
        EXPECT_EQ(VerCommand(link, 0), c.showResult) << c.version;
        EXPECT_EQ(Count(sim, "show"), 1);
        if (c.showResult == 1) {
            EXPECT_EQ(link.info.deviceName, "QUEN01");
            EXPECT_EQ(link.info.versionText, "1.52");
            EXPECT_EQ(link.info.firmwareVersion, 152);
            EXPECT_EQ(link.resets, 3);
        }
        EXPECT_EQ(DisconnectDevice(link), 1);
        // The rate never left 9600, so disconnecting sends no command to bring it back.
        EXPECT_EQ(Count(sim, "set -baud 0"), 0);
    }
}

TEST_F(SimSessionTest, ClassifiesTheSimulatorsFaults) {
    struct Case {
        const char* fault;
        int result;
        int commandsSent; // "get -w" lines the instrument heard (3 tries)
    };
    // With link.tries at 3, "errors" and "silent" fail all three tries. "errors=2" and "silent=1"
    // fail only that many times, and the next try returns the 12-character answer. "echo" and
    // "empty" stop after one command, so those two are not retried.
    const std::vector<Case> cases = {
        {"echo", -32, 1},   {"errors", -34, 3}, {"errors=2", 5, 3},
        {"silent", -21, 3}, {"silent=1", 5, 2}, {"empty", -31, 1},
    };
    for (const Case& c : cases) {
        SimConfig config = Config("KV30");
        config.faults = {c.fault};
        Simulator sim(config);
        ASSERT_EQ(sim.start(), 0) << c.fault;
        // Opens the port directly at 9600 and skips DeviceConnect, so the login's own commands
        // never meet the fault and Count sees only "get -ver".
        ASSERT_EQ(QSOpen(link, sim.portPath().c_str(), 9600), 1);
        link.tries = 3;
        char answer[32];
        // length goes in as the buffer size and comes back as the bytes read; on success the
        // result equals that count.
        std::uint32_t length = sizeof answer;
        const int result = DeviceCommand(link, "get -ver\r", '>', 300, answer, &length, nullptr);
        if (c.result > 0) {
            EXPECT_EQ(std::string(answer, length), "\rKV30 1.23\r>") << c.fault;
            EXPECT_EQ(result, static_cast<int>(length)) << c.fault;
        } else {
            EXPECT_EQ(result, c.result) << c.fault;
        }
        EXPECT_EQ(Count(sim, "get -ver"), c.commandsSent) << c.fault;
        QSClose(link);
    }
}

TEST_F(SimSessionTest, SessionMovesTo115200AndBackOnDisconnect) {
    Simulator sim(Config("KV30", "1.18"));
    ASSERT_EQ(sim.start(), 0);
    ConnectRequest r = request(sim);
    // Index 6 is kept in the request, and host and simulator both end at 115200.
    r.baudIndex = 6;
    ASSERT_EQ(DeviceConnect(link, &r), 1);
    EXPECT_EQ(r.baudIndex, 6);
    EXPECT_EQ(link.hostBaud, 115200U);
    EXPECT_EQ(sim.baud(), 115200U);
    // The session works at the new rate.
    ASSERT_EQ(VerCommand(link, 1), 1);
    EXPECT_EQ(link.info.capabilities, 0xE7FFF7U);
    EXPECT_EQ(DisconnectDevice(link), 1);
    EXPECT_EQ(sim.baud(), 9600U);
    // One command raises the rate during the connect and one lowers it on disconnect, which leaves
    // the simulator back at 9600.
    EXPECT_EQ(Count(sim, "set -baud 4"), 1);
    EXPECT_EQ(Count(sim, "set -baud 0"), 1);
}

TEST_F(SimSessionTest, InstrumentWithoutBaudChangeStaysAt9600) {
    Simulator sim(Config("KV3B", "2.04"));
    ASSERT_EQ(sim.start(), 0);
    ConnectRequest r = request(sim);
    r.baudIndex = 6;
    ASSERT_EQ(DeviceConnect(link, &r), 1);
    // KV3B at "2.04" turns the same request for index 6 into index 2, and sends no rate command at
    // all.
    EXPECT_EQ(r.baudIndex, 2);
    EXPECT_EQ(sim.baud(), 9600U);
    EXPECT_EQ(Count(sim, "set -baud 4"), 0);
}

// Puts the simulated instrument into its loader through the boot command.
void Boot(DeviceLink& link, const Simulator& sim, bool openConnection) {
    ASSERT_EQ(QSOpen(link, sim.portPath().c_str(), 9600), 1);
    link.tries = 1;
    // Only needs some reply ending in '\r'. After that the simulator's mode must be Loader.
    ASSERT_GT(DeviceCommand(link, "boot QALT\r", '\r', 1000, nullptr, nullptr, nullptr), 0);
    if (openConnection) {
        // Sending "P" and waiting for '#' opens the loader's own connection. The bytes read after
        // it are drained so they do not reach the later DeviceConnect.
        ASSERT_EQ(QSWrite(link, "P", 1, nullptr), 1);
        ASSERT_EQ(QSWait(link, 1000, '#'), '#');
        char hash[4];
        QSRead(link, hash, sizeof hash, nullptr);
    }
    // The port is closed so DeviceConnect opens it afresh, as it would for an instrument found
    // already in its loader.
    QSClose(link);
    ASSERT_EQ(sim.mode(), SimMode::Loader);
}

TEST_F(SimSessionTest, LoaderListeningInsteadOfTheFirmware) {
    struct Case {
        bool connectionOpen;
        int result;
    };
    // A loader with its connection open gives -80; one only listening gives -81. In both cases the
    // failed connect must leave the port closed, the link kind none and the type code 0.
    for (const Case c : {Case{true, -80}, Case{false, -81}}) {
        Simulator sim(Config("TCD"));
        ASSERT_EQ(sim.start(), 0);
        Boot(link, sim, c.connectionOpen);
        ConnectRequest r = request(sim);
        EXPECT_EQ(DeviceConnect(link, &r), c.result);
        EXPECT_FALSE(link.portHandle.isOpen());
        EXPECT_EQ(link.request.linkKind, kLinkNone);
        EXPECT_EQ(link.info.typeCode, 0);
    }
    // Checked once after both cases, because only the -81 case writes this line.
    EXPECT_TRUE(log.contains("DeviceLogin failed with error -81"));
}

TEST_F(SimSessionTest, InstrumentUnpluggedMidSessionGivesAClosedPort) {
    Simulator sim(Config("TCD"));
    ASSERT_EQ(sim.start(), 0);
    ConnectRequest r = request(sim);
    ASSERT_EQ(DeviceConnect(link, &r), 1);
    sim.stop();
    // With the simulator stopped the command goes unanswered. It returns -21, the same code as the
    // "silent" fault. The disconnect result is not checked; the port must be closed and the link
    // kind cleared anyway.
    EXPECT_EQ(VerCommand(link, 1), -21);
    DisconnectDevice(link);
    EXPECT_FALSE(link.portHandle.isOpen());
    EXPECT_EQ(link.request.linkKind, kLinkNone);
}

SimConfig RadioLogger(bool asleep = false) {
    SimConfig config = Config("KV30", "1.18");
    config.radio = true;
    config.asleep = asleep;
    return config;
}

TEST_F(SimSessionTest, LoggerOverTheRadioByNameAndByQuery) {
    // Once by name and once with an empty name. Only the empty name makes the connect send
    // "query", and the name that comes back ("QUEN01") is written into both the link and the
    // request.
    for (const char* name : {"QUEN01", ""}) {
        Simulator sim(RadioLogger());
        ASSERT_EQ(sim.start(), 0);
        ConnectRequest r = request(sim, kLinkRadio, name);
        r.baudIndex = 6;
        ASSERT_EQ(DeviceConnect(link, &r), 1) << name;
        EXPECT_EQ(link.info.deviceName, "QUEN01") << name;
        EXPECT_EQ(r.deviceName, "QUEN01") << name;
        // Over the radio the index-6 request is brought down to 2, the 9600 index.
        EXPECT_EQ(r.baudIndex, 2) << name;
        EXPECT_EQ(Count(sim, "query"), name[0] == '\0' ? 1 : 0) << name;
        ASSERT_EQ(VerCommand(link, 1), 1) << name;
        EXPECT_EQ(link.info.versionText, "KV30 1.18");
        EXPECT_EQ(DisconnectDevice(link), 1) << name;
        // Disconnecting from a radio logger sends exactly one "logout", in both cases.
        EXPECT_EQ(Count(sim, "logout"), 1) << name;
        EXPECT_FALSE(link.portHandle.isOpen());
    }
    EXPECT_TRUE(log.contains("DeviceLogin communicating with a device running  at 9600 baud"));
}

TEST_F(SimSessionTest, ConnectConfiguresTheRadioModule) {
    Simulator sim(RadioLogger());
    ASSERT_EQ(sim.start(), 0);
    ConnectRequest r = request(sim, kLinkRadio, "QUEN01");
    // With configureRadio set, the connect writes channel 4 and subchannel 300 into the radio
    // module. Rx1Config then reads them back through the same module.
    r.configureRadio = 1;
    r.radioChannel = 4;
    r.radioSubchannel = 300;
    ASSERT_EQ(DeviceConnect(link, &r), 1);
    EXPECT_EQ(sim.setting("radio.channel"), "4");
    EXPECT_EQ(sim.setting("radio.subchannel"), "300");

    std::int32_t channel = 0;
    std::int32_t subchannel = 0;
    FixedText<9> version;
    // The mask says which fields to read and is written back by the call; the test expects 0x1C00
    // afterwards.
    std::uint32_t mask = kRadioChannelBit | kRadioSubchannelBit | kRadioVersionBit;
    link.tries = 3;
    ASSERT_EQ(Rx1Config(link, &channel, &subchannel, &version, kDirectionRead, &mask), 1);
    EXPECT_EQ(mask, 0x1C00U);
    EXPECT_EQ(channel, 4);
    EXPECT_EQ(subchannel, 300);
    EXPECT_FALSE(version.empty());
    EXPECT_EQ(sim.mode(), SimMode::Firmware); // back out of the AT command mode
}

TEST_F(SimSessionTest, SleepingLoggerWakesOnTheWakeSequence) {
    // The login by name hears nothing, the wake sequence starts; the test
    // stops it after 72 packets, which the simulated logger takes as enough.
    Simulator sim(RadioLogger(true));
    ASSERT_EQ(sim.start(), 0);
    // keepPortOpen lets the port survive the connect that the test stops on purpose, so
    // DeviceLogin can be tried again on the same link. reportProgress makes the wake sequence call
    // the progress hook.
    LinkOptions options;
    options.radioTries = 1;
    options.reportProgress = 1;
    options.keepPortOpen = 1;
    ASSERT_EQ(DeviceLinkOptions(link, &options, 1), 1);
    std::vector<std::uint32_t> progress;
    link.hooks.progress = [&progress](std::uint32_t total, std::uint32_t done, int phase) {
        EXPECT_EQ(total, kWakePackets);
        EXPECT_EQ(phase, kProgressRunning);
        progress.push_back(done);
        // The expected steps are 0, 18, 36, 54 and 72, one report every kWakeProgressEvery
        // packets. The fourth step, 72, is where the hook answers Stop and the connect ends with
        // -40.
        return done == 4 * kWakeProgressEvery ? HookAnswer::Stop : HookAnswer::Continue;
    };
    ConnectRequest r = request(sim, kLinkRadio, "QUEN01");
    EXPECT_EQ(DeviceConnect(link, &r), -40);
    EXPECT_EQ(progress, (std::vector<std::uint32_t>{0, 18, 36, 54, 72}));
    EXPECT_EQ(Count(sim, "login QUEN01"), 0); // the sleeping logger heard none of it

    // The port was kept; the woken logger now answers the login.
    ASSERT_TRUE(link.portHandle.isOpen());
    link.hooks.progress = nullptr;
    // Logs in again with the name and baud index that DeviceConnect stored in link.request, with
    // the hook cleared so the wake checks no longer run.
    EXPECT_EQ(DeviceLogin(link, &link.request.deviceName, &link.request.baudIndex), 1);
    EXPECT_EQ(Count(sim, "login QUEN01"), 1);
}

} // namespace
