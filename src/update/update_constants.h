#pragma once
// The figures both update sequences (and the flash command) share: how they
// reach the instrument, how often they try, the identity given to an
// instrument whose firmware cannot be asked, and the bar's fixed positions.

#include "device/device_link.h"

#include <cstdint>

// The normal firmware is reached at 9600 baud (the baud table's index).
inline constexpr std::uint8_t kUpdateBaud = kBaud9600Index;
// Attempts per instrument command, and per loader step.
inline constexpr std::uint32_t kCommandTries = 3;
inline constexpr std::uint32_t kLoaderTries = 3;
// Settings readings until two agree.
inline constexpr int kSettingsCollections = 4;
// The version given to an instrument identified by the image's type rather
// than by its own firmware (found in its loader, or flashed by force): above
// every real version, so no question about older firmware follows.
inline constexpr std::uint32_t kReplacedVersion = 999;
// Where the bar stands when the loader starts, when the writing starts and
// once the vectors are written.
inline constexpr int kLoaderStartBar = 6;
inline constexpr int kWriteStartBar = 21;
inline constexpr int kVectorsDoneBar = 92;
