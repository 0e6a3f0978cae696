/*
 * Works out where the command-line error log goes and creates it there: a non-empty --log value
 * wins, otherwise a fixed file name inside CliDataFolder. Parent folders are made first, and -v
 * picks the verbosity.
 */
#include "cli/cli_log.h"

#include "cli/cli_platform.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kLogFileName = "TCD Firmware Updater.errors.txt";

} // namespace

std::string CliLogPath(const Arguments& args) {
    // An empty --log value counts as not given, so the default path is used instead.
    if (const auto chosen = args.value("--log"); chosen && !chosen->empty()) {
        return *chosen;
    }
    return (std::filesystem::path(CliDataFolder()) / kLogFileName).string();
}

void CliLogCreate(ErrorLog* log, const Arguments& args) {
    const std::string path = CliLogPath(args);
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        std::error_code ignored; // without the folder the lines are lost, not the run
        std::filesystem::create_directories(folder, ignored);
    }
    ErrorLogCreate(log, path.c_str(), args.flag("-v") ? kLogDetail : kLogError, false);
}
