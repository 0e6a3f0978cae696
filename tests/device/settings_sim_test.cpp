// The settings commands against the instrument simulator: each setting read
// and written on the current and the old firmware, a missing capability that
// sends nothing, ADC calibration checksums and validity, the radio settings,
// DeviceSettings over whole loggers with its early stops and its reconnect,
// and text values that would break the command line.

#include "device/catalogue.h"
#include "device/device_link.h"
#include "device/device_session.h"
#include "device/settings_commands.h"

#include "device/sim_link_test.h"
#include "sim/simulator.h"
#include "support/log_capture.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class SettingsTest : public SimLinkTest {
protected:
    // Wraps the base connect so each test can set how many times a serial command is tried. The
    // reconnect tests pass 1, so one silent answer already fails the command instead of being
    // retried.
    void connect(const std::string& type, const std::string& version, bool oldFirmware = false,
                 std::uint32_t tries = 3) {
        LinkOptions options;
        options.serialTries = tries;
        SimLinkTest::connect(type, version, oldFirmware, &options);
    }
};

// Every setting value of a record, for comparing two of them.
std::string SettingsText(const DeviceInfo& i) {
    // Text fields are joined with "|" and array bytes with spaces. A value that lands in the wrong
    // field changes the text, and a failed comparison shows which field differs.
    std::string text = std::string(i.deviceName.view()) + "|" + std::string(i.serialNumber.view()) +
                       "|" + std::string(i.buildInfo.view()) + "|" +
                       std::string(i.radioVersion.view());
    for (const std::int32_t n : {i.measurementInterval, i.padc, i.dataParameter, i.radioMode,
                                 i.radioChannel, i.radioSubchannel}) {
        text += "|" + std::to_string(n);
    }
    // Takes pointers, so the five byte arrays go through one loop. Each byte is printed as a
    // number, so zero bytes stay visible.
    for (const auto* bytes :
         {&i.ports, &i.adc30Slopes, &i.adc30Offsets, &i.adc15Slopes, &i.adc15Offsets}) {
        for (const std::uint8_t b : *bytes) {
            text += " " + std::to_string(b);
        }
    }
    return text;
}

// One setting: how to read or write it through the link's info, the store
// key the simulator keeps it under, and the values written and read back.
struct SettingCase {
    // Printed with every failed expectation, so the failing setting can be told apart inside the
    // shared loop.
    const char* what;
    // Called with kDirectionWrite or kDirectionRead and returns the command's result code; 1 means
    // success.
    std::function<int(DeviceLink&, int)> command;
    std::function<void(DeviceInfo&)> change; // puts the value to write into the info
    const char* key;
    const char* written; // the simulator's stored value after the write
    const char* line;    // the command line the write sends
};

// One entry per KV30 setting that can be both written and read back. The test below walks them in
// order on a single connection, so each write also changes what the simulator holds for the
// following cases.
std::vector<SettingCase> Kv30Settings() {
    return {
        {"name", [](DeviceLink& l, int d) { return NameCommand(l, &l.info.deviceName, d); },
         [](DeviceInfo& i) { i.deviceName.assign("RIVER2"); }, "name", "RIVER2", "set -i RIVER2"},
        {"serial number",
         [](DeviceLink& l, int d) { return SNCommand(l, &l.info.serialNumber, d); },
         [](DeviceInfo& i) { i.serialNumber.assign("K30-777"); }, "sn", "K30-777",
         "set -sn K30-777"},
        {"interval",
         [](DeviceLink& l, int d) { return WakeCommand(l, &l.info.measurementInterval, d); },
         [](DeviceInfo& i) { i.measurementInterval = 600; }, "w", "600", "set -w 600"},
        {"padc", [](DeviceLink& l, int d) { return PADCCommand(l, &l.info.padc, d); },
         [](DeviceInfo& i) { i.padc = 50; }, "padc", "50", "set -padc 50"},
        {"ports", [](DeviceLink& l, int d) { return PortsCommand(l, &l.info.ports, d); },
         [](DeviceInfo& i) {
             // 255 is the largest value a port byte can hold, so the full byte range crosses the
             // command line.
             i.ports = {1, 2, 3, 4, 255};
         },
         "ports", "1 2 3 4 255", "set -ports 1 2 3 4 255"},
        {"data parameter",
         [](DeviceLink& l, int d) { return DataParameterCommand(l, &l.info.dataParameter, d); },
         [](DeviceInfo& i) { i.dataParameter = -3; }, "data", "-3", "set -data -3"},
        {"build", [](DeviceLink& l, int d) { return QuenBuildCommand(l, &l.info.buildInfo, d); },
         [](DeviceInfo& i) { i.buildInfo.assign("K30B-0200"); }, "build", "K30B-0200",
         "set -build K30B-0200"},
        {"radio mode", [](DeviceLink& l, int d) { return RmodeCommand(l, &l.info.radioMode, d); },
         [](DeviceInfo& i) { i.radioMode = 4; }, "r", "4", "set -r 4"},
        {"adc30",
         [](DeviceLink& l, int d) {
             // Passes kAdcRange30 so the "-adc30" factors are used. The slopes and offsets are
             // separate arrays but go out interleaved.
             return ADCcalCommand(l, kAdcRange30, &l.info.adc30Slopes, &l.info.adc30Offsets, d);
         },
         [](DeviceInfo& i) {
             i.adc30Slopes = {10, 20, 30, 40, 50};
             i.adc30Offsets = {1, 2, 3, 4, 5};
         },
         "adc30", "10 1 20 2 30 3 40 4 50 5 165", "set -adc30 10 1 20 2 30 3 40 4 50 5 165"},
    };
}

