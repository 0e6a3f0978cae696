// Sessions against scripted far ends: identification answers, link speed,
// the radio module's AT mode, login over the radio with the wake sequence,
// and ending sessions. Each script answers byte for byte what a case needs.

#include "device/catalogue.h"
#include "device/device_link.h"
#include "device/device_session.h"

#include "device/scripted_instrument.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// A firmware that answers each line from a table; lines not in it get silence.
// A reply list is played in order, its last entry repeating.
using Replies = std::map<std::string, std::vector<std::string>>;

// Looks up each received line, without its carriage return, in the table; an unknown line or an
// empty list answers nothing. Positions are kept per line in a shared_ptr, so copies of the
// returned script share them. Example: {"a","b"} answers "a", then "b", then "b" for good.
ScriptedInstrument::Script Table(Replies replies) {
    auto played = std::make_shared<std::map<std::string, std::size_t>>();
    return [replies = std::move(replies), played](const std::string& line) {
        const auto found = replies.find(line);
        if (found == replies.end() || found->second.empty()) {
            return std::string();
        }
        // operator[] creates a zero position the first time a line is seen.
        std::size_t& n = (*played)[line];
        const std::vector<std::string>& list = found->second;
        // n advances only while it is inside the list, so the index stops at the last entry and
        // never overruns.
        return list[n < list.size() ? n++ : list.size() - 1];
    };
}

// One failing get -ver case: the tries the link gets, the answers played, the expected result and
// how many get -ver lines must be sent.
struct VersionFailure {
    const char* what;
    std::uint32_t tries;
    std::vector<std::string> answers; // played in order, the last repeating
    int result;
    int commandsSent;
};

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override { DeviceLinkCreate(&link, log.get()); }
    void TearDown() override { DeviceLinkFree(&link, 0); }

    // Opens the port as a connected serial (or radio) session would have it.
    void open(const ScriptedInstrument& instrument, std::uint8_t kind = kLinkSerial) {
        ASSERT_EQ(QSOpen(link, instrument.portPath().c_str(), 9600), 1);
        link.request.portName.assign(instrument.portPath());
        link.request.linkKind = kind;
        link.tries = kind == kLinkRadio ? link.options.radioTries : link.options.serialTries;
    }
    // Index 0 by default. The connect cases below show index 6 giving 115200 and index 2 standing
    // for 9600.
    ConnectRequest serialRequest(const ScriptedInstrument& instrument, std::uint8_t baudIndex = 0) {
        ConnectRequest request;
        request.portName.assign(instrument.portPath());
        request.linkKind = kLinkSerial;
        request.baudIndex = baudIndex;
        return request;
    }

    // An empty name makes the connect ask for it with query first, as RadioLoginByNameAndByQuery
    // shows.
    ConnectRequest radioRequest(const ScriptedInstrument& instrument, const char* name) {
        ConnectRequest request;
        request.portName.assign(instrument.portPath());
        request.linkKind = kLinkRadio;
        request.deviceName.assign(name);
        return request;
    }

    // Each case starts from an identified Kv30 and must end unidentified.
    void expectFailures(const std::vector<VersionFailure>& cases) {
        for (const VersionFailure& c : cases) {
            ScriptedInstrument instrument(Table({{"get -ver", c.answers}}));
            open(instrument);
            link.tries = c.tries;
            // Loading the whole identity first lets each check below prove that VerCommand clears
            // it on failure. typeCode 3 is what a "KV30" answer gives.
            link.info.typeCode = 3;
            link.info.newFirmware = 1;
            link.info.firmwareVersion = 123;
            link.info.versionText.assign("KV30 1.23");
            EXPECT_EQ(VerCommand(link, 1), c.result) << c.what;
            EXPECT_EQ(instrument.count("get -ver"), c.commandsSent) << c.what;
            EXPECT_EQ(link.info.typeCode, 0) << c.what;
            EXPECT_EQ(link.info.newFirmware, 0) << c.what;
            EXPECT_EQ(link.info.firmwareVersion, 0) << c.what;
            EXPECT_TRUE(link.info.versionText.empty()) << c.what;
            // Closed so that the next case opens its own instrument's port.
            QSClose(link);
        }
    }

    LogCapture log;
    DeviceLink link;
};

struct VersionCase {
    const char* answer;
    int result;
    LoggerKind kind;
    int version;
    const char* versionText;
};

