#include "cli/cli_log.h"

#include "cli/cli_platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kLogFileName = "TCD Firmware Updater.errors.txt";

} // namespace

std::string CliLogPath(const Arguments& args) {
    if (const auto chosen = args.value("--log"); chosen && !chosen->empty()) {
        return *chosen;
    }
    return (std::filesystem::path(CliDataFolder()) / kLogFileName).string();
}

std::string LogFileProblem(const std::string& path) {
    std::error_code error;
    const bool existed = std::filesystem::exists(path, error);
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (file == nullptr) {
        return std::strerror(errno);
    }
    std::fclose(file);
    if (!existed) {
        std::remove(path.c_str()); // the log makes its file with its first line
    }
    return {};
}

bool CliLogCreate(ErrorLog* log, const Arguments& args, const char* command) {
    const std::string path = CliLogPath(args);
    if (args.value("--log")) {
        // A file the user named must be usable, or the "Details" they are
        // pointed to after a failure would not be there.
        if (const std::string problem = LogFileProblem(path); !problem.empty()) {
            std::fprintf(stderr,
                         "quenbsl-cli %s: cannot write the log file %s: %s. Name a file in a "
                         "folder that exists and that you may write to, or leave out --log.\n",
                         command, path.c_str(), problem.c_str());
            return false;
        }
    } else if (const auto folder = std::filesystem::path(path).parent_path(); !folder.empty()) {
        std::error_code ignored; // without the folder the lines are lost, not the run
        std::filesystem::create_directories(folder, ignored);
    }
    ErrorLogCreate(log, path.c_str(), args.flag("-v") ? kLogDetail : kLogError, false);
    return true;
}
