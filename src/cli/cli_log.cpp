#include "cli/cli_log.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kLogFileName = "TCD Firmware Updater.errors.txt";

} // namespace

std::string CliDataFolder() {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] != '\0') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        base = std::filesystem::temp_directory_path();
    }
    return (base / "Quenta" / "QuenBSL").string();
}

std::string CliLogPath(const Arguments& args) {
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