// "1.23" becomes 123 and "2.1" becomes 210, so the fraction counts as two digits. The type word
// matches in any case but versionText keeps it as sent. Leading carriage returns are skipped, and
// an unknown word still succeeds as Unknown.
TEST_F(SessionTest, VerCommandReadsTypeAndVersion) {
    const std::vector<VersionCase> cases = {
        {"KV30 1.23\r>", 1, LoggerKind::Kv30, 123, "KV30 1.23"},
        {"kv30 1.23\r>", 1, LoggerKind::Kv30, 123, "kv30 1.23"},
        {"\r\rTCD 1.04\r>", 1, LoggerKind::TerroCommDev, 104, "TCD 1.04"},
        {"FC 2.1\r>", 1, LoggerKind::FieldCheck, 210, "FC 2.1"},
        {"TERRO_CAL 1.00\r>", 1, LoggerKind::TerroCalibrator, 100, "TERRO_CAL 1.00"},
        {"KV3B 2.04\r>", 1, LoggerKind::Kv3b, 204, "KV3B 2.04"},
        {"FH 1.09\r>", 1, LoggerKind::FieldHub, 109, "FH 1.09"},
        {"LH 1.00\r>", 1, LoggerKind::LinkHub, 100, "LH 1.00"},
        {"XYZ 3.51\r>", 1, LoggerKind::Unknown, 351, "XYZ 3.51"},
    };
    for (const VersionCase& c : cases) {
        ScriptedInstrument instrument(Table({{"get -ver", {c.answer}}}));
        open(instrument);
        link.info = DeviceInfo{};
        EXPECT_EQ(VerCommand(link, 1), c.result) << c.answer;
        EXPECT_EQ(link.info.typeCode, static_cast<std::uint8_t>(c.kind)) << c.answer;
        EXPECT_EQ(link.info.typeName, LoggerKindName(c.kind)) << c.answer;
        EXPECT_EQ(link.info.firmwareVersion, c.version) << c.answer;
        EXPECT_EQ(link.info.versionText, c.versionText) << c.answer;
        // Any accepted get -ver answer marks the firmware as new.
        EXPECT_EQ(link.info.newFirmware, 1) << c.answer;
        QSClose(link);
    }
    EXPECT_TRUE(log.contains("VerCommand found \"KV30 1.23\" ver 123 ("));
}

// The framed "+OK!" answer counts as the loader and ends at once with -80. Silence uses all three
// tries for -21. Each malformed answer below still gets four sends at tries 1 before -30, and a
// bare prompt after an empty line gives -32.
TEST_F(SessionTest, VerCommandFailuresClearTheIdentity) {
    const std::vector<VersionFailure> cases = {
        {"the loader's framed answer", 3, {"\r+OK!\r>"}, -80, 1},
        {"nothing at all", 3, {""}, -21, 3},
        // Three one-character answers end it; each restarts the count of the
        // four attempts, so three garbled answers before them leave room.
        {"one-character answers", 1, {"zz\r>", "zz\r>", "zz\r>", "\r", ">", "\r"}, -30, 6},
        {"the word but no version", 1, {"KV30 x.y\r>"}, -30, 4},
        {"a version too large to be one", 1, {"X 21474837.0\r>"}, -30, 4},
        {"a negative version", 1, {"KV30 -21474837.0\r>"}, -30, 4},
        {"the prompt after an empty line", 1, {"\r>"}, -32, 4},
    };
    expectFailures(cases);
}

// Answers with no prompt, a lone '+' or a version without its line end, count as malformed rather
// than loader or silence: four sends, then -30.
TEST_F(SessionTest, VerCommandRunsOutOfAttemptsOnMalformedAnswers) {
    const std::vector<VersionFailure> cases = {
        {"a lone '+' is no loader", 1, {"+"}, -30, 4},
        {"a version without its line end", 1, {"KV30 1.23"}, -30, 4},
    };
    expectFailures(cases);
}

TEST_F(SessionTest, VerCommandErrorThenVersionIsNewFirmware) {
    // One error answer is not yet the old firmware: the next attempt decides.
    ScriptedInstrument instrument(
        Table({{"get -ver", {"ERROR\r>", "KV30 1.23\r>"}}, {"show", {"\rID: X\r>"}}}));
    open(instrument);
    link.tries = 1;
    // skipShow 0 would allow the show page, but the second attempt's version answer settles it, so
    // show is never sent.
    EXPECT_EQ(VerCommand(link, 0), 1);
    EXPECT_EQ(link.info.typeCode, 3);
    EXPECT_EQ(link.info.newFirmware, 1);
    EXPECT_EQ(link.info.firmwareVersion, 123);
    EXPECT_EQ(instrument.count("get -ver"), 2);
    EXPECT_EQ(instrument.count("show"), 0);
}

TEST_F(SessionTest, VerCommandStopsAtTheSecondDollar) {
    ScriptedInstrument instrument(Table({{"get -ver", {"$"}}}));
    open(instrument);
    // Two "$" answers end the identification with -81.
    EXPECT_EQ(VerCommand(link, 1), -81);
    EXPECT_EQ(instrument.count("get -ver"), 2); // with the 3 s pause between them
}

// get -ver always hears ERROR, so the logger is taken as an old Kv3: typeCode 2, newFirmware 0 and
// the old Kv3 mask. With skipShow 0 the show page fills the name, "1.52" as 152, the radio mode,
// the wake interval, and a reset count that goes to link.resets rather than info.
TEST_F(SessionTest, OldKv3IsTakenFromItsShowPage) {
    const std::string page = "\rID: LOGGER7\rVersion: 1.52\rRadio: 2\rWake: 60\rResets: 7\r>";
    for (const int skipShow : {0, 1}) {
        ScriptedInstrument instrument(Table({{"get -ver", {"ERROR\r>"}}, {"show", {page}}}));
        open(instrument);
        link.info = DeviceInfo{};
        ASSERT_EQ(VerCommand(link, skipShow), 1);
        EXPECT_EQ(link.info.typeCode, 2);
        EXPECT_EQ(link.info.newFirmware, 0);
        EXPECT_EQ(link.info.capabilities, 0x331CU);
        EXPECT_EQ(instrument.count("show"), skipShow == 1 ? 0 : 1);
        if (skipShow == 0) {
            EXPECT_EQ(link.info.deviceName, "LOGGER7");
            EXPECT_EQ(link.info.versionText, "1.52");
            EXPECT_EQ(link.info.firmwareVersion, 152);
            EXPECT_EQ(link.info.radioMode, 2);
            EXPECT_EQ(link.info.measurementInterval, 60);
            EXPECT_EQ(link.resets, 7);
        }
        // Known to be old now: the next identification reads the page directly.
        ASSERT_EQ(VerCommand(link, 1), 1);
        // The count covers both VerCommand calls of this pass. Each pass has a new instrument, so
        // counts start again from zero.
        EXPECT_EQ(instrument.count("get -ver"), 6);
        QSClose(link);
    }
    EXPECT_TRUE(log.contains("VerCommand found Kv3 with old firmware"));
    // The logged fields are name, version text, radio mode, wake interval and resets, separated by
    // colons.
    EXPECT_TRUE(log.contains("ParseShowCommand found LOGGER7:1.52:2:60:7 ("));
}

