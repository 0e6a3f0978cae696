#pragma once
// The settings file of the data loggers (Kv30, Kv3b, FieldHub): the lines the
// logger writer puts after the header, and the logger reader that takes them
// back into a DeviceInfo.

#include "device/catalogue.h"
#include "device/device_link.h"

#include <cstdint>
#include <string>
#include <string_view>

// Appends the logger's lines to `file`. Returns 1, or -11 when a text value
// holds a line end (it could not be read back as written).
int AppendLoggerSettings(const DeviceInfo& info, std::string* file);

// Takes the settings of a logger of `type` back from `text` into `info`; the
// bits of the settings found go to `*held`. Returns 1, -30 when the text lacks
// the type's tag (nothing is changed then), -13 for a type that is no logger.
int ReadLoggerSettings(std::string_view text, DeviceType type, DeviceInfo* info,
                       std::uint32_t* held);
