#pragma once
// The settings history: every successful save also keeps a copy that no update
// run deletes, named so that the names sort by time:
//   <data folder>/history/<instrument> <serial number or "no serial"> <YYYY-MM-DD
//   HH-MM-SS>.settings.txt
// A rerun after a partial update can then save the defaults of a half-updated
// instrument without destroying the copy made before it was first touched.

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kHistoryFolder = "history";
inline constexpr std::string_view kHistorySuffix = ".settings.txt";
inline constexpr std::string_view kNoSerial = "no serial";

// `text` with every character that is unsafe in a file name (path separators,
// the characters Windows refuses, control characters) replaced by '_'; with
// `noBlanks` blanks too, so that a serial number stays one word.
std::string SettingsSafeName(std::string_view text, bool noBlanks);

// The file name of a copy, without the folder.
std::string SettingsHistoryName(std::string_view instrument, std::string_view serial,
                                const std::tm& localTime);

// Writes `contents` as a new copy (a name already taken gets "_2", "_3", ...
// before the suffix, so no copy is ever replaced). Returns 1, or a negated
// error number; `path` receives the copy's path.
int SettingsKeepHistory(const std::string& dataFolder, std::string_view instrument,
                        std::string_view serial, std::string_view contents, std::time_t now,
                        std::string* path);

struct SettingsHistoryEntry {
    std::string time; // "YYYY-MM-DD HH-MM-SS"
    std::string instrument;
    std::string serial; // "no serial" when the instrument had none
    std::string path;
};

// The copies in the data folder, newest first; only those of `instrument` when
// it is not empty.
std::vector<SettingsHistoryEntry> SettingsHistoryList(const std::string& dataFolder,
                                                      std::string_view instrument);
