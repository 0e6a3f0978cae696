// The settings history: naming, keeping and listing the copies.

#include "profile/settings_history.h"

#include "profile/settings_file_replace.h"

#include "base/calendar_time.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUnsafe = "/\\:*?\"<>|";
constexpr std::size_t kTimeLength = 19; // "YYYY-MM-DD HH-MM-SS"

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether `text` has the form "YYYY-MM-DD HH-MM-SS".
bool IsTimeText(std::string_view text) {
    constexpr std::string_view kForm = "0000-00-00 00-00-00";
    if (text.size() != kForm.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kForm.size(); ++i) {
        if (kForm[i] == '0' ? !IsDigit(text[i]) : text[i] != kForm[i]) {
            return false;
        }
    }
    return true;
}

// "<instrument> <serial> <time>[_N]" back into its parts; false for other names.
bool ParseHistoryName(std::string_view name, SettingsHistoryEntry* entry) {
    if (name.size() <= kHistorySuffix.size() ||
        name.substr(name.size() - kHistorySuffix.size()) != kHistorySuffix) {
        return false;
    }
    name.remove_suffix(kHistorySuffix.size());
    const std::size_t underscore = name.rfind('_');
    if (underscore != std::string_view::npos && underscore + 1 < name.size() &&
        std::all_of(name.begin() + static_cast<std::ptrdiff_t>(underscore) + 1, name.end(),
                    IsDigit)) {
        name = name.substr(0, underscore);
    }
    if (name.size() < kTimeLength + 4 || name[name.size() - kTimeLength - 1] != ' ' ||
        !IsTimeText(name.substr(name.size() - kTimeLength))) {
        return false;
    }
    entry->time = name.substr(name.size() - kTimeLength);
    name.remove_suffix(kTimeLength + 1);
    std::string noSerial = " ";
    noSerial += kNoSerial;
    if (name.size() > noSerial.size() && name.ends_with(noSerial)) {
        entry->serial = kNoSerial;
        name.remove_suffix(noSerial.size());
    } else {
        const std::size_t blank = name.rfind(' ');
        if (blank == std::string_view::npos || blank == 0) {
            return false;
        }
        entry->serial = name.substr(blank + 1);
        name = name.substr(0, blank);
    }
    entry->instrument = name;
    return true;
}

// Takes the name `path` by creating the file; false when a file has it
// already. A name that cannot be made for another reason is left to the
// write, which reports why.
bool TakeName(const fs::path& path) {
    return SettingsFileCreateNew(path.string()) != 0;
}

} // namespace

std::string SettingsSafeName(std::string_view text, bool noBlanks) {
    std::string safe(text);
    for (char& c : safe) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || kUnsafe.find(c) != std::string_view::npos ||
            (noBlanks && c == ' ')) {
            c = '_';
        }
    }
    return safe;
}

std::string SettingsHistoryName(std::string_view instrument, std::string_view serial,
                                const std::tm& localTime) {
    char time[32];
    std::strftime(time, sizeof time, "%Y-%m-%d %H-%M-%S", &localTime);
    const std::string who =
        instrument.empty() ? std::string("instrument") : SettingsSafeName(instrument, false);
    const std::string number =
        serial.empty() ? std::string(kNoSerial) : SettingsSafeName(serial, true);
    return who + " " + number + " " + time + std::string(kHistorySuffix);
}

int SettingsKeepHistory(const std::string& dataFolder, std::string_view instrument,
                        std::string_view serial, std::string_view contents, std::time_t now,
                        std::string* path) {
    const fs::path folder = fs::path(dataFolder) / kHistoryFolder;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        return -error.value();
    }
    std::tm local{};
    LocalCalendarTime(now, local);
    const std::string name = SettingsHistoryName(instrument, serial, local);
    const std::string stem = name.substr(0, name.size() - kHistorySuffix.size());
    // Each name is taken by creating the file exclusively: runs on other
    // ports may keep copies of the same second at the same moment.
    fs::path copy = folder / name;
    for (int n = 2; !TakeName(copy); ++n) {
        copy = folder / (stem + "_" + std::to_string(n) + std::string(kHistorySuffix));
    }
    *path = copy.string();
    return SettingsFileReplace(*path, contents);
}

std::vector<SettingsHistoryEntry> SettingsHistoryList(const std::string& dataFolder,
                                                      std::string_view instrument) {
    std::vector<SettingsHistoryEntry> entries;
    std::error_code error;
    for (const fs::directory_entry& file :
         fs::directory_iterator(fs::path(dataFolder) / kHistoryFolder, error)) {
        SettingsHistoryEntry entry;
        if (!file.is_regular_file(error) ||
            !ParseHistoryName(file.path().filename().string(), &entry) ||
            (!instrument.empty() && entry.instrument != SettingsSafeName(instrument, false))) {
            continue;
        }
        entry.path = file.path().string();
        entries.push_back(std::move(entry));
    }
    // Newest first; copies of the same second in the order they were made.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.time != b.time ? a.time > b.time : a.path > b.path;
    });
    return entries;
}
