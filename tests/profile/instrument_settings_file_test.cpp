/*
 * Tests how an instrument's settings are written to and read from a settings file, and the same
 * for a digital sensor's settings. FieldCheck builds a filled InstrumentInfo.
 * AppendInstrumentSettings adds it after kSettingsHeader, and the result must match a golden file
 * byte for byte. ReadInstrumentSettings then reads the file for one device type. It fills only the
 * keys of that type and sets a bit in held for each group it took. The sensor tests follow the
 * same path with an Sdi12Context, checking its address and its calibration.
 */
#include "profile/instrument_settings_file.h"
#include "profile/sensor_settings_file.h"
#include "profile/settings_file_format.h"

#include "golden_file.h"

#include <gtest/gtest.h>
#include <string>

namespace {

InstrumentInfo FieldCheck() {
    InstrumentInfo info;
    info.name.assign("field");
    info.serialNumber.assign("FC-123001");
    info.build.assign("FC-B0130");
    info.contrast = 45;
    info.calprefs.assign("auto 2");
    info.fcUnits.assign("C kPa %");
    info.sensorlist.assign("TX-TE TX-TM");
    info.adc15.assign("65 2 67");
    info.adc30.assign("130 5 135");
    info.cal[0].assign("1 0.98 0.01");
    // The quotes inside the value must come back unchanged, as checked further down.
    info.cal[1].assign("2 1.02 \"x\"");
    // cal[2] is left empty, so the list has a gap here. The reader stops at the first missing
    // entry, and the golden bytes fix what the writer emits after such a gap.
    info.cal[3].assign("after the first empty entry: not written");
    return info;
}

TEST(InstrumentSettingsFile, WritesTheGoldenBytes) {
    std::string file(kSettingsHeader);
    ASSERT_EQ(AppendInstrumentSettings(FieldCheck(), DeviceType::FC, &file), 1);
    EXPECT_EQ(file, Golden("fc.settings.txt"));
}

TEST(InstrumentSettingsFile, ReadsBackTheKeysOfItsType) {
    std::string file(kSettingsHeader);
    ASSERT_EQ(AppendInstrumentSettings(FieldCheck(), DeviceType::FC, &file), 1);
    InstrumentInfo loaded;
    ASSERT_EQ(ReadInstrumentSettings(file, DeviceType::FC, &loaded), 1);
    // After a full round trip, held is the whole FC selection. The type line sets no bit of its
    // own.
    EXPECT_EQ(loaded.held, kInfoSelectionFC);
    EXPECT_EQ(loaded.type, static_cast<std::uint8_t>(DeviceType::FC));
    EXPECT_EQ(loaded.cal[1], "2 1.02 \"x\"");
    EXPECT_TRUE(loaded.cal[2].empty());
    EXPECT_EQ(loaded.fcUnits, "C kPa %");

    // A fresh record shows that a file refused for the wrong tag leaves held at 0. KV30 is not a
    // type this reader handles, so it gets a different status.
    InstrumentInfo refused;
    EXPECT_EQ(ReadInstrumentSettings(file, DeviceType::TCD, &refused), kSettingsWrongTag);
    EXPECT_EQ(refused.held, 0U);
    EXPECT_EQ(ReadInstrumentSettings(file, DeviceType::KV30, &refused), kSettingsNotHandled);
}

// cal05 is missing, so reading stops after cal04 and the cal06 line is never taken. That is why
// cal[5] stays empty and held shows only the cal list.
TEST(InstrumentSettingsFile, ListsStopAtTheFirstMissingEntry) {
    const std::string file = "type=\"FC\"\r\ncal00=\"a\"\r\ncal01=\"b\"\r\ncal02=\"c\"\r\n"
                             "cal03=\"d\"\r\ncal04=\"e\"\r\ncal06=\"g\"\r\n";
    InstrumentInfo loaded;
    loaded.cal[6].assign("old");
    ASSERT_EQ(ReadInstrumentSettings(file, DeviceType::FC, &loaded), 1);
    EXPECT_EQ(loaded.cal[4], "e");
    EXPECT_TRUE(loaded.cal[5].empty());
    EXPECT_EQ(loaded.held, kInfoCalList);
}

// hadj counts only when tau was also read. Each of tau or hadj alone leaves held at 0. The user
// and eqn lists set their own bits. In every case the sn key is skipped for this type.
TEST(InstrumentSettingsFile, Vapora4TakesItsHumidityAdjustmentOnlyWithItsTimeConstant) {
    struct Case {
        const char* file;
        std::uint32_t held;
    };
    const Case cases[] = {
        {"type=\"VS4\"\r\nhadj=\"1 2\"\r\n", 0},
        {"type=\"VS4\"\r\ntau=\"12\"\r\nhadj=\"1 2\"\r\n", kInfoHadjTau},
        {"type=\"VS4\"\r\ntau=\"12\"\r\n", 0},
        {"type=\"VS4\"\r\nsn=\"V4-1\"\r\nuser00=\"u\"\r\neqn00=\"e\"\r\n",
         kInfoUserList | kInfoEqnList},
    };
    for (const Case& c : cases) {
        InstrumentInfo loaded;
        ASSERT_EQ(ReadInstrumentSettings(c.file, DeviceType::VS4, &loaded), 1) << c.file;
        EXPECT_EQ(loaded.held, c.held) << c.file;
        EXPECT_TRUE(loaded.serialNumber.empty())
            << "the Vapora 4's serial number stays in the file";
    }
}

// The CR70 keys extCal and chai are stored in the ext and chai fields. All three keys must appear
// in held.
TEST(InstrumentSettingsFile, Cr70KeysGoToTheirFields) {
    InstrumentInfo loaded;
    ASSERT_EQ(ReadInstrumentSettings(
                  "type=\"CR70\"\r\nlocation=\"north\"\r\nchai=\"0.9\"\r\nextCal=\"1.1\"\r\n",
                  DeviceType::CR70, &loaded),
              1);
    EXPECT_EQ(loaded.location, "north");
    EXPECT_EQ(loaded.chai, "0.9");
    EXPECT_EQ(loaded.ext, "1.1");
    EXPECT_EQ(loaded.held, kInfoLocation | kInfoX | kInfoExt);
}

// addressInt holds a character code. For example, "122" is read as 'z'. A file without the key
// keeps the sensor's own address, and a calibration containing CR LF cannot be written.
TEST(SensorSettingsFile, WritesTheGoldenBytesAndReadsTheAddressAndCalibrationBack) {
    Sdi12Context sdi;
    sdi.address = '4';
    sdi.identification.assign("13QUENTA  TX-TE 208");
    sdi.calibration.assign("1.0000 0.0000 25.00");
    std::string file(kSettingsHeader);
    ASSERT_EQ(AppendSensorSettings(sdi, &file), 1);
    EXPECT_EQ(file, Golden("sensor.settings.txt"));

    Sdi12Context loaded;
    ASSERT_EQ(ReadSensorSettings(file, &loaded), 1);
    EXPECT_EQ(loaded.address, '4');
    EXPECT_EQ(loaded.calibration, "1.0000 0.0000 25.00");

    Sdi12Context without;
    without.address = '7';
    ASSERT_EQ(ReadSensorSettings("type=\"TERRO-TE\"\r\naddressInt=\"122\"\r\n", &without), 1);
    EXPECT_EQ(without.address, 'z');
    EXPECT_TRUE(without.calibration.empty());
    without.address = '7';
    ASSERT_EQ(ReadSensorSettings("type=\"TERRO-TE\"\r\n", &without), 1);
    EXPECT_EQ(without.address, '7') << "no address in the file: the sensor's own stays";
    EXPECT_EQ(ReadSensorSettings("type=\"TCD\"\r\n", &without), kSettingsWrongTag);

    sdi.calibration.assign("1\r\n2");
    EXPECT_EQ(AppendSensorSettings(sdi, &file), kSettingsValueNotWritable);
}

// An address outside the SDI-12 address characters is refused, never cut to
// its low byte: "0" made a NUL address, "-207" and "308" passed as '1' and '4'.
TEST(SensorSettingsFile, RefusesAnAddressNoSensorAnswersToNamingTheLine) {
    // These are the neighbours of the three accepted ranges (47/58, 64/91, 96/123), plus
    // out-of-byte values and non-numbers. The status is -11, and the calibration line that follows
    // is not taken either. So the whole read is refused, and `problem` names the offending line.
    for (const char* value : {"0", "-207", "308", "47", "58", "64", "91", "96", "123", "x"}) {
        Sdi12Context sdi;
        sdi.address = '7';
        sdi.calibration.assign("kept");
        const std::string file = std::string("type=\"TERRO-TE\"\r\naddressInt=\"") + value +
                                 "\"\r\ncalibration=\"1 2\"\r\n";
        std::string problem;
        EXPECT_EQ(ReadSensorSettings(file, &sdi, &problem), -11) << value;
        EXPECT_EQ(sdi.address, '7') << value;
        EXPECT_EQ(sdi.calibration, "kept") << value;
        EXPECT_EQ(problem, std::string("line 2: addressInt=\"") + value +
                               "\" holds no SDI-12 address (the character code of 0-9, A-Z or "
                               "a-z); correct that line or delete the file")
            << value;
    }
    // These are the ends of each range, written with bare LF line ends. They are accepted and
    // stored as that character.
    for (const char* value : {"48", "57", "65", "90", "97", "122"}) {
        Sdi12Context sdi;
        EXPECT_EQ(ReadSensorSettings(
                      std::string("type=\"TERRO-TE\"\naddressInt=\"") + value + "\"\n", &sdi),
                  1)
            << value;
        EXPECT_EQ(sdi.address, std::stoi(value)) << value;
    }
}

} // namespace
