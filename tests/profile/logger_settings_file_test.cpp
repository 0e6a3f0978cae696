/*
 * Tests the logger settings file. SnowKv30 fills a Kv30 DeviceInfo, and FileOf appends it after
 * the header, expecting status 1. The bytes are compared with a golden file and read back by
 * ReadLoggerSettings for a given DeviceType. That call fills the DeviceInfo, reports the keys it
 * took in `held`, and sets trait and capabilities from what it read. Renaming the type tag shows
 * that each logger family takes its own subset of the same keys. A file whose tag does not match
 * is refused, and both the record and `held` are left untouched.
 */
#include "profile/logger_settings_file.h"
#include "profile/settings_file_format.h"

#include "golden_file.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A Kv30 named "snow": its name holds the letters of the serial number's key.
DeviceInfo SnowKv30() {
    DeviceInfo info;
    info.typeName.assign("Kv30");
    info.deviceName.assign("snow");
    info.serialNumber.assign("K30-0123");
    info.measurementInterval = 300;
    info.padc = 60;
    info.ports = {3, 1, 1, 0, 2};
    info.adc15Slopes = {60, 61, 62, 63, 64};
    info.adc15Offsets = {1, 1, 1, 1, 1};
    info.adc30Slopes = {120, 121, 122, 123, 124};
    info.adc30Offsets = {3, 4, 5, 6, 7};
    info.radioMode = 1;
    info.radioChannel = 2;
    info.radioSubchannel = 4660;
    info.dataParameter = 7;
    info.buildInfo.assign("K30B-0117");
    // The held mask read back differs from this one, so not every flag written here comes back
    // from keys.
    info.haveMask = 0x0E001F7F;
    return info;
}

std::string FileOf(const DeviceInfo& info) {
    std::string file(kSettingsHeader);
    // This uses EXPECT, not ASSERT, because gtest's ASSERT macros return void. A failure is
    // recorded and the file is still returned.
    EXPECT_EQ(AppendLoggerSettings(info, &file), 1);
    return file;
}

TEST(LoggerSettingsFile, WritesTheGoldenBytes) {
    EXPECT_EQ(FileOf(SnowKv30()), Golden("kv30.settings.txt"));
}

TEST(LoggerSettingsFile, ReadsBackWhatItWrote) {
    const DeviceInfo saved = SnowKv30();
    DeviceInfo loaded;
    std::uint32_t held = 0;
    ASSERT_EQ(ReadLoggerSettings(FileOf(saved), DeviceType::KV30, &loaded, &held), 1);
    EXPECT_EQ(loaded.deviceName, "snow");
    EXPECT_EQ(loaded.serialNumber, "K30-0123") << "the name's letters are not the serial number";
    EXPECT_EQ(loaded.measurementInterval, 300);
    EXPECT_EQ(loaded.padc, 60);
    EXPECT_EQ(loaded.ports, saved.ports);
    EXPECT_EQ(loaded.adc15Slopes, saved.adc15Slopes);
    EXPECT_EQ(loaded.adc15Offsets, saved.adc15Offsets);
    EXPECT_EQ(loaded.adc30Slopes, saved.adc30Slopes);
    EXPECT_EQ(loaded.adc30Offsets, saved.adc30Offsets);
    EXPECT_EQ(loaded.radioMode, 1);
    EXPECT_EQ(loaded.radioChannel, 2);
    EXPECT_EQ(loaded.radioSubchannel, 4660);
    EXPECT_EQ(loaded.dataParameter, 7);
    EXPECT_EQ(loaded.buildInfo, "K30B-0117");
    EXPECT_EQ(loaded.trait, kTraitRadio) << "a subchannel in the file sends the radio settings";
    EXPECT_EQ(loaded.capabilities, 0x7FFF7U);
    // Compared with the list above, `held` is the read side of haveMask.
    EXPECT_EQ(held, 0x0E000F7BU);
}

// The same Kv30 values are written under another tag. Each family reads a different subset, so
// held and capabilities differ per family, while the serial number is taken by both.
TEST(LoggerSettingsFile, EachFamilyTakesItsOwnKeys) {
    struct Case {
        const char* name;
        DeviceType type;
        const char* tag;
        std::uint32_t held;
        std::uint32_t capabilities;
    };
    const Case cases[] = {
        {"Kv3b", DeviceType::KV3B, "Kv3b", 0x08000073, 0x474BE},
        {"FieldHub", DeviceType::FH, "FieldHub", 0x00000D0B, 0x24583},
    };
    for (const Case& c : cases) {
        DeviceInfo saved = SnowKv30();
        saved.typeName.assign(c.tag);
        DeviceInfo loaded;
        std::uint32_t held = 0;
        ASSERT_EQ(ReadLoggerSettings(FileOf(saved), c.type, &loaded, &held), 1) << c.name;
        EXPECT_EQ(held, c.held) << c.name;
        EXPECT_EQ(loaded.capabilities, c.capabilities) << c.name;
        EXPECT_EQ(loaded.serialNumber, "K30-0123") << c.name;
    }
}

