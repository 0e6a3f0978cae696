// The SDI-12 exchange against a scripted far end, where the exact bytes of
// an answer matter: NUL bytes, missing carriage returns, garbage, answers
// longer than the buffer, and a sensor that answers only the address query.

#include "sdi12/sdi12_context.h"

#include "support/log_capture.h"
#include "support/scripted_far_end.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A chunk is one wake character, or one command up to its "!".
std::size_t SdiChunk(std::string_view pending) {
    // A '|' wake character is a chunk by itself; pending must not be empty, since front() on an
    // empty view is undefined.
    if (pending.front() == '|') {
        return 1;
    }
    const std::size_t end = pending.find('!');
    // No '!' yet gives 0, a chunk not yet complete; otherwise the chunk runs through the '!', so
    // "?I!|" gives 3.
    return end == std::string_view::npos ? 0 : end + 1;
}

using Script = ScriptedFarEnd::Script;

// The far end answers the commands of `answers` and nothing else.
Script Answers(std::vector<std::pair<std::string, std::string>> answers) {
    // The table is moved into the returned script, the first command equal to the whole chunk
    // gives its answer, and any other chunk gets an empty string.
    return [answers = std::move(answers)](const std::string& chunk) {
        for (const auto& [command, answer] : answers) {
            if (command == chunk) {
                return answer;
            }
        }
        return std::string();
    };
}

class ScriptedSensor : public ::testing::Test {
protected:
    // The far end must exist before the link opens on its port at 9600 baud, and the SDI-12
    // context is made on that open link last.
    void start(Script script) {
        far = std::make_unique<ScriptedFarEnd>(SdiChunk, std::move(script));
        DeviceLinkCreate(&link, log.get());
        ASSERT_EQ(QSOpen(link, far->portPath().c_str(), 9600), 1);
        Sdi12ContextCreate(&sdi, log.get(), &link);
    }
    // Frees the context before the link it uses; the looping tests call this between scripts
    // before calling start again.
    void TearDown() override {
        Sdi12ContextFree(&sdi, 0);
        DeviceLinkFree(&link, 0);
    }
    // The chunks the far end received, wake characters left out.
    std::vector<std::string> commands() const {
        std::vector<std::string> seen;
        for (const std::string& chunk : far->chunks()) {
            if (chunk != "|") {
                seen.push_back(chunk);
            }
        }
        return seen;
    }

    LogCapture log;
    std::unique_ptr<ScriptedFarEnd> far;
    DeviceLink link;
    Sdi12Context sdi;
};

TEST_F(ScriptedSensor, ASensorAnsweringOnlyTheAddressQueryGivesMinus22AfterThreeTries) {
    start(Answers({{"?!", "0\r\n"}}));
    EXPECT_EQ(SDIGetSensorVersion(&sdi), -22);
    // Each of the three ?I! tries goes unanswered and is followed by wake characters and an
    // answered ?!, and the whole chunk order, wakes included, must match.
    const std::vector<std::string> expected = {"|", "?I!", "|", "|",   "|", "?!", "?I!", "|", "|",
                                               "|", "?!",  "|", "?I!", "|", "|",  "|",   "?!"};
    EXPECT_EQ(far->chunks(), expected);
}

struct AnswerCase {
    const char* name;
    std::string answer;
};

// The case's name, not its bytes, where a test run lists the parameter.
void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class UnreadableIdentification : public ScriptedSensor,
                                 public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(UnreadableIdentification, GivesMinus30AndKeepsTheContext) {
    start(Answers({{"?I!", GetParam().answer}}));
    // Every malformed identification gives -30 and leaves version 0, an empty identification and
    // address '0'.
    EXPECT_EQ(SDIGetSensorVersion(&sdi), -30);
    EXPECT_EQ(sdi.version, 0U);
    EXPECT_TRUE(sdi.identification.empty());
    EXPECT_EQ(sdi.address, '0');
}

// The answers with a NUL in them are built with explicit lengths, so the NUL stays inside the
// string.
INSTANTIATE_TEST_SUITE_P(
    Answers, UnreadableIdentification,
    ::testing::Values(
        AnswerCase{"Short", "013QUENTA\r\n"},
        AnswerCase{"NulInsideTheVersion", std::string("013QUENTA  TX-TE 2\0008\r\n", 23)},
        AnswerCase{"NulBeforeTheVersion", std::string("0\00013QUENTA  TX-TE 208\r\n", 24)},
        AnswerCase{"NoCarriageReturn", "013QUENTA  TX-TE 208"},
        AnswerCase{"LettersForDigits", "013QUENTA  TX-TE 2x8\r\n"},
        AnswerCase{"GarbageBeforeTheAddress", "\n013QUENTA  TX-TE 208\r\n"}),
    [](const ::testing::TestParamInfo<AnswerCase>& tested) {
        return std::string(tested.param.name);
    });

TEST_F(ScriptedSensor, ALongIdentificationIsCutToItsField) {
    start(Answers({{"?I!", "513QUENTA  TX-TM 207" + std::string(100, 'x') + "\r\n"}}));
    // Address 5 and version 207 come from the start of the 120-character answer, while the
    // identification keeps only 36 characters of it.
    EXPECT_EQ(SDIGetSensorVersion(&sdi), 207);
    EXPECT_EQ(sdi.address, '5');
    EXPECT_EQ(sdi.identification.size(), 36U);
    EXPECT_EQ(sdi.identification.view().substr(0, 17), "QUENTA  TX-TM 207");
}

