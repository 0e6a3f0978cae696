// QPSaveInfo, QPRestoreInfo, WriteInfoFile and ReadInfoFile on a profile
// context connected to simulated instruments: what is saved and restored,
// the statuses and log lines of every failure, and files that are not what
// they should be.

#include "profile/settings_file.h"
#include "profile/settings_file_format.h"
#include "profile/settings_history.h"

#include "profile/profile_sim_test.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class SettingsFileTest : public ProfileSimTest {
protected:
    [[nodiscard]] std::string file(const std::string& name) const { return folder.file(name); }
    TempDir folder;
};

TEST_F(SettingsFileTest, SaveWritesTheFileAndAHistoryCopy) {
    SimConfig config = InstrumentConfig("TCD", "1.03");
    ASSERT_EQ(start(config), 1);
    sim->setSetting("sn", "TCD/7");
    const std::string path = file("TCD.settings.txt");
    ASSERT_EQ(QPSaveInfo(profile, path.c_str()), 1) << log.text();
    EXPECT_TRUE(profile.settingsHeld);
    EXPECT_EQ(profile.heldMask, kInfoSelectionTCD);
    EXPECT_EQ(ReadAll(path), std::string(kSettingsHeader) +
                                 "type=\"TCD\"\r\nname=\"QUEN01\"\r\nsn=\"TCD/7\"\r\n"
                                 "lang=\"0\"\r\nQuenBuild=\"\"\r\ncontr=\"0\"\r\nconfig=\"\"\r\n"
                                 "fvals=\"\"\r\nuvals=\"\"\r\nunits=\"0\"\r\nadc=\"\"\r\n"
                                 "adccal=\"\"\r\ncalprefs=\"\"\r\nFCUnits=\"\"\r\n"
                                 "sensorlist=\"\"\r\nadc15=\"\"\r\nadc30=\"\"\r\n"
                                 "location=\"\"\r\nchai=\"\"\r\nextCal=\"\"\r\ntadj=\"\"\r\n"
                                 "tau=\"0\"\r\nhadj=\"\"\r\n");
    EXPECT_TRUE(
        log.contains("QPSaveInfo successfully retreived and saved device settings to a temp file"));
    const auto copies = SettingsHistoryList(folder.path().string(), "");
    ASSERT_EQ(copies.size(), 1U);
    EXPECT_EQ(copies[0].instrument, "TCD");
    EXPECT_EQ(copies[0].serial, "TCD_7");
    EXPECT_EQ(ReadAll(copies[0].path), ReadAll(path));

    // A second save of the defaults never replaces the first copy.
    sim->setSetting("sn", "");
    ASSERT_EQ(QPSaveInfo(profile, path.c_str()), 1);
    EXPECT_EQ(SettingsHistoryList(folder.path().string(), "").size(), 2U);
}

TEST_F(SettingsFileTest, AnUninitialisedLoggerIsNotSaved) {
    SimConfig config = InstrumentConfig("KV30", "1.18");
    config.faults = {"no-name"};
    ASSERT_GT(start(config), 0);
    profile.settingsHeld = true;
    const std::string path = file("Kv30.settings.txt");
    EXPECT_EQ(QPSaveInfo(profile, path.c_str()), kDeviceEmptyName);
    EXPECT_FALSE(profile.settingsHeld);
    EXPECT_EQ(profile.heldMask, 0U);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(log.contains("QPSaveInfo does not save data for an uninitialized device"));
}

TEST_F(SettingsFileTest, RestoreFromAFileSendsTheSavedValuesAndTheGivenSerialNumber) {
    ASSERT_EQ(start(InstrumentConfig("TCD", "1.03")), 1);
    const std::string path = file("TCD.settings.txt");
    // A file that held no serial number: the one given is sent all the same.
    WriteAll(path, "type=\"TCD\"\r\nname=\"snow\"\r\nsn=\"\"\r\n");
    const std::size_t from = mark();
    EXPECT_EQ(QPRestoreInfo(profile, path.c_str(), "NEW-0123456789ABCDEF"), 1) << log.text();
    EXPECT_EQ(since(from), (std::vector<std::string>{"set -sn NEW-0123456789A", "set -i snow"}));
    EXPECT_TRUE(profile.settingsHeld);
    EXPECT_TRUE(log.contains("QPRestoreInfo successfully restored device setting"));
}

