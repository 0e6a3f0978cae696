#pragma once
// The window's options in the registry: HKEY_CURRENT_USER\Software\Quenta
// Devices, Inc\QuenBSL, "FindAllComms" and "VerboseLog" as DWORD 0 or 1,
// "CommPort" as a string. The key is opened with creation allowed, at start
// and at close; a key or value that cannot be read gives the default.

#include "window/settings_store.h"

class RegistrySettingsStore : public SettingsStore {
public:
    [[nodiscard]] WindowSettings read() const override;
    void write(const WindowSettings& settings) override;
};