TEST_F(SettingsTest, EverySettingOfAKv30IsWrittenAndReadBack) {
    connect("KV30", "1.23");
    for (const SettingCase& c : Kv30Settings()) {
        // Keeps the record as it was before the change. The read below starts from it and must put
        // the written value back on its own.
        const DeviceInfo original = link.info;
        c.change(link.info);
        const DeviceInfo written = link.info;
        // Counts the lines received so far, so since() returns only what this write sent.
        const std::size_t before = mark();
        EXPECT_EQ(c.command(link, kDirectionWrite), 1) << c.what;
        // The write must send exactly one line, and it must match the table text.
        EXPECT_EQ(since(before), std::vector<std::string>{c.line}) << c.what;
        EXPECT_EQ(sim->setting(c.key), c.written) << c.what;

        // Goes back to the unchanged record before reading. A read that did nothing would then
        // fail the comparison instead of passing on the value left by the write.
        link.info = original;
        EXPECT_EQ(c.command(link, kDirectionRead), 1) << c.what;
        // Compares every setting, not just this one. A read that overwrote a neighbouring field
        // would fail here too.
        EXPECT_EQ(SettingsText(link.info), SettingsText(written)) << c.what;
    }
}

// Apart from the name set here, the expected values are what the simulated KV30 holds before any
// write.
TEST_F(SettingsTest, ReadsTheSimulatedKv30Values) {
    connect("KV30", "1.23");
    sim->setSetting("name", "RIVER1");
    DeviceInfo& info = link.info;
    EXPECT_EQ(NameCommand(link, &info.deviceName, kDirectionRead), 1);
    EXPECT_EQ(info.deviceName, "RIVER1");
    EXPECT_EQ(SNCommand(link, &info.serialNumber, kDirectionRead), 1);
    EXPECT_EQ(info.serialNumber, "K30-012345");
    EXPECT_EQ(WakeCommand(link, &info.measurementInterval, kDirectionRead), 1);
    EXPECT_EQ(info.measurementInterval, 300);
    EXPECT_EQ(PADCCommand(link, &info.padc, kDirectionRead), 1);
    EXPECT_EQ(info.padc, 60);
    EXPECT_EQ(PortsCommand(link, &info.ports, kDirectionRead), 1);
    // The ports come back as five separate bytes.
    EXPECT_EQ(info.ports, (std::array<std::uint8_t, 5>{3, 1, 1, 0, 2}));
    EXPECT_EQ(DataParameterCommand(link, &info.dataParameter, kDirectionRead), 1);
    EXPECT_EQ(info.dataParameter, 7);
    EXPECT_EQ(QuenBuildCommand(link, &info.buildInfo, kDirectionRead), 1);
    EXPECT_EQ(info.buildInfo, "K30B-0117");
    EXPECT_EQ(RmodeCommand(link, &info.radioMode, kDirectionRead), 1);
    EXPECT_EQ(info.radioMode, 1);
    EXPECT_EQ(TraitCommand(link, &info.trait, kDirectionRead), 1);
    EXPECT_EQ(info.trait, kTraitRadio); // trait number 254
    EXPECT_EQ(
        ADCcalCommand(link, kAdcRange15, &info.adc15Slopes, &info.adc15Offsets, kDirectionRead), 1);
    EXPECT_EQ(info.adc15Slopes, (AdcFactors{60, 61, 62, 63, 64}));
    EXPECT_EQ(info.adc15Offsets, (AdcFactors{1, 1, 1, 1, 1}));
    // The checksum at the end of the logged line follows the same byte sum as the write:
    // 60+61+62+63+64+5×1 = 315, and 315 mod 256 = 59.
    EXPECT_TRUE(log.contains("ADCcalCommand found (valid) -adc15 60 1 61 1 62 1 63 1 64 1 59"));
}