TEST_F(SettingsFileTest, RestoreWithoutAUsableFileSendsNothing) {
    ASSERT_EQ(start(InstrumentConfig("TCD", "1.03")), 1);
    struct Case {
        const char* name;
        const char* contents; // null: no file
        int status;
    };
    const Case cases[] = {
        {"missing.settings.txt", nullptr, -102},
        {"kv30.settings.txt", "type=\"Kv30\"\r\nname=\"snow\"\r\n", kSettingsWrongTag},
        {"empty.settings.txt", "", kSettingsWrongTag},
        {"tag-in-a-value.settings.txt", "name=\"type=\"TCD\"\"\r\nsn=\"x\"\r\n", kSettingsWrongTag},
    };
    for (const Case& c : cases) {
        const std::string path = file(c.name);
        if (c.contents != nullptr) {
            WriteAll(path, c.contents);
        }
        const std::size_t from = mark();
        EXPECT_EQ(QPRestoreInfo(profile, path.c_str(), nullptr), c.status) << c.name;
        EXPECT_TRUE(since(from).empty()) << c.name;
        EXPECT_FALSE(profile.settingsHeld) << c.name;
        EXPECT_TRUE(log.contains("QPRestoreInfo received error " + std::to_string(c.status) +
                                 " trying to read device settings from " + path))
            << c.name;
    }
    EXPECT_EQ(QPRestoreInfo(profile, nullptr, nullptr), kSettingsNoPath);
}

// A restore that the instrument refuses is no success, and the settings stay
// held, so that a second try sends them from memory.
TEST_F(SettingsFileTest, AFailedRestoreSaysSoAndCanBeRepeated) {
    ASSERT_EQ(start(InstrumentConfig("SM", "1.00")), 1);
    const std::string path = file("SM.settings.txt");
    ASSERT_EQ(QPSaveInfo(profile, path.c_str()), 1);
    sim->setSetting("sn", "");
    ASSERT_TRUE(sim->addFault("errors=3")); // every try of the first setting
    const int failed = QPRestoreInfo(profile, path.c_str(), nullptr);
    EXPECT_LT(failed, 0);
    EXPECT_TRUE(profile.settingsHeld);
    EXPECT_TRUE(log.contains("QPRestoreInfo could not restore every device setting (error " +
                             std::to_string(failed) + ")"));
    EXPECT_FALSE(log.contains("QPRestoreInfo successfully restored device setting"));

    fs::remove(path); // from memory, not from the file
    EXPECT_EQ(QPRestoreInfo(profile, path.c_str(), nullptr), 1) << log.text();
    EXPECT_EQ(sim->setting("sn"), "SM-30517");
}

// An instrument whose serial number is fixed refuses a new one: the restore
// says so although the rest was written.
TEST_F(SettingsFileTest, ARefusedSerialNumberIsNoSuccess) {
    SimConfig config = InstrumentConfig("TCD", "1.03");
    config.faults = {"refuse-serial"};
    ASSERT_EQ(start(config), 1);
    const std::string path = file("TCD.settings.txt");
    WriteAll(path, "type=\"TCD\"\r\nname=\"snow\"\r\nsn=\"TCD-1\"\r\n");
    sim->setSetting("name", "");
    EXPECT_EQ(QPRestoreInfo(profile, path.c_str(), "TCD-2"), kDeviceSomeFailed);
    EXPECT_EQ(sim->setting("name"), "snow");
    EXPECT_EQ(sim->setting("sn"), "TCD-001104");
    EXPECT_TRUE(log.contains("QPRestoreInfo could not restore every device setting (error -35)"));
}

TEST_F(SettingsFileTest, AFileThatCannotBeWrittenLeavesTheOldOneAndSaysWhy) {
    ASSERT_EQ(start(InstrumentConfig("TCD", "1.03")), 1);
    WriteAll(file("plain"), "a file where a folder should be");
    const std::string blocked = file("plain") + "/TCD.settings.txt";
    EXPECT_EQ(WriteInfoFile(profile, blocked.c_str()), -ENOTDIR);
    EXPECT_TRUE(log.contains("WriteInfoFile got error " + std::to_string(ENOTDIR) +
                             " trying to open settings file " + blocked));
    EXPECT_EQ(QPSaveInfo(profile, blocked.c_str()), -ENOTDIR);
    EXPECT_TRUE(log.contains("QPSaveInfo received error " + std::to_string(-ENOTDIR) +
                             " trying to save device settings to a temp file"));

    // A write that stops half-way (the largest file this process may write
    // stands in for a full disk; it stops root too).
    const std::string path = file("TCD.settings.txt");
    WriteAll(path, "the good copy");
    profile.instrumentInfo.location.assign(std::string(64, 'L'));
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 100;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const int status = WriteInfoFile(profile, path.c_str());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(status, -EFBIG);
    EXPECT_EQ(ReadAll(path), "the good copy");
    // (Its log line met the same limit: the log file is larger than 100 bytes.)
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2)
        << "only the old file and the blocking one";

    EXPECT_EQ(WriteInfoFile(profile, ""), kSettingsNoPath);
    profile.instrumentInfo.serialNumber.assign("A\rB");
    EXPECT_EQ(WriteInfoFile(profile, path.c_str()), kSettingsValueNotWritable);
    EXPECT_EQ(ReadAll(path), "the good copy");
}

