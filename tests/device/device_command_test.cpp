// The device link record and the command exchange: options, names,
// capabilities, and how DeviceCommand classifies whatever comes back.

#include "device/catalogue.h"
#include "device/device_link.h"
#include "device/device_session.h"

#include "device/scripted_instrument.h"
#include "support/log_capture.h"

#include <cctype>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

// A created link with its port open on the scripted instrument.
class ScriptedLinkTest : public ::testing::Test {
protected:
    // Each test starts from a record set up by DeviceLinkCreate with the captured log. The record
    // is a member, not heap memory, so TearDown frees it with 0 rather than the deleting form used
    // with 1.
    void SetUp() override { DeviceLinkCreate(&link, log.get()); }
    void TearDown() override { DeviceLinkFree(&link, 0); }

    // Opens the scripted port at 9600 baud. A failed ASSERT inside this void helper only leaves
    // the helper, so the calling test goes on unless it checks for the failure.
    void open(const ScriptedInstrument& instrument) {
        ASSERT_EQ(QSOpen(link, instrument.portPath().c_str(), 9600), 1);
    }

    // One exchange with a 64-byte answer buffer.
    int exchange(const char* command, std::string* answer = nullptr,
                 std::uint32_t timeoutMs = 150) {
        // The preset text is not empty, so an expected empty answer can only come from
        // DeviceCommand setting the length to 0.
        char text[64] = "untouched";
        // On entry the length is the capacity, 64. On return it is the number of bytes copied,
        // which the answer string below is built from.
        std::uint32_t length = sizeof text;
        // -1 means "never written", so the check below proves an elapsed time is reported on every
        // outcome, failures included.
        int elapsed = -1;
        // A positive result is the answer's byte count and a negative one is an error code. For
        // example, "\r60\r>" gives 5.
        const int result = DeviceCommand(link, command, '>', timeoutMs, text, &length, &elapsed);
        EXPECT_GE(elapsed, 0);
        if (answer != nullptr) {
            *answer = std::string(text, length);
        }
        return result;
    }

    LogCapture log;
    DeviceLink link;
};

// The record comes from new so that DeviceLinkFree with 1 can delete it; a leak or a double free
// would show up under the sanitizer.
TEST(DeviceLinkCreate, StartsWithDefaultsAndItsOwnBuffers) {
    LogCapture log;
    auto* link = new DeviceLink;
    DeviceLinkCreate(link, log.get());
    EXPECT_EQ(link->status, 1);
    EXPECT_EQ(link->options.serialTries, 3U);
    EXPECT_EQ(link->options.radioTries, 5U);
    EXPECT_EQ(link->options.keepPortOpen, 0);
    EXPECT_EQ(link->request.linkKind, kLinkNone);
    EXPECT_EQ(link->commandLog, log.get());
    ASSERT_TRUE(link->answer);
    // At creation the read pointer refers to the link's own buffer, not to one supplied from
    // outside.
    EXPECT_EQ(link->readBuffer, link->ownReadBuffer.get());
    EXPECT_FALSE(link->portHandle.isOpen());
    DeviceLinkFree(link, 1); // deletes the record; the sanitizer checks
    // DeviceLinkFree must accept a null record.
    DeviceLinkFree(nullptr, 1);
}

