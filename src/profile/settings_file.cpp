// QPSaveInfo, QPRestoreInfo, WriteInfoFile and ReadInfoFile.

#include "profile/settings_file.h"

#include "profile/instrument_settings_file.h"
#include "profile/logger_settings_file.h"
#include "profile/sensor_settings_file.h"
#include "profile/settings_file_format.h"
#include "profile/settings_file_replace.h"
#include "profile/settings_history.h"

#include "device/device_session.h"
#include "device/settings_commands.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <new>
#include <string>
#include <sys/stat.h>

namespace {

// A settings file is a few kilobytes; a file far beyond that is not read whole
// into memory but refused like one that does not fit.
constexpr std::uintmax_t kLargestFile = 64U * 1024U * 1024U;

// Which path a device type's settings take; None stands for a type without settings.
enum class Family { Logger, Instrument, Sensor, None };

// Any type not listed falls to None, which Collect, ReadInfoFile and QPRestoreInfo turn into
// kSettingsNotHandled, while ComposeInfoFile composes it as an instrument.
Family FamilyOf(DeviceType type) {
    switch (type) {
    case DeviceType::KV3B:
    case DeviceType::KV30:
    case DeviceType::FH:
        return Family::Logger;
    case DeviceType::VLITE:
    case DeviceType::TP:
    case DeviceType::CR70:
    case DeviceType::SM:
    case DeviceType::SXIG:
    case DeviceType::R3B:
    case DeviceType::TCD:
    case DeviceType::FC:
    case DeviceType::VS4:
        return Family::Instrument;
    case DeviceType::TERRO_TE:
        return Family::Sensor;
    default:
        return Family::None;
    }
}

// The settings QPSaveInfo reads from each logger.
std::uint32_t LoggerSelection(DeviceType type) {
    // Only loggers reach this through Collect, so the default word is the one FH gets.
    switch (type) {
    case DeviceType::KV30:
        return 0x0E001F7F;
    case DeviceType::KV3B:
        return 0x08000077;
    default:
        return 0x08000D07;
    }
}

// A null pointer counts as empty, so callers need not test for null first.
bool Empty(const char* text) {
    return text == nullptr || text[0] == '\0';
}

// The cast keeps bytes of 0x80 and above from reading as negative and being refused; only bytes
// below 0x20 and DEL count.
bool HasControlCharacter(const char* text) {
    for (; *text != '\0'; ++text) {
        if (static_cast<unsigned char>(*text) < 0x20 || *text == 0x7F) {
            return true;
        }
    }
    return false;
}

// The status of a settings file that cannot be opened for reading.
int OpenFailure(int error) {
    // Known causes map to the statuses of settings_file_format.h; any other error number is
    // returned negated.
    switch (error) {
    case ENOENT:
        return kSettingsFileNotFound;
    case EACCES:
    case EPERM:
        return kSettingsFileAccessDenied;
    case EBADF:
        return kSettingsFileBadHandle;
    default:
        return -error;
    }
}

// Reads the whole file at `path` into `text`; 1 or a status of ReadInfoFile.
int ReadWholeFile(const char* path, std::string* text) {
    // Cleared so that the errno read after a failed fopen comes from this call.
    errno = 0;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return OpenFailure(errno);
    }
    struct stat status {};
    // A failed fstat leaves its negated errno as result; the text is then sized to zero and
    // nothing is read.
    int result = ::fstat(fileno(file), &status) == 0 ? 1 : -errno;
    // A file over 64 MiB is refused before any memory is taken for it.
    if (result > 0 && static_cast<std::uintmax_t>(status.st_size) > kLargestFile) {
        result = kSettingsNoMemory;
    }
    try {
        // A bad_alloc from resize becomes kSettingsNoMemory instead of leaving the function.
        text->resize(result > 0 ? static_cast<std::size_t>(status.st_size) : 0);
    } catch (const std::bad_alloc&) {
        result = kSettingsNoMemory;
    }
    if (result > 0) {
        errno = 0;
        // The text is cut to the bytes fread returned, so a file that shrank after fstat leaves no
        // padding behind.
        text->resize(std::fread(text->data(), 1, text->size(), file));
        if (std::ferror(file) != 0) {
            // A read error without errno set reports -EIO, so a failure never comes back as 0.
            result = errno != 0 ? -errno : -EIO;
        }
    }
    std::fclose(file);
    // The text ends at a NUL byte, as the file's text always has.
    if (const std::size_t nul = text->find('\0'); nul != std::string::npos) {
        text->resize(nul);
    }
    return result;
}

