/*
 * Works out which saved settings journal an update run belongs to, then carries that journal
 * through the run. First it picks a journal, either in the loader or by the owner that the running
 * firmware reports. If none was taken, it writes one before anything is erased. After the restart
 * it checks that the same instrument answered, then restores the settings, reads them back, and
 * finally removes the journal. Every choice goes through TakeJournal, which stores the journal in
 * state.journal and claims it for this run's port. An empty state.journal.path means no journal is
 * in use, and each later step branches on that.
 */
#include "update/whose_settings.h"

#include "update/sequence_messages.h"
#include "update/settings_claims.h"
#include "update/settings_restore_pending.h"
#include "update/update_instrument.h"
#include "update/update_texts.h"

#include "profile/settings_check.h"
#include "profile/settings_file.h"
#include "profile/settings_file_format.h"
#include "profile/settings_journal.h"

#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

namespace {

using Journals = std::vector<SettingsJournal>;

// Whose an instrument is: its serial number and name (a digital sensor: its
// identification, in `serial`).
struct Owner {
    std::string serial;
    std::string name;
};

DeviceType ImageType(const UpdateState& state) {
    return static_cast<DeviceType>(state.loader.imageType);
}

bool IsSensor(const UpdateState& state) {
    return ImageType(state) == DeviceType::TERRO_TE;
}

std::string JournalType(const UpdateState& state) {
    return DeviceTypeCode(ImageType(state));
}

bool Blank(const Owner& owner) {
    return owner.serial.empty() && owner.name.empty();
}

// The instrument still holds the journal's serial number or name, and nothing
// else in their place: a restore cut short may have put back only some.
bool Matches(const UpdateState& state, const Owner& owner, const SettingsJournal& journal) {
    // A digital sensor is matched on its identification alone, and an empty identification never
    // matches.
    if (IsSensor(state)) {
        return !owner.serial.empty() && owner.serial == journal.identity;
    }
    // Each non-empty field must equal the journal's, while an empty one is let through. Serial
    // "A1" with no name matches a journal of "A1"/"Lab"; serial "A1" with name "X" does not. A
    // fully blank owner never matches here; RestartedBlank handles that case.
    return !Blank(owner) && (owner.serial.empty() || owner.serial == journal.serialNumber) &&
           (owner.name.empty() || owner.name == journal.name);
}

// Each journal becomes an indented owner line followed by its settings file on its own line, ready
// for a message box.
std::string ListOf(const Journals& journals) {
    std::string list;
    for (const SettingsJournal& journal : journals) {
        list += "  - " + SettingsJournalOwner(journal) + "\n    " + journal.settingsFile + "\n";
    }
    return list;
}

// Empty fields read "none": no serial and name "Lab" gives "serial number none, name Lab".
std::string OwnerWords(const Owner& owner) {
    return "serial number " + (owner.serial.empty() ? std::string("none") : owner.serial) +
           ", name " + (owner.name.empty() ? std::string("none") : owner.name);
}

// The owner of the settings held in memory, for the run's own journal.
void FillOwner(const UpdateState& state, SettingsJournal* journal) {
    const ProfileContext& profile = state.profile;
    // Which owner fields are used follows the type of the settings held in the profile, not the
    // image's type.
    switch (SettingsDeviceType(profile)) {
    case DeviceType::TERRO_TE:
        journal->identity = SensorOwner(profile.sdi.identification.view());
        return;
    case DeviceType::KV30:
    case DeviceType::KV3B:
    case DeviceType::FH:
        journal->serialNumber = profile.deviceInfo.serialNumber.view();
        journal->name = profile.deviceInfo.deviceName.view();
        return;
    default:
        journal->serialNumber = profile.instrumentInfo.serialNumber.view();
        journal->name = profile.instrumentInfo.name.view();
    }
}

// The journals of the type that this run may consider: with several runs at
// once, those of the other runs are theirs.
Journals JournalsOfType(const UpdateState& state) {
    // Only the journals of the image's type in the data folder are listed, and those another port
    // has claimed are then dropped.
    return UnclaimedJournals(state.settingsClaims, state.commPortName,
                             SettingsJournalList(state.dataFolder, JournalType(state)));
}

// Of several journals, the one written from this run's port, when exactly
// one was: an instrument stopped in its loader is found on the port it was
// stopped on. Otherwise all of them.
Journals PreferThisPort(const UpdateState& state, const Journals& journals) {
    Journals here;
    for (const SettingsJournal& journal : journals) {
        if (!journal.port.empty() && journal.port == state.commPortName) {
            here.push_back(journal);
        }
    }
    // With three journals of which one came from this port, only that one is kept. With two from
    // this port, or none, all three are kept.
    return here.size() == 1 ? here : journals;
}

void TakeJournal(UpdateState& state, const SettingsJournal& journal) {
    state.journal = journal;
    // The claim is keyed by this run's port, so the UnclaimedJournals call in other runs leaves
    // this journal out.
    ClaimJournal(state.settingsClaims, state.commPortName, journal);
}

Journals WithImageVersion(const Journals& journals, std::uint32_t version) {
    Journals found;
    for (const SettingsJournal& journal : journals) {
        // An older version's file does not say which image it waited for.
        if (journal.imageVersion == version || journal.imageVersion == 0) {
            found.push_back(journal);
        }
    }
    return found;
}

// Returns 0 when a journal was taken, and 1 when none waited for the version now running, so the
// caller goes on. Otherwise it returns the ErrorBox result or kUpdateCancelled; the caller returns
// every result up to 0.
int RestartedBlank(UpdateState& state, const Journals& journals) {
    const Journals candidates = WithImageVersion(journals, state.deviceIdentity.version);
    // Two journals waiting for the same image leave the owner unknown, so the run stops instead of
    // guessing.
    if (candidates.size() > 1) {
        return ErrorBox(state, SeveralJournalsBox(Names(state), ListOf(candidates)),
                        kUpdateSettingsUnclear);
    }
    if (candidates.empty()) {
        return 1;
    }
    const SettingsJournal& journal = candidates.front();
    // The user has to agree before a blank instrument is given a journal's settings; refusing
    // cancels the run.
    if (!Ask(state, JournalRestoreQuestion(Names(state), SettingsJournalOwner(journal),
                                           journal.settingsFile))) {
        return kUpdateCancelled;
    }
    TakeJournal(state, journal);
    Status(state, StatusResumingWithJournal(state.instrumentName, journal.settingsFile));
    return 0;
}

} // namespace

