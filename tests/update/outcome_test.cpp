// The outcome of a run: a status read in its own layer's numbering, the
// system's failure carried apart, and one sentence for each.
#include "update/outcome.h"

#include "update/update_instrument.h"
#include "update/update_sensor.h"

#include "device/device_link.h"
#include "loader/bsl_context.h"
#include "profile/profile_context.h"
#include "profile/settings_file_format.h"
#include "sdi12/sdi12_context.h"

#include <gtest/gtest.h>

namespace {

// The names stand for the program, the instrument and the port; every sentence below has the last
// two filled in.
const TextNames kNames{"TCD Firmware Updater", "TCD", "COM3"};

// The same number can mean different things in different layers, so each case pairs a layer and
// code with its meaning and a part of its sentence.
TEST(Outcome, TheSameNumberMeansWhatItsLayerSaysItMeans) {
    struct Case {
        Outcome outcome;
        const char* meaning;
        const char* says;
    };
    const Case cases[] = {
        {{StatusLayer::Profile, kProfileNotUpdatable, {}},
         "this instrument or firmware cannot be updated",
         "is not a TCD whose firmware supports updates"},
        {{StatusLayer::Update, kUpdateCommDeviceCannotRelay, {}},
         "the comm device cannot relay to sensors",
         "The comm device on COM3 cannot update digital sensors."},
        {{StatusLayer::Serial, kSerialClosed, {}},
         "the port closed or the line was lost",
         "The connection on COM3 was lost."},
        {{StatusLayer::Sdi12, kSdiNoSensor, {}},
         "no sensor answered",
         "No digital sensor answered through the comm device on COM3."},
        {{StatusLayer::Loader, kBSLNotAttached, {}},
         "the loader stopped answering",
         "The connection to the TCD on COM3 was lost."},
        {{StatusLayer::Device, kDeviceNoMemory, {}}, "out of memory", "not enough memory"},
        {{StatusLayer::SettingsFile, kSettingsFileNotFound, {}},
         "the settings file is missing",
         "The settings file of the TCD is missing."},
        {{StatusLayer::Loader, kBSLImageOutOfRange, {}},
         "the image does not fit the instrument",
         "does not fit the memory of the TCD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OutcomeMeaning(c.outcome), c.meaning) << c.meaning;
        const std::string sentence = OutcomeSentence(c.outcome, kNames);
        EXPECT_NE(sentence.find(c.says), std::string::npos) << sentence;
        // No '{' may be left in any sentence.
        EXPECT_EQ(sentence.find('{'), std::string::npos) << sentence;
        // Apart from system failures, the boxes show a status's own code unchanged.
        EXPECT_EQ(OutcomeBoxCode(c.outcome), c.outcome.code);
    }
}

TEST(Outcome, ASystemRefusalIsTheSerialLayersWithTheSystemsNumber) {
    SerialChannel channel;
    // The port's fault and the system's number 16 are carried on the channel, not in the status.
    channel.systemError = {SerialFault::PortInUse, 16};
    const Outcome connect = ConnectOutcome(kSerialSystemError, channel);
    EXPECT_EQ(connect.layer, StatusLayer::Serial);
    EXPECT_EQ(connect.system.number, 16);
    EXPECT_EQ(OutcomePortFault(connect), SerialFault::PortInUse);
    // The boxes show the system's number negated, as they always have.
    EXPECT_EQ(OutcomeBoxCode(connect), -16);
    EXPECT_EQ(OutcomeSentence(connect, kNames),
              "Port COM3 is in use by another program. Close that program (or its terminal "
              "session) and try again.");
    // The loader's statuses read on the loader's channel the same way.
    EXPECT_EQ(OutcomeOf(StatusLayer::Loader, kSerialSystemError, channel).layer,
              StatusLayer::Serial);
    // A loader status other than a system error carries no port fault.
    EXPECT_EQ(OutcomeOf(StatusLayer::Loader, kBSLFirmwareRefused, channel).system.kind,
              SerialFault::None);
}

// The connect, collect and restore paths each decide the layer from the status alone, since the
// empty channel carries no system failure.
TEST(Outcome, TheConnectionAndTheRestoreSortTheirStatusesIntoLayers) {
    const SerialChannel channel;
    EXPECT_EQ(ConnectOutcome(kProfileNotUpdatable, channel).layer, StatusLayer::Profile);
    EXPECT_EQ(ConnectOutcome(kDeviceNotListening, channel).layer, StatusLayer::Device);
    EXPECT_EQ(ConnectOutcome(kDeviceNoAnswer, channel).layer, StatusLayer::Device);
    // A device that does not answer is not told as a port fault.
    EXPECT_EQ(OutcomePortFault(ConnectOutcome(kDeviceNoAnswer, channel)), SerialFault::None);
    EXPECT_EQ(CollectOutcome(kSettingsUnsteady, channel).layer, StatusLayer::SettingsFile);
    EXPECT_EQ(RestoreOutcome(kSettingsFileNotFound).layer, StatusLayer::SettingsFile);
    EXPECT_EQ(RestoreOutcome(kSettingsFileBadHandle).layer, StatusLayer::SettingsFile);
    EXPECT_EQ(RestoreOutcome(kProfileSerialRefused).layer, StatusLayer::Profile);
    EXPECT_EQ(RestoreOutcome(kDeviceSomeFailed).layer, StatusLayer::Device);
}

TEST(Outcome, AStatusTheTableDoesNotKnowStillSaysWhatToDoWithItsNumber) {
    // -99 is in no layer's table, so its meaning comes back empty.
    const Outcome unknown{StatusLayer::Device, -99, {}};
    EXPECT_TRUE(OutcomeMeaning(unknown).empty());
    // Its sentence is the general advice with the number appended in brackets.
    EXPECT_EQ(OutcomeSentence(unknown, kNames),
              "Check the connection to the TCD on COM3 and try again. [error -99]");
    // A success has no sentence at all.
    EXPECT_TRUE(OutcomeSentence({StatusLayer::Update, kUpdateOk, {}}, kNames).empty());
}

} // namespace
