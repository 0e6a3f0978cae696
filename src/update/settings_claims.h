#pragma once
// The settings of several runs at once: one command that updates an
// instrument on each of several ports runs them side by side on one data
// folder. The rules that keep each instrument's settings its own:
// - the command holds the lock of the instrument type for all its runs, so
//   no other process runs that type on the folder meanwhile;
// - each run saves to a settings file named after its port as well as the
//   instrument ("TCD ttyUSB0.settings.txt");
// - a journal a run writes or takes up is claimed for that run until the
//   command ends: no other run of the command looks at it, and a journal
//   written from another port of the command is left to that port's run;
// - two instruments of one owner (both blank, say) get journals apart: the
//   second one's names carry its port.
// The claims are looked at and taken while `mutex` is held, so that two runs
// can never take the same journal.

#include "profile/settings_journal.h"
#include "profile/settings_lock.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

struct SettingsClaims {
    std::mutex mutex;
    std::vector<std::string> ports;             // every port of the command
    std::map<std::string, std::string> claimed; // journal record path -> port of its run
    SettingsLock typeLock;                      // held by the command for all its runs
};

// Holds `claims` for a decision about journals; an empty hold when there are
// no claims (a single run).
std::unique_lock<std::mutex> HoldSettingsClaims(SettingsClaims* claims);

// Whether `journal` belongs to another run of the command than the one on
// `port`: claimed by it, or written from another of the command's ports.
bool ClaimedByAnotherRun(const SettingsClaims* claims, const std::string& port,
                         const SettingsJournal& journal);

// The journals of `journals` that the run on `port` may consider.
std::vector<SettingsJournal> UnclaimedJournals(const SettingsClaims* claims,
                                               const std::string& port,
                                               std::vector<SettingsJournal> journals);

// Claims `journal` for the run on `port` (nothing without claims).
void ClaimJournal(SettingsClaims* claims, const std::string& port, const SettingsJournal& journal);

// The short name of a port for file names: "ttyUSB0" for /dev/ttyUSB0, "COM3".
std::string PortFileTag(const std::string& port);