int ChooseJournalInLoader(UpdateState& state) {
    // The hold lasts until the function returns, covering the listing and the claim.
    const auto hold = HoldSettingsClaims(state.settingsClaims);
    Journals journals = JournalsOfType(state);
    if (journals.empty()) {
        // Only when no journal exists is a file left by an older version adopted, and then the
        // listing is done again so that file can be found.
        AdoptOlderSettingsFile(state, true);
        journals = JournalsOfType(state);
    }
    journals = PreferThisPort(state, journals);
    // Several journals: the run will not guess whose settings these are.
    // None: the restore looks for the run's settings file, as it always did.
    state.settingsNotRetrieved = journals.size() > 1;
    if (journals.size() == 1) {
        TakeJournal(state, journals.front());
    } else if (journals.size() > 1) {
        FrontEnd(state).notice(SeveralJournalsBox(Names(state), ListOf(journals)).text,
                               kTitleSettingsError, NoticeKind::Error);
        state.settingsMissing = "every setting (several saved settings could belong to it)";
    }
    // The run goes on in every case: with several journals it programs the instrument but restores
    // nothing.
    return kUpdateOk;
}

int DecideWhoseSettings(UpdateState& state) {
    const auto hold = HoldSettingsClaims(state.settingsClaims);
    // The older file is adopted before listing, so it takes part in the owner match like any
    // journal.
    AdoptOlderSettingsFile(state, false);
    const Journals journals = JournalsOfType(state);
    if (journals.empty()) {
        // With no journal waiting, the instrument's own settings are saved.
        return 1;
    }
    Owner owner;
    // The owner can't be read, so the run stops before saving anything.
    if (const int read = QPReadOwner(state.profile, &owner.serial, &owner.name); read < 0) {
        return ErrorBox(state, SettingsSaveFailedBox(Names(state)), read);
    }
    Journals matching;
    for (const SettingsJournal& journal : journals) {
        if (Matches(state, owner, journal)) {
            matching.push_back(journal);
        }
    }
    // Exactly one journal fits the owner, so its settings are restored instead of the
    // instrument's.
    if (matching.size() == 1) {
        TakeJournal(state, matching.front());
        Status(state, StatusResumingWithJournal(state.instrumentName, state.journal.settingsFile));
        return 0;
    }
    if (matching.size() > 1) {
        return ErrorBox(state, SeveralJournalsBox(Names(state), ListOf(matching)),
                        kUpdateSettingsUnclear);
    }
    // A blank non-sensor instrument may be one restarted after a cut run. A result of 1 from
    // RestartedBlank falls through to the notice below.
    if (!IsSensor(state) && Blank(owner)) {
        if (const int decided = RestartedBlank(state, journals); decided <= 0) {
            return decided;
        }
    }
    // The instrument belongs to no waiting journal. The user is shown every journal of the type,
    // which stays on disk, and the run saves this instrument's own settings.
    const BoxText waiting = JournalsWaitingBox(Names(state), ListOf(journals));
    FrontEnd(state).notice(waiting.text, waiting.title, NoticeKind::Information);
    return 1;
}

int DataFolderErrorBox(UpdateState& state, int status) {
    // A negative status is read as a negated errno, so -5 gives the text of strerror(5). Any other
    // value gives "unknown error".
    const std::string reason = status < 0 ? std::strerror(-status) : "unknown error";
    return ErrorBox(state, DataFolderBox(Names(state), state.dataFolder, reason),
                    {StatusLayer::SettingsFile, status, {}}, status);
}

