#pragma once
// Replacing a file whole: the new contents go to a temporary file in the same
// folder, are flushed to the disk, and only then take the old file's name. A
// crash, a full disk or a failed write at any point leaves the old file as it
// was, and no half-written file behind.

#include <string>
#include <string_view>

// Returns 1, or the negated error number of the step that failed; `created`
// (may be null) tells whether the temporary file could be made at all.
int SettingsFileReplace(const std::string& path, std::string_view contents,
                        bool* created = nullptr);

// Creates `path` as an empty file only if no file of that name exists: 1 when
// it was made, 0 when the name is taken, or the negated error number.
int SettingsFileCreateNew(const std::string& path);
