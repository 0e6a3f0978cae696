#include "update/settings_restore_pending.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

std::filesystem::path MarkPath(const UpdateState& state) {
    return std::filesystem::path(state.settingsFilePath + ".pending");
}

} // namespace

bool SettingsRestorePending(const UpdateState& state) {
    std::error_code error;
    return !state.settingsFilePath.empty() &&
           std::filesystem::exists(state.settingsFilePath, error) &&
           std::filesystem::exists(MarkPath(state), error);
}

void MarkSettingsRestorePending(const UpdateState& state, bool pending) {
    if (state.settingsFilePath.empty()) {
        return;
    }
    if (pending) {
        std::ofstream(MarkPath(state)) << "restore " << state.settingsFilePath << '\n';
        return;
    }
    std::error_code ignored;
    std::filesystem::remove(MarkPath(state), ignored);
}
