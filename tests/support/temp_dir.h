#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it.

#include <filesystem>
#include <random>
#include <string>

class TempDir {
public:
    // A random name that no other folder has yet; creating it is what claims it.
    TempDir() {
        std::random_device seed;
        std::mt19937_64 pick(seed());
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        do {
            path_ = base / ("quenbsl-test-" + std::to_string(pick()));
        } while (!std::filesystem::create_directory(path_));
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::string file(const std::string& name) const {
        return (path_ / name).string();
    }

private:
    std::filesystem::path path_;
};
