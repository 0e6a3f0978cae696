/*
 * Decides which settings journals each of several side-by-side runs may use, with the decisions
 * made under the claims' mutex; without claims (a single run) every journal is open and nothing is
 * recorded.
 */
#include "update/settings_claims.h"

#include "profile/settings_history.h"

#include <algorithm>
#include <filesystem>

// A default unique_lock owns no mutex, so the caller can hold the result the same way in both
// cases.
std::unique_lock<std::mutex> HoldSettingsClaims(SettingsClaims* claims) {
    return claims != nullptr ? std::unique_lock<std::mutex>(claims->mutex)
                             : std::unique_lock<std::mutex>();
}

bool ClaimedByAnotherRun(const SettingsClaims* claims, const std::string& port,
                         const SettingsJournal& journal) {
    if (claims == nullptr) {
        return false;
    }
    // An explicit claim wins: a journal claimed by this port counts as its own even when written
    // from another port.
    if (const auto found = claims->claimed.find(journal.path); found != claims->claimed.end()) {
        return found->second != port;
    }
    const auto& ports = claims->ports;
    // Unclaimed, a journal is another run's only when written from a different port that belongs
    // to the command; one with no port or a foreign port stays open.
    return !journal.port.empty() && journal.port != port &&
           std::find(ports.begin(), ports.end(), journal.port) != ports.end();
}

std::vector<SettingsJournal> UnclaimedJournals(const SettingsClaims* claims,
                                               const std::string& port,
                                               std::vector<SettingsJournal> journals) {
    std::erase_if(journals, [&](const SettingsJournal& journal) {
        return ClaimedByAnotherRun(claims, port, journal);
    });
    return journals;
}

void ClaimJournal(SettingsClaims* claims, const std::string& port, const SettingsJournal& journal) {
    if (claims != nullptr && !journal.path.empty()) {
        claims->claimed[journal.path] = port;
    }
}

// "/dev/ttyUSB0" gives "ttyUSB0"; a port ending in a separator leaves an empty name, and the whole
// port is used instead.
std::string PortFileTag(const std::string& port) {
    // Windows names ("COM3", "\\\\.\\COM12") and device paths alike end in the name.
    const std::size_t cut = port.find_last_of("/\\");
    const std::string name = cut == std::string::npos ? port : port.substr(cut + 1);
    return SettingsSafeName(name.empty() ? port : name, true);
}
