#pragma once
// The data folder of quenbsl-cli (settings files, history, error log) for the
// programs' tests.

#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <string>

// The data folder of quenbsl-cli, pointed into a test's own folder.
class DataFolder {
public:
    DataFolder() { ::setenv("XDG_DATA_HOME", dir_.path().c_str(), 1); }
    ~DataFolder() { ::unsetenv("XDG_DATA_HOME"); }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;
    [[nodiscard]] std::string file(const std::string& name) const { return dir_.file(name); }
    [[nodiscard]] std::filesystem::path history() const {
        return dir_.path() / "Quenta" / "QuenBSL" / "history";
    }

private:
    TempDir dir_;
};
