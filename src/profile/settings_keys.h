#pragma once
// Which keys of a settings file a restore takes back, per instrument type,
// and which type a file's tag names: for showing a file to the user.

#include "device/catalogue.h"

#include <cstdint>
#include <span>
#include <string_view>

struct SettingsKey {
    std::string_view key;  // for a numbered list, its prefix ("cal" for cal00, cal01, ...)
    std::uint32_t bit;     // the held bit it adds (haveMask or InstrumentInfo.held); 0: none
    bool numbered = false; // "cal%02d" and the like
};

// The keys the reader of `type` takes; empty for a type without a settings file.
std::span<const SettingsKey> SettingsKeysOf(DeviceType type);

// The type whose settings file carries type="tag"; Unknown when none does.
DeviceType SettingsTypeOfTag(std::string_view tag);
