#pragma once
// What every settings file shares: the header, and how a key="value" line is
// written.

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kSettingsHeader =
    "***** Auto-Generated Settings File -- DO NOT EDIT *****\r\n\r\n";

// Statuses of the settings file.
inline constexpr int kSettingsNoPath = -10;
inline constexpr int kSettingsValueNotWritable = -11; // a value holds CR or LF
// A digital sensor's file whose address is no SDI-12 address character; it
// refuses the file as a value that cannot be written back would.
inline constexpr int kSettingsAddressUnreadable = -11;
inline constexpr int kSettingsNotHandled = -13;
inline constexpr int kSettingsWrongTag = -30;
inline constexpr int kSettingsUnsteady = -38; // no two readings of the settings agreed
inline constexpr int kSettingsNoMemory = -60;
// A settings file that cannot be opened (beside the negated error numbers of
// other failed reads and writes).
inline constexpr int kSettingsFileNotFound = -102;
inline constexpr int kSettingsFileAccessDenied = -105;
inline constexpr int kSettingsFileBadHandle = -106;

// Appends key="value"\r\n. A value holding CR or LF would end its line early
// and read back as something else: false, and nothing appended.
bool AppendSettingsLine(std::string* file, std::string_view key, std::string_view value);
void AppendSettingsNumber(std::string* file, std::string_view key, std::int64_t value);
// "a b c d e" of five bytes.
void AppendSettingsFive(std::string* file, std::string_view key, const std::uint8_t* values);

// Whether `text` carries the line type="tag".
bool SettingsHasTag(std::string_view text, std::string_view tag);
