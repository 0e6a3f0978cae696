#pragma once
// The CLI's renderer of erasing and writing: a bar redrawn with "\r" on a
// terminal, with bytes done of the total, the rate and the time left; plain
// lines (every tenth) when the output goes to a file or pipe. The bar line
// is fitted to the terminal's width so that it never wraps.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// The rate of one operation in bytes a second, smoothed over about the last
// five seconds, so that a fast start (the line's buffers filling) does not
// promise too much; and the time left at that rate.
class RateMeter {
public:
    void restart(std::uint32_t nowMs);
    // `done` bytes at `nowMs`.
    void sample(std::uint32_t nowMs, std::uint64_t done);
    // Whether enough has passed for the figures to mean something.
    [[nodiscard]] bool known(std::uint32_t nowMs, std::uint64_t done) const;
    [[nodiscard]] std::uint64_t rate() const; // bytes a second; 0 while unknown
    // The average since the start, for an operation that has ended.
    [[nodiscard]] std::uint64_t average(std::uint32_t nowMs, std::uint64_t done) const;
    // Seconds left for the bytes up to `total`; -1 while unknown.
    [[nodiscard]] long secondsLeft(std::uint64_t done, std::uint64_t total) const;
    [[nodiscard]] std::uint32_t elapsedMs(std::uint32_t nowMs) const { return nowMs - startMs_; }

private:
    std::uint32_t startMs_ = 0;
    double rate_ = 0;
    std::uint32_t sampleMs_ = 0;
    std::uint64_t sampleBytes_ = 0;
};

class ProgressBar {
public:
    using Clock = std::function<std::uint32_t()>; // milliseconds
    using Columns = std::function<int()>;         // the terminal's width

    ProgressBar(std::FILE* out, bool terminal);
    ProgressBar(std::FILE* out, bool terminal, Clock clock, Columns columns);

    // One report of an operation, 'X' erasing or 'W' writing: `done` of
    // `total` bytes. A report of the whole total ends the line.
    void show(char operation, std::uint64_t done, std::uint64_t total);
    // Ends a line whose operation did not reach its total, marked as stopped.
    void stop();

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

    [[nodiscard]] Figures figures(bool finished) const;
    void draw(bool ended, bool stopped);
    void drawLine(int percent, const Figures& figures, bool stopped);

    std::FILE* out_;
    bool terminal_;
    Clock clock_;
    Columns columns_;
    char operation_ = 0;
    int shownPercent_ = -1;
    std::uint64_t done_ = 0;
    std::uint64_t total_ = 0;
    RateMeter meter_;
    bool lineOpen_ = false;
};

// "1:05" for 65 seconds.
std::string MinutesAndSeconds(std::uint32_t seconds);

// The width of the terminal behind `stream`: what the terminal reports, else
// $COLUMNS, else 80.
int TerminalColumns(std::FILE* stream);
