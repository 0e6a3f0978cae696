/*
 * Keeps an ErrorLog in its own temporary folder for a test: the constructor creates it at the
 * given verbosity, the destructor frees it, and text() rereads the whole file each call so tests
 * see every line written so far.
 */
#pragma once
// An error log in a temporary folder, read back whole by tests.

#include "log/error_log.h"
#include "support/temp_dir.h"

#include <fstream>
#include <sstream>
#include <string>

class LogCapture {
public:
    explicit LogCapture(std::uint32_t verbosity = kLogTraffic) {
        ErrorLogCreate(&log_, dir_.file("errors.txt").c_str(), verbosity, true);
    }
    ~LogCapture() { ErrorLogFree(&log_, 0); }

    ErrorLog* get() { return &log_; }
    [[nodiscard]] std::string text() const {
        std::ifstream in(log_.fileName, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    [[nodiscard]] bool contains(const std::string& piece) const {
        return text().find(piece) != std::string::npos;
    }
    [[nodiscard]] const TempDir& dir() const { return dir_; }

private:
    // Declared before log_, so the folder exists when the log is created and is removed only after
    // ErrorLogFree has run.
    TempDir dir_;
    ErrorLog log_;
};