// Version 1.05 on the show page is refused as too old with -13. A missing Resets or Version line,
// or an oversized version, gives -30 and leaves firmwareVersion and measurementInterval at -1 with
// the name empty.
TEST_F(SessionTest, ShowPageCases) {
    struct Case {
        const char* what;
        const char* page;
        int result;
    };
    const std::vector<Case> cases = {
        {"too old a model", "\rID: OLD\rVersion: 1.05\rRadio: 0\rWake: 60\rResets: 1\r>", -13},
        {"no reset counter", "\rID: A\rVersion: 1.52\rRadio: 0\rWake: 60\r>", -30},
        {"no version", "\rID: A\rRadio: 0\rWake: 60\rResets: 1\r>", -30},
        {"a version too large to be one",
         "\rID: A\rVersion:22222222.11\rRadio: 0\rWake: 60\rResets: 1\r>", -30},
    };
    for (const Case& c : cases) {
        ScriptedInstrument instrument(Table({{"show", {c.page}}}));
        open(instrument);
        link.info = DeviceInfo{};
        link.info.typeCode = 2;
        EXPECT_EQ(ParseShowCommand(link, nullptr), c.result) << c.what;
        if (c.result == -30) {
            EXPECT_EQ(link.info.firmwareVersion, -1) << c.what;
            EXPECT_EQ(link.info.measurementInterval, -1) << c.what;
            EXPECT_TRUE(link.info.deviceName.empty()) << c.what;
        }
        QSClose(link);
    }
    link.info.newFirmware = 1;
    // With newFirmware set the show page does not apply, and the call returns -11 even though the
    // port is already closed.
    EXPECT_EQ(ParseShowCommand(link, nullptr), -11);
}

// Rates map to codes 0 to 4 in rising order. Any other rate, such as 14400, is logged and sent as
// code 0, the 9600 code.
TEST_F(SessionTest, SetBaudCommandSendsTheRateCode) {
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {9600, "set -baud 0"},  {19200, "set -baud 1"},  {38400, "set -baud 2"},
        {57600, "set -baud 3"}, {115200, "set -baud 4"}, {14400, "set -baud 0"},
    };
    // "\rOK" with no prompt is enough for success.
    ScriptedInstrument instrument([](const std::string&) { return std::string("\rOK"); });
    open(instrument);
    link.info.newFirmware = 1;
    for (const auto& [baud, command] : cases) {
        EXPECT_EQ(SetBaudCommand(link, baud), 1) << baud;
        ASSERT_FALSE(instrument.lines().empty());
        EXPECT_EQ(instrument.lines().back(), command) << baud;
    }
    EXPECT_TRUE(log.contains("SetBaudCommand: unsupported baud rate 14400, using 9600"));
    link.info.newFirmware = 0;
    const std::size_t sent = instrument.lines().size();
    // Old firmware gets -1, and nothing is written to the port.
    EXPECT_EQ(SetBaudCommand(link, 19200), -1);
    EXPECT_EQ(instrument.lines().size(), sent);
}

// Silence after asking for 9600 still counts as success, while silence after asking for a faster
// rate gives -21.
TEST_F(SessionTest, SetBaudCommandSilenceAndPrompt) {
    struct Case {
        const char* what;
        std::uint32_t baud;
        const char* answer;
        int result;
    };
    const std::vector<Case> cases = {
        {"silence on the way back to 9600", 9600, "", 1},
        {"silence on the way up", 19200, "", -21},
    };
    for (const Case& c : cases) {
        ScriptedInstrument instrument([&c](const std::string&) { return std::string(c.answer); });
        open(instrument);
        link.info.newFirmware = 1;
        link.tries = 1;
        EXPECT_EQ(SetBaudCommand(link, c.baud), c.result) << c.what;
        QSClose(link);
    }
}

// The prompt means the command was not taken, so it is sent again, three times in all at serial
// tries 3. Any other text fails at once. Both end with -30.
TEST_F(SessionTest, SetBaudCommandRetriesOnThePromptOnly) {
    const std::vector<std::pair<const char*, int>> cases = {{"\r>", 3}, {"NO WAY K", 1}};
    for (const auto& [answer, commandsSent] : cases) {
        ScriptedInstrument instrument(Table({{"set -baud 1", {answer}}}));
        open(instrument);
        link.info.newFirmware = 1;
        EXPECT_EQ(SetBaudCommand(link, 19200), -30) << answer;
        EXPECT_EQ(instrument.count("set -baud 1"), commandsSent) << answer;
        QSClose(link);
    }
    EXPECT_TRUE(log.contains("SetBaudCommand failed (heard prompt): trying again ("));
    EXPECT_TRUE(log.contains("SetBaudCommand failed: heard: NO WAY K ("));
}

