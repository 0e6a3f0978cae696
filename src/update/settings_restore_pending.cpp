/*
 * Takes an older run's settings file into a journal: the file is read whole, its owner comes from
 * its identity or else its serial number and name, and a journal is written unless one of the same
 * owner and image type is already listed. The .pending mark is removed only after a successful
 * write.
 */
#include "update/settings_restore_pending.h"

#include "profile/settings_check.h"
#include "profile/settings_text.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

std::string MarkPath(const UpdateState& state) {
    return state.settingsFilePath + ".pending";
}

std::string Value(std::string_view text, std::string_view key) {
    const auto value = SettingsValue(text, key);
    return value ? std::string(*value) : std::string();
}

} // namespace

void AdoptOlderSettingsFile(const UpdateState& state, bool unmarked) {
    std::error_code error;
    const bool marked = fs::exists(MarkPath(state), error);
    // Without a settings path nothing is done; an unmarked file is taken only when the caller asks
    // for it.
    if (state.settingsFilePath.empty() || (!marked && !unmarked)) {
        return;
    }
    std::ifstream in(state.settingsFilePath, std::ios::binary);
    if (!in) {
        return;
    }
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    SettingsJournal journal;
    journal.type = DeviceTypeCode(static_cast<DeviceType>(state.loader.imageType));
    if (const std::string identity = Value(text, "identity"); !identity.empty()) {
        // The identity's first character is the address; the owner is derived from the rest.
        journal.identity = SensorOwner(std::string_view(identity).substr(1)); // after the address
    } else {
        journal.serialNumber = Value(text, "sn");
        journal.name = Value(text, "name");
    }
    // A journal of the same owner already waiting ends the call, and the mark, if any, stays.
    for (const SettingsJournal& waiting : SettingsJournalList(state.dataFolder, journal.type)) {
        if (waiting.serialNumber == journal.serialNumber && waiting.name == journal.name &&
            waiting.identity == journal.identity) {
            return;
        }
    }
    // A positive result from SettingsJournalWrite means written; the mark is removed only when
    // there was one.
    if (SettingsJournalWrite(state.dataFolder, journal, text, std::time(nullptr)) > 0 && marked) {
        fs::remove(MarkPath(state), error);
    }
}