// Each refused set returns -11, and reading back shows the old values still in place, so a
// rejected call is all or nothing.
TEST(DeviceLinkOptions, RefusesOutOfRangeValuesAndChangesNothing) {
    DeviceLink link;
    DeviceLinkCreate(&link, nullptr);
    struct Case {
        const char* what;
        LinkOptions options;
    };
    // Bounds traced from these rows and the accepted sets below: tries up to 12 pass and 13 is
    // refused, trace mode 0 to 3 passes, and extra wait up to 30000 passes.
    const std::vector<Case> refused = {
        {"13 serial tries", {0, 13, 5, 0, 0, 0}},     {"13 radio tries", {0, 3, 13, 0, 0, 0}},
        {"trace mode 4", {0, 3, 5, 0, 4, 0}},         {"trace mode -1", {0, 3, 5, 0, -1, 0}},
        {"extra wait 30001", {0, 3, 5, 0, 0, 30001}},
    };
    for (Case c : refused) {
        EXPECT_EQ(DeviceLinkOptions(link, &c.options, 1), -11) << c.what;
        LinkOptions now;
        // With 0 as the last argument the call fills now with the current options instead of
        // setting them.
        ASSERT_EQ(DeviceLinkOptions(link, &now, 0), 1);
        EXPECT_EQ(now.serialTries, 3U) << c.what;
        EXPECT_EQ(now.traceMode, 0) << c.what;
        EXPECT_EQ(now.extraWait, 0U) << c.what;
    }
    // Zero tries are not stored as zero: reading back still gives 3 and 5. Trace mode 3 and an
    // extra wait of 30000 are at their limits and accepted.
    LinkOptions zeros{1, 0, 0, 1, 3, 30000};
    ASSERT_EQ(DeviceLinkOptions(link, &zeros, 1), 1);
    LinkOptions now;
    DeviceLinkOptions(link, &now, 0);
    EXPECT_EQ(now.serialTries, 3U);
    EXPECT_EQ(now.radioTries, 5U);
    EXPECT_EQ(now.extraWait, 30000U);
    // link.tries follows the serial tries setting: it stays 3 here and becomes 12 after the next
    // call.
    EXPECT_EQ(link.tries, 3U);
    LinkOptions twelve{0, 12, 12, 0, 0, 0};
    ASSERT_EQ(DeviceLinkOptions(link, &twelve, 1), 1);
    EXPECT_EQ(link.tries, 12U);
    // A null options pointer gives -10, the same code DeviceCommand and DeviceConnect return for
    // null arguments.
    EXPECT_EQ(DeviceLinkOptions(link, nullptr, 1), -10);
    DeviceLinkFree(&link, 0);
}

TEST(ValidateDeviceName, TableOfNames) {
    DeviceLink link;
    struct Case {
        const char* name;
        int expected;
    };
    // The reserved-word check is case sensitive ("GET" passes, "get" does not). Length is judged
    // first: "Unsupported" has 11 characters and gets -54, not -52.
    const std::vector<Case> cases = {
        {"LOGGER1", 1},   {"GET", 1},         {"a-b_c.d", 1},       {"12345678", 1},
        {nullptr, -53},   {"", -53},          {"123456789", -54},   {"get", -52},
        {"OK", -52},      {"boot", -52},      {"Unsupported", -54}, {"ERROR", -52},
        {"my name", -50}, {"tab\there", -50}, {"del\x7f", -50},     {"hi\xff", -50},
        {"line\r", -50},  {"a:b", -51},       {"a?", -51},          {"a\\b", -51},
        {"a\"b", -51},    {"a/b", -51},       {"<a>", -51},         {"a*", -51},
        {"a|b", -51},     {"a;b", -51},       {"a,b", -51},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValidateDeviceName(link, c.name), c.expected)
            << (c.name != nullptr ? c.name : "(null)");
    }
}

