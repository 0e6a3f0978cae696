#pragma once
// The CLI's renderer of loader progress: a bar redrawn with "\r" on a
// terminal, plain lines (every tenth) when the output goes to a file or pipe.

#include <cstdint>
#include <cstdio>

class ProgressBar {
public:
    ProgressBar(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

    // The loader's progress hook: 'X' erasing, 'W' writing; phase 2 ends one
    // (shown as 100%, or as stopped where it ended early). Always answers "go on".
    bool update(std::uint32_t total, std::uint32_t done, int phase, char operation);

private:
    std::FILE* out_;
    bool terminal_;
    char operation_ = 0;
    int shownPercent_ = -1;
    std::uint32_t lastDone_ = 0;
};
