// quenbsl-cli settings: saves an instrument's settings to a settings file (and
// a history copy), restores them from one, shows what a file would restore,
// and lists the history copies.

#include "cli/arguments.h"
#include "cli/cli_log.h"
#include "cli/cli_output.h"
#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/device_connect.h"

#include "device/catalogue.h"
#include "device/device_session.h"
#include "device/settings_commands.h"
#include "profile/info_settings.h"
#include "profile/profile_connection.h"
#include "profile/settings_check.h"
#include "profile/settings_file.h"
#include "profile/settings_file_format.h"
#include "profile/settings_history.h"
#include "profile/settings_journal.h"
#include "profile/settings_keys.h"
#include "profile/settings_text.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Show takes the held-settings mask from `heldMask` for these three types and from
// `instrumentInfo.held` for all others.
bool IsLoggerType(DeviceType type) {
    return type == DeviceType::KV30 || type == DeviceType::KV3B || type == DeviceType::FH;
}

int Usage(const std::string& problem) {
    return UsageError("settings", problem);
}

// Fail prints to stderr and returns kExitFailed, so callers can return its result directly.
// Prepare ignores that result and returns false instead.
int Fail(const std::string& message) {
    std::fprintf(stderr, "quenbsl-cli settings: %s\n", message.c_str());
    return kExitFailed;
}

// The working file of `type` in the data folder: "<name>.settings.txt".
std::string WorkingFile(DeviceType type) {
    // The name is the data folder plus the type name plus ".settings.txt". For example, type name
    // "TCD" gives "<folder>/TCD.settings.txt".
    return CliDataFolder() + "/" + DeviceTypeName(type) + ".settings.txt";
}

// An explicit --file wins. The default path is still built, because value_or evaluates its
// argument either way.
std::string FileOf(const Arguments& args, DeviceType type) {
    return args.value("--file").value_or(WorkingFile(type));
}

// Names the connected instrument's type for the profile layer and logs in for
// service where the type keeps its settings behind it. False after a message.
bool Prepare(ProfileContext& profile) {
    // The identity and the type fields are stored on `profile` before the refusal checks run. A
    // service login happens only when the identity asks for one, and it comes last.
    DeviceIdentity identity;
    if (IdentifyDevice(profile.link.info.versionText.c_str(), &identity) <= 0) {
        Fail("the instrument's version \"" + std::string(profile.link.info.versionText.view()) +
             "\" names no type this program knows.");
        return false;
    }
    profile.identity = identity;
    profile.settingsType = static_cast<std::uint8_t>(identity.type);
    profile.deviceInfo = profile.link.info;
    if (SettingsKeysOf(identity.type).empty() || identity.type == DeviceType::TERRO_TE) {
        Fail("the " + InstrumentWords(profile.link) +
             " keeps no settings that this program saves.");
        return false;
    }
    if (identity.serviceLogin != 0 && QPServiceLogin(profile) < 0) {
        Fail("the " + InstrumentWords(profile.link) +
             " refused the service login, so its settings are out of reach. Try again.");
        return false;
    }
    return true;
}

// Maps a negative settings-file status to a message naming `path`. Statuses it does not list get a
// generic line plus StatusNote.
std::string FileProblem(int status, const std::string& path) {
    switch (status) {
    case kSettingsFileNotFound:
        return "there is no settings file " + path +
               ". Save one first with 'quenbsl-cli settings save', or name it with --file.";
    case kSettingsFileAccessDenied:
        return "the settings file " + path + " may not be read.";
    case kSettingsWrongTag:
        return path + " holds the settings of another instrument type; nothing was sent.";
    default:
        return "the settings file " + path + " cannot be read." + StatusNote(status);
    }
}

// The data folder is created first, and any error from that is dropped. The specific statuses are
// tested before the general negative case, so each gets its own message.
int Save(ProfileContext& profile, const Arguments& args) {
    if (!Prepare(profile)) {
        return kExitFailed;
    }
    const DeviceType type = SettingsDeviceType(profile);
    const std::string path = FileOf(args, type);
    const std::string what = InstrumentWords(profile.link);
    std::error_code ignored; // a folder that cannot be made shows in the save's status
    std::filesystem::create_directories(CliDataFolder(), ignored);
    const int status = QPSaveInfo(profile, path.c_str(), CliDataFolder().c_str());
    if (status == kDeviceEmptyName) {
        return Fail("the " + what +
                    " has no name: it was never set up, so it holds no settings to save.");
    }
    if (status == kSettingsValueNotWritable) {
        return Fail("a setting of the " + what +
                    " holds a line break and cannot be saved so that it reads back the same.");
    }
    if (status < 0) {
        return Fail("could not save the settings of the " + what + " to " + path +
                    "; the log says which step failed, -v each setting." + StatusNote(status));
    }
    std::printf("Saved the settings of the %s to %s\n", what.c_str(), path.c_str());
    // Only the first entry that SettingsHistoryList returns is printed. Nothing is printed when
    // the list is empty.
    const auto copies = SettingsHistoryList(CliDataFolder(), DeviceTypeName(type));
    if (!copies.empty()) {
        std::printf("History copy: %s\n", copies.front().path.c_str());
    }
    return kExitOk;
}

