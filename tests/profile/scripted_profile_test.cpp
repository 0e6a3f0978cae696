// The profile layer against a scripted far end, where the exact shape of an
// answer matters: values with and without their line ends, cut, empty or
// damaged; battery, self-test and version answers no simulated instrument
// gives; and a port where nothing answers.

#include "profile/instrument_info.h"
#include "profile/profile_connection.h"
#include "profile/profile_context.h"

#include "device/scripted_instrument.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

// QPCreate leaves the link at status 1 with no open port. It hands the same log to the profile,
// the link and the SDI-12 context, and points that context at the profile's own link. Nothing is
// held yet. QPFree(nullptr, 1) must be accepted.
TEST(QPCreate, OwnsALinkWithoutAPortAndTheSdi12ContextOnIt) {
    LogCapture log;
    auto* profile = new ProfileContext;
    QPCreate(profile, log.get());
    EXPECT_EQ(profile->link.status, 1);
    EXPECT_FALSE(profile->link.portHandle.isOpen());
    EXPECT_EQ(profile->link.commandLog, log.get());
    EXPECT_EQ(profile->sdi.link, &profile->link);
    EXPECT_EQ(profile->sdi.log, log.get());
    EXPECT_EQ(profile->log, log.get());
    EXPECT_EQ(profile->instrumentInfo.held, 0U);
    EXPECT_EQ(profile->heldMask, 0U);
    EXPECT_FALSE(profile->settingsHeld);
    QPFree(profile, 1); // deletes the record; the sanitizer checks
    QPFree(nullptr, 1);
}

// A profile context whose link port is open on an instrument that answers
// every line with `answer`.
class ScriptedProfile : public ::testing::Test {
protected:
    void SetUp() override { QPCreate(&profile, log.get()); }
    void TearDown() override {
        QPFree(&profile, 0);
        instrument.reset();
    }

    // Opens the link on an instrument playing `script`, one try per command.
    void serve(ScriptedFarEnd::Script script) {
        instrument = std::make_unique<ScriptedInstrument>(std::move(script));
        // The link is opened directly at 9600 baud, without QPConnect.
        ASSERT_EQ(QSOpen(profile.link, instrument->portPath().c_str(), 9600), 1);
        // With one try, a refused answer is not sent again. This is what lets the tests expect
        // exactly one command line.
        profile.link.tries = 1;
    }
    void answerWith(std::string answer) {
        // Every command line gets the same fixed answer.
        serve([answer = std::move(answer)](const std::string&) { return answer; });
    }

    LogCapture log;
    ProfileContext profile;
    std::unique_ptr<ScriptedInstrument> instrument;
};

struct TextCase {
    const char* name;
    std::string answer;
    int result;
    // Each case fixes the status GetValueString must return.
    const char* field; // the serial number field afterwards; it held "OLD"
};

// Shown by name, not as bytes.
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

class TextAnswers : public ScriptedProfile, public ::testing::WithParamInterface<TextCase> {};

// The value goes into a 15-character field with a 300 timeout.
TEST_P(TextAnswers, AreStoredCutOrRefused) {
    const TextCase& c = GetParam();
    answerWith(c.answer);
    profile.instrumentInfo.serialNumber.assign("OLD");
    EXPECT_EQ(
        GetValueString(profile, "get -sn", 300, profile.instrumentInfo.serialNumber.data(), 15),
        c.result);
    EXPECT_EQ(profile.instrumentInfo.serialNumber, c.field);
    EXPECT_EQ(instrument->lines(), std::vector<std::string>{"get -sn"});
}

std::string CaseName(const ::testing::TestParamInfo<TextCase>& info) {
    return info.param.name;
}

// The value is the text between the first line end and the next CR, cut to the field. For example,
// a 20-character answer keeps "0123456789ABCDE". An empty value clears the field and still fails
// with -30, while the other malformed answers leave "OLD" in place. ERROR gives -34.
INSTANTIATE_TEST_SUITE_P(
    Shapes, TextAnswers,
    ::testing::Values(
        TextCase{"CrLfLines", "\r\nABC\r\n>", 1, "ABC"}, TextCase{"CrLines", "\rABC\r>", 1, "ABC"},
        TextCase{"LongerThanTheField", "\r\n0123456789ABCDEFGHIJ\r\n>", 1, "0123456789ABCDE"},
        TextCase{"NoTextBeforeTheSecondCr", "\r\n\r\n>", -30, ""},
        TextCase{"NoCrAfterTheValue", "\r\nABC>", -30, "OLD"},
        TextCase{"NulInTheValue", std::string("\r\nA\0C\r\n>", 7), -30, "OLD"},
        TextCase{"ControlCharacterBeforeTheValue", "\x01\x02\r\nABC\r\n>", -30, "OLD"},
        TextCase{"ErrorAnswer", "\r\nERROR\r\n>", -34, "OLD"}),
    CaseName);

// Each failure leaves the value at 5. For example, 99999999999 does not fit in an int32, and a NUL
// before the digits is refused. "42>" has no CR at all, and its number is still read.
TEST_F(ScriptedProfile, NumbersAreReadAfterTheFirstCarriageReturn) {
    struct Case {
        std::string answer;
        int result;
        std::int32_t value;
    };
    const Case cases[] = {
        {"\r\n-42\r\n>", 1, -42},
        {"\r7\r>", 1, 7},
        {"42>", 1, 42},
        {"\r\nabc\r\n>", -30, 5},
        {"\r\n\r\n>", -30, 5},
        {"\r\n99999999999\r\n>", -30, 5},
        {std::string("\r\n\0 42\r\n>", 8), -30, 5},
    };
    for (const Case& c : cases) {
        answerWith(c.answer);
        std::int32_t value = 5;
        EXPECT_EQ(GetValueLong(profile, "get -contr", 1000, &value), c.result) << c.answer;
        EXPECT_EQ(value, c.value) << c.answer;
        // Closing the link lets the next answerWith open it again on a new instrument.
        QSClose(profile.link);
    }
    EXPECT_TRUE(log.contains("GetValueLong found get -contr \"-42\" ("));
    EXPECT_TRUE(log.contains("GetValueLong received error -30 executing command \"get -contr\""));
}

