#pragma once
// The settings journal: once an update run has saved an instrument's settings
// and before anything is erased, it writes a copy of the settings file under a
// name of that instrument alone and a small record beside it, both replaced
// whole and flushed to the disk:
//   <data folder>/<type> <serial number> <name>.settings.txt
//   <data folder>/<type> <serial number> <name>.journal.txt
// (a digital sensor is named by its identification; a second instrument of
// the same owner updated at the same time adds its port to both names). The record says whose
// settings the file holds, a digest of its contents, the image and the time.
// Only a restore that was read back complete removes the two; a run stopped
// at any point leaves them, and other instruments' runs never touch them.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kJournalSuffix = ".journal.txt";

struct SettingsJournal {
    std::string path;         // of the record
    std::string type;         // the type code: "TCD", "TERRO-TE"
    std::string serialNumber; // empty when the instrument had none
    std::string name;
    std::string identity;     // a digital sensor's identification, without its address
    std::string settingsFile; // the file a restore reads
    std::string digest;       // of that file's contents
    std::string image;        // the image being programmed: "TCD 1.04"
    std::uint32_t imageVersion = 0;
    std::string time; // "YYYY-MM-DD HH:MM:SS", local
    // The port the run that wrote it was on; empty in older records.
    std::string port;
    // Words added to the file names after the owner; empty normally.
    std::string fileTag;
};

// The digest a journal keeps of a settings file: 16 hexadecimal digits.
std::string SettingsDigest(std::string_view contents);

// The record's path that SettingsJournalWrite would give `journal`.
std::string SettingsJournalPath(const std::string& dataFolder, const SettingsJournal& journal);

// Writes the settings copy (`contents`) and then the record, each replaced
// whole and flushed. `journal` gives the type and the owner; its path,
// settingsFile, digest and time are filled in. Returns 1, or the negated
// error number of the write that failed.
int SettingsJournalWrite(const std::string& dataFolder, SettingsJournal& journal,
                         std::string_view contents, std::time_t now);

// The journals of `type` in the data folder (every type when empty), oldest
// first. A record that cannot be read is left out.
std::vector<SettingsJournal> SettingsJournalList(const std::string& dataFolder,
                                                 std::string_view type);

// Whether the journal's settings file is there with the contents it had.
bool SettingsJournalIntact(const SettingsJournal& journal);

// Removes the record first, then the settings copy; false when the record
// could not be removed.
bool SettingsJournalRemove(const SettingsJournal& journal);

// How messages name the owner: "serial number 4711, name ROOFTOP, saved
// 2026-12-13 05:01:02" (or the sensor's identification).
std::string SettingsJournalOwner(const SettingsJournal& journal);
