#pragma once
// The three values the window keeps between starts ("FindAllComms",
// "VerboseLog", "CommPort" under "Software\Quenta Devices, Inc\QuenBSL") behind
// a small interface: the registry on Windows, QSettings elsewhere, memory in
// tests. Read once at start-up and written once at close.

#include <optional>
#include <string>

struct WindowSettings {
    bool findAllComms = false;
    bool verboseLog = false;
    std::optional<std::string> commPort; // none remembered when absent
};

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored values; a missing store or value gives the default.
    [[nodiscard]] virtual WindowSettings read() const = 0;
    // Creates the key when needed; "CommPort" is written even when empty.
    virtual void write(const WindowSettings& settings) = 0;
};