// A list ends at the first entry the instrument has not got; an instrument
// that starts echoing in the middle of it ends the run.
TEST_F(ScriptedProfile, AListEndsQuietlyAtAMissingEntryButNotAtAnEcho) {
    struct Case {
        std::string second;
        int result;
    };
    // ERROR on the second entry ends the list with status 1. An echoed command gives kDeviceEcho.
    // In both cases cal[0] is stored and the list is counted in held.
    const Case cases[] = {{"\r\nERROR\r\n>", 1}, {"get -cal 1\r\r\n>", kDeviceEcho}};
    for (const Case& c : cases) {
        serve([&c](const std::string& line) {
            return line == "get -cal 0" ? std::string("\r\n1 0.98 0.01\r\n>") : c.second;
        });
        // The record is reset so each case starts with nothing held.
        profile.instrumentInfo = InstrumentInfo{};
        EXPECT_EQ(GetInstInfo(profile, kInfoCalList), c.result);
        EXPECT_EQ(profile.instrumentInfo.cal[0], "1 0.98 0.01");
        EXPECT_EQ(profile.instrumentInfo.held, kInfoCalList);
        QSClose(profile.link);
    }
}

TEST_F(ScriptedProfile, BatteryAnswers) {
    struct Case {
        std::string answer;
        int result;
        std::int32_t percent;
    };
    // A trailing percent sign is accepted. A bare prompt fails with -30 and leaves 50. No answer
    // at all gives kDeviceNoAnswer and sets the percentage to -1.
    const Case cases[] = {
        {"\r85\r>", 1, 85}, {"\r\n12%\r\n>", 1, 12}, {">", -30, 50}, {"", kDeviceNoAnswer, -1}};
    for (const Case& c : cases) {
        answerWith(c.answer);
        std::int32_t percent = 50;
        EXPECT_EQ(QPCheckBattery(profile, &percent), c.result) << c.answer;
        EXPECT_EQ(percent, c.percent) << c.answer;
        QSClose(profile.link);
    }
    EXPECT_TRUE(log.contains("QPCheckBattery failed to parse battery power ("));
}

TEST_F(ScriptedProfile, SelfTestVerdicts) {
    struct Case {
        std::string answer;
        int result;
    };
    // "Code Good!" anywhere gives 1, even after "Code Corrupt!". Corrupt alone gives -1, and
    // neither phrase gives -30.
    const Case cases[] = {
        {"\r\nCode Good!\r\n>", 1},
        {"\r\nCode Corrupt!\r\n>", -1},
        {"\rCode Corrupt!Code Good!\r>", 1},
        {"\r\nself-test busy\r\n>", -30},
    };
    for (const Case& c : cases) {
        answerWith(c.answer);
        EXPECT_EQ(QPCheckFirmware(profile, false), c.result) << c.answer;
        QSClose(profile.link);
    }
    EXPECT_TRUE(log.contains("QPCheckFirmware: Device reports corrupt firmware code!"));
    EXPECT_TRUE(log.contains("QPCheckFirmware can't determine firmware code status"));
}

TEST_F(ScriptedProfile, EraseAnswerThatIsNeitherOkNorAFailure) {
    answerWith("\r\nbusy\r\n>");
    // The erase answer is judged for the SM settings type. "busy" is neither OK nor a failure, so
    // it becomes kDeviceNotUnderstood.
    profile.settingsType = static_cast<std::uint8_t>(DeviceType::SM);
    EXPECT_EQ(QPEraseData(profile), kDeviceNotUnderstood);
    EXPECT_TRUE(log.contains("QPEraseData failed with error -30 ("));
}

TEST_F(ScriptedProfile, NothingAnsweringIsNotListening) {
    // The port is never opened by the fixture here, since QPConnect opens it itself.
    instrument = std::make_unique<ScriptedInstrument>([](const std::string&) { return ""; });
    DeviceIdentity identity;
    // With one try and silence in answer, QPConnect gives up with kDeviceNotListening.
    EXPECT_EQ(QPConnect(profile, instrument->portPath().c_str(), kBaud9600Index, 1, &identity),
              kDeviceNotListening);
    EXPECT_TRUE(log.contains("QPConnect couldn't connect."));
}

TEST_F(ScriptedProfile, AnUnknownInstrumentCannotBeUpdated) {
    instrument = std::make_unique<ScriptedInstrument>([](const std::string& line) {
        // The version answer names no known instrument, while every other command is answered OK.
        // QPConnect therefore refuses with kProfileNotUpdatable.
        return line == "get -ver" ? std::string("\rXYZ 2.00\r>") : std::string("\r\nOK\r\n>");
    });
    DeviceIdentity identity;
    EXPECT_EQ(QPConnect(profile, instrument->portPath().c_str(), kBaud9600Index, 1, &identity),
              kProfileNotUpdatable);
    EXPECT_TRUE(log.contains("QPConnect this device must not be supported"));
}

} // namespace
