/*
 * Reads and writes the window's remembered settings: two flags stored as 0 or 1 and the last comm
 * port's name. A non-empty path opens that INI file; an empty one uses the platform's native
 * per-user store under fixed organisation and application names.
 */
#include "ui/window_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace {

constexpr const char* kOrganisation = "Quenta Devices, Inc";
constexpr const char* kApplication = "QuenBSL";
constexpr const char* kFindAllComms = "FindAllComms";
constexpr const char* kVerboseLog = "VerboseLog";
constexpr const char* kCommPort = "CommPort";

std::unique_ptr<QSettings> OpenStore(const QString& iniPath) {
    if (!iniPath.isEmpty()) {
        return std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
    }
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, kOrganisation,
                                       kApplication);
}

// The registry keeps 32-bit numbers; an INI file keeps their text.
bool ReadFlag(const QSettings& store, const char* name) {
    // A missing key reads as 0, so both flags start off.
    return store.value(name, 0).toInt() != 0;
}

} // namespace

WindowSettings ReadWindowSettings(const QString& iniPath) {
    const auto store = OpenStore(iniPath);
    WindowSettings settings;
    settings.findAllComms = ReadFlag(*store, kFindAllComms);
    settings.verboseLog = ReadFlag(*store, kVerboseLog);
    if (store->contains(kCommPort)) {
        settings.commPort = store->value(kCommPort).toString().toStdString();
    }
    return settings;
}

void WriteWindowSettings(const QString& iniPath, const WindowSettings& settings) {
    const auto store = OpenStore(iniPath);
    store->setValue(kFindAllComms, settings.findAllComms ? 1 : 0);
    store->setValue(kVerboseLog, settings.verboseLog ? 1 : 0);
    // An unset port is written as an empty string, which reads back as present but matches no
    // port, so the first port is chosen.
    store->setValue(kCommPort, QString::fromStdString(settings.commPort.value_or("")));
    store->sync();
}

std::string WindowDataFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // With no writable data location, the folder the program runs from is used.
    if (base.isEmpty()) {
        return QCoreApplication::applicationDirPath().toStdString();
    }
    const QString folder = QDir(base).filePath(QStringLiteral("Quenta/QuenBSL"));
    // A folder that cannot be made shows itself when the log or the settings
    // file cannot be written.
    QDir().mkpath(folder);
    return folder.toStdString();
}