// A command the logger cannot do must return -1 in both directions, before anything reaches the
// line.
TEST_F(SettingsTest, MissingCapabilityRefusesWithoutSendingAnything) {
    connect("KV3B", "1.50"); // no ADC, data parameter, build, radio mode or radio
    DeviceInfo& info = link.info;
    const std::size_t before = mark();
    for (const int direction : {kDirectionRead, kDirectionWrite}) {
        EXPECT_EQ(
            ADCcalCommand(link, kAdcRange30, &info.adc30Slopes, &info.adc30Offsets, direction), -1);
        EXPECT_EQ(DataParameterCommand(link, &info.dataParameter, direction), -1);
        EXPECT_EQ(QuenBuildCommand(link, &info.buildInfo, direction), -1);
        EXPECT_EQ(RmodeCommand(link, &info.radioMode, direction), -1);
        // The mask asks for the channel. On refusal it must come back as 0, so the caller sees
        // nothing was handled.
        std::uint32_t mask = kHaveRadioChannel;
        EXPECT_EQ(MSRadioCommand(link, &info.radioChannel, nullptr, nullptr, direction, &mask), -1);
        EXPECT_EQ(mask, 0U);
    }
    // Checked once, after both directions, so no refusal in either pass sent a line.
    EXPECT_TRUE(since(before).empty());

    // Connecting again starts a new simulator, so its received lines hold only this connection's
    // login.
    connect("FH", "1.10"); // no ports
    info.ports = {9, 9, 9, 9, 9};
    EXPECT_EQ(PortsCommand(link, &info.ports, kDirectionRead), -1);
    // The refused read does not leave the old 9s behind; the ports come back zeroed.
    EXPECT_EQ(info.ports, (std::array<std::uint8_t, 5>{}));
    EXPECT_TRUE(sim->commandsReceived().size() == 1); // the login's "get -ver" only
}

// Old KV3 firmware uses its own command forms: "set -p" for padc, and a "hertz" query to read it
// back.
TEST_F(SettingsTest, OldKv3FirmwareUsesItsOwnCommands) {
    connect("KV3", "1.70", true);
    ASSERT_EQ(link.info.newFirmware, 0);
    DeviceInfo& info = link.info;
    // The version is set to 1.70 by hand and the capabilities are recomputed from it. The
    // following commands then choose the old forms for that version.
    info.firmwareVersion = 170;
    UpdateCapabilities(link);

    std::size_t before = mark();
    info.measurementInterval = 120;
    EXPECT_EQ(WakeCommand(link, &info.measurementInterval, kDirectionWrite), 1);
    info.padc = 55;
    EXPECT_EQ(PADCCommand(link, &info.padc, kDirectionWrite), 1);
    info.deviceName.assign("OLDONE");
    EXPECT_EQ(NameCommand(link, &info.deviceName, kDirectionWrite), 1);
    // All three writes use "set" lines, but padc goes out as "-p" rather than "-padc".
    EXPECT_EQ(since(before),
              (std::vector<std::string>{"set -w 120", "set -p 55", "set -i OLDONE"}));
    EXPECT_EQ(sim->setting("w"), "120");

    info.padc = 0;
    // Clears padc first, so only the "hertz" read can bring back 55.
    EXPECT_EQ(PADCCommand(link, &info.padc, kDirectionRead), 1);
    EXPECT_EQ(info.padc, 55);
    // Exactly one "hertz" query was sent for the read.
    EXPECT_EQ(Count(*sim, "hertz"), 1);

    // No serial number can be written, and before 1.65 there is no "hertz".
    before = mark();
    // The old firmware cannot write a serial number, so the write is refused (-1).
    EXPECT_EQ(SNCommand(link, &info.serialNumber, kDirectionWrite), -1);
    // Lowered without calling UpdateCapabilities again. The refusal that follows comes from the
    // version number itself.
    info.firmwareVersion = 164;
    EXPECT_EQ(PADCCommand(link, &info.padc, kDirectionRead), -1);
    // The refused read leaves padc at -1 rather than the 55 it held.
    EXPECT_EQ(info.padc, -1);
    EXPECT_TRUE(since(before).empty());
}

// The simulator is made to answer the ports read with the values set here.
TEST_F(SettingsTest, PortValuesAboveOneByteAreKeptAs255) {
    connect("KV30", "1.23");
    sim->setSetting("ports", "3 300 1 0 2");
    EXPECT_EQ(PortsCommand(link, &link.info.ports, kDirectionRead), 1);
    // Each port value is kept in one byte; 300 does not fit and is stored as 255, the others are
    // kept unchanged.
    EXPECT_EQ(link.info.ports, (std::array<std::uint8_t, 5>{3, 255, 1, 0, 2}));

    sim->setSetting("ports", "3 1 1");
    // Too few values fail the read with -30 rather than padding the missing ports.
    EXPECT_EQ(PortsCommand(link, &link.info.ports, kDirectionRead), -30);
    EXPECT_TRUE(log.contains("PortsCommand only found 3 of 5 ports"));
}