// A Kv30 file read as FH, and a file with no type line at all, both give kSettingsWrongTag. In
// both cases the name "keep" and held 7 survive. TCD is not a logger type, so it gets
// kSettingsNotHandled.
TEST(LoggerSettingsFile, AFileOfAnotherTypeIsRefusedUntouched) {
    DeviceInfo loaded;
    loaded.deviceName.assign("keep");
    std::uint32_t held = 7;
    EXPECT_EQ(ReadLoggerSettings(FileOf(SnowKv30()), DeviceType::FH, &loaded, &held),
              kSettingsWrongTag);
    EXPECT_EQ(ReadLoggerSettings("name=\"x\"\r\n", DeviceType::KV30, &loaded, &held),
              kSettingsWrongTag);
    EXPECT_EQ(loaded.deviceName, "keep");
    EXPECT_EQ(held, 7U);
    EXPECT_EQ(ReadLoggerSettings(FileOf(SnowKv30()), DeviceType::TCD, &loaded, &held),
              kSettingsNotHandled);
}

TEST(LoggerSettingsFile, ValuesWithQuotesReadBackAndLineEndsAreRefused) {
    DeviceInfo saved = SnowKv30();
    // Quotes inside a value survive the round trip unchanged.
    saved.serialNumber.assign("A\"B\"");
    DeviceInfo loaded;
    std::uint32_t held = 0;
    ASSERT_EQ(ReadLoggerSettings(FileOf(saved), DeviceType::KV30, &loaded, &held), 1);
    EXPECT_EQ(loaded.serialNumber, "A\"B\"");

    // A CR or LF in any value makes the writer refuse the whole record, even into an empty string.
    for (const char* bad : {"A\rB", "A\nB"}) {
        saved.serialNumber.assign(bad);
        std::string file;
        EXPECT_EQ(AppendLoggerSettings(saved, &file), kSettingsValueNotWritable);
    }
}

// The ADC15 group counts in held only when both lists have five entries and no slope or offset is
// 0 or 255. For example, "0 61 62 63 64" loads but leaves kHaveAdc15 clear.
TEST(LoggerSettingsFile, UnsetAdcFactorsAreLoadedButNotSentBack) {
    struct Case {
        const char* slopes;
        const char* offsets;
        bool held;
    };
    const Case cases[] = {
        {"60 61 62 63 64", "1 1 1 1 1", true},    {"0 61 62 63 64", "1 1 1 1 1", false},
        {"255 61 62 63 64", "1 1 1 1 1", false},  {"60 61 62 63 64", "0 1 1 1 1", false},
        {"60 61 62 63 64", "255 1 1 1 1", false}, {"60 61 62 63 64", "1 1 1 1", false}};
    for (const Case& c : cases) {
        const std::string file = std::string("type=\"Kv30\"\r\nADC15 slopes=\"") + c.slopes +
                                 "\"\r\nADC15 offsets=\"" + c.offsets + "\"\r\n";
        DeviceInfo loaded;
        std::uint32_t held = 0;
        ASSERT_EQ(ReadLoggerSettings(file, DeviceType::KV30, &loaded, &held), 1);
        EXPECT_EQ((held & kHaveAdc15) != 0, c.held) << c.slopes << " / " << c.offsets;
    }
}

// Keys absent from the file clear text fields, so "old" becomes empty. The empty wake value sets
// measurementInterval to 0 and still sets kHaveInterval. With no subchannel, trait stays 0.
TEST(LoggerSettingsFile, MissingKeysLeaveNumbersAndEmptyTexts) {
    DeviceInfo loaded;
    loaded.deviceName.assign("old");
    loaded.measurementInterval = 17;
    std::uint32_t held = 0;
    ASSERT_EQ(
        ReadLoggerSettings("type=\"Kv30\"\r\nwake=\"\"\r\n", DeviceType::KV30, &loaded, &held), 1);
    EXPECT_TRUE(loaded.deviceName.empty());
    EXPECT_EQ(loaded.measurementInterval, 0) << "an empty number reads as 0 and counts";
    EXPECT_EQ(held, kHaveInterval);
    EXPECT_EQ(loaded.trait, 0U);
}

} // namespace
