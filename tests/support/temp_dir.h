#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it.

#include <filesystem>
#include <random>
#include <string>
#include <string_view>

class TempDir {
public:
    // A short random name that no other folder has yet (paths below it must
    // fit the 63 characters of a port name); creating it is what claims it.
    TempDir() {
        constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device seed;
        std::mt19937 pick(seed());
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        do {
            std::string name = "quenbsl-test-";
            for (int i = 0; i < 6; ++i) {
                name += kLetters[pick() % kLetters.size()];
            }
            path_ = base / name;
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