// baudIndex 6 moves the host to 115200 once the logger answers set -baud 4, and the request keeps
// 6. Disconnecting sends set -baud 0, closes the port and clears the link kind and the identity.
TEST_F(SessionTest, SessionMovesTo115200AndBackOnDisconnect) {
    ScriptedInstrument instrument(Table(
        {{"get -ver", {"KV30 1.23\r>"}}, {"set -baud 4", {"\rOK"}}, {"set -baud 0", {"\rOK"}}}));
    ConnectRequest request = serialRequest(instrument, 6);
    ASSERT_EQ(DeviceConnect(link, &request), 1);
    EXPECT_EQ(request.baudIndex, 6);
    EXPECT_EQ(link.hostBaud, 115200U);
    EXPECT_EQ(link.request.linkKind, kLinkSerial);
    EXPECT_EQ(DisconnectDevice(link), 1);
    EXPECT_EQ(instrument.count("set -baud 0"), 1);
    EXPECT_FALSE(link.portHandle.isOpen());
    EXPECT_EQ(link.request.linkKind, kLinkNone);
    EXPECT_EQ(link.info.firmwareVersion, 0);
    EXPECT_TRUE(
        log.contains("DeviceLogin communicating with a device running KV30 1.23 at 115200 baud"));
    EXPECT_TRUE(log.contains("DisconnectDevice successful"));
}

// Every case falls back to 9600 and rewrites request.baudIndex to 2. The causes are a refused set
// -baud 4, a Kv3b without the baud capability, index 7 with no logger code, and index 2 asking for
// 9600 itself.
TEST_F(SessionTest, SessionStaysAt9600WhenTheRateCannotBeHad) {
    struct Case {
        const char* what;
        const char* version;
        std::uint8_t baudIndex;
        const char* baudAnswer;
    };
    const std::vector<Case> cases = {
        {"the instrument refuses", "KV30 1.23\r>", 6, "\rBUSY K"},
        {"no baud capability", "KV3B 2.04\r>", 6, "\rOK"},
        {"a rate without an instrument code", "KV30 1.23\r>", 7, "\rOK"},
        {"9600 asked", "KV30 1.23\r>", 2, "\rOK"},
    };
    for (const Case& c : cases) {
        ScriptedInstrument instrument(
            Table({{"get -ver", {c.version}}, {"set -baud 4", {c.baudAnswer}}}));
        ConnectRequest request = serialRequest(instrument, c.baudIndex);
        ASSERT_EQ(DeviceConnect(link, &request), 1) << c.what;
        EXPECT_EQ(request.baudIndex, 2) << c.what;
        EXPECT_EQ(link.hostBaud, 9600U) << c.what;
        DisconnectDevice(link);
    }
}

TEST_F(SessionTest, DeviceConnectRefusesBadRequestsWithoutOpening) {
    ScriptedInstrument instrument(Table({}));
    // Kind 0 gives -11; kinds 4, 20, 40, 100, 110 and 120 give -13; kinds 7 and 31 give -10. None
    // of them opens the port.
    const std::vector<std::pair<int, int>> kinds = {{0, -11},   {4, -13},   {20, -13},
                                                    {40, -13},  {100, -13}, {110, -13},
                                                    {120, -13}, {7, -10},   {31, -10}};
    for (const auto& [kind, expected] : kinds) {
        ConnectRequest request = serialRequest(instrument);
        request.linkKind = static_cast<std::uint8_t>(kind);
        EXPECT_EQ(DeviceConnect(link, &request), expected) << kind;
        EXPECT_FALSE(link.portHandle.isOpen()) << kind;
    }
    EXPECT_EQ(DeviceConnect(link, nullptr), -10);
}

// With one serial try and no answer the connect fails with -20. keepPortOpen decides whether the
// port and the link kind survive the failure, so the loop resets both itself before the next pass.
TEST_F(SessionTest, FailedConnectClosesThePortUnlessKept) {
    for (const std::uint8_t keep : {0, 1}) {
        ScriptedInstrument instrument(Table({}));
        LinkOptions options;
        options.keepPortOpen = keep;
        options.serialTries = 1;
        ASSERT_EQ(DeviceLinkOptions(link, &options, 1), 1);
        ConnectRequest request = serialRequest(instrument);
        EXPECT_EQ(DeviceConnect(link, &request), -20);
        EXPECT_EQ(link.portHandle.isOpen(), keep == 1);
        EXPECT_EQ(link.request.linkKind != kLinkNone, keep == 1);
        QSClose(link);
        link.request.linkKind = kLinkNone;
    }
    EXPECT_TRUE(log.contains("DeviceLogin: nothing is listening over the serial port"));
}

// "+1234+\r" counts as the loader, and the connect closes the port after -80.
TEST_F(SessionTest, LoaderAnsweringIsReportedThroughConnect) {
    ScriptedInstrument instrument(Table({{"get -ver", {"+1234+\r"}}}));
    ConnectRequest request = serialRequest(instrument);
    EXPECT_EQ(DeviceConnect(link, &request), -80);
    EXPECT_FALSE(link.portHandle.isOpen());
    EXPECT_TRUE(log.contains("DeviceLogin failed with error -80"));
}