// capabilities is filled with all ones before each call. Each expected value therefore shows that
// UpdateCapabilities replaces the whole word rather than adding bits to it.
TEST(UpdateCapabilities, ByKindAndVersion) {
    DeviceLink link;
    struct Case {
        LoggerKind kind;
        int newFirmware;
        int version;
        std::uint32_t expected;
    };
    // Within one kind the mask grows with the firmware version. Old Kv3 firmware gets a different
    // mask from new, and Unknown falls back to the LinkHub mask.
    const std::vector<Case> cases = {
        {LoggerKind::Kv3, 1, 150, 0x371F},
        {LoggerKind::Kv3, 0, 150, 0x331C},
        {LoggerKind::Kv30, 1, 104, 0x7737},
        {LoggerKind::Kv30, 1, 105, 0x77B7},
        {LoggerKind::Kv30, 1, 108, 0x77F7},
        {LoggerKind::Kv30, 1, 112, 0xFFF7},
        {LoggerKind::Kv30, 1, 114, 0x7FFF7},
        {LoggerKind::Kv30, 1, 118, 0xE7FFF7},
        {LoggerKind::FieldHub, 1, 104, 0x4503},
        {LoggerKind::FieldHub, 1, 105, 0x4583},
        {LoggerKind::FieldHub, 1, 109, 0x24583},
        {LoggerKind::Kv3b, 1, 203, 0x74BE},
        {LoggerKind::Kv3b, 1, 204, 0x474BE},
        {LoggerKind::TerroCommDev, 1, 104, 0x3007},
        {LoggerKind::TerroCalibrator, 1, 100, 0x10026},
        {LoggerKind::FieldCheck, 1, 100, 0x1D3083},
        {LoggerKind::LinkHub, 1, 100, 0x1005},
        {LoggerKind::Unknown, 1, 100, 0x1005},
    };
    for (const Case& c : cases) {
        link.info.typeCode = static_cast<std::uint8_t>(c.kind);
        link.info.newFirmware = static_cast<std::uint8_t>(c.newFirmware);
        link.info.firmwareVersion = c.version;
        link.info.capabilities = 0xFFFFFFFF;
        UpdateCapabilities(link);
        EXPECT_EQ(link.info.capabilities, c.expected) << LoggerKindName(c.kind) << " " << c.version;
    }
}

// How the exchange classifies answers. Each script answers every command the
// same way unless it counts.
struct Classification {
    // Case name, used in failure messages and turned into the generated test name.
    const char* what;
    std::vector<std::string> replies; // the reply to attempt 1, 2, ...; the last repeats
    int expected;                     // result
    int commandsSent;                 // attempts made (tries is 3)
    std::string answer;               // what the caller's 64-byte buffer holds
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const Classification& c, std::ostream* out) {
    *out << c.what;
}

// Joins the open-port fixture with a parameter, so each table row runs on a freshly created link.
class DeviceCommandClassification : public ScriptedLinkTest,
                                    public ::testing::WithParamInterface<Classification> {};

TEST_P(DeviceCommandClassification, ClassifiesAndRetries) {
    const Classification& c = GetParam();
    int attempt = 0;
    // attempt counts calls to the script. Reply i goes to attempt i+1, and the last reply repeats
    // once the list runs out.
    ScriptedInstrument instrument([&c, &attempt](const std::string&) {
        const std::size_t i = static_cast<std::size_t>(attempt++);
        return c.replies[i < c.replies.size() ? i : c.replies.size() - 1];
    });
    open(instrument);
    std::string answer;
    EXPECT_EQ(exchange("get -w\r", &answer), c.expected);
    // Sent lines are counted without their carriage return, so "get -w\r" counts as "get -w".
    EXPECT_EQ(instrument.count("get -w"), c.commandsSent);
    EXPECT_EQ(answer, c.answer);
}

