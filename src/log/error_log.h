#pragma once
// The error log: one text file that every module appends time-stamped,
// levelled lines to. The file is opened and closed for every line, so it is
// complete at every moment, even after an abrupt stop. Several runs (one per
// port) may write to one log from their own threads: each line is written
// whole, and a trim never cuts one short.

#include "base/printf_format.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// Levels a line may carry; only these are accepted as a verbosity.
enum LogLevel : std::uint32_t {
    kLogAlways = 0,
    kLogError = 1,      // errors and failures (the default verbosity)
    kLogMilestone = 10, // connected, loader found, version
    kLogDetail = 30,    // every command's result, every setting found or set
    kLogTraffic = 40,   // byte-level serial traffic
};

struct ErrorLog {
    std::string fileName; // path of the log file
    // Highest level that is written. A window changes it from its own thread
    // while a run writes lines from another.
    std::atomic<std::uint32_t> verbosity{kLogError};
    std::uint32_t sizeLimit = 0; // trim above this size in bytes; 0: never
    // Held while a line is appended or the file trimmed: some C runtimes seek
    // to the end and then write, so two threads' lines could land on one place.
    std::mutex fileLock;
};

// Fills `log` (caller's storage). A null file name means "error.txt" in the
// current folder; a verbosity that is not a level becomes 1. Returns `log`.
ErrorLog* ErrorLogCreate(ErrorLog* log, const char* fileName, std::uint32_t verbosity,
                         bool deleteExisting);

// Releases the file name; bit 0 of `flags` also deletes the record, which must
// then have come from `new`. Accepts null.
void ErrorLogFree(ErrorLog* log, unsigned flags);

// Sets the verbosity when `level` is one of 0, 1, 10, 30, 40.
bool ErrorLogSetLevel(ErrorLog* log, std::uint32_t level);

// Size of the file in bytes, or the negated errno when it cannot be taken.
long ErrorLogSize(const ErrorLog* log);

// Cuts the file down to its newest third of `sizeLimit` once the limit is reached.
void ErrorLogTrim(ErrorLog* log);

// Appends one line "D Mon YYYY H:MM:SS - module: message\r\n". Returns the
// number of bytes written, or 0 when the level is above the verbosity, the log
// is null or the file cannot be opened (the line is then lost silently).
int ErrorLogPrint(ErrorLog* log, std::uint32_t level, const char* module, const char* format, ...)
    QUEN_PRINTF_FORMAT(4, 5);