TEST_F(SessionTest, VanishedInstrumentEndsWithAClosedPort) {
    ScriptedInstrument instrument(Table({{"get -ver", {"TCD 1.04\r>"}}}));
    ConnectRequest request = serialRequest(instrument);
    ASSERT_EQ(DeviceConnect(link, &request), 1);
    instrument.hangUp();
    // After hangUp, identification and the wake sequence both report -21, and DisconnectDevice
    // still closes the port and resets the link kind.
    EXPECT_EQ(VerCommand(link, 1), -21);
    // The wake sequence stops at its first packet instead of writing into the void.
    EXPECT_EQ(SendWake(link), -21);
    EXPECT_TRUE(log.contains("SendWake lost the port after sending 0 of 909 packets"));
    DisconnectDevice(link);
    EXPECT_FALSE(link.portHandle.isOpen());
    EXPECT_EQ(link.request.linkKind, kLinkNone);
}

// DisconnectDevice returns 0 and sends nothing when no device was identified. An open port is
// still closed.
TEST_F(SessionTest, DisconnectWithoutIdentificationSendsNothing) {
    ScriptedInstrument instrument(Table({}));
    EXPECT_EQ(DisconnectDevice(link), 0); // not connected
    open(instrument);
    EXPECT_EQ(DisconnectDevice(link), 0); // never identified: nothing sent, port given back
    EXPECT_TRUE(instrument.lines().empty());
    EXPECT_FALSE(link.portHandle.isOpen());
}

// The radio module itself, in its AT command mode.
Replies RadioModule() {
    // The module answers ATHP with channel 3, ATDT with subchannel 1A2B read as hex, and ATVR with
    // its version. The write, save and exit commands answer OK.
    return {{"+++", {"OK\r"}},   {"ATHP", {"3\r"}},    {"ATDT", {"1A2B\r"}}, {"ATVR", {"10B4\r"}},
            {"ATHP5", {"OK\r"}}, {"ATDTFF", {"OK\r"}}, {"ATWR", {"OK\r"}},   {"ATCN", {"OK\r"}}};
}

// Reading with mask 0x1C00 fetches channel, subchannel and version, and the mask comes back
// unchanged when all succeed. Writing 5 and 255 sends ATHP5 and ATDTFF, with the subchannel in
// hex, then ATWR to save and ATCN to leave command mode.
TEST_F(SessionTest, Rx1ConfigReadsAndWrites) {
    ScriptedInstrument instrument(Table(RadioModule()));
    open(instrument);
    std::int32_t channel = 0;
    std::int32_t subchannel = 0;
    FixedText<9> version;
    std::uint32_t mask = 0x1C00;
    ASSERT_EQ(Rx1Config(link, &channel, &subchannel, &version, kDirectionRead, &mask), 1);
    EXPECT_EQ(mask, 0x1C00U);
    EXPECT_EQ(channel, 3);
    EXPECT_EQ(subchannel, 0x1A2B);
    EXPECT_EQ(version, "10B4");

    channel = 5;
    subchannel = 255;
    mask = 0xC00;
    ASSERT_EQ(Rx1Config(link, &channel, &subchannel, nullptr, kDirectionWrite, &mask), 1);
    EXPECT_EQ(mask, 0xC00U);
    const std::vector<std::string> lines = instrument.lines();
    const std::vector<std::string> written(lines.end() - 5, lines.end());
    EXPECT_EQ(written, (std::vector<std::string>{"+++", "ATHP5", "ATDTFF", "ATWR", "ATCN"}));
    EXPECT_TRUE(log.contains("Rx1Config set rsch to 255 ("));
}

// The mask returns the steps completed. Example: reading with 0xC00, ATHP succeeds and ATDT fails,
// so 0x400 comes back with -35. A refused "+++" gives -23, nothing done and no ATCN. A failed ATWR
// still reports both writes done, and a failed ATCN gives -1.
TEST_F(SessionTest, Rx1ConfigFailures) {
    struct Case {
        const char* what;
        const char* line; // the module's command answered otherwise
        const char* reply;
        int direction;
        std::uint32_t wanted;
        int result;
        std::uint32_t done;
        int exitsSent; // "ATCN"
        const char* logLine;
    };
    const std::vector<Case> cases = {
        {"a subchannel not read", "ATDT", "\r", kDirectionRead, 0xC00, -35, 0x400, 1,
         "Rx1Config failed with error -35 and 2 ("},
        {"no command mode", "+++", "NAK", kDirectionRead, 0x1C00, -23, 0, 0,
         "Rx1Config failed to get into AT command mode: -23"},
        {"written but not saved", "ATWR", "FAIL K\r", kDirectionWrite, 0xC00, -35, 0xC00, 1,
         "Rx1Config failed with error -35 and 8 ("},
        {"command mode not left", "ATCN", "FAIL K\r", kDirectionRead, 0x400, -1, 0x400, 1,
         "Rx1Config failed to get out of AT command mode: -1 ("},
    };
    for (const Case& c : cases) {
        Replies module = RadioModule();
        // Replaces one command's reply while the rest keep the module's normal answers.
        module[c.line] = {c.reply};
        ScriptedInstrument instrument(Table(module));
        open(instrument);
        std::int32_t channel = 5;
        std::int32_t subchannel = 255;
        std::uint32_t mask = c.wanted;
        EXPECT_EQ(Rx1Config(link, &channel, &subchannel, nullptr, c.direction, &mask), c.result)
            << c.what;
        EXPECT_EQ(mask, c.done) << c.what;
        EXPECT_EQ(instrument.count("ATCN"), c.exitsSent) << c.what;
        EXPECT_TRUE(log.contains(c.logLine)) << c.what;
        QSClose(link);
    }
}

