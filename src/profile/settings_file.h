#pragma once
// The settings file: QPSaveInfo collects every setting of the connected
// instrument that an update would lose and writes them to a small text file of
// key="value" lines; QPRestoreInfo sends them back after the update, from
// memory when they were saved in this run, otherwise from the file.
//
// Three families: the loggers (Kv3b, Kv30, FieldHub) through DeviceSettings,
// the measuring instruments and the comm device through GetInstInfo and
// SetInstInfo, and the digital sensor through SDI-12. Any other type is
// refused with -13.
//
// The file is never written in place: a new one replaces the old only once it
// is whole on the disk. Every successful save also keeps a copy in the
// settings history (profile/settings_history.h), which no update run deletes.

#include "profile/profile_context.h"

// Collects the settings and writes the file at `path`, and a history copy in
// `historyFolder`/history (the folder of `path` when null). Returns 1 (also
// when some settings could not be read, -35, and the rest were saved), -36
// for an uninitialised logger (nothing is saved), or a negative status. A
// history copy that cannot be written is logged; the save still succeeds.
int QPSaveInfo(ProfileContext& context, const char* path, const char* historyFolder = nullptr);

// An update's collection: the settings are collected again until two
// collections agree value for value, and on which settings could be read at
// all (at most `maxCollections`). 1 when two did (a setting the instrument
// never answers is absent, as with QPSaveInfo); -36 for an uninitialised
// logger; kSettingsUnsteady or the last failure when no two agreed; the
// link's status when the instrument stopped answering. Nothing is written;
// settingsHeld tells whether they are held.
int QPCollectVerified(ProfileContext& context, int maxCollections);

// Writes the held settings to `path` and keeps the history copy, as the end
// of QPSaveInfo. 1, or WriteInfoFile's status.
int QPWriteCollected(ProfileContext& context, const char* path, const char* historyFolder);

// Sends the held settings back, first reading them from `path` when none are
// held. `serial` (may be null) replaces the saved serial number (at most 15
// characters) and is always sent.
//
// Only a result of 1 means that every setting held was written and confirmed
// by the instrument: a caller may then let go of the file. 0 means that
// nothing was held to write. Any negative result (-35 when some settings were
// written and others not) means the instrument does not hold all of them: keep
// the file. settingsHeld stays set after a failed restore, so a second call
// sends from memory again.
int QPRestoreInfo(ProfileContext& context, const char* path, const char* serial);

// Writes the file from memory. Returns 1, -10 without a path, -11 when a value
// holds a line end (it would read back as something else), -13 for a type
// without settings, or the negated error number of a failed write (the old
// file is then left as it was).
int WriteInfoFile(ProfileContext& context, const char* path);

// Loads the file into memory. Returns 1, -10 without a path, -13, -30 for a
// file of another type, -60 when its contents do not fit in memory (or it is
// larger than 64 MiB, far beyond any settings file), -102 when
// it does not exist, -105 when it may not be read, or another negated error
// number.
int ReadInfoFile(ProfileContext& context, const char* path);

// The settings file's text as WriteInfoFile writes it (header included):
// the logger, sensor or instrument lines by settingsType. Returns 1, or -11
// when a value holds a line end.
int ComposeInfoFile(const ProfileContext& context, std::string* text);