// Each case sets the simulator's "-adc30" answer and checks three things: the result, the slopes
// stored, and a piece of the log line.
TEST_F(SettingsTest, AdcFactorsAreCheckedForRangeAndChecksum) {
    struct Case {
        const char* answer;
        int result;
        AdcFactors slopes;
        const char* logged;
    };
    // Case 1 is valid: its sum is 165. Case 2 has a matching checksum (155) but a slope of 0, and
    // is not valid. Case 3's 300 is stored as 255 and still fails. Case 4 is off by one in the
    // checksum. Case 5 has only 10 numbers. In case 6, 99999999999 stops parsing at the first
    // number.
    const std::vector<Case> cases = {
        {"10 1 20 2 30 3 40 4 50 5 165", 1, {10, 20, 30, 40, 50}, "(valid)"},
        {"0 1 20 2 30 3 40 4 50 5 155", -1, {0, 20, 30, 40, 50}, "(not valid)"},
        {"300 1 20 2 30 3 40 4 50 5 155", -1, {255, 20, 30, 40, 50}, "(not valid)"},
        {"10 1 20 2 30 3 40 4 50 5 164", -1, {10, 20, 30, 40, 50}, "(not valid)"},
        {"10 1 20 2 30 3 40 4 50 5", -30, {}, "only found 10 of 11 cal -adc30 factors"},
        {"99999999999 1 20 2 30 3 40 4 50 5 164", -30, {}, "only found 0 of 11"},
    };
    connect("KV30", "1.23");
    for (const Case& c : cases) {
        sim->setSetting("adc30", c.answer);
        // Fresh arrays each time, so a case that parses nothing is checked against all zeros and
        // not against the previous case.
        AdcFactors slopes{};
        AdcFactors offsets{};
        EXPECT_EQ(ADCcalCommand(link, kAdcRange30, &slopes, &offsets, kDirectionRead), c.result)
            << c.answer;
        EXPECT_EQ(slopes, c.slopes) << c.answer;
        EXPECT_TRUE(log.contains(c.logged)) << c.answer;
    }
    AdcFactors slopes{};
    // Range 3 is not kAdcRange30 or kAdcRange15 and is refused with -11. The same array is passed
    // for both outputs here.
    EXPECT_EQ(ADCcalCommand(link, 3, &slopes, &slopes, kDirectionRead), -11);
}

// The FC answers with a single slope/offset pair and writes one pair, instead of five.
TEST_F(SettingsTest, ShortFormAdcCalibrationSendsOnePair) {
    connect("FC", "1.10");
    AdcFactors slopes{};
    AdcFactors offsets{};
    EXPECT_EQ(ADCcalCommand(link, kAdcRange30, &slopes, &offsets, kDirectionRead), 1);
    // The read fills only element 0 of each array.
    EXPECT_EQ(slopes[0], 130);
    EXPECT_EQ(offsets[0], 5);
    slopes = {200, 7, 7, 7, 7};
    offsets = {100, 7, 7, 7, 7};
    const std::size_t before = mark();
    EXPECT_EQ(ADCcalCommand(link, kAdcRange15, &slopes, &offsets, kDirectionWrite), 1);
    // Only element 0 of each array goes out; the 7s are ignored. The checksum wraps to one byte:
    // 200+100 = 300, and 300 mod 256 = 44.
    EXPECT_EQ(since(before), std::vector<std::string>{"set -adc15 200 100 44"});
    EXPECT_EQ(sim->setting("adc15"), "200 100 44");
}

TEST_F(SettingsTest, RadioSettingsOfALogger) {
    connect("KV30", "1.23");
    DeviceInfo& info = link.info;
    // The mask says which radio values to handle. On return it holds the ones that succeeded.
    std::uint32_t mask = kHaveRadioChannel | kHaveRadioSubchannel | kHaveRadioVersion;
    EXPECT_EQ(MSRadioCommand(link, &info.radioChannel, &info.radioSubchannel, &info.radioVersion,
                             kDirectionRead, &mask),
              1);
    EXPECT_EQ(mask, kHaveRadioChannel | kHaveRadioSubchannel | kHaveRadioVersion);
    EXPECT_EQ(info.radioChannel, 1);
    EXPECT_EQ(info.radioVersion, "1A07");

    // Only the subchannel asked for: only it is read.
    sim->setSetting("radio.subchannel", "4660");
    std::size_t before = mark();
    mask = kHaveRadioSubchannel;
    // The channel pointer is given but its bit is clear, so only "get -rsch" may go out.
    EXPECT_EQ(MSRadioCommand(link, &info.radioChannel, &info.radioSubchannel, nullptr,
                             kDirectionRead, &mask),
              1);
    EXPECT_EQ(since(before), std::vector<std::string>{"get -rsch"});
    EXPECT_EQ(info.radioSubchannel, 4660);

    // Written in hexadecimal; a channel out of range is refused before sending.
    before = mark();
    info.radioChannel = 5;
    // The subchannel goes out in hexadecimal: 0xBEEF is sent as "BEEF". The simulator stores it in
    // decimal as 48879.
    info.radioSubchannel = 0xBEEF;
    mask = kHaveRadioChannel | kHaveRadioSubchannel;
    EXPECT_EQ(MSRadioCommand(link, &info.radioChannel, &info.radioSubchannel, nullptr,
                             kDirectionWrite, &mask),
              1);
    // Channel first, then subchannel, each on its own line.
    EXPECT_EQ(since(before), (std::vector<std::string>{"set -rch 5", "set -rsch BEEF"}));
    EXPECT_EQ(sim->setting("radio.subchannel"), "48879");
    before = mark();
    info.radioChannel = 7;
    mask = kHaveRadioChannel | kHaveRadioSubchannel;
    // Channel 7 is refused before any line is sent. The subchannel is still written, and the
    // result is -35, as for partial success.
    EXPECT_EQ(MSRadioCommand(link, &info.radioChannel, &info.radioSubchannel, nullptr,
                             kDirectionWrite, &mask),
              -35);
    // Only the subchannel bit stays set, reporting what was written.
    EXPECT_EQ(mask, kHaveRadioSubchannel);
    EXPECT_EQ(since(before), std::vector<std::string>{"set -rsch BEEF"});
}