// A logger behind the radio that knows its name and answers the login.
Replies RadioLogger() {
    return {{"query", {"LOGGER1\r"}},
            {"login LOGGER1", {"\rOK\r>"}},
            {"get -ver", {"KV30 1.23\r>"}},
            {"logout", {""}}};
}

// With an empty name the connect sends query and logs in with the name heard, writing it back into
// the request. Over the radio the link stays at 9600, so index 6 becomes 2, and tries is the radio
// default of 5.
TEST_F(SessionTest, RadioLoginByNameAndByQuery) {
    for (const char* name : {"LOGGER1", ""}) {
        ScriptedInstrument instrument(Table(RadioLogger()));
        ConnectRequest request = radioRequest(instrument, name);
        request.baudIndex = 6;
        ASSERT_EQ(DeviceConnect(link, &request), 1) << name;
        EXPECT_EQ(link.info.deviceName, "LOGGER1");
        EXPECT_EQ(request.deviceName, "LOGGER1");
        EXPECT_EQ(request.baudIndex, 2);
        EXPECT_EQ(link.tries, 5U);
        EXPECT_EQ(instrument.count("query"), name[0] == '\0' ? 1 : 0);
        EXPECT_EQ(instrument.count("login LOGGER1"), 1);
        DisconnectDevice(link);
    }
    EXPECT_TRUE(log.contains("QueryCommand heard from: LOGGER1 ("));
}

// configureRadio makes the connect program the module before logging in: channel 2 as ATHP2 and
// subchannel 16 as ATDT10, in hex. If the module refuses command mode, the connect fails with -23,
// closes the port and never sends the login.
TEST_F(SessionTest, ConnectConfiguresTheRadioModuleFirst) {
    Replies both = RadioLogger();
    for (auto& [line, replies] : RadioModule()) {
        both[line] = replies;
    }
    both["ATHP2"] = {"OK\r"};
    both["ATDT10"] = {"OK\r"};
    ScriptedInstrument instrument(Table(both));
    ConnectRequest request = radioRequest(instrument, "LOGGER1");
    request.configureRadio = 1;
    request.radioChannel = 2;
    request.radioSubchannel = 16;
    ASSERT_EQ(DeviceConnect(link, &request), 1);
    EXPECT_EQ(instrument.count("ATHP2"), 1);
    EXPECT_EQ(instrument.count("ATDT10"), 1);
    EXPECT_EQ(link.tries, 5U);
    DisconnectDevice(link);

    Replies refused = both;
    refused["+++"] = {"NAK"};
    ScriptedInstrument noModule(Table(refused));
    request.portName.assign(noModule.portPath());
    EXPECT_EQ(DeviceConnect(link, &request), -23);
    EXPECT_FALSE(link.portHandle.isOpen());
    EXPECT_EQ(noModule.count("login LOGGER1"), 0);
}

