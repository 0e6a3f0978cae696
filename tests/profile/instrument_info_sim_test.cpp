// GetInstInfo and SetInstInfo against the simulated instruments: every type's
// settings collected with its selection word, written back after they were
// lost and collected again; the orders of the two; and the rules that decide
// a run's result when some settings fail.

#include "profile/info_settings.h"
#include "profile/instrument_info.h"

#include "profile/profile_sim_test.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The instrument's settings store key of a setting ("i" is the name).
std::string StoreKey(const InfoSetting& setting) {
    // Name is the one setting mapped to a key other than its command word; every other setting
    // uses the word itself.
    return setting.bit == kInfoName ? "name" : setting.word;
}

using Values = std::map<std::string, std::string>;

// The values of `selection` held in `info`, keyed as the instrument keeps them.
Values HeldValues(InstrumentInfo& info, std::uint32_t selection) {
    Values values;
    // Walks the settings in collect order and keeps those whose bit is in the selection and that
    // have a table entry, so bits without one are skipped.
    for (const std::uint32_t bit : kInfoCollectOrder) {
        const InfoSetting* setting = InfoSettingOf(bit);
        if ((selection & bit) == 0 || setting == nullptr) {
            continue;
        }
        const std::string key = StoreKey(*setting);
        // Each kind is flattened to string keys as the simulator stores them: a text under its
        // key, a number in decimal, a list as key.0, key.1 and so on, and hadj and tau as two
        // keys.
        switch (setting->kind) {
        case InfoKind::Text:
            values[key] = setting->text(info, 0);
            break;
        case InfoKind::Number:
            values[key] = std::to_string(*setting->number(info));
            break;
        case InfoKind::List:
            // The list stops at its first empty entry, so entries after a gap are never reported.
            for (std::uint32_t n = 0; n < setting->entries && setting->text(info, n)[0] != '\0';
                 ++n) {
                values[key + "." + std::to_string(n)] = setting->text(info, n);
            }
            break;
        case InfoKind::HadjTau:
            values["hadj"] = setting->text(info, 0);
            values["tau"] = std::to_string(*setting->number(info));
            break;
        }
    }
    return values;
}

// What the instrument keeps under the keys of `held`.
Values StoredValues(const Simulator& sim, const Values& held) {
    Values stored;
    for (const auto& entry : held) {
        // Only the keys held locally are looked up, so settings the selection leaves out are not
        // compared.
        stored[entry.first] = sim.setting(entry.first);
    }
    return stored;
}

// One instrument type, the version it runs, and the selection word InstInfoSelection must give for
// it.
struct TypeCase {
    const char* type;
    const char* version;
    DeviceType deviceType;
    std::uint32_t selection;
};

// Shown by type, not as bytes.
void PrintTo(const TypeCase& c, std::ostream* out) {
    *out << c.type;
}

// Names each instance after its type string, such as ".../VLITE", instead of a running index.
std::string TypeName(const ::testing::TestParamInfo<TypeCase>& info) {
    return info.param.type;
}

class InstInfoRoundTrip : public ProfileSimTest, public ::testing::WithParamInterface<TypeCase> {};

// The way an update uses them: collect, lose them in a reflash, restore,
// and collect again from the restored instrument.
TEST_P(InstInfoRoundTrip, CollectsRestoresAndCollectsTheSameValues) {
    const TypeCase& c = GetParam();
    ASSERT_EQ(start(InstrumentConfig(c.type, c.version)), 1);
    // The selection word is checked first, so a changed table fails here rather than somewhere in
    // the round trip.
    ASSERT_EQ(InstInfoSelection(c.deviceType), c.selection);
    EXPECT_EQ(profile.settingsType, static_cast<std::uint8_t>(c.deviceType));

    ASSERT_EQ(GetInstInfo(profile, c.selection), 1) << log.text();
    // held records the bits collected; with every setting answering, it equals the selection.
    EXPECT_EQ(profile.instrumentInfo.held, c.selection);
    EXPECT_EQ(profile.instrumentInfo.type, static_cast<std::uint8_t>(c.deviceType));
    const Values collected = HeldValues(profile.instrumentInfo, c.selection);
    // The collected values are compared key by key with the simulator's store.
    EXPECT_EQ(collected, StoredValues(*sim, collected));

    for (const auto& entry : collected) {
        // Blanking each stored value makes the settings lost, so SetInstInfo must write every one
        // of them back.
        sim->setSetting(entry.first, "");
    }
    ASSERT_EQ(SetInstInfo(profile, c.selection), 1) << log.text();
    EXPECT_EQ(StoredValues(*sim, collected), collected);

    // Clearing the record makes the second collect start from nothing, so a match shows the values
    // came from the instrument.
    profile.instrumentInfo = InstrumentInfo{};
    ASSERT_EQ(GetInstInfo(profile, c.selection), 1) << log.text();
    EXPECT_EQ(HeldValues(profile.instrumentInfo, c.selection), collected);
}

