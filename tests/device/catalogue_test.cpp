/*
 * Tests the device catalogue. IdentifyDevice reads an instrument's version text, a code word and a
 * "major.minor" number, into a DeviceIdentity record. SetDeviceIdentity fills that record with the
 * update properties of a given type. The tests also check the lookups between type codes, types
 * and display names. Each test builds its own record, so no state is shared between them.
 */
#include "device/catalogue.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// One row per version text: the return value IdentifyDevice must give, and the type, name, numeric
// version and firmware-support flag it must leave in the record.
struct IdentifyCase {
    const char* text;
    int result;
    DeviceType type;
    const char* name;
    std::uint32_t version;
    std::uint8_t firmwareSupported;
};

TEST(Catalogue, IdentifyDeviceFromVersionTexts) {
    // The version is major times 100 plus the minor part, so "1.04" gives 104 and "10.12" gives
    // 1012. A one-digit minor counts as tenths: "1.3" gives 130. Lower-case codes, extra spaces
    // and trailing words are accepted. An unknown code returns -30, but its version is still
    // stored.
    const IdentifyCase cases[] = {
        {"TCD 1.04", 1, DeviceType::TCD, "TCD", 104, 1},
        {"tcd 1.04", 1, DeviceType::TCD, "TCD", 104, 1},
        {"KV30 1.02", 1, DeviceType::KV30, "Kv30", 102, 0},
        {"KV30 1.03", 1, DeviceType::KV30, "Kv30", 103, 1},
        {"FH 1.05", 1, DeviceType::FH, "FieldHub", 105, 1},
        {"VLITE 1.17", 1, DeviceType::VLITE, "Vapora Lite", 117, 0},
        {"R3B 3.51", 1, DeviceType::R3B, "Vapora Series 3", 351, 1},
        {"KV3 2.00", 1, DeviceType::KV3, "Kv3", 200, 0},
        {"terro-te 1.3", 1, DeviceType::TERRO_TE, "Digital Sensor", 130, 1},
        {"VS4 10.12", 1, DeviceType::VS4, "Vapora 4", 1012, 1},
        {"  SM   2.10 extra", 1, DeviceType::SM, "Stomex Meter", 210, 1},
        {"TCD 21474835.99", 1, DeviceType::TCD, "TCD", 2147483599, 1}, // the largest there is
        {"XYZ 2.00", -30, DeviceType::Unknown, "UNKNOWN", 200, 0},
        {"END 1.00", -30, DeviceType::Unknown, "UNKNOWN", 100, 0},
        {"UNKNOWN 1.00", -30, DeviceType::Unknown, "UNKNOWN", 100, 0},
        {"TCD", 1, DeviceType::Unknown, "UNKNOWN", 0, 0},
    };
    for (const IdentifyCase& c : cases) {
        DeviceIdentity identity;
        EXPECT_EQ(IdentifyDevice(c.text, &identity), c.result) << c.text;
        EXPECT_EQ(identity.type, c.type) << c.text;
        EXPECT_EQ(identity.name, c.name) << c.text;
        EXPECT_EQ(identity.version, c.version) << c.text;
        EXPECT_EQ(identity.firmwareSupported, c.firmwareSupported) << c.text;
        // versionText keeps the text exactly as given, spaces and trailing words included.
        EXPECT_EQ(identity.versionText, c.text) << c.text;
    }
}

// A version beyond what an instrument can report is unreadable, never wrapped.
TEST(Catalogue, UnreadableTextsLeaveTheRecordUntouched) {
    // A 20-character word followed by a version is expected to be refused like the malformed
    // texts.
    const std::string overlong = std::string(20, 'A') + " 1.04"; // longer than any code word
    for (const char* text : {"TCD1.04", "TCD 1 .04", "TCD x.04", "TCD 1.x4", "TCD .04", "TCD 1.-4",
                             "FC 42949673.0", "TCD 21474836.0", "TCD -1.00", overlong.c_str()}) {
        DeviceIdentity identity;
        // The record is filled in first, so that a failed parse can be seen to leave it unchanged.
        SetDeviceIdentity(DeviceType::FC, 321, &identity);
        EXPECT_EQ(IdentifyDevice(text, &identity), -30) << text;
        EXPECT_EQ(identity.type, DeviceType::FC) << text;
        EXPECT_EQ(identity.version, 321U) << text;
    }
    DeviceIdentity identity;
    // Missing input gives -10, unlike -30 for text that cannot be read.
    EXPECT_EQ(IdentifyDevice("", &identity), -10);
    EXPECT_EQ(IdentifyDevice(nullptr, &identity), -10);
    EXPECT_EQ(IdentifyDevice("TCD 1.04", nullptr), -10);
}

TEST(Catalogue, NineteenCharacterCodeWordIsReadAndLongVersionTextIsCut) {
    DeviceIdentity identity;
    const std::string word(19, 'Q');
    // A 19-character word is read. Its version is stored, but the word names no type, so the call
    // returns -30.
    EXPECT_EQ(IdentifyDevice((word + " 1.00").c_str(), &identity), -30);
    EXPECT_EQ(identity.version, 100U); // read, but names no type
    // The input is 19 + 5 = 24 characters long, but only 21 of them are kept as versionText.
    EXPECT_EQ(identity.versionText.size(), 21U);
}