// Prints, key by key, what was sent and whether the instrument now holds it;
// true when it holds all of it.
bool Report(const std::vector<SettingCheck>& checks) {
    // Prints every check, restored or not. The result is true when MissingSettings finds nothing
    // in `checks`.
    for (const SettingCheck& check : checks) {
        if (check.back) {
            std::printf("  restored      %s = \"%s\"\n", check.key.c_str(), check.sent.c_str());
        } else {
            std::printf("  NOT restored  %s = \"%s\" (the instrument holds \"%s\")\n",
                        check.key.c_str(), check.sent.c_str(), check.held.c_str());
        }
    }
    return MissingSettings(checks).empty();
}

// A file that an interrupted update kept is done with once every setting of
// it is back: its journal goes with it.
void CloseJournalOf(const std::string& path) {
    // `equivalent` compares the files themselves rather than the path strings, so a relative and
    // an absolute name for the same file match. On an error, it returns false and the journal
    // stays. Every matching journal is removed, not only the first.
    std::error_code error;
    for (const SettingsJournal& journal : SettingsJournalList(CliDataFolder(), "")) {
        if (std::filesystem::equivalent(journal.settingsFile, path, error)) {
            SettingsJournalRemove(journal);
            std::printf("The update that kept %s is finished; its journal was removed.\n",
                        path.c_str());
        }
    }
}

// The file is read and checked before anything is sent, so a missing file or a wrong-type file
// changes nothing. A null serial is passed when --serial is absent.
int Restore(ProfileContext& profile, const Arguments& args) {
    if (!Prepare(profile)) {
        return kExitFailed;
    }
    const DeviceType type = SettingsDeviceType(profile);
    const std::string path = FileOf(args, type);
    const std::optional<std::string> serial = args.value("--serial");
    if (const int read = ReadInfoFile(profile, path.c_str()); read < 0) {
        return Fail(FileProblem(read, path));
    }
    profile.settingsHeld = true;
    const int status = QPRestoreInfo(profile, path.c_str(), serial ? serial->c_str() : nullptr);
    std::printf("Restoring the settings of %s to the %s:\n", path.c_str(),
                InstrumentWords(profile.link).c_str());
    // The check runs even after a failed restore, so the user sees which keys did arrive.
    const bool all = Report(QPCheckRestore(profile));
    // A full success also closes any update journal that kept this file. A status of 0 means the
    // file had nothing to send and still exits OK.
    if (status == kProfileOk && all) {
        std::printf("Every setting was restored.\n");
        CloseJournalOf(path);
        return kExitOk;
    }
    if (status == 0) {
        std::printf("The file held no settings to restore.\n");
        return kExitOk;
    }
    return Fail("not every setting could be restored. Keep " + path +
                " and try again; -v logs each command." + StatusNote(status));
}

int Show(const std::string& path) {
    // Works on a file alone, with no instrument connected. The file is read twice: as raw text for
    // the type tag and missing keys, and through ReadInfoFile so that ComposeInfoFile yields the
    // text a restore would send.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return Fail("cannot open " + path + ".");
    }
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const auto tag = SettingsValue(text, "type");
    const DeviceType type = tag ? SettingsTypeOfTag(*tag) : DeviceType::Unknown;
    if (type == DeviceType::Unknown) {
        return Fail(path + " is not a settings file of an instrument this program knows.");
    }
    ProfileContext profile;
    QPCreate(&profile, nullptr);
    profile.settingsType = static_cast<std::uint8_t>(type);
    int result = ReadInfoFile(profile, path.c_str());
    std::string loaded;
    if (result > 0) {
        ComposeInfoFile(profile, &loaded);
    }
    // The held mask is read before QPFree releases the profile. The read error is reported only
    // after that release.
    const std::uint32_t held = IsLoggerType(type) ? profile.heldMask : profile.instrumentInfo.held;
    QPFree(&profile, 0);
    if (result < 0) {
        return Fail(FileProblem(result, path));
    }
    std::printf("Settings of a %s (%s); a restore sends:\n", DeviceTypeName(type), path.c_str());
    std::string missing;
    for (const SettingsKey& key : SettingsKeysOf(type)) {
        std::size_t count = 0;
        // A plain key runs this loop once, because of the `index == 0` test. A numbered key keeps
        // going until a name is absent or empty. For example, entries at indexes 0 and 1 print two
        // lines, and the loop stops at 2.
        for (std::size_t index = 0; index == 0 || key.numbered; ++index) {
            const std::string name = key.numbered
                                         ? std::string(SettingsNumberedKey(key.key, index).view())
                                         : std::string(key.key);
            const auto raw = SettingsValue(text, name);
            // A text key with an empty value counts as missing, a number as 0.
            const bool sent = raw && (key.bit == 0 || key.numbered || (held & key.bit) != 0);
            // A restore sends the value as loaded, cut to its field.
            const auto value = sent ? SettingsValue(loaded, name) : raw;
            // A plain key that is sent with an empty value still prints. An empty value that is
            // unsent or numbered ends the key.
            if (!value || (value->empty() && (!sent || key.numbered))) {
                break;
            }
            ++count;
            std::printf("  %-14s \"%.*s\"%s\n", name.c_str(), static_cast<int>(value->size()),
                        value->data(), sent ? "" : "  (not sent)");
        }
        // A key with no printed line is listed as missing. A numbered key is named with "00"
        // appended.
        if (count == 0) {
            missing += missing.empty() ? "" : ", ";
            missing += key.numbered ? std::string(key.key) + "00" : std::string(key.key);
        }
    }
    std::printf("Keys not found: %s\n", missing.empty() ? "none" : missing.c_str());
    return kExitOk;
}