TEST_F(SettingsTest, RadioAnswersThatAreNotUnderstoodAreNoSuccess) {
    connect("KV30", "1.23");
    DeviceInfo& info = link.info;
    // An answer out of range fails like one that cannot be parsed: -30, and the mask is cleared.
    sim->setSetting("radio.channel", "9"); // above the highest channel
    std::uint32_t mask = kHaveRadioChannel;
    EXPECT_EQ(MSRadioCommand(link, &info.radioChannel, nullptr, nullptr, kDirectionRead, &mask),
              -30);
    EXPECT_EQ(mask, 0U);
    EXPECT_TRUE(log.contains("MSRadioCommand could not find rch"));

    // A version answer that is not understood clears only the version bit. The subchannel is still
    // read, and the result is -35.
    sim->setSetting("rver", "1A0G7");
    mask = kHaveRadioSubchannel | kHaveRadioVersion;
    EXPECT_EQ(MSRadioCommand(link, nullptr, &info.radioSubchannel, &info.radioVersion,
                             kDirectionRead, &mask),
              -35);
    EXPECT_EQ(mask, kHaveRadioSubchannel);
}

// The write on KV3 firmware 2.10 must succeed, keep its bit, and leave the new channel in the
// simulator.
TEST_F(SettingsTest, KV3ConfirmsARadioChannelTwice) {
    connect("KV3", "2.10");
    link.info.radioChannel = 2;
    std::uint32_t mask = kHaveRadioChannel;
    EXPECT_EQ(
        MSRadioCommand(link, &link.info.radioChannel, nullptr, nullptr, kDirectionWrite, &mask), 1);
    EXPECT_EQ(mask, kHaveRadioChannel);
    EXPECT_EQ(sim->setting("radio.channel"), "2");
}

TEST_F(SettingsTest, NoRadioModuleFoundByTheRadioCommandAndTheTrait) {
    connect("KV30", "1.05"); // the trait cannot be asked for yet
    // "No Radio" as the version answer makes the whole call fail with -45 and clears the mask. The
    // channel is then never asked for.
    sim->setSetting("rver", "No Radio");
    DeviceInfo& info = link.info;
    std::uint32_t mask = kHaveRadioChannel | kHaveRadioSubchannel | kHaveRadioVersion;
    EXPECT_EQ(MSRadioCommand(link, &info.radioChannel, &info.radioSubchannel, &info.radioVersion,
                             kDirectionRead, &mask),
              -45);
    EXPECT_EQ(mask, 0U);
    EXPECT_TRUE(log.contains("MSRadioCommand couldn't find a radio"));
    EXPECT_EQ(Count(*sim, "get -rch"), 0);

    // On 1.05 the trait read returns 0 and kTraitKnown while the radio version says "No Radio".
    // Once the version names a module it returns 1 and kTraitRadio. The trait cannot be written
    // (-12).
    EXPECT_EQ(TraitCommand(link, &info.trait, kDirectionRead), 0);
    EXPECT_EQ(info.trait, kTraitKnown);

    sim->setSetting("rver", "1A07");
    EXPECT_EQ(TraitCommand(link, &info.trait, kDirectionRead), 1);
    EXPECT_EQ(info.trait, kTraitRadio);
    EXPECT_EQ(TraitCommand(link, &info.trait, kDirectionWrite), -12);
}