// Whatever the file holds, reading it neither crashes nor loads more than its fields take.
TEST_F(SettingsFileTest, ReadInfoFileTakesAnyFile) {
    ASSERT_EQ(start(InstrumentConfig("TCD", "1.03")), 1);
    std::string binary(4096, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i) {
        binary[i] = static_cast<char>(i * 7919 % 256);
    }
    struct Case {
        const char* name;
        std::string contents;
        int status;
        const char* serial; // loaded when the status is 1
    };
    const Case cases[] = {
        {"binary", binary, kSettingsWrongTag, ""},
        {"huge", "type=\"TCD\"\r\nsn=\"" + std::string(10 * 1024 * 1024, '9') + "\"", 1,
         "999999999999999"},
        {"no-final-newline", "type=\"TCD\"\r\nsn=\"S1\"", 1, "S1"},
        {"nul-ends-the-text", std::string("type=\"TCD\"\r\n\0sn=\"S1\"\r\n", 23), 1, ""},
        {"duplicates", "type=\"TCD\"\r\nsn=\"first\"\r\nsn=\"second\"\r\n", 1, "first"},
        {"snow", "type=\"TCD\"\r\nname=\"snow\"\r\nsn=\"S2\"\r\n", 1, "S2"},
    };
    for (const Case& c : cases) {
        const std::string path = file(c.name);
        WriteAll(path, c.contents);
        profile.instrumentInfo = InstrumentInfo{};
        EXPECT_EQ(ReadInfoFile(profile, path.c_str()), c.status) << c.name;
        if (c.status == 1) {
            EXPECT_EQ(profile.instrumentInfo.serialNumber, c.serial) << c.name;
        }
    }
    EXPECT_EQ(ReadInfoFile(profile, folder.path().c_str()), -EISDIR);
    // Far beyond any settings file: refused without reading it into memory.
    const std::string giant = file("giant");
    WriteAll(giant, "type=\"TCD\"\r\n");
    fs::resize_file(giant, 65U * 1024U * 1024U); // sparse: takes no room on the disk
    EXPECT_EQ(ReadInfoFile(profile, giant.c_str()), kSettingsNoMemory);
}

// The digital sensor behind a TCD: its address and calibration go to the file
// and come back. Its own reflash cannot be reached from here, so the values it
// loses are reset by hand; the command-line tests reflash the instruments.
TEST_F(SettingsFileTest, TheSensorsAddressAndCalibrationComeBack) {
    struct Case {
        const char* version;
        const char* calibration; // empty: too old to hold one
    };
    const Case cases[] = {{"2.08", "2.5000 0.1000 20.00"}, {"1.20", ""}};
    for (const Case& c : cases) {
        SimConfig config = InstrumentConfig("TCD", "1.03");
        config.sensorType = "TX-TE";
        config.sensorVersion = c.version;
        ASSERT_EQ(start(config), 1);
        sim->setSetting("sensor.address", "5");
        sim->setSetting("sensor.calibration", c.calibration);
        ASSERT_EQ(QSWrite(profile.link, "[", 1, nullptr), 1);
        profile.settingsType = static_cast<std::uint8_t>(DeviceType::TERRO_TE);
        const std::string path = file(std::string("sensor ") + c.version + ".settings.txt");
        ASSERT_EQ(QPSaveInfo(profile, path.c_str()), 1) << c.version << log.text();
        EXPECT_NE(ReadAll(path).find("addressInt=\"53\""), std::string::npos) << ReadAll(path);

        sim->setSetting("sensor.address", "0");
        sim->setSetting("sensor.calibration", c.calibration[0] == '\0' ? "" : "1.0 0.0 25.0");
        profile.settingsHeld = false;
        profile.sdi.address = '0';
        profile.sdi.calibration.clear();
        EXPECT_EQ(QPRestoreInfo(profile, path.c_str(), nullptr), 1) << c.version << log.text();
        EXPECT_EQ(sim->setting("sensor.address"), "5") << c.version;
        EXPECT_EQ(sim->setting("sensor.calibration"), c.calibration) << c.version;
        QPFree(&profile, 0);
        QPCreate(&profile, log.get());
    }
}

TEST_F(SettingsFileTest, TypesWithoutASettingsFileAreRefused) {
    ASSERT_EQ(start(InstrumentConfig("TCD", "1.03")), 1);
    profile.settingsType = static_cast<std::uint8_t>(DeviceType::KV3);
    const std::string path = file("x.settings.txt");
    EXPECT_EQ(QPSaveInfo(profile, path.c_str()), kSettingsNotHandled);
    EXPECT_TRUE(log.contains("QPSaveInfo received error -13 trying to collect device settings"));
    WriteAll(path, "type=\"Kv3\"\r\n");
    EXPECT_EQ(QPRestoreInfo(profile, path.c_str(), nullptr), kSettingsNotHandled);
}

} // namespace