// The serial number of the settings in memory, for the history copy's name.
std::string_view HeldSerial(const ProfileContext& context) {
    // A sensor or an unhandled type passes an empty serial to SettingsKeepHistory.
    switch (FamilyOf(SettingsDeviceType(context))) {
    case Family::Logger:
        return context.deviceInfo.serialNumber.view();
    case Family::Instrument:
        return context.instrumentInfo.serialNumber.view();
    default:
        return {};
    }
}

// The folder of `path` with the system's separators (a Windows path has
// backslashes).
std::string FolderOf(const char* path) {
    // A bare file name has an empty parent, so it gets "."; e.g. "/data/s.txt" gives "/data",
    // "s.txt" gives ".".
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

// Keeps the history copy of what was just saved; its failure is logged, the
// working file stands.
void KeepHistory(ProfileContext& context, const char* path, const char* historyFolder) {
    std::string text;
    // The history text is composed again from memory, not read from the file just written; a
    // compose failure skips the copy without a log line.
    if (ComposeInfoFile(context, &text) < 0) {
        return;
    }
    // A null or empty historyFolder puts the history beside the settings file.
    const std::string folder = Empty(historyFolder) ? FolderOf(path) : std::string(historyFolder);
    std::string copy;
    const int kept = SettingsKeepHistory(folder, DeviceTypeName(SettingsDeviceType(context)),
                                         HeldSerial(context), text, std::time(nullptr), &copy);
    if (kept < 0) {
        ErrorLogPrint(context.log, kLogError, kProfileModule,
                      "QPSaveInfo got error %d trying to keep a history copy in %s", -kept,
                      folder.c_str());
    } else {
        ErrorLogPrint(context.log, kLogDetail, kProfileModule,
                      "QPSaveInfo kept a history copy as %s", copy.c_str());
    }
}

// Collects the settings of the connected instrument; `held` receives the selection word.
int Collect(ProfileContext& context, std::uint32_t* held) {
    const DeviceType type = SettingsDeviceType(context);
    switch (FamilyOf(type)) {
    case Family::Logger:
        *held = LoggerSelection(type);
        // held goes in as the logger's selection word and comes back as DeviceSettings leaves it;
        // the caller stores that in heldMask.
        return DeviceSettings(context.link, &context.deviceInfo, held, kDirectionRead);
    case Family::Sensor:
        *held = 0;
        // The sensor has no selection word: held stays 0 and the SDI-12 context alone holds the
        // values.
        return SDIGetSensorInfo(&context.sdi);
    case Family::Instrument: {
        const int status = GetInstInfo(context, InstInfoSelection(type));
        *held = context.instrumentInfo.held;
        return status;
    }
    default:
        return kSettingsNotHandled;
    }
}

int RestoreLogger(ProfileContext& context, const char* serial) {
    DeviceInfo& info = context.deviceInfo;
    if (serial != nullptr) {
        info.serialNumber.assign(serial);
        info.haveMask |= kHaveSerialNumber;
    }
    // Starts as every bit of haveMask, which QPRestoreInfo has just set from heldMask.
    std::uint32_t written = info.haveMask;
    int status = DeviceSettings(context.link, &info, &written, kDirectionWrite);
    // E.g. a write that succeeds but leaves only kHaveVersion in written becomes
    // kDeviceSomeFailed: the version bit alone does not count.
    if ((status < 0 && status != kDeviceSomeFailed) || (written & ~kHaveVersion) == 0) {
        // Nothing written is no success, whatever the status says.
        status = status < 0 ? status : kDeviceSomeFailed;
        ErrorLogPrint(context.log, kLogError, kProfileModule,
                      "QPRestoreInfo received error %d trying to upload device settings", status);
    }
    return status;
}

int RestoreInstrument(ProfileContext& context, const char* serial) {
    InstrumentInfo& info = context.instrumentInfo;
    if (serial != nullptr) {
        info.serialNumber.assign(serial);
        info.held |= kInfoSerialNumber;
    }
    return SetInstInfo(context, info.held);
}

// The address first, then the calibration; both must hold for a success.
int RestoreSensor(ProfileContext& context) {
    // Both writes are attempted even when the address fails; a calibration failure is reported
    // ahead of an address failure.
    const int address = SDISetSensorAddress(&context.sdi, context.sdi.address);
    const int calibration = SDISetSensorCalibration(&context.sdi, context.sdi.calibration.c_str());
    if (calibration < 0) {
        return calibration;
    }
    return address < 0 ? address : kDeviceOk;
}

// An uninitialised logger: nothing is held, nothing saved.
int NothingToSave(ProfileContext& context, int status) {
    // Clearing settingsHeld makes a later QPRestoreInfo read the file instead of sending this
    // logger's fields.
    context.settingsHeld = false;
    context.heldMask = 0;
    ErrorLogPrint(context.log, kLogMilestone, kProfileModule,
                  "QPSaveInfo does not save data for an uninitialized device");
    return status;
}

} // namespace

