#include "profile/settings_file_replace.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t FilesIn(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

TEST(SettingsFileReplace, WritesNewAndReplacesOld) {
    TempDir dir;
    const std::string path = dir.file("TCD.settings.txt");
    EXPECT_EQ(SettingsFileReplace(path, "first\r\n"), 1);
    EXPECT_EQ(ReadAll(path), "first\r\n");
    EXPECT_EQ(SettingsFileReplace(path, "second"), 1);
    EXPECT_EQ(ReadAll(path), "second");
    EXPECT_EQ(FilesIn(dir.path()), 1U) << "no temporary file is left behind";
}

// Windows has no limit on the size of a process's files to stage a full disk with.
#ifndef _WIN32
// Lowers the largest file this process may write, as a full disk would stop a
// write in the middle (root included), and puts the limit back afterwards.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST(SettingsFileReplace, AWriteThatFailsHalfWayLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir.file("TCD.settings.txt");
    ASSERT_EQ(SettingsFileReplace(path, "the good copy\r\n"), 1);
    int status = 0;
    {
        FileSizeLimit limit(1024);
        status = SettingsFileReplace(path, std::string(4096, 'x'));
    }
    EXPECT_EQ(status, -EFBIG);
    EXPECT_EQ(ReadAll(path), "the good copy\r\n");
    EXPECT_EQ(FilesIn(dir.path()), 1U) << "the half-written temporary file is removed";
}
#endif

TEST(SettingsFileReplace, AFolderThatCannotExistGivesTheErrorNumber) {
    TempDir dir;
    std::ofstream(dir.file("plain")) << "a file, not a folder";
    // Windows knows no "not a folder": a path through a file is a path not found.
#ifdef _WIN32
    constexpr int kThroughAFile = ENOENT;
#else
    constexpr int kThroughAFile = ENOTDIR;
#endif
    EXPECT_EQ(SettingsFileReplace(dir.file("plain") + "/TCD.settings.txt", "x"), -kThroughAFile);
    EXPECT_EQ(SettingsFileReplace(dir.file("missing") + "/TCD.settings.txt", "x"), -ENOENT);
    EXPECT_EQ(FilesIn(dir.path()), 1U);
}

} // namespace