// Example "error, then the answer": attempt 1 hears ERROR and attempt 2 the prompt, so two
// commands and a result of 5, the length of "\r60\r>". An echo of the command gives -32 without a
// retry. Errors on all three tries give -34. Silence on all tries gives -21, but silence only
// after error answers gives -22.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceCommandClassification,
    ::testing::Values(
        Classification{"prompt", {"\r60\r>"}, 5, 1, "\r60\r>"},
        Classification{"echo at the first attempt, no retry", {"get -w\r60\r>"}, -32, 1, ""},
        Classification{"error every time", {"ERROR\r>"}, -34, 3, ""},
        Classification{"question mark every time", {"?\r>"}, -34, 3, ""},
        Classification{"Unsupported every time", {"Unsupported\r>"}, -34, 3, ""},
        Classification{"error, then the answer", {"ERROR\r>", "\r60\r>"}, 5, 2, "\r60\r>"},
        Classification{"silence on every attempt", {""}, -21, 3, ""},
        Classification{"silence on the last attempt only", {"ERROR\r>", "?\r>", ""}, -22, 3, ""},
        Classification{"silence, then the answer", {"", "\r60\r>"}, 5, 2, "\r60\r>"},
        Classification{"empty answer", {"\r\r>"}, -31, 1, "\r\r>"},
        Classification{"unterminated text counts as an answer", {"\r60"}, 3, 1, "\r60"},
        Classification{"NUL bytes kept and counted",
                       {std::string("A\0B\r>", 5)},
                       5,
                       1,
                       std::string("A\0B\r>", 5)},
        Classification{
            "an error after a NUL is still seen", {std::string("\0ERROR>", 7)}, -34, 3, ""}),
    [](const ::testing::TestParamInfo<Classification>& param) {
        // Test parameter names may hold only letters, digits and underscores, so every other
        // character of the case name becomes '_'.
        std::string name;
        for (const char* c = param.param.what; *c != '\0'; ++c) {
            name += std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
        }
        return name;
    });

TEST_F(ScriptedLinkTest, LongAnswerIsCutToTheCallersBufferAndLogged) {
    // 3000 bytes and no prompt within the read-ahead buffer's reach.
    const std::string flood(3000, 'x');
    ScriptedInstrument instrument([&flood](const std::string&) { return flood + ">"; });
    open(instrument);
    std::string answer;
    // The result is kAnswerSize even though the caller's 64-byte buffer receives only 63 bytes.
    // The surplus is logged together with the command text.
    const int received = exchange("dump\r", &answer);
    EXPECT_EQ(received, static_cast<int>(kAnswerSize));
    EXPECT_EQ(answer, std::string(63, 'x'));
    EXPECT_TRUE(log.contains("DeviceCommand got 1985 more bytes than expected (dump\r)"));
    // The link's own answer copy is NUL-terminated at its size limit.
    EXPECT_EQ(link.answer[kAnswerSize], '\0');
}

// Bytes after the first prompt are dropped before the next command, so the second answer is
// exactly "\rB\r>", 4 bytes.
TEST_F(ScriptedLinkTest, GarbageAfterThePromptDoesNotLeakIntoTheNextAnswer) {
    int n = 0;
    ScriptedInstrument instrument([&n](const std::string&) {
        return ++n == 1 ? std::string("\rA\r>garbage\x01\x02 trailing") : std::string("\rB\r>");
    });
    open(instrument);
    std::string answer;
    ASSERT_GT(exchange("get -i\r", &answer), 0);
    ASSERT_EQ(exchange("get -sn\r", &answer), 4);
    EXPECT_EQ(answer, "\rB\r>");
}

TEST_F(ScriptedLinkTest, AbsentAnswerBufferStillCountsTheBytes) {
    ScriptedInstrument instrument([](const std::string&) { return std::string("\rOK\r>"); });
    open(instrument);
    std::uint32_t length = 99;
    // With no answer buffer the result is still the byte count, 5 for "\rOK\r>", while the length
    // is set to 0 because nothing was copied.
    EXPECT_EQ(DeviceCommand(link, "set -w 60\r", '>', 150, nullptr, &length, nullptr), 5);
    EXPECT_EQ(length, 0U);
    // A null command returns -10 before anything is sent.
    EXPECT_EQ(DeviceCommand(link, nullptr, '>', 150, nullptr, nullptr, nullptr), -10);
}

TEST_F(ScriptedLinkTest, VanishedInstrumentGivesNoAnswerAtOnce) {
    ScriptedInstrument instrument([](const std::string&) { return std::string("\r1\r>"); });
    open(instrument);
    ASSERT_GT(exchange("get -w\r"), 0);
    instrument.hangUp();
    // After hangUp the exchange returns the no-answer code -21, even with a 5000 ms timeout.
    EXPECT_EQ(exchange("get -w\r", nullptr, 5000), -21);
}

