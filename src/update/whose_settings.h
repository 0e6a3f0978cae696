#pragma once
// Whose settings a run restores. A run that erases an instrument first writes
// a journal of its settings (profile/settings_journal.h); a run stopped after
// that, by any means, leaves it. Every later run of the type looks for those
// journals before it saves anything and decides:
// - an instrument found in its loader is the journal's instrument (several
//   journals: the run programs it but will not guess whose settings to give);
// - an instrument with the journal's serial number or name (the ones it still
//   holds) is the journal's instrument: its settings come from the journal;
// - an instrument that runs the journal's new firmware with no serial number
//   and no name is the journal's instrument restarted after a cut run: its
//   settings come from the journal once the user agrees (several: stop);
// - any other instrument is another one: it saves its own settings to its
//   own files, and the waiting journals are named in a notice and kept.
// After the restart the instrument that answers must be of the image's type
// and hold no serial number and name, or those of the journal.

#include "update/app_state.h"

// The instrument answered from its loader: picks the journal it belongs to,
// adopting a settings file an older version left. Always 1; with several
// journals nothing is restored (the user is told), with none the restore
// looks for the run's settings file.
int ChooseJournalInLoader(UpdateState& state);

// The instrument runs its firmware: 1 when its own settings are to be saved,
// 0 when they come from a journal (state.journal), or a negative code after
// the user was told why the run stops.
int DecideWhoseSettings(UpdateState& state);

// Writes the journal of the settings held in memory before anything is
// erased (nothing when they came from a journal or none are held). 1, or a
// negative code after the user was told which folder could not be written.
int WriteSettingsJournal(UpdateState& state);

// After the restart: the instrument is of the image's type and holds no
// serial number and name, or those of the journal. 1, or a negative code
// after the user was told.
int CheckSameInstrument(UpdateState& state);

// The file a restore reads when no settings are held: the journal's, else the
// run's settings file.
const std::string& RestoreSourcePath(const UpdateState& state);

// Sends the settings back (from memory, else from the journal's file after
// checking its digest, else from the run's file), tells whose they are when
// they come from a journal, and reads every one back: settingsRestored and
// settingsMissing say what the instrument holds now. Returns the restore's
// status.
int RestoreAndReadBack(UpdateState& state, const char* serial);

// A run whose restore was read back complete: the journal goes.
void CloseSettingsJournal(UpdateState& state);

// The message box for a data folder that cannot be written; returns `status`.
int DataFolderErrorBox(UpdateState& state, int status);
