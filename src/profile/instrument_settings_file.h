#pragma once
// The settings file of the measuring instruments and the comm device: the
// instrument writer (the same lines for every type, then the FieldCheck's
// calibration list or the Vapora 4's user and equation lists) and the
// instrument reader, which takes back the keys of the file's type.

#include "device/catalogue.h"
#include "profile/instrument_info.h"

#include <string>
#include <string_view>

// Appends the lines of `info` for an instrument of `type`. Returns 1, or -11
// when a text value holds a line end.
int AppendInstrumentSettings(const InstrumentInfo& info, DeviceType type, std::string* file);

// Takes the keys of `type` from `text` into `info`, adding their bits to
// `info->held` and setting `info->type`. Returns 1, -30 when the text lacks the
// type's tag (nothing is changed), -13 for a type that is not an instrument.
int ReadInstrumentSettings(std::string_view text, DeviceType type, InstrumentInfo* info);
