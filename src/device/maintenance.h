#pragma once
// The instrument operations that are not settings: its clock and the erasure
// of the measurements it stores. Both work on a connected DeviceLink and log
// to its commandLog under the port's name.

#include "device/device_link.h"

#include <cstdint>

// Seconds from 1 January 1970 to 1 January 2000.
inline constexpr std::int64_t kSecondsFrom1970To2000 = 946684800;

// The instrument's clock as local wall-clock seconds since 1 January 2000.
// kDirectionWrite sets it to `*seconds` when given and not 0, otherwise to the
// computer's local time, and stores the count used in `seconds` (when given);
// kDirectionRead reads it into `seconds` (required), -1 on failure.
int DeviceTime(DeviceLink& link, std::int64_t* seconds, int direction);

// Confirms that the instrument still carries the link's deviceName and erases
// its stored measurements: 1, -37 identity not confirmed, -65 data flash broken.
int EraseData(DeviceLink& link);