// Each value below is refused before anything is sent. A line break inside a value would otherwise
// start a second command on the instrument.
TEST_F(SettingsTest, ControlCharactersNeverReachTheCommandLine) {
    connect("KV30", "1.23");
    DeviceInfo& info = link.info;
    const std::size_t before = mark();
    // The carriage return would end the line early and send "set -i X" as a command of its own.
    info.serialNumber.assign("A1\rset -i X");
    EXPECT_EQ(SNCommand(link, &info.serialNumber, kDirectionWrite), -11);
    info.buildInfo.assign("B\x01");
    EXPECT_EQ(QuenBuildCommand(link, &info.buildInfo, kDirectionWrite), -11);
    info.deviceName.assign("A\rB");
    // Names have their own codes: -50 for the carriage return, and -52 for the name "get".
    EXPECT_EQ(NameCommand(link, &info.deviceName, kDirectionWrite), -50);
    info.deviceName.assign("get");
    EXPECT_EQ(NameCommand(link, &info.deviceName, kDirectionWrite), -52);
    // A negative interval is refused with -11.
    info.measurementInterval = -5;
    EXPECT_EQ(WakeCommand(link, &info.measurementInterval, kDirectionWrite), -11);
    EXPECT_TRUE(since(before).empty());
    // The log shows the refused value with its carriage return escaped as \r.
    EXPECT_TRUE(log.contains("SNCommand refused \"A1\\rset -i X\""));
    EXPECT_TRUE(log.contains("NameCommand: \"A\\rB\" is an illegal device name (error -50)"));
}

TEST_F(SettingsTest, TextValuesAreCutToTheirFields) {
    connect("KV30", "1.23");
    // The simulator answers with texts longer than the fields can hold.
    sim->setSetting("sn", "K30-0123456789ABCDEF");
    sim->setSetting("name", "LONGNAME99");
    EXPECT_EQ(SNCommand(link, &link.info.serialNumber, kDirectionRead), 1);
    // Serial numbers are cut to 15 characters and names to 8. The rest of each answer is dropped,
    // and the read still succeeds.
    EXPECT_EQ(link.info.serialNumber, "K30-0123456789A");
    EXPECT_EQ(NameCommand(link, &link.info.deviceName, kDirectionRead), 1);
    EXPECT_EQ(link.info.deviceName, "LONGNAME");
}

// The loggers' selection words of the settings file.
constexpr std::uint32_t kKv30Selection = 0x0E001F7F;
// The selection word used for a KV3B in the test below.
constexpr std::uint32_t kKv3bSelection = 0x08000077;
// The selection word used for a FieldHub in the test below.
constexpr std::uint32_t kFieldHubSelection = 0x08000D07;

TEST_F(SettingsTest, DeviceSettingsReadsAndWritesAKv30) {
    connect("KV30", "1.23");
    sim->setSetting("name", "RIVER1");
    DeviceInfo info;
    std::uint32_t mask = kKv30Selection;
    // On a full read the mask comes back unchanged, and the same bits are recorded in
    // info.haveMask.
    EXPECT_EQ(DeviceSettings(link, &info, &mask, kDirectionRead), 1);
    EXPECT_EQ(mask, kKv30Selection);
    EXPECT_EQ(info.haveMask, kKv30Selection);
    EXPECT_EQ(info.deviceName, "RIVER1");
    EXPECT_EQ(info.serialNumber, "K30-012345");
    EXPECT_EQ(info.adc30Slopes, (AdcFactors{120, 121, 122, 123, 124}));
    EXPECT_EQ(info.radioVersion, "1A07");
    EXPECT_EQ(info.buildInfo, "K30B-0117");

    // Written back with changes, from a record whose identity is unknown (as
    // one read from a settings file is).
    DeviceInfo restore{};
    // The record starts empty, with no type or version, so DeviceSettings has to rely on what the
    // link learned at connect.
    restore.deviceName.assign("RIVER9");
    restore.serialNumber = info.serialNumber;
    restore.measurementInterval = 60;
    restore.padc = info.padc;
    restore.ports = {0, 0, 0, 0, 1};
    restore.adc30Slopes = info.adc30Slopes;
    restore.adc30Offsets = info.adc30Offsets;
    restore.adc15Slopes = info.adc15Slopes;
    restore.adc15Offsets = info.adc15Offsets;
    restore.buildInfo = info.buildInfo;
    restore.dataParameter = 11;
    restore.radioMode = 2;
    restore.radioChannel = 3;
    restore.radioSubchannel = 77;
    // The radio version is left out of the write selection.
    mask = kKv30Selection & ~kHaveRadioVersion;
    EXPECT_EQ(DeviceSettings(link, &restore, &mask, kDirectionWrite), 1);
    // The version and trait bits are not reported on a write, even though the read reported them.
    EXPECT_EQ(mask, kKv30Selection & ~(kHaveRadioVersion | kHaveVersion | kHaveTrait));
    EXPECT_EQ(sim->setting("name"), "RIVER9");
    EXPECT_EQ(sim->setting("w"), "60");
    EXPECT_EQ(sim->setting("ports"), "0 0 0 0 1");
    EXPECT_EQ(sim->setting("data"), "11");
    EXPECT_EQ(sim->setting("r"), "2");
    EXPECT_EQ(sim->setting("radio.channel"), "3");
    EXPECT_EQ(sim->setting("radio.subchannel"), "77");
    // The adc30 line is checked byte for byte. Its checksum: slopes 120–124 sum to 610 and offsets
    // 3–7 to 25; 635 mod 256 = 123.
    EXPECT_EQ(sim->setting("adc30"), "120 3 121 4 122 5 123 6 124 7 123");
    // Writing a record with zero identity fields did not overwrite the firmware version held in
    // the link.
    EXPECT_EQ(link.info.firmwareVersion, 123); // the link keeps what it learned
}