INSTANTIATE_TEST_SUITE_P(Types, InstInfoRoundTrip,
                         ::testing::Values(TypeCase{"VLITE", "1.18", DeviceType::VLITE, 0x0000807A},
                                           TypeCase{"TP", "1.00", DeviceType::TP, 0x00008192},
                                           TypeCase{"CR70", "1.50", DeviceType::CR70, 0x07000400},
                                           TypeCase{"SM", "1.00", DeviceType::SM, 0x000080B2},
                                           TypeCase{"SXIG", "1.00", DeviceType::SXIG, 0x8002F402},
                                           TypeCase{"R3B", "3.51", DeviceType::R3B, 0x00000C00},
                                           TypeCase{"TCD", "1.04", DeviceType::TCD, 0x00000003},
                                           TypeCase{"FC", "1.30", DeviceType::FC, 0x00FC8013},
                                           TypeCase{"VS4", "2.10", DeviceType::VS4, 0x78008802}),
                         TypeName);

class InstInfoTest : public ProfileSimTest {};

TEST_F(InstInfoTest, CollectAndRestoreKeepTheirOwnOrders) {
    ASSERT_EQ(start(InstrumentConfig("VLITE", "1.18")), 1);
    std::size_t from = mark();
    // Collect and restore orders differ: the serial number is read second but written first.
    ASSERT_EQ(GetInstInfo(profile, kInfoSelectionVLITE), 1);
    EXPECT_EQ(since(from), (std::vector<std::string>{"get -lang", "get -sn", "get -contr",
                                                     "get -fvals", "get -uvals", "get -build"}));
    from = mark();
    ASSERT_EQ(SetInstInfo(profile, kInfoSelectionVLITE), 1);
    EXPECT_EQ(since(from),
              (std::vector<std::string>{"set -sn VL-118042", "set -lang 1", "set -contr 42",
                                        "set -fvals 1.000 0.000 1.000", "set -uvals 0.5 0.5",
                                        "set -build VL-B1182"}));
    EXPECT_TRUE(log.contains("SetInstInfo set device serial number to \"VL-118042\" ("));
    EXPECT_TRUE(log.contains("SetInstInfo set device language to \"1\" ("));
    // Numbers and texts are logged by separate readers, GetValueLong and GetValueString.
    EXPECT_TRUE(log.contains("GetValueLong found get -contr \"42\" ("));
    EXPECT_TRUE(log.contains("GetValueString found get -build \"VL-B1182\" ("));
}

TEST_F(InstInfoTest, HadjIsReadBeforeTauAndWrittenAfterIt) {
    ASSERT_EQ(start(InstrumentConfig("VS4", "2.10")), 1);
    std::size_t from = mark();
    ASSERT_EQ(GetInstInfo(profile, kInfoHadjTau), 1);
    EXPECT_EQ(since(from), (std::vector<std::string>{"get -hadj", "get -tau"}));
    from = mark();
    ASSERT_EQ(SetInstInfo(profile, kInfoHadjTau), 1);
    EXPECT_EQ(since(from), (std::vector<std::string>{"set -tau 12", "set -hadj 1.5 -0.5"}));
    EXPECT_TRUE(log.contains("SetInstInfo set tau to \"12\" ("));
    EXPECT_TRUE(log.contains("SetInstInfo set hadj to \"1.5 -0.5\" ("));

    // Without hadj, tau is not asked.
    sim->setSetting("hadj", "");
    profile.instrumentInfo = InstrumentInfo{};
    from = mark();
    // With hadj empty the collect fails with a negative status, tau is never asked, and held stays
    // 0.
    EXPECT_LT(GetInstInfo(profile, kInfoHadjTau), 0);
    EXPECT_EQ(since(from), (std::vector<std::string>{"get -hadj"}));
    EXPECT_EQ(profile.instrumentInfo.held, 0U);
}

