/*
 * Writes the log file one line at a time. ErrorLogPrint formats the message, prefixes a local time
 * stamp and the module, and appends the line under the record's mutex, reopening the file for each
 * line. When the file then exceeds sizeLimit, TrimLocked replaces it with its newest lines while
 * the same lock is still held. ErrorLogCreate fills a record with trimming off.
 */
#include "log/error_log.h"

#include "base/calendar_time.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool IsLevel(std::uint32_t level) {
    return level == 0 || level == 1 || level == 10 || level == 30 || level == 40;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenFile(const std::string& name, const char* mode) {
    return File(std::fopen(name.c_str(), mode));
}

std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    LocalCalendarTime(now, local);
    char text[48];
    // tm_mon % 12 keeps the month index inside kMonths even if the calendar call leaves a month
    // out of range.
    std::snprintf(text, sizeof text, "%d %s %d %d:%02d:%02d", local.tm_mday,
                  kMonths[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec);
    return text;
}

std::string FormatMessage(const char* format, std::va_list args) {
    std::va_list copy;
    va_copy(copy, args);
    // A va_list can be consumed only once, so the length is measured on a copy and the original is
    // kept for the real write.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) {
        return {};
    }
    // One extra byte holds the terminator that vsnprintf writes, and the resize then drops it; an
    // empty result or a formatting error gives an empty message.
    std::string message(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(message.data(), message.size(), format, args);
    message.resize(static_cast<std::size_t>(length));
    return message;
}

} // namespace

ErrorLog* ErrorLogCreate(ErrorLog* log, const char* fileName, std::uint32_t verbosity,
                         bool deleteExisting) {
    if (log == nullptr) {
        return nullptr;
    }
    log->fileName = fileName != nullptr ? fileName : "error.txt";
    log->verbosity = IsLevel(verbosity) ? verbosity : kLogError;
    // Trimming starts off; the caller turns it on by setting sizeLimit afterwards.
    log->sizeLimit = 0;
    if (deleteExisting) {
        std::remove(log->fileName.c_str());
    }
    return log;
}

void ErrorLogFree(ErrorLog* log, unsigned flags) {
    if (log == nullptr) {
        return;
    }
    log->fileName.clear();
    log->fileName.shrink_to_fit();
    if ((flags & 1U) != 0) {
        delete log;
    }
}

bool ErrorLogSetLevel(ErrorLog* log, std::uint32_t level) {
    if (log == nullptr || !IsLevel(level)) {
        return false;
    }
    log->verbosity = level;
    return true;
}

long ErrorLogSize(const ErrorLog* log) {
    if (log == nullptr) {
        return -EINVAL;
    }
    File file = OpenFile(log->fileName, "r");
    if (!file) {
        return -errno;
    }
    if (std::fseek(file.get(), 0, SEEK_END) != 0) {
        return -errno;
    }
    const long size = std::ftell(file.get());
    return size < 0 ? -errno : size;
}

namespace {

// The trim itself; the caller holds the file lock.
void TrimLocked(ErrorLog* log) {
    File source = OpenFile(log->fileName, "rb");
    if (!source || std::fseek(source.get(), 0, SEEK_END) != 0) {
        return;
    }
    const long size = std::ftell(source.get());
    // Callers reach this only with a nonzero sizeLimit, because a zero limit would pass this test
    // and trim the file down to nothing.
    if (size < static_cast<long>(log->sizeLimit)) {
        return;
    }
    // Keep the newest third of the limit, starting at a whole line.
    const long keep = static_cast<long>(log->sizeLimit * 0.33);
    // size is at least sizeLimit, which exceeds keep, so the offset is positive. With a limit of
    // 30000, keep is 9900, so reading starts 9900 bytes before the end and skips the rest of the
    // line it lands in.
    std::fseek(source.get(), size - keep, SEEK_SET);
    for (int c = std::fgetc(source.get()); c != EOF && c != '\n'; c = std::fgetc(source.get())) {
    }
    // A fresh temporary file: a stale one left by an earlier failed trim must not
    // end up in front of the kept lines.
    const std::string tempName = log->fileName + ".temp";
    File temp = OpenFile(tempName, "wb");
    if (!temp) {
        return;
    }
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, source.get())) > 0;) {
        std::fwrite(block, 1, n, temp.get());
    }
    // The source is closed before the remove, and the temporary file is closed (which flushes it)
    // before the rename, so the renamed file holds every copied byte.
    source.reset();
    std::remove(log->fileName.c_str());
    temp.reset();
    std::rename(tempName.c_str(), log->fileName.c_str());
}

} // namespace

void ErrorLogTrim(ErrorLog* log) {
    if (log == nullptr || log->sizeLimit == 0) {
        return;
    }
    const std::lock_guard<std::mutex> hold(log->fileLock);
    TrimLocked(log);
}

int ErrorLogPrint(ErrorLog* log, std::uint32_t level, const char* module, const char* format, ...) {
    // Level 0 passes any verbosity, so such lines are always written.
    if (log == nullptr || log->verbosity < level) {
        return 0;
    }
    std::va_list args;
    va_start(args, format);
    const std::string message = FormatMessage(format, args);
    va_end(args);

    std::string line = TimeStamp();
    line += " - ";
    line += module != nullptr ? module : "";
    line += ": ";
    line += message;
    line += "\r\n";

    // Only the file work runs under the lock; the line was already formatted above.
    const std::lock_guard<std::mutex> hold(log->fileLock);
    long size = 0;
    {
        // The stream closes at the end of this scope, before a trim reopens, removes and replaces
        // the file.
        File file = OpenFile(log->fileName, "ab");
        if (!file) {
            return 0;
        }
        std::fwrite(line.data(), 1, line.size(), file.get());
        // Windows' C runtime moves an append stream to the end only when it
        // flushes, so the position is taken after a flush and a seek to the end.
        std::fflush(file.get());
        std::fseek(file.get(), 0, SEEK_END);
        size = std::ftell(file.get());
    }
    if (log->sizeLimit != 0 && size > static_cast<long>(log->sizeLimit)) {
        TrimLocked(log);
    }
    return static_cast<int>(line.size());
}
