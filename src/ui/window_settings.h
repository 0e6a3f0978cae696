#pragma once
// The three values the window keeps between starts ("FindAllComms",
// "VerboseLog", "CommPort" under "Quenta Devices, Inc" / "QuenBSL": the
// registry key on Windows, an INI file in the user's config folder
// elsewhere), and the folder for the error log and the settings file.

#include "window/settings_store.h"

#include <QString>

#include <string>

// Where the values live: `iniPath` names a file of its own (tests), empty
// means the user's settings store.
WindowSettings ReadWindowSettings(const QString& iniPath);
void WriteWindowSettings(const QString& iniPath, const WindowSettings& settings);

// The window's settings store through QSettings.
class QtSettingsStore : public SettingsStore {
public:
    explicit QtSettingsStore(QString iniPath) : iniPath_(std::move(iniPath)) {}
    [[nodiscard]] WindowSettings read() const override { return ReadWindowSettings(iniPath_); }
    void write(const WindowSettings& settings) override { WriteWindowSettings(iniPath_, settings); }

private:
    QString iniPath_;
};

// The user's data location + "Quenta/QuenBSL" (the folder quenbsl-cli uses),
// created when missing; the program's folder when there is no data location.
std::string WindowDataFolder();