TEST_F(SessionTest, NobodyListeningSendsTheWakeSequenceOnce) {
    // Nobody answers; the wake sequence is cancelled at its third progress call.
    ScriptedInstrument instrument(Table({}));
    LinkOptions options;
    options.radioTries = 1;
    options.reportProgress = 1;
    ASSERT_EQ(DeviceLinkOptions(link, &options, 1), 1);
    struct Call {
        std::uint32_t total;
        std::uint32_t done;
        int phase;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    // The first call, {1, 1, 4}, comes before the query. The wake sequence then reports its 909
    // packets every kWakeProgressEvery, 18 by the expected calls, and Stop at 36 makes the connect
    // fail with -40.
    link.hooks.progress = [&calls](std::uint32_t total, std::uint32_t done, int phase) {
        calls.push_back({total, done, phase});
        return phase == kProgressRunning && done == 2 * kWakeProgressEvery ? HookAnswer::Stop
                                                                           : HookAnswer::Continue;
    };
    ConnectRequest request = radioRequest(instrument, "");
    EXPECT_EQ(DeviceConnect(link, &request), -40);
    // Waits until all 38 carriage returns have reached the instrument before they are counted.
    instrument.awaitCarriageReturns(2 + 36);
    EXPECT_EQ(calls, (std::vector<Call>{{1, 1, 4}, {909, 0, 1}, {909, 18, 1}, {909, 36, 1}}));
    EXPECT_EQ(instrument.count("query"), 1);
    // "\rquery\r" and the 36 packets sent before the cancel.
    EXPECT_EQ(instrument.carriageReturns(), 2 + 36);
    EXPECT_TRUE(log.contains("QueryCommand didn't get any answers after 1 tries"));
    EXPECT_TRUE(log.contains("SendWake canceled by user after sending 36 of 909 packets"));
    EXPECT_FALSE(link.portHandle.isOpen());
}

// Mode 1 wants a valid name: invalid or reserved answers are retried, and if none is valid the
// last one is returned with success; names are cut to 8 characters. A mode above 1 is the buffer
// capacity for the raw answer, so 4 holds "\rLO" and the terminator.
TEST_F(SessionTest, QueryCommandCases) {
    struct Case {
        const char* what;
        std::vector<std::string> answers; // played in order, the last repeating
        int mode;
        int result;
        int queriesSent; // tries is 3
        std::string heard;
    };
    const std::vector<Case> cases = {
        {"a name at once", {"LOGGER1\r>"}, 1, 1, 1, "LOGGER1"},
        {"a reserved word, then a name", {"get\r>", "LOGGER2\r>"}, 1, 1, 2, "LOGGER2"},
        {"no valid name: the last answer counts", {"my name\r>"}, 1, 1, 3, "my name"},
        {"a long name is cut to 8 characters", {"LONGERNAME\r>"}, 1, 1, 1, "LONGERNA"},
        {"error answers", {"ERROR\r"}, 1, -34, 3, ""},
        {"the whole answer in a given capacity", {"\rLOGGER1\r>"}, 64, 1, 1, "\rLOGGER1\r>"},
        {"a capacity of 4", {"\rLOGGER1\r>"}, 4, 1, 1, "\rLO"},
    };
    for (const Case& c : cases) {
        ScriptedInstrument instrument(Table({{"query", c.answers}}));
        open(instrument);
        char heard[64] = {};
        EXPECT_EQ(QueryCommand(link, heard, c.mode), c.result) << c.what;
        EXPECT_EQ(instrument.count("query"), c.queriesSent) << c.what;
        EXPECT_EQ(std::string(heard), c.heard) << c.what;
        // QueryCommand leaves the link's tries as it found them.
        EXPECT_EQ(link.tries, 3U) << c.what;
        QSClose(link);
    }
    EXPECT_TRUE(log.contains("QueryCommand failed with error -34 ("));
    char none[kDeviceNameSize] = {};
    // Mode 0 gives -10.
    EXPECT_EQ(QueryCommand(link, none, 0), -10);
}

// Stop at the first attempt (total 5, the radio tries) cancels with -40 before query is sent.
TEST_F(SessionTest, QueryCommandStoppedByTheProgressHook) {
    ScriptedInstrument instrument(Table({{"query", {"LOGGER1\r>"}}}));
    open(instrument, kLinkRadio);
    link.options.reportProgress = 1;
    link.hooks.progress = [](std::uint32_t total, std::uint32_t done, int phase) {
        return total == 5 && done == 1 && phase == kProgressQueryAttempt ? HookAnswer::Stop
                                                                         : HookAnswer::Continue;
    };
    char heard[kDeviceNameSize] = {};
    EXPECT_EQ(QueryCommand(link, heard, 1), -40);
    EXPECT_EQ(instrument.count("query"), 0);
    EXPECT_EQ(link.tries, 5U);
    EXPECT_TRUE(log.contains("QueryCommand canceled by user"));
}

// An echoed login means a relay repeats what is sent: -33 after one send. ERROR uses all 5 radio
// tries for -34, and text without a prompt fails at once with -30. Each line ends in one carriage
// return, so a count equal to the logins shows no wake packets were written.
TEST_F(SessionTest, RadioLoginFailuresEndWithoutTheWakeSequence) {
    struct Case {
        const char* what;
        const char* loginAnswer;
        int result;
        int loginsSent; // radio tries is 5
        const char* logLine;
    };
    const std::vector<Case> cases = {
        {"the login echoed", "\rlogin LOGGER1\r>", -33, 1,
         "DeviceLogin thinks a relay must be active"},
        {"the login refused", "ERROR\r>", -34, 5, "DeviceLogin failed with error -34"},
        {"no prompt after the login", "\rHELLO", -30, 1, "DeviceLogin failed with error -30"},
    };
    for (const Case& c : cases) {
        ScriptedInstrument instrument(Table({{"login LOGGER1", {c.loginAnswer}}}));
        ConnectRequest request = radioRequest(instrument, "LOGGER1");
        EXPECT_EQ(DeviceConnect(link, &request), c.result) << c.what;
        EXPECT_EQ(instrument.count("login LOGGER1"), c.loginsSent) << c.what;
        EXPECT_EQ(instrument.carriageReturns(), c.loginsSent) << c.what; // no wake sequence
        EXPECT_TRUE(log.contains(c.logLine)) << c.what;
        EXPECT_FALSE(link.portHandle.isOpen()) << c.what;
        EXPECT_EQ(link.request.linkKind, kLinkNone) << c.what;
    }
}

// The script echoes every non-empty line, so query hears itself and QueryCommand returns -33 after
// one send.
TEST_F(SessionTest, QueryHearingItselfMeansARelay) {
    ScriptedInstrument instrument(
        [](const std::string& line) { return line.empty() ? std::string() : "\r" + line + "\r"; });
    open(instrument, kLinkRadio);
    char name[kDeviceNameSize] = {};
    EXPECT_EQ(QueryCommand(link, name, 1), -33);
    EXPECT_EQ(instrument.count("query"), 1);
}

// Names are checked before anything is sent: nine characters give -54 and a carriage return gives
// -50. A null or empty name sends a bare "login", where "\r\r>" is accepted. "\rHELLO" lacks the
// prompt and gives -30.
TEST_F(SessionTest, LoginCommandCases) {
    ScriptedInstrument instrument(Table({{"login", {"\r\r>"}}, {"login ABC", {"\rHELLO"}}}));
    open(instrument);
    EXPECT_EQ(LoginCommand(link, "NINECHARS"), -54);
    EXPECT_EQ(LoginCommand(link, "a\ryes"), -50);
    EXPECT_TRUE(instrument.lines().empty());
    EXPECT_EQ(LoginCommand(link, nullptr), 1); // the empty answer counts as success
    EXPECT_EQ(LoginCommand(link, ""), 1);
    EXPECT_EQ(instrument.count("login"), 2);
    link.tries = 1;
    EXPECT_EQ(LoginCommand(link, "ABC"), -30);
    EXPECT_TRUE(log.contains("LoginCommand: Device name NINECHARS is wrong length (9 characters)"));
}

// The connect uses the first login answer. After logouts one and two the logger still answers the
// login, each time logged as didn't disconnect. After the third logout it is silent, giving three
// logouts and two retries.
TEST_F(SessionTest, RadioDisconnectRetriesUntilTheLoggerIsQuiet) {
    // The logger answers the login after a logout twice before it goes quiet.
    Replies logger = RadioLogger();
    logger["login LOGGER1"] = {"\rOK\r>", "\rOK\r>", "\rOK\r>", ""};
    ScriptedInstrument instrument(Table(logger));
    ConnectRequest request = radioRequest(instrument, "LOGGER1");
    ASSERT_EQ(DeviceConnect(link, &request), 1);
    ASSERT_EQ(VerCommand(link, 1), 1);
    EXPECT_EQ(DisconnectDevice(link), 1);
    EXPECT_EQ(instrument.count("logout"), 3);
    EXPECT_FALSE(link.portHandle.isOpen());
    const std::string text = log.text();
    std::size_t retries = 0;
    for (std::size_t at = text.find("didn't disconnect"); at != std::string::npos;
         at = text.find("didn't disconnect", at + 1)) {
        ++retries;
    }
    EXPECT_EQ(retries, 2U);
}

// With radio tries 2 and a logger that keeps answering, two logouts are sent and -22 is returned.
// The port is still closed and the link kind and identity cleared.
TEST_F(SessionTest, RadioDisconnectGivesUpWhenTheLoggerStaysAwake) {
    ScriptedInstrument instrument(Table(RadioLogger()));
    LinkOptions options;
    options.radioTries = 2;
    ASSERT_EQ(DeviceLinkOptions(link, &options, 1), 1);
    ConnectRequest request = radioRequest(instrument, "LOGGER1");
    ASSERT_EQ(DeviceConnect(link, &request), 1);
    ASSERT_EQ(VerCommand(link, 1), 1);
    EXPECT_EQ(DisconnectDevice(link), -22);
    EXPECT_EQ(instrument.count("logout"), 2);
    EXPECT_FALSE(link.portHandle.isOpen());
    EXPECT_EQ(link.request.linkKind, kLinkNone);
    EXPECT_EQ(link.info.firmwareVersion, 0);
    EXPECT_FALSE(log.contains("DisconnectDevice successful"));
}

// A port kept open on one path is not reused for a request naming another. The second connect
// reaches the second instrument, and the first sees only its own get -ver.
TEST_F(SessionTest, KeptPortIsNotUsedForAnotherPort) {
    ScriptedInstrument first(Table({{"get -ver", {"TCD 1.04\r>"}}}));
    ScriptedInstrument second(Table({{"get -ver", {"KV30 1.23\r>"}}}));
    LinkOptions options;
    options.keepPortOpen = 1;
    ASSERT_EQ(DeviceLinkOptions(link, &options, 1), 1);
    ConnectRequest request = serialRequest(first);
    ASSERT_EQ(DeviceConnect(link, &request), 1);
    ASSERT_EQ(DisconnectDevice(link), 1);
    ASSERT_TRUE(link.portHandle.isOpen());
    request = serialRequest(second);
    ASSERT_EQ(DeviceConnect(link, &request), 1);
    EXPECT_EQ(link.info.typeCode, 3);
    EXPECT_EQ(link.portName, second.portPath());
    EXPECT_EQ(first.count("get -ver"), 1);
}

// A port kept open after disconnect is back at 9600. The next connect on the same path identifies
// again, giving typeCode 8 for the "TCD" answer.
TEST_F(SessionTest, KeptPortServesTheNextConnect) {
    ScriptedInstrument instrument(Table({{"get -ver", {"TCD 1.04\r>"}}}));
    LinkOptions options;
    options.keepPortOpen = 1;
    ASSERT_EQ(DeviceLinkOptions(link, &options, 1), 1);
    ConnectRequest request = serialRequest(instrument);
    ASSERT_EQ(DeviceConnect(link, &request), 1);
    EXPECT_EQ(DisconnectDevice(link), 1);
    EXPECT_TRUE(link.portHandle.isOpen());
    EXPECT_EQ(link.hostBaud, 9600U);
    ASSERT_EQ(DeviceConnect(link, &request), 1);
    EXPECT_EQ(link.info.typeCode, 8);
    DeviceLinkFree(&link, 0); // clears keepPortOpen and closes
    EXPECT_FALSE(link.portHandle.isOpen());
    // Recreates the record so that TearDown's DeviceLinkFree acts on a created link.
    DeviceLinkCreate(&link, log.get());
}

} // namespace