TEST(Catalogue, TcdIdentityCarriesItsUpdateProperties) {
    DeviceIdentity r;
    ASSERT_EQ(IdentifyDevice("TCD 1.04", &r), 1);
    EXPECT_EQ(r.restartWaitMs, 7000);
    EXPECT_EQ(r.savesSettings, 1);
    EXPECT_EQ(r.checksBattery, 1);
    EXPECT_EQ(r.erasesData, 0);
    EXPECT_EQ(r.hasClock, 0);
    EXPECT_EQ(r.flashStart, 0x1100U);
    EXPECT_EQ(r.flashEnd, 0xF9FFU);
    EXPECT_EQ(r.fiveDigitAddresses, 0);
    EXPECT_EQ(r.infoStart, 0x1000U);
    // Two segments of 128 bytes each, 256 bytes in all from 0x1000. The VS4 below has three
    // segments of 64 bytes, 192 in all.
    EXPECT_EQ(r.infoSegments, 2U);
    EXPECT_EQ(r.infoSegmentSize, 128U);
    EXPECT_EQ(r.loaderBaud, 9600U);
}

TEST(Catalogue, Vs4HasItsOwnLoaderLayout) {
    DeviceIdentity r;
    // The type is set directly, with no text to parse, so versionText stays empty.
    SetDeviceIdentity(DeviceType::VS4, 999, &r);
    EXPECT_EQ(r.flashStart, 0x2100U);
    EXPECT_EQ(r.flashEnd, 0x1FF00U);
    // Its flash end of 0x1FF00 needs five hex digits, and the flag for five-digit addresses goes
    // with that.
    EXPECT_EQ(r.fiveDigitAddresses, 1);
    EXPECT_EQ(r.infoStart, 0x1000U);
    EXPECT_EQ(r.infoSegments, 3U);
    EXPECT_EQ(r.infoSegmentSize, 64U);
    EXPECT_EQ(r.loaderBaud, 57600U);
    EXPECT_EQ(r.serviceLogin, 1);
    EXPECT_EQ(r.restartWaitMs, 4000);
    EXPECT_TRUE(r.versionText.empty());
}

TEST(Catalogue, OutOfRangeTypesBecomeUnknownAndKeepTheVersion) {
    // Values outside the type range give an Unknown record. It keeps the version given, has every
    // flag at 0 and keeps the default restart wait of 7000 ms.
    for (int value : {16, -1, 17, 127}) {
        DeviceIdentity r;
        SetDeviceIdentity(static_cast<DeviceType>(value), 100, &r);
        EXPECT_EQ(r.type, DeviceType::Unknown) << value;
        EXPECT_EQ(r.version, 100U);
        EXPECT_EQ(r.name, "UNKNOWN");
        EXPECT_EQ(r.savesSettings + r.erasesData + r.checksBattery + r.firmwareSupported, 0);
        EXPECT_EQ(r.restartWaitMs, 7000);
    }
    SetDeviceIdentity(DeviceType::TCD, 1, nullptr); // no record: nothing happens
}

TEST(Catalogue, CodeLookupCoversOnlyInstrumentTypes) {
    EXPECT_EQ(DeviceTypeFromCode("TCD"), DeviceType::TCD);
    EXPECT_EQ(DeviceTypeFromCode("TERRO-TE"), DeviceType::TERRO_TE);
    EXPECT_EQ(DeviceTypeFromCode("tcd"), DeviceType::Unknown); // callers upper-case
    EXPECT_EQ(DeviceTypeFromCode("END"), DeviceType::Unknown);
    EXPECT_EQ(DeviceTypeFromCode("UNKNOWN"), DeviceType::Unknown);
    EXPECT_EQ(DeviceTypeFromCode("TC"), DeviceType::Unknown);
    // Codes 1 to 15 round-trip: the code of each type looks up the same type again.
    for (int value = 1; value <= 15; ++value) {
        const auto type = static_cast<DeviceType>(value);
        EXPECT_EQ(DeviceTypeFromCode(DeviceTypeCode(type)), type);
    }
    // DeviceTypeName gives "END" for End, yet DeviceTypeFromCode("END") above gives Unknown, so
    // the name does not round-trip.
    EXPECT_STREQ(DeviceTypeName(DeviceType::End), "END");
    EXPECT_STREQ(DeviceTypeName(static_cast<DeviceType>(40)), "UNKNOWN");
}

TEST(Catalogue, NameTables) {
    EXPECT_STREQ(LoggerKindName(LoggerKind::Kv3b), "Kv3b");
    EXPECT_STREQ(LoggerKindName(LoggerKind::TerroCommDev), "TERRO Comm Dev");
    EXPECT_STREQ(LoggerKindName(LoggerKind::End), "END of List");
    // A value outside the table gets the fallback name rather than another entry's name.
    EXPECT_STREQ(LoggerKindName(static_cast<LoggerKind>(200)), "Unknown");
    EXPECT_STREQ(RadioModeName(0), "Radio Off");
    EXPECT_STREQ(RadioModeName(8), "CD Transmit + Two-way");
    EXPECT_STREQ(RadioModeName(9), "Unknown Radio Mode");
    EXPECT_STREQ(RadioModeName(-1), "Unknown Radio Mode");
    // This agrees with the record: TCD's erasesData flag is 0.
    EXPECT_TRUE(UpdateErasesData(DeviceType::KV3));
    EXPECT_FALSE(UpdateErasesData(DeviceType::TCD));
}

} // namespace