int ComposeInfoFile(const ProfileContext& context, std::string* text) {
    text->assign(kSettingsHeader);
    const DeviceType type = SettingsDeviceType(context);
    switch (FamilyOf(type)) {
    case Family::Logger: {
        // A copy, because context is const here and the held bits must be added to haveMask for
        // the lines to be written.
        DeviceInfo info = context.deviceInfo;
        info.haveMask |= context.heldMask;
        return AppendLoggerSettings(info, text);
    }
    case Family::Sensor:
        return AppendSensorSettings(context.sdi, text);
    default:
        return AppendInstrumentSettings(context.instrumentInfo, type, text);
    }
}

int WriteInfoFile(ProfileContext& context, const char* path) {
    if (Empty(path)) {
        return kSettingsNoPath;
    }
    std::string text;
    // Nothing reaches the disk when composing fails, so the old file stays as it was.
    if (const int composed = ComposeInfoFile(context, &text); composed < 0) {
        ErrorLogPrint(context.log, kLogError, kProfileModule,
                      "WriteInfoFile refused to write %s: a setting holds a line end (error %d)",
                      path, composed);
        return composed;
    }
    bool created = false;
    // created separates a temporary file that could not be made from a later failed step, and
    // chooses the log message.
    const int written = SettingsFileReplace(path, text, &created);
    if (written < 0) {
        ErrorLogPrint(context.log, kLogError, kProfileModule,
                      created ? "WriteInfoFile got error %d trying to write settings file %s"
                              : "WriteInfoFile got error %d trying to open settings file %s",
                      -written, path);
    }
    return written;
}

int ReadInfoFile(ProfileContext& context, const char* path) {
    if (Empty(path)) {
        return kSettingsNoPath;
    }
    std::string text;
    // A read failure returns before the type is looked at, with the settings in memory untouched.
    if (const int read = ReadWholeFile(path, &text); read < 0) {
        return read;
    }
    const DeviceType type = SettingsDeviceType(context);
    switch (FamilyOf(type)) {
    case Family::Logger:
        return ReadLoggerSettings(text, type, &context.deviceInfo, &context.heldMask);
    case Family::Instrument: {
        const int read = ReadInstrumentSettings(text, type, &context.instrumentInfo);
        // Keeps heldMask describing what is held whatever the family, as a logger's read does
        // through its own argument.
        context.heldMask = context.instrumentInfo.held;
        return read;
    }
    case Family::Sensor: {
        std::string problem;
        // problem is logged with the file's path; the status still comes from ReadSensorSettings.
        const int read = ReadSensorSettings(text, &context.sdi, &problem);
        if (!problem.empty()) {
            ErrorLogPrint(context.log, kLogError, kProfileModule,
                          "ReadInfoFile refused settings file %s: %s", path, problem.c_str());
        }
        return read;
    }
    default:
        return kSettingsNotHandled;
    }
}

int QPWriteCollected(ProfileContext& context, const char* path, const char* historyFolder) {
    const int written = WriteInfoFile(context, path);
    if (written < 0) {
        ErrorLogPrint(context.log, kLogError, kProfileModule,
                      "QPSaveInfo received error %d trying to save device settings to a temp file",
                      written);
        return written;
    }
    ErrorLogPrint(context.log, kLogMilestone, kProfileModule,
                  "QPSaveInfo successfully retreived and saved device settings to a temp file");
    // Reached only after the file was written; a failed history copy cannot change the result of
    // 1.
    KeepHistory(context, path, historyFolder);
    return 1;
}