TEST_F(SettingsTest, DeviceSettingsReadsAKv3bAndAFieldHub) {
    connect("KV3B", "2.04");
    sim->setSetting("name", "HILL");
    DeviceInfo info;
    std::uint32_t mask = kKv3bSelection;
    EXPECT_EQ(DeviceSettings(link, &info, &mask, kDirectionRead), 1);
    EXPECT_EQ(mask, kKv3bSelection);
    EXPECT_EQ(info.buildInfo, "K3B-0204");
    EXPECT_EQ(info.measurementInterval, 900);
    // No trait query is sent to the KV3B.
    EXPECT_EQ(Count(*sim, "get -trait"), 0);

    // The FieldHub has no build information: the rest is read, -35 says so.
    connect("FH", "1.10");
    sim->setSetting("name", "HUB1");
    info = DeviceInfo{};
    mask = kFieldHubSelection;
    // With no build information the build bit is dropped and -35 is returned. The other selected
    // settings are still read, and the trait bit is added.
    EXPECT_EQ(DeviceSettings(link, &info, &mask, kDirectionRead), -35);
    EXPECT_EQ(mask, (kFieldHubSelection & ~kHaveBuildInfo) | kHaveTrait);
    EXPECT_EQ(info.trait, kTraitRadio);
    EXPECT_EQ(info.dataParameter, 2);
    EXPECT_EQ(info.serialNumber, "FH-000815");
    EXPECT_EQ(Count(*sim, "get -build"), 0);

    // Written back: what the FieldHub has is written, the rest reported.
    info.deviceName.assign("HUB2");
    info.radioSubchannel = 9;
    mask = kFieldHubSelection;
    // The write also returns -35. The mask lists only the five settings that were written.
    EXPECT_EQ(DeviceSettings(link, &info, &mask, kDirectionWrite), -35);
    EXPECT_EQ(mask, kHaveName | kHaveSerialNumber | kHaveDataParameter | kHaveRadioChannel |
                        kHaveRadioSubchannel);
    EXPECT_EQ(sim->setting("name"), "HUB2");
    EXPECT_EQ(sim->setting("radio.subchannel"), "9");
}

TEST_F(SettingsTest, DeviceSettingsReadsAnOldKv3FromItsShowPage) {
    connect("KV3", "1.70", true);
    sim->setSetting("name", "OLDLOG");
    DeviceInfo info;
    // Name and serial number are asked for, but the old firmware's single "show" page decides what
    // comes back. The mask reports name, version, interval and radio mode, and no serial number.
    std::uint32_t mask = kHaveName | kHaveSerialNumber;
    EXPECT_EQ(DeviceSettings(link, &info, &mask, kDirectionRead), 1);
    EXPECT_EQ(mask, kHaveName | kHaveVersion | kHaveInterval | kHaveRadioMode);
    EXPECT_EQ(info.deviceName, "OLDLOG");
    EXPECT_EQ(info.firmwareVersion, 170);
    // One "show" replaces the separate "get" queries, so "get -i" and "get -sn" are never sent.
    EXPECT_EQ(Count(*sim, "show"), 1);
    EXPECT_EQ(Count(*sim, "get -i"), 0);
    EXPECT_EQ(Count(*sim, "get -sn"), 0);

    // Written back with the old firmware's "set" commands.
    info.measurementInterval = 30;
    info.radioMode = 0;
    mask = kHaveInterval | kHaveRadioMode;
    EXPECT_EQ(DeviceSettings(link, &info, &mask, kDirectionWrite), 1);
    EXPECT_EQ(mask, kHaveInterval | kHaveRadioMode);
    EXPECT_EQ(sim->setting("w"), "30");
}

TEST_F(SettingsTest, DeviceSettingsSendsNothingForAnEmptySelection) {
    connect("KV30", "1.23");
    const std::size_t before = mark();
    DeviceInfo info;
    std::uint32_t mask = 0;
    // Nothing is sent, yet the result is 1 and the version bit is set from what the link already
    // knows.
    EXPECT_EQ(DeviceSettings(link, &info, &mask, kDirectionRead), 1);
    EXPECT_EQ(mask, kHaveVersion);
    EXPECT_TRUE(since(before).empty());
    EXPECT_EQ(info.versionText, "KV30 1.23");

    mask = 0x80; // a bit without an operation
    EXPECT_EQ(DeviceSettings(link, &info, &mask, kDirectionRead), -1);
    // A null record is refused with -10, and a direction other than read or write with -11.
    EXPECT_EQ(DeviceSettings(link, nullptr, &mask, kDirectionRead), -10);
    EXPECT_EQ(DeviceSettings(link, &info, &mask, 2), -11);
}

