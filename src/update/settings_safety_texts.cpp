// The texts of the settings journal, the run's lock and the restore read back.

#include "update/update_texts.h"

#include <initializer_list>

namespace {

// Pieces are appended in order with no separator, so every literal carries its own spaces and line
// breaks.
std::string Join(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) {
        text += part;
    }
    return text;
}

} // namespace

// Shown when the type lock is held elsewhere; the lock file's path tells the user which folder is
// in use.
BoxText UpdateInProgressBox(const TextNames& names, std::string_view lockFile) {
    return {Join({"Another ", names.caption, " is updating a ", names.name,
                  " with the settings kept beside\n", lockFile, ".\n\nOnly one update of a ",
                  names.name,
                  " may use these settings at a time.\nPlease wait until it has finished, "
                  "then try again."}),
            std::string(kTitleUpdateInProgress)};
}

// The reason goes in parentheses after the folder, and the text says nothing was erased, so it
// fits only a failure before any erase.
BoxText DataFolderBox(const TextNames& names, std::string_view folder, std::string_view reason) {
    return {Join({"The ", names.caption, " could not write the settings of your ", names.name,
                  " to the folder\n", folder, "\n(", reason,
                  ").\n\nNothing was erased. Please make the folder writable or free some space, "
                  "then try again."}),
            std::string(kTitleSettingsError)};
}

// The question for an instrument running new firmware with no serial number or name; OK means
// restore, as Ask returns true on OK.
BoxText JournalRestoreQuestion(const TextNames& names, std::string_view owner,
                               std::string_view file) {
    return {
        Join({"This ", names.name,
              " runs the new firmware but holds no serial number and no name:\nan update of "
              "it was cut short after its settings were saved.\n\nThe saved settings are "
              "those of the ",
              names.name, " with ", owner, "\n(", file, ").\n\nClick OK to restore them into this ",
              names.name, ".\nClick CANCEL to stop; the saved settings are kept."}),
        std::string(kTitleSavedSettingsFound)};
}

// The list stands between the colon and a line break, so it needs no line break of its own at the
// end.
BoxText SeveralJournalsBox(const TextNames& names, std::string_view list) {
    return {Join({"Several saved settings could belong to this ", names.name, ":\n", list, "\nThe ",
                  names.caption,
                  " will not guess whose they are, so it restores none of them.\nAll are kept: "
                  "restore the right file into this ",
                  names.name, " with the settings restore command."}),
            std::string(kTitleSettingsError)};
}

// Tells the user that journals of another instrument were passed over and kept, and that this
// instrument's settings go to files of their own.
BoxText JournalsWaitingBox(const TextNames& names, std::string_view list) {
    return {Join({"Settings saved from another ", names.name, " still wait to be restored:\n", list,
                  "\nThey are kept. Connect that ", names.name,
                  " and update it again to restore them.\nThe settings of this ", names.name,
                  " are saved to files of its own."}),
            std::string(kTitleSavedSettingsWaiting)};
}

// Shown while a restore from a journal runs; owner and file are inserted as given.
BoxText RestoringFromJournalBox(const TextNames& names, std::string_view owner,
                                std::string_view file) {
    return {Join({"Restoring the saved settings of the ", names.name, " with ", owner, "\nfrom ",
                  file, "."}),
            std::string(kTitleSettingsRestore)};
}

// `found` is whatever the instrument reported, shown inside the parentheses.
BoxText OtherInstrumentBox(const TextNames& names, std::string_view found) {
    return {Join({"The ", names.name,
                  " that answered after the restart is not the one whose settings were saved\n(it "
                  "reports ",
                  found, ").\n\nNothing was restored; the saved settings are kept. Connect the ",
                  names.name, " that was being updated and run the update again."}),
            std::string(kTitleWrongDevice)};
}

// The reason stands on its own line; the text says the old firmware still runs, so it fits a check
// made before any erase.
BoxText ImageDoesNotFitBox(const TextNames& names, std::string_view why) {
    return {Join({"The firmware image does not fit the memory of your ", names.name, ":\n", why,
                  "\n\nNothing was erased; the ", names.name, " still runs its old firmware."}),
            std::string(kTitleUploadError)};
}