TEST_F(InstInfoTest, EmptySelectionsAndBitsThatNameNoSettingSendNothing) {
    ASSERT_EQ(start(InstrumentConfig("TCD", "1.04")), 1);
    const std::size_t from = mark();
    // A zero selection returns 0 and logs a warning; 0x10004 and 0x10204 return 1, yet their bits
    // name no setting, so nothing is sent and held stays 0.
    EXPECT_EQ(GetInstInfo(profile, 0), 0);
    EXPECT_EQ(SetInstInfo(profile, 0), 0);
    EXPECT_EQ(GetInstInfo(profile, 0x10004), 1);
    EXPECT_EQ(SetInstInfo(profile, 0x10204), 1);
    EXPECT_TRUE(since(from).empty());
    EXPECT_TRUE(log.contains("GetInstInfo should be called with non-zero flags"));
    EXPECT_TRUE(log.contains("SetInstInfo should be called with non-zero flags"));
    EXPECT_EQ(profile.instrumentInfo.held, 0U);
}

TEST_F(InstInfoTest, AListEndsAtItsFirstMissingEntryButFailsWhenEntryZeroIsMissing) {
    ASSERT_EQ(start(InstrumentConfig("VS4", "2.10")), 1);
    sim->setSetting("user.3", "frost point"); // after a gap: never reached
    // The instrument has user.0 and user.1, so the collect stops at entry 2 and leaves the local
    // entry 2 as it was.
    profile.instrumentInfo.user[2].assign("kept");
    ASSERT_EQ(GetInstInfo(profile, kInfoUserList), 1);
    EXPECT_EQ(profile.instrumentInfo.user[0], "dew point");
    EXPECT_EQ(profile.instrumentInfo.user[1], "wet bulb");
    EXPECT_EQ(profile.instrumentInfo.user[2], "kept");
    EXPECT_EQ(profile.instrumentInfo.user[3], "");

    sim->setSetting("eqn.0", "");
    // An empty first entry fails the whole list with kDeviceEmptyAnswer, and held keeps only the
    // user list from the earlier collect.
    EXPECT_EQ(GetInstInfo(profile, kInfoEqnList), kDeviceEmptyAnswer);
    EXPECT_EQ(profile.instrumentInfo.held, kInfoUserList);
    EXPECT_TRUE(log.contains("GetInstInfo could not collect all settings"));
}

TEST_F(InstInfoTest, AFailureInTheMiddleGivesSomeFailedAndTheRestIsStillHandled) {
    ASSERT_EQ(start(InstrumentConfig("SM", "1.00")), 1);
    ASSERT_TRUE(sim->addFault("errors=3")); // every try of the first command
    // The serial number fails on every try but the run goes on, so the result is kDeviceSomeFailed
    // and held lacks only that bit.
    EXPECT_EQ(GetInstInfo(profile, kInfoSelectionSM), kDeviceSomeFailed);
    EXPECT_EQ(profile.instrumentInfo.held, kInfoSelectionSM & ~kInfoSerialNumber);
    EXPECT_EQ(profile.instrumentInfo.build, "SM-B0301");

    ASSERT_TRUE(sim->addFault("errors=3"));
    const std::size_t from = mark();
    EXPECT_EQ(SetInstInfo(profile, kInfoSelectionSM), kDeviceSomeFailed);
    // The last command sent is still the build, which shows the restore went on past the failure.
    EXPECT_EQ(since(from).back(), "set -build SM-B0301");
    EXPECT_TRUE(log.contains("SetInstInfo could not restore all settings"));
}