int History(const Arguments& args) {
    const std::string folder = CliDataFolder();
    // With no --instrument, an empty filter is passed and every history copy is listed.
    const auto copies = SettingsHistoryList(folder, args.value("--instrument").value_or(""));
    if (copies.empty()) {
        std::printf("No settings history in %s/history\n", folder.c_str());
        return kExitOk;
    }
    for (const SettingsHistoryEntry& copy : copies) {
        std::printf("%s  %-16s %-16s %s\n", copy.time.c_str(), copy.instrument.c_str(),
                    copy.serial.c_str(), copy.path.c_str());
    }
    return kExitOk;
}

int Pending() {
    const std::string folder = CliDataFolder();
    const auto journals = SettingsJournalList(folder, "");
    if (journals.empty()) {
        std::printf("No settings wait to be restored in %s\n", folder.c_str());
        return kExitOk;
    }
    // Each journal line shows the type and owner, marks a journal whose file is missing or
    // changed, and shows the kept file on the line below.
    for (const SettingsJournal& journal : journals) {
        std::printf("%-8s %s%s\n         %s\n", journal.type.c_str(),
                    SettingsJournalOwner(journal).c_str(),
                    SettingsJournalIntact(journal) ? "" : " (its file is missing or changed)",
                    journal.settingsFile.c_str());
    }
    std::printf("An update of that instrument restores them, or 'quenbsl-cli settings restore "
                "--port PORT --file FILE'.\n");
    return kExitOk;
}

// Shared by save and restore. Both accept the same options, which is why --serial has to be
// refused for save by name. The work function runs inside CliWithProfile with the parsed
// arguments.
int WithInstrument(int argc, char** argv, const char* command,
                   int (*work)(ProfileContext&, const Arguments&)) {
    Arguments args({"--port", "--log", "--file", "--serial"}, {"-v"});
    ConnectRequest request;
    std::string problem;
    // argv[2] is the subcommand; its options follow it.
    if (!CliSerialRequest(args, argc - 1, argv + 1, &request, &problem)) {
        return Usage(problem);
    }
    if (std::strcmp(command, "settings save") == 0 && args.value("--serial")) {
        return Usage("--serial belongs to 'settings restore'");
    }
    CliOutput out(command, false);
    return CliWithProfile(out, args, request,
                          [&](ProfileContext& profile) { return work(profile, args); });
}

} // namespace

// save and restore connect to an instrument, while show, history and pending work on local files.
// For show, argc must be exactly 4: the program, "settings", "show" and the file.
int RunSettings(int argc, char** argv) {
    if (argc < 3) {
        return Usage("which one: save, restore, show, history or pending?");
    }
    const std::string what = argv[2];
    if (what == "save") {
        return WithInstrument(argc, argv, "settings save", &Save);
    }
    if (what == "restore") {
        return WithInstrument(argc, argv, "settings restore", &Restore);
    }
    if (what == "show") {
        if (argc != 4) {
            return Usage("'settings show' takes the one file to show");
        }
        return Show(argv[3]);
    }
    if (what == "history") {
        Arguments args({"--instrument"}, {});
        // Options are parsed from argv[3] onward, and any leftover words are refused. When the
        // parser has its own error, that error is shown in place of the generic one.
        if (!args.parse(argc, argv, 3) || !args.positional().empty()) {
            return Usage(args.error().empty() ? "'settings history' takes no other words"
                                              : args.error());
        }
        return History(args);
    }
    if (what == "pending") {
        if (argc != 3) {
            return Usage("'settings pending' takes no other words");
        }
        return Pending();
    }
    return Usage("unknown settings command '" + what + "'");
}