TEST_F(SettingsTest, DeviceSettingsStopsAtAnEmptyName) {
    connect("KV30", "1.23");
    ASSERT_TRUE(sim->addFault("no-name"));
    DeviceInfo info;
    std::uint32_t mask = kKv30Selection;
    // An empty name stops the whole read with -36, before the serial number is asked for. Only the
    // version bit is reported.
    EXPECT_EQ(DeviceSettings(link, &info, &mask, kDirectionRead), -36);
    EXPECT_EQ(mask, kHaveVersion);
    EXPECT_EQ(Count(*sim, "get -sn"), 0);
}

TEST_F(SettingsTest, DeviceSettingsStopsAtAnEchoButGoesOnAfterAnError) {
    connect("KV30", "1.23");
    sim->setSetting("name", "RIVER1");
    // errors=3 makes all three tries of the name fail. The read then moves on to the serial number
    // and reports -35.
    ASSERT_TRUE(sim->addFault("errors=3")); // every attempt of the name
    DeviceInfo info;
    std::uint32_t mask = kHaveName | kHaveSerialNumber;
    EXPECT_EQ(DeviceSettings(link, &info, &mask, kDirectionRead), -35);
    EXPECT_EQ(mask, kHaveSerialNumber | kHaveVersion);
    EXPECT_EQ(info.serialNumber, "K30-012345");

    ASSERT_TRUE(sim->addFault("echo"));
    const std::size_t before = mark();
    mask = kHaveName | kHaveSerialNumber;
    // An echoed command stops the read at once with -32. Only "get -i" was sent.
    EXPECT_EQ(DeviceSettings(link, &info, &mask, kDirectionRead), -32);
    EXPECT_EQ(mask, kHaveVersion);
    EXPECT_EQ(since(before), std::vector<std::string>{"get -i"});
}

TEST_F(SettingsTest, DeviceSettingsReconnectsAfterTheInstrumentWentSilent) {
    connect("KV30", "1.23", false, 1);
    sim->setSetting("name", "RIVER1");
    // With a single try, one silent answer fails the name. DeviceSettings reconnects, which sends
    // the login's "get -ver" again, and then repeats "get -i". That is why each appears twice.
    ASSERT_TRUE(sim->addFault("silent=1"));
    DeviceInfo info;
    std::uint32_t mask = kHaveName | kHaveSerialNumber;
    EXPECT_EQ(DeviceSettings(link, &info, &mask, kDirectionRead), 1);
    EXPECT_EQ(mask, kHaveName | kHaveSerialNumber | kHaveVersion);
    EXPECT_EQ(info.deviceName, "RIVER1");
    EXPECT_EQ(Count(*sim, "get -i"), 2);
    EXPECT_EQ(Count(*sim, "get -ver"), 2);
    EXPECT_TRUE(log.contains("DeviceSettings re-connected to device"));
}

TEST_F(SettingsTest, DeviceSettingsGivesUpOnALostInstrument) {
    connect("KV30", "1.23", false, 1);
    sim->stop();
    DeviceInfo info;
    std::uint32_t mask = kHaveName | kHaveSerialNumber;
    // A stopped simulator cannot be reached again, so the read ends with -21. Only the version
    // bit, known from the connect, is reported.
    EXPECT_EQ(DeviceSettings(link, &info, &mask, kDirectionRead), -21);
    EXPECT_EQ(mask, kHaveVersion);
}

TEST_F(SettingsTest, DeviceSettingsCanBeCancelled) {
    connect("KV30", "1.23");
    LinkOptions options;
    // Reads the current options first and writes them back with only the progress flag changed, so
    // the rest of the options stay as they were.
    DeviceLinkOptions(link, &options, 0);
    options.reportProgress = 1;
    DeviceLinkOptions(link, &options, 1);
    std::vector<int> phases;
    link.hooks.progress = [&](std::uint32_t, std::uint32_t done, int phase) {
        phases.push_back(phase);
        // Asks to stop once two settings are done. DeviceSettings then returns -40 with a last
        // progress call for kProgressFinished, and never sends "get -w".
        return done >= 2 ? HookAnswer::Stop : HookAnswer::Continue;
    };
    DeviceInfo info;
    std::uint32_t mask = kKv30Selection;
    EXPECT_EQ(DeviceSettings(link, &info, &mask, kDirectionRead), -40);
    EXPECT_EQ(phases.back(), kProgressFinished);
    EXPECT_EQ(Count(*sim, "get -w"), 0);
    EXPECT_TRUE(log.contains("DeviceSettings canceled by user after getting"));
}

} // namespace
