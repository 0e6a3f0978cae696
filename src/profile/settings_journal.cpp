// The settings journal: writing, listing and removing the records.

#include "profile/settings_journal.h"

#include "profile/settings_file_replace.h"
#include "profile/settings_history.h"
#include "profile/settings_text.h"

#include "base/calendar_time.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Parse accepts only files that begin with exactly this line, CR LF included, so a record must
// start with it byte for byte.
constexpr std::string_view kRecordHeader = "QuenBSL settings journal 1\r\n";
constexpr std::string_view kSettingsSuffix = ".settings.txt";

// The words of the file names after the type: who the settings belong to.
std::string OwnerWords(const SettingsJournal& journal) {
    // Each present part goes in with a leading blank and its own blanks turned into '_', so the
    // words stay apart: no identity, serial "4711" and name "ROOF TOP" give " 4711 ROOF_TOP". With
    // all three empty the owner is " blank", and a file tag is added last.
    std::string words;
    const auto add = [&words](std::string_view part) {
        if (!part.empty()) {
            words += " " + SettingsSafeName(part, true);
        }
    };
    add(journal.identity);
    add(journal.serialNumber);
    add(journal.name);
    if (words.empty()) {
        words = " blank";
    }
    return journal.fileTag.empty() ? words : words + " " + SettingsSafeName(journal.fileTag, true);
}

// With type "TCD" the stem of that example is "TCD 4711 ROOF_TOP"; the record and the settings
// copy differ only in the suffix after it.
std::string Stem(const SettingsJournal& journal) {
    return SettingsSafeName(journal.type, false) + OwnerWords(journal);
}

void AddLine(std::string* text, std::string_view key, std::string_view value) {
    *text += std::string(key) + "=\"" + std::string(value) + "\"\r\n";
}

// Every field is written, empty ones as key="". The version goes in as decimal text, which Parse
// reads back with from_chars.
std::string Compose(const SettingsJournal& journal) {
    std::string text(kRecordHeader);
    AddLine(&text, "type", journal.type);
    AddLine(&text, "sn", journal.serialNumber);
    AddLine(&text, "name", journal.name);
    AddLine(&text, "identity", journal.identity);
    AddLine(&text, "file", journal.settingsFile);
    AddLine(&text, "digest", journal.digest);
    AddLine(&text, "image", journal.image);
    AddLine(&text, "imageVersion", std::to_string(journal.imageVersion));
    AddLine(&text, "time", journal.time);
    AddLine(&text, "port", journal.port);
    return text;
}

// A missing key reads as empty, so Parse cannot tell an absent line from an empty value.
std::string Value(std::string_view text, std::string_view key) {
    const auto value = SettingsValue(text, key);
    return value ? std::string(*value) : std::string();
}

// Binary mode keeps the CR LF line ends, which the header check in Parse compares byte for byte.
bool ReadWhole(const fs::path& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

// Keys match only when followed at once by =", so "image" does not pick up the imageVersion line.
// A record without a type or settings file name is refused and so left out of the list.
bool Parse(const fs::path& path, SettingsJournal* journal) {
    std::string text;
    if (!ReadWhole(path, &text) || !text.starts_with(kRecordHeader)) {
        return false;
    }
    journal->path = path.string();
    journal->type = Value(text, "type");
    journal->serialNumber = Value(text, "sn");
    journal->name = Value(text, "name");
    journal->identity = Value(text, "identity");
    journal->settingsFile = Value(text, "file");
    journal->digest = Value(text, "digest");
    journal->image = Value(text, "image");
    const std::string version = Value(text, "imageVersion");
    // When the value is missing or not a number, from_chars leaves imageVersion as it was, which
    // is 0 for a fresh SettingsJournal.
    std::from_chars(version.data(), version.data() + version.size(), journal->imageVersion);
    journal->time = Value(text, "time");
    journal->port = Value(text, "port");
    return !journal->type.empty() && !journal->settingsFile.empty();
}

// Empty when the calendar conversion fails. Otherwise the fixed-width form makes text order the
// same as time order, which the sort in SettingsJournalList relies on.
std::string LocalTimeText(std::time_t now) {
    std::tm local{};
    char text[32] = "";
    if (LocalCalendarTime(now, local)) {
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    }
    return text;
}

} // namespace

// The 16 hexadecimal digits and the terminator fill the 17 characters exactly. Bytes go in as
// unsigned, so the digest does not depend on whether char is signed.
std::string SettingsDigest(std::string_view contents) {
    std::uint64_t hash = 14695981039346656037ULL; // FNV-1a
    for (const char c : contents) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string SettingsJournalPath(const std::string& dataFolder, const SettingsJournal& journal) {
    return (fs::path(dataFolder) / (Stem(journal) + std::string(kJournalSuffix))).string();
}

// Both names come from the stem before anything is written, so SettingsJournalPath gives the same
// record path for the same type and owner. A second write for that owner therefore replaces both
// files.
int SettingsJournalWrite(const std::string& dataFolder, SettingsJournal& journal,
                         std::string_view contents, std::time_t now) {
    journal.settingsFile =
        (fs::path(dataFolder) / (Stem(journal) + std::string(kSettingsSuffix))).string();
    journal.path = SettingsJournalPath(dataFolder, journal);
    journal.digest = SettingsDigest(contents);
    journal.time = LocalTimeText(now);
    // The copy first: a record always names a file that is whole on the disk.
    if (const int copied = SettingsFileReplace(journal.settingsFile, contents); copied < 0) {
        return copied;
    }
    // If this write fails, the copy stays without a record, and SettingsJournalList, which reads
    // only records, does not show it.
    return SettingsFileReplace(journal.path, Compose(journal));
}

std::vector<SettingsJournal> SettingsJournalList(const std::string& dataFolder,
                                                 std::string_view type) {
    std::vector<SettingsJournal> journals;
    std::error_code error;
    // Any error, a missing folder included, stops the walk and keeps what was found so far.
    for (fs::directory_iterator it(dataFolder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        SettingsJournal journal;
        if (name.ends_with(kJournalSuffix) && Parse(it->path(), &journal) &&
            (type.empty() || journal.type == type)) {
            journals.push_back(std::move(journal));
        }
    }
    std::sort(journals.begin(), journals.end(),
              [](const SettingsJournal& a, const SettingsJournal& b) {
                  // Records of the same second are ordered by path; an empty time sorts first.
                  return a.time != b.time ? a.time < b.time : a.path < b.path;
              });
    return journals;
}

bool SettingsJournalIntact(const SettingsJournal& journal) {
    std::string text;
    // A record with no digest passes as long as its file can be read.
    return ReadWhole(journal.settingsFile, &text) &&
           (journal.digest.empty() || SettingsDigest(text) == journal.digest);
}

bool SettingsJournalRemove(const SettingsJournal& journal) {
    std::error_code error;
    // The record goes first: once it is gone the journal is no longer listed, and the result says
    // nothing about the copy.
    fs::remove(journal.path, error);
    if (error) {
        return false;
    }
    fs::remove(journal.settingsFile, error);
    return true;
}

std::string SettingsJournalOwner(const SettingsJournal& journal) {
    std::string words;
    const auto add = [&words](std::string_view label, std::string_view value) {
        // No identity, serial "4711" and an empty name give "serial number 4711, name none, saved
        // " followed by the time.
        words += words.empty() ? "" : ", ";
        words += std::string(label) + (value.empty() ? "none" : std::string(value));
    };
    if (!journal.identity.empty()) {
        add("identification ", journal.identity);
    } else {
        add("serial number ", journal.serialNumber);
        add("name ", journal.name);
    }
    return words + ", saved " + journal.time;
}
