#pragma once
// The CLI's renderer of loader progress: a bar redrawn with "\r" on a
// terminal, with bytes done of the total, the rate and the time left; plain
// lines (every tenth) when the output goes to a file or pipe. The bar line
// is fitted to the terminal's width so that it never wraps.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

class ProgressBar {
public:
    using Clock = std::function<std::uint32_t()>; // milliseconds
    using Columns = std::function<int()>;         // the terminal's width

    ProgressBar(std::FILE* out, bool terminal);
    ProgressBar(std::FILE* out, bool terminal, Clock clock, Columns columns);

    // The bytes the image text stands for, so that writing counts bytes
    // rather than characters of image text; 0 counts characters.
    void setImageBytes(std::uint32_t bytes) { imageBytes_ = bytes; }

    // The loader's progress hook: 'X' erasing (`done` and `total` in flash
    // segments), 'W' writing (in image characters); phase 2 ends one (shown as
    // complete, or as stopped where it ended early). Always answers "go on".
    bool update(std::uint32_t total, std::uint32_t done, int phase, char operation);

    // Whether a bar line is drawn and not yet ended.
    [[nodiscard]] bool lineOpen() const { return lineOpen_; }
    // Ends a drawn bar line, so that a message starts on a line of its own.
    void endLine();

private:
    struct Figures {
        std::string bytes; // "12800/25536 bytes"
        std::string rate;  // "210 B/s"
        std::string time;  // "1:01 left", or "in 2:01" once finished
    };

    [[nodiscard]] std::uint64_t bytesOf(std::uint32_t units, std::uint32_t total) const;
    [[nodiscard]] Figures figures(std::uint32_t total, bool finished) const;
    void sampleRate(std::uint32_t total);
    void drawLine(int percent, const Figures& figures, bool stopped);

    std::FILE* out_;
    bool terminal_;
    Clock clock_;
    Columns columns_;
    std::uint32_t imageBytes_ = 0;
    char operation_ = 0;
    int shownPercent_ = -1;
    std::uint32_t lastDone_ = 0;
    std::uint32_t startMs_ = 0;
    // The rate behind the time left: smoothed over the last few seconds, so
    // that a fast start (the line's buffers filling) does not promise too much.
    double rate_ = 0;
    std::uint32_t sampleMs_ = 0;
    std::uint64_t sampleBytes_ = 0;
    bool lineOpen_ = false;
};

// "1:05" for 65 seconds.
std::string MinutesAndSeconds(std::uint32_t seconds);

// The width of the terminal behind `stream`: what the terminal reports, else
// $COLUMNS, else 80.
int TerminalColumns(std::FILE* stream);
