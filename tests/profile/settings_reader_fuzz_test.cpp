// The settings readers take any text: random bytes, and files of every family
// mutated byte by byte, must neither crash nor trip the sanitizers, and a value
// that is read never runs past its field.

#include "profile/instrument_settings_file.h"
#include "profile/logger_settings_file.h"
#include "profile/sensor_settings_file.h"
#include "profile/settings_text.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

constexpr const char* kSeedFile =
    "***** Auto-Generated Settings File -- DO NOT EDIT *****\r\n\r\n"
    "type=\"Kv30\"\r\nname=\"snow\"\r\nsn=\"K30-012345\"\r\nwake=\"300\"\r\npadc=\"60\"\r\n"
    "ports=\"3 1 1 0 2\"\r\nADC15 slopes=\"60 61 62 63 64\"\r\n"
    "ADC15 offsets=\"1 1 1 1 1\"\r\nADC30 slopes=\"120 121 122 123 124\"\r\n"
    "ADC30 offsets=\"3 4 5 6 7\"\r\nrmode=\"1\"\r\nrch=\"2\"\r\nrsch=\"4660\"\r\n"
    "data=\"7\"\r\nQuenBuild=\"K30B-0117\"\r\ntype=\"FC\"\r\ncal00=\"1 0.98\"\r\n"
    "cal01=\"2\"\r\ntau=\"5\"\r\nhadj=\"1 2\"\r\nuser00=\"u\"\r\naddressInt=\"52\"\r\n"
    "calibration=\"1.0 0.0\"\r\n";

constexpr DeviceType kLoggerTypes[] = {DeviceType::KV30, DeviceType::KV3B, DeviceType::FH};

// Runs every reader over `text`.
void ReadEverything(const std::string& text) {
    for (const DeviceType type : kLoggerTypes) {
        DeviceInfo info;
        std::uint32_t held = 0;
        ReadLoggerSettings(text, type, &info, &held);
        EXPECT_LE(info.deviceName.size(), 8U);
        EXPECT_LE(info.serialNumber.size(), 15U);
    }
    for (int type = 1; type < static_cast<int>(DeviceType::End); ++type) {
        InstrumentInfo info;
        ReadInstrumentSettings(text, static_cast<DeviceType>(type), &info);
        EXPECT_LE(info.name.size(), 8U);
        EXPECT_LE(info.cal[0].size(), 80U);
    }
    Sdi12Context sdi;
    ReadSensorSettings(text, &sdi);
    EXPECT_LE(sdi.calibration.size(), 128U);
    FixedText<16> field;
    SettingsTakeText(text, "sn", field, 15);
    std::int32_t number = 0;
    SettingsTakeNumber(text, "wake", &number);
}

std::string Mutate(std::string text, std::mt19937& random) {
    const char kPieces[] = {'"', '=', '\r', '\n', '\0', ' ', 's', 'n'};
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits && !text.empty(); ++e) {
        const std::size_t at = random() % text.size();
        switch (random() % 4) {
        case 0:
            text[at] = static_cast<char>(random() % 256);
            break;
        case 1:
            text.insert(text.begin() + static_cast<std::ptrdiff_t>(at),
                        kPieces[random() % sizeof kPieces]);
            break;
        case 2:
            text.erase(at, 1 + random() % 8);
            break;
        default:
            text.resize(at); // cut off, as a failed write would have left it
            break;
        }
    }
    return text;
}

TEST(SettingsReaderFuzz, MutatedFilesAreReadSafely) {
    std::mt19937 random(20261212);
    for (int i = 0; i < 3000; ++i) {
        ReadEverything(Mutate(kSeedFile, random));
    }
}

TEST(SettingsReaderFuzz, RandomBytesAreReadSafely) {
    std::mt19937 random(4242);
    for (int i = 0; i < 500; ++i) {
        std::string text(random() % 512, '\0');
        for (char& c : text) {
            // Mostly the characters the reader looks for, so that keys do turn up.
            constexpr char kAlphabet[] = "sn=\"\r\ntype Kv30wake";
            c = random() % 2 ? kAlphabet[random() % (sizeof kAlphabet - 1)]
                             : static_cast<char>(random());
        }
        ReadEverything(text);
    }
}

TEST(SettingsReaderFuzz, HugeAndDegenerateTexts) {
    ReadEverything("");
    ReadEverything(std::string(10 * 1024 * 1024, 'x'));
    ReadEverything("type=\"Kv30\"\r\nsn=\"" + std::string(1024 * 1024, '"') + "\r\n");
    ReadEverything(std::string("type=\"Kv30\"\0sn=\"1\"", 18));
}

} // namespace
