#pragma once
// A settings file left by an older version of this program: a run that erased
// the instrument and could not put every setting back marked the file with
// ".pending" beside it (and a run killed while programming left it unmarked).
// Such a file is the only copy of those settings; it is taken into a journal
// of its own (update/whose_settings.h) so that it is protected like one.

#include "update/app_state.h"

// Takes the run's settings file into a journal when it carries the older
// mark, or (with `unmarked`) whenever it is there. The mark goes once the
// journal is written. Nothing happens when a journal of the same instrument
// already waits.
void AdoptOlderSettingsFile(const UpdateState& state, bool unmarked);