// traceMode chooses what reaches the hook: 1 the answer, 2 the command, 3 both with the command
// first, and 0 nothing.
TEST_F(ScriptedLinkTest, TraceHookSeesWhatTheModeAsks) {
    ScriptedInstrument instrument([](const std::string&) { return std::string("\r7\r>"); });
    open(instrument);
    struct Case {
        int mode;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {0, {}},
        {1, {"\r7\r>"}},
        {2, {"get -w\r"}},
        {3, {"get -w\r", "\r7\r>"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> seen;
        // The hook is replaced for each mode so that seen holds only that mode's calls.
        link.hooks.trace = [&seen](std::string_view text) { seen.emplace_back(text); };
        link.options.traceMode = static_cast<std::int8_t>(c.mode);
        ASSERT_GT(exchange("get -w\r"), 0);
        EXPECT_EQ(seen, c.expected) << "mode " << c.mode;
    }
}

} // namespace

namespace {

// Answers of any bytes and length, to every reader of answers: nothing may
// read or write past a buffer (the sanitizers watch), and the link stays usable.
TEST_F(ScriptedLinkTest, RandomAnswersAreReadWithinBounds) {
    // A fixed seed makes every run send the same answers.
    std::mt19937 random(20260512);
    std::string next;
    // The lock keeps the test's writes to next from overlapping the script's reads of it.
    std::mutex lock;
    ScriptedInstrument instrument([&next, &lock](const std::string&) {
        std::lock_guard<std::mutex> guard(lock);
        return next;
    });
    open(instrument);
    // One try per exchange keeps each garbled round short.
    link.tries = 1;
    constexpr char kBytes[] = "\0\r\n>K+$.?: -0123456789ABCDEFIDVersionRadioWake";
    // Subtracting one drops the literal's final NUL, while the NUL written inside the literal
    // stays in the alphabet.
    const std::string alphabet(kBytes, sizeof kBytes - 1);
    for (int round = 0; round < 24; ++round) {
        // One round in four sends 2048 to 3071 bytes, longer than the answer buffers; the other
        // rounds send 0 to 199 bytes.
        const std::size_t length = random() % 4 == 0 ? 2048 + random() % 1024 : random() % 200;
        std::string answer;
        for (std::size_t i = 0; i < length; ++i) {
            answer += alphabet[random() % alphabet.size()];
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            next = answer + "\rK>"; // every terminator, so no wait runs to its end
        }
        char buffer[kDeviceNameSize] = {};
        FixedText<kDeviceNameSize> name;
        // Each round starts from a blank identity so that an earlier parse cannot steer this one.
        link.info = DeviceInfo{};
        link.info.typeCode = 2; // the old firmware, for the "show" page
        // Odd rounds pass a null name to cover ParseShowCommand without a name destination.
        ParseShowCommand(link, round % 2 == 0 ? &name : nullptr);
        // typeCode is set again because the parse above writes into info.
        link.info.typeCode = 2;
        // QueryCommand and LoginCommand run as old firmware and SetBaudCommand as new. Old
        // firmware would make SetBaudCommand return -1 without sending anything.
        link.info.newFirmware = 0;
        QueryCommand(link, buffer, 1);
        LoginCommand(link, "LOGGER");
        link.info.newFirmware = 1;
        SetBaudCommand(link, 19200);
        std::uint32_t mask = 0x1C00;
        std::int32_t channel = 0;
        std::int32_t subchannel = 0;
        FixedText<9> version;
        Rx1Config(link, &channel, &subchannel, &version, round % 2, &mask);
        // versionText must stay within kVersionTextMax however long the answer was.
        EXPECT_LE(link.info.versionText.size(), kVersionTextMax);
    }
    // Still a working link.
    {
        std::lock_guard<std::mutex> guard(lock);
        next = "\rKV30 1.23\r>";
    }
    link.info = DeviceInfo{};
    // After the random rounds the same link must still parse a normal version answer.
    EXPECT_EQ(VerCommand(link, 1), 1);
}

} // namespace
