#pragma once
// The settings file of the digital sensor: its identity, address and
// calibration, as the SDI-12 context holds them.

#include "profile/settings_file_format.h"
#include "sdi12/sdi12_context.h"

#include <string>
#include <string_view>

inline constexpr std::string_view kSensorTag = "TERRO-TE";

// Returns 1, or -11 when the identity or the calibration holds a line end.
int AppendSensorSettings(const Sdi12Context& sdi, std::string* file);

// Takes the address (when the file has one) and the calibration back into
// `sdi`. Returns 1, -30 when the text lacks the sensor's tag, or -11 when the
// address is no SDI-12 address: then `sdi` is left alone and `problem` (when
// given) names the line and what to do.
int ReadSensorSettings(std::string_view text, Sdi12Context* sdi, std::string* problem = nullptr);