int WriteSettingsJournal(UpdateState& state) {
    // A run that took a journal already has one on disk, and with no settings held there is
    // nothing to write.
    if (!state.journal.path.empty() || !state.profile.settingsHeld) {
        return kUpdateOk;
    }
    std::string text;
    // The settings text is composed first, so a failure here leaves no journal behind.
    if (const int composed = ComposeInfoFile(state.profile, &text); composed < 0) {
        return ErrorBox(state, SettingsSaveFailedBox(Names(state)), composed);
    }
    SettingsJournal journal;
    journal.type = JournalType(state);
    FillOwner(state, &journal);
    journal.image = state.loader.imageName.view();
    journal.imageVersion = state.expectedVersion;
    journal.port = state.commPortName;
    const auto hold = HoldSettingsClaims(state.settingsClaims);
    // Another run of this command has an instrument of the same owner (two
    // new, blank ones): this one's files carry the port as well.
    journal.path = SettingsJournalPath(state.dataFolder, journal);
    if (ClaimedByAnotherRun(state.settingsClaims, state.commPortName, journal)) {
        journal.fileTag = PortFileTag(state.commPortName);
    }
    // The journal is written only after the file tag is settled, so its file names carry the port
    // whenever another run holds the same owner.
    const int written = SettingsJournalWrite(state.dataFolder, journal, text, std::time(nullptr));
    if (written < 0) {
        return DataFolderErrorBox(state, written);
    }
    ErrorLogPrint(state.errorLog, kLogMilestone, kProfileModule,
                  "Settings journal %s written for %s", journal.path.c_str(),
                  journal.settingsFile.c_str());
    // Taking the journal means CheckSameInstrument, RestoreAndReadBack and CloseSettingsJournal
    // all work on the file just written.
    TakeJournal(state, journal);
    return kUpdateOk;
}

int CheckSameInstrument(UpdateState& state) {
    // The type is checked even when no journal is in use.
    if (state.deviceIdentity.type != ImageType(state)) {
        return ErrorBox(state, OtherInstrumentBox(Names(state), state.deviceIdentity.name.c_str()),
                        kUpdateOtherInstrument);
    }
    // Without a journal, or for a digital sensor, the type check above is the only one.
    if (state.journal.path.empty() || IsSensor(state)) {
        return kUpdateOk;
    }
    Owner owner;
    if (const int read = QPReadOwner(state.profile, &owner.serial, &owner.name); read < 0) {
        return LoaderErrorBox(state, kTitleConnectionError,
                              OutcomeOf(StatusLayer::Profile, read, state.profile.link));
    }
    // A blank instrument passes, because a restore from the journal is still to give it the
    // journal's serial number and name.
    if (Blank(owner) || Matches(state, owner, state.journal)) {
        return kUpdateOk;
    }
    return ErrorBox(state, OtherInstrumentBox(Names(state), OwnerWords(owner)),
                    kUpdateOtherInstrument);
}

const std::string& RestoreSourcePath(const UpdateState& state) {
    // With no journal in use this is state.settingsFilePath; otherwise it is the settings file the
    // journal names.
    return state.journal.path.empty() ? state.settingsFilePath : state.journal.settingsFile;
}

int RestoreAndReadBack(UpdateState& state, const char* serial) {
    int restored = 0;
    // The journal's file is the source only when no settings are held; the notice is shown in that
    // case alone.
    const bool fromJournal = !state.journal.path.empty() && !state.profile.settingsHeld;
    if (fromJournal) {
        const BoxText box = RestoringFromJournalBox(
            Names(state), SettingsJournalOwner(state.journal), state.journal.settingsFile);
        FrontEnd(state).notice(box.text, box.title, NoticeKind::Information);
    }
    // When the journal's file is gone or changed, no restore is tried and the status is
    // kSettingsFileNotFound.
    if (fromJournal && !SettingsJournalIntact(state.journal)) {
        ErrorLogPrint(state.errorLog, kLogError, kProfileModule,
                      "Settings file %s is missing or changed since journal %s was written",
                      state.journal.settingsFile.c_str(), state.journal.path.c_str());
        restored = kSettingsFileNotFound;
    } else {
        restored = QPRestoreInfo(state.profile, RestoreSourcePath(state).c_str(), serial);
    }
    // Both results are reset so that nothing from an earlier call survives a failed restore.
    state.settingsRestored = false;
    state.settingsMissing.clear();
    // The read-back runs only when the profile holds settings after the restore.
    if (state.profile.settingsHeld) {
        // What counts is what the instrument holds now, not what it answered.
        state.settingsMissing = MissingSettings(QPCheckRestore(state.profile));
        state.settingsRestored = state.settingsMissing.empty();
    }
    // When nothing could be checked, or the restore failed without a read-back, every setting is
    // reported missing.
    if (!state.settingsRestored && state.settingsMissing.empty()) {
        state.settingsMissing = "every setting";
    }
    return restored;
}

void CloseSettingsJournal(UpdateState& state) {
    if (state.journal.path.empty()) {
        return;
    }
    // The removal is logged only when SettingsJournalRemove reports success; state.journal is left
    // as it is.
    if (SettingsJournalRemove(state.journal)) {
        ErrorLogPrint(state.errorLog, kLogMilestone, kProfileModule,
                      "Settings journal %s removed: every setting was read back",
                      state.journal.path.c_str());
    }
}