int QPSaveInfo(ProfileContext& context, const char* path, const char* historyFolder) {
    std::uint32_t held = 0;
    const int status = Collect(context, &held);
    // kDeviceEmptyName means an uninitialised logger only for the logger family; elsewhere it is
    // handled as any other failure.
    if (status == kDeviceEmptyName && FamilyOf(SettingsDeviceType(context)) == Family::Logger) {
        return NothingToSave(context, status);
    }
    // kDeviceSomeFailed counts as collected: what could be read is saved and the result is still
    // 1.
    if (status < 0 && status != kDeviceSomeFailed) {
        ErrorLogPrint(context.log, kLogError, kProfileModule,
                      "QPSaveInfo received error %d trying to collect device settings", status);
        return status;
    }
    // Set before writing, so even when the write fails QPRestoreInfo can send from memory.
    context.settingsHeld = true;
    context.heldMask = held;
    return QPWriteCollected(context, path, historyFolder);
}

int QPCollectVerified(ProfileContext& context, int maxCollections) {
    std::string previous;
    int status = kSettingsUnsteady;
    // E.g. with maxCollections 3, collections A, B, B agree at the third pass, while A, B, C end
    // as kSettingsUnsteady; with 0 or 1 no two can agree.
    for (int collection = 0; collection < maxCollections; ++collection) {
        // Reset each pass so that an instrument value from the previous collection cannot carry
        // into this one.
        context.instrumentInfo = InstrumentInfo{};
        std::uint32_t held = 0;
        status = Collect(context, &held);
        if (status == kDeviceEmptyName && FamilyOf(SettingsDeviceType(context)) == Family::Logger) {
            return NothingToSave(context, status);
        }
        // These end the loop at once and their status reaches the caller, since a further
        // collection cannot succeed.
        if (status == kDeviceNoAnswer || status == kDeviceEcho || status == kSettingsNotHandled) {
            break; // the line is gone, or there is nothing to read
        }
        if (status < 0 && status != kDeviceSomeFailed) {
            // previous is kept, so A, a failed pass, then A still agree.
            continue; // read again, the whole collection
        }
        // Set before composing because a logger's lines include the held bits.
        context.heldMask = held;
        std::string text;
        if (const int composed = ComposeInfoFile(context, &text); composed < 0) {
            return composed;
        }
        // A setting the instrument does not answer in either reading (a
        // logger without a radio) is absent; one it answered only once, or
        // answered differently, is read again with the rest.
        text += "held=\"" + std::to_string(held) + "\"";
        if (!previous.empty() && text == previous) {
            context.settingsHeld = true;
            return 1;
        }
        previous = std::move(text);
        // Reset so that running out of passes after a successful collection reports
        // kSettingsUnsteady, not that collection's status.
        status = kSettingsUnsteady;
    }
    ErrorLogPrint(context.log, kLogError, kProfileModule,
                  "QPSaveInfo could not read the same settings twice (error %d)", status);
    // Cleared so that QPRestoreInfo reads the file rather than a collection that never agreed.
    context.settingsHeld = false;
    return status;
}

int QPRestoreInfo(ProfileContext& context, const char* path, const char* serial) {
    // Checked before anything is read or sent, so a refused serial leaves memory and the
    // instrument untouched.
    if (serial != nullptr && HasControlCharacter(serial)) {
        ErrorLogPrint(context.log, kLogError, kProfileModule,
                      "QPRestoreInfo refused a serial number holding a control character");
        return kDeviceOutOfRange;
    }
    // Settings held in memory win over the file; path is then not opened at all.
    if (!context.settingsHeld) {
        const int read = ReadInfoFile(context, path);
        if (read < 0) {
            ErrorLogPrint(context.log, kLogError, kProfileModule,
                          "QPRestoreInfo received error %d trying to read device settings from %s",
                          read, path == nullptr ? "" : path);
            return read;
        }
        context.settingsHeld = true;
    }
    // Set for every family, so a logger restore writes exactly the bits collected or read from the
    // file.
    context.deviceInfo.haveMask = context.heldMask;
    // Family::None leaves this status, so an unhandled type is logged as a failure and returns
    // -13.
    int status = kSettingsNotHandled;
    switch (FamilyOf(SettingsDeviceType(context))) {
    case Family::Logger:
        status = RestoreLogger(context, serial);
        break;
    case Family::Instrument:
        status = RestoreInstrument(context, serial);
        break;
    case Family::Sensor:
        status = RestoreSensor(context);
        break;
    case Family::None:
        break;
    }
    if (status >= 0) {
        ErrorLogPrint(context.log, kLogMilestone, kProfileModule,
                      "QPRestoreInfo successfully restored device setting");
    } else {
        ErrorLogPrint(context.log, kLogError, kProfileModule,
                      "QPRestoreInfo could not restore every device setting (error %d)", status);
    }
    return status;
}
