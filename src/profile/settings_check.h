#pragma once
// Reading back what a restore sent, and reading settings twice before they
// are trusted: a setting counts as restored only when the instrument, asked
// again, holds the value that was sent; and a collection counts as saved only
// when a second one reads the same values.

#include "profile/profile_context.h"

#include <string>
#include <string_view>
#include <vector>

// One setting of a restore as read back from the instrument.
struct SettingCheck {
    std::string key;  // as in the settings file: "sn", "cal03"
    std::string sent; // the value sent
    std::string held; // what the instrument holds now
    bool back = false;
};

// Compares, key by key, the held settings (composed before the call) with
// what the instrument answers now. The settings in memory are replaced by
// those read back. Only the keys that were held are listed.
std::vector<SettingCheck> QPCheckRestore(ProfileContext& context);

// The keys of `checks` that are not back, joined by ", "; empty when all are.
std::string MissingSettings(const std::vector<SettingCheck>& checks);

// Reads the instrument's serial number and name (a digital sensor: its
// identification, into `serial`, without its address), until two readings
// agree (at most a few), leaving the settings in memory as they were. 1, or
// the status of the failed reading; the texts are empty when not held.
int QPReadOwner(ProfileContext& context, std::string* serial, std::string* name);

// A digital sensor's identification without the firmware version in it: what
// stays the same across an update.
std::string SensorOwner(std::string_view identification);