TEST_F(InstInfoTest, AFailingLastSettingGivesItsOwnStatus) {
    ASSERT_EQ(start(InstrumentConfig("SM", "1.00")), 1);
    ASSERT_EQ(GetInstInfo(profile, kInfoSelectionSM), 1);
    ASSERT_TRUE(sim->addFault("errors=3"));
    // When the one selected setting fails, its own status comes back instead of kDeviceSomeFailed.
    EXPECT_EQ(GetInstInfo(profile, kInfoSerialNumber), kDeviceErrorAnswer);
    // A serial number the instrument refuses is told apart.
    ASSERT_TRUE(sim->addFault("errors=3"));
    EXPECT_EQ(SetInstInfo(profile, kInfoSerialNumber), kProfileSerialRefused);
    // The build is handled last; its failure is not "some failed".
    sim->setSetting("build", "");
    EXPECT_EQ(GetInstInfo(profile, kInfoSelectionSM), kDeviceEmptyAnswer);
}

TEST_F(InstInfoTest, AnEchoingInstrumentStopsTheRunAfterTheFailingCommand) {
    ASSERT_EQ(start(InstrumentConfig("FC", "1.30")), 1);
    ASSERT_EQ(GetInstInfo(profile, kInfoSelectionFC), 1);
    ASSERT_TRUE(sim->addFault("echo"));
    std::size_t from = mark();
    // An echo stops the run at once: only the first command is sent, and kDeviceEcho is returned.
    EXPECT_EQ(GetInstInfo(profile, kInfoSelectionFC), kDeviceEcho);
    EXPECT_EQ(since(from), (std::vector<std::string>{"get -sn"}));
    from = mark();
    EXPECT_EQ(SetInstInfo(profile, kInfoSelectionFC), kDeviceEcho);
    EXPECT_EQ(since(from), (std::vector<std::string>{"set -sn FC-123001"}));
    // Within a list too.
    from = mark();
    EXPECT_EQ(SetInstInfo(profile, kInfoCalList), kDeviceEcho);
    EXPECT_EQ(since(from), (std::vector<std::string>{"set -cal 0 1 0.98 0.01"}));
}

TEST_F(InstInfoTest, AnInstrumentThatStopsAnsweringEndsTheRun) {
    ASSERT_EQ(start(InstrumentConfig("TP", "1.00"), 1), 1);
    ASSERT_TRUE(sim->addFault("silent"));
    const std::size_t from = mark();
    EXPECT_EQ(GetInstInfo(profile, kInfoSelectionTP), kDeviceNoAnswer);
    // Exactly one command goes out before the run ends with kDeviceNoAnswer.
    EXPECT_EQ(since(from).size(), 1U);
}

// A value that would end its command line early, or add one, never reaches
// the instrument; the other settings are still written.
TEST_F(InstInfoTest, ValuesWithControlCharactersAreRefusedBeforeAnythingIsSent) {
    ASSERT_EQ(start(InstrumentConfig("FC", "1.30")), 1);
    ASSERT_EQ(GetInstInfo(profile, kInfoSelectionFC), 1);
    // A CR in the name and an LF in cal entry 1 would each split a command line; both settings are
    // refused before sending, while cal entry 2 still goes out.
    profile.instrumentInfo.name.assign("A\rset -x");
    profile.instrumentInfo.cal[1].assign("2 1.0\n 9");
    const std::size_t from = mark();
    EXPECT_EQ(SetInstInfo(profile, kInfoSelectionFC), kDeviceSomeFailed);
    for (const std::string& line : since(from)) {
        EXPECT_EQ(line.find("set -i"), std::string::npos) << line;
        EXPECT_EQ(line.find("set -cal 1"), std::string::npos) << line;
    }
    const std::vector<std::string> sent = since(from);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "set -cal 2 3 1.00 0.00"), 1);
    // The refused name never reached the instrument, which keeps its old one.
    EXPECT_EQ(sim->setting("name"), "QUEN01");
    EXPECT_TRUE(log.contains("SetInstInfo refused name \"A\\rset -x\""));
    // Asked for the name alone, the refusal returns kDeviceOutOfRange instead of
    // kDeviceSomeFailed.
    EXPECT_EQ(SetInstInfo(profile, kInfoName), kDeviceOutOfRange);
}

} // namespace