TEST_F(ScriptedSensor, AnAnswerLongerThanTheCallersBufferIsCutAndLogged) {
    const std::string answer = "0" + std::string(200, 'y') + "\r\n";
    start(Answers({{"?X4!", answer}}));
    char text[10];
    std::uint32_t length = sizeof text;
    // The call returns 128 while only 9 characters and the terminator fit in the 10-byte buffer;
    // the logged 119 is 128 minus 9.
    EXPECT_EQ(SDISendCommand(&sdi, "?X4!", text, &length, nullptr), 128);
    EXPECT_EQ(length, 9U);
    EXPECT_EQ(std::string(text), "0yyyyyyyy");
    EXPECT_TRUE(log.contains("QuenSDI12: DeviceCommand got 119 more bytes than expected (?X4!)"));
}

TEST_F(ScriptedSensor, TypeFromTheIdentificationBefore208TheEarlierModelWins) {
    start(Answers({{"?I!", "013QUENTA  TX-TM 207 TX-TE \r\n"}}));
    ASSERT_EQ(SDIGetSensorVersion(&sdi), 207);
    // With TX-TM and TX-TE both in the identification and a version before 2.08, the type comes
    // from that text and is kSensorTXTM.
    EXPECT_EQ(SDIGetSensorType(&sdi), 1);
    EXPECT_EQ(sdi.sensorType, kSensorTXTM);
    EXPECT_EQ(commands(), std::vector<std::string>{"?I!"}); // no "?X8!" before 2.08
}

// With version 208 the type is asked with ?X8! and read as the byte after the address or after one
// blank; where that byte is the carriage return the result is -30 and the type stays 0.
TEST_F(ScriptedSensor, TypeAnswersAreReadAfterAnOptionalBlank) {
    struct {
        std::string answer;
        int result;
        std::uint8_t type;
    } const cases[] = {{"0z\r\n", 1, 'z'},
                       {"0 }\r\n", 1, '}'},
                       {"0\x7F\r\n", 1, 127},
                       {"0\r\n", -30, 0},
                       {"0 \r\n", -30, 0}};
    for (const auto& c : cases) {
        start(Answers({{"?X8!", c.answer}}));
        sdi.version = 208;
        EXPECT_EQ(SDIGetSensorType(&sdi), c.result) << c.answer;
        EXPECT_EQ(sdi.sensorType, c.type) << c.answer;
        TearDown();
    }
}

TEST_F(ScriptedSensor, CalibrationAnswersWithoutTheirEndAreRefused) {
    struct {
        std::string answer;
        int result;
        const char* calibration;
    } const cases[] = {
        {"0 1.0 2.0\r\n", 1, "1.0 2.0"},
        {"01.0 2.0\r\n", 1, "1.0 2.0"},
        {"0 1.0 2.0", -30, ""},
        {std::string("0 1.0\0002.0\r\n", 11), -30, ""},
        {"0 " + std::string(140, '7') + "\r\n", -30, ""}, // longer than the answer holds
    };
    for (const auto& c : cases) {
        // Version 121 is above the calibration cutoff, so ?! is asked and then ?X4!; an answer
        // lacking its line end, holding a NUL, or of 140 digits gives -30 and leaves the
        // calibration empty.
        start(Answers({{"?!", "0\r\n"}, {"?X4!", c.answer}}));
        sdi.version = 121;
        EXPECT_EQ(SDIGetSensorCalibration(&sdi), c.result) << c.answer;
        EXPECT_EQ(sdi.calibration, c.calibration) << c.answer;
        EXPECT_EQ(commands(), (std::vector<std::string>{"?!", "?X4!"}));
        TearDown();
    }
}

// Up to version 120 there is no calibration: the call returns 0, logs why, and sends nothing to
// the far end.
TEST_F(ScriptedSensor, NoCalibrationUpToVersion120) {
    start(Answers({}));
    sdi.version = 120;
    EXPECT_EQ(SDIGetSensorCalibration(&sdi), 0);
    EXPECT_TRUE(log.contains("SDIGetSensorCalibration no calibration for version 120"));
    EXPECT_TRUE(far->chunks().empty());
}

TEST_F(ScriptedSensor, ChangesTheSensorDoesNotConfirmGiveMinus30) {
    // A bare address, "ERROR" or an empty confirmation all count as not confirmed; the calibration
    // argument carries its own leading blank, which makes the command "?X5 1.0!".
    start(Answers({{"?Ab!", "0\r\n"}, {"?X5 1.0!", "0ERROR\r\n"}, {"?X9 z!", "0\r\n"}}));
    EXPECT_EQ(SDISetSensorAddress(&sdi, 'b'), -30);
    EXPECT_EQ(SDISetSensorCalibration(&sdi, " 1.0"), -30);
    EXPECT_EQ(SDISetSensorType(&sdi, 'z'), -30);
    EXPECT_TRUE(log.contains("SDISetSensorAddress could not set sensor address to 'b'"));
    EXPECT_TRUE(log.contains("SDISetSensorType could not set sensor type to \"z\""));
}

TEST_F(ScriptedSensor, APortThatVanishesGivesTheSerialCode) {
    start(Answers({}));
    // With the port gone, the serial error -21 comes back from the version query unchanged and is
    // logged.
    far->hangUp();
    EXPECT_EQ(SDIGetSensorVersion(&sdi), -21);
    EXPECT_TRUE(log.contains("SDIGetSensorVersion recieved error -21"));
}

} // namespace
