#include "cli/progress_bar.h"

#include "cli/cli_platform.h"

#include "transport/timing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr int kBarWidth = 20;
constexpr int kLineStep = 10; // percent between plain lines
// The loader reports every 10 erased segments and every 512 written characters;
// an operation that ends further from its total than that did not complete.
// A segment header (6 characters) can step over one write report, so a write
// may end up to two report steps after its last report.
constexpr std::uint32_t kEraseReportStep = 10;
constexpr std::uint32_t kWriteReportStep = 512;
constexpr std::uint32_t kWriteReportGap = 2 * kWriteReportStep;
constexpr std::uint32_t kSegmentBytes = 512; // one main-flash segment
// The rate is shown once this much time has passed, so that it means something.
constexpr std::uint32_t kRateAfterMs = 1000;
// The time left follows the rate of about the last five seconds; samples
// closer together than a fifth of a second only add noise.
constexpr double kRateSmoothingMs = 5000;
constexpr std::uint32_t kRateSampleMs = 200;
constexpr int kDefaultColumns = 80;

// What a bar line shows, from the fullest to the barest; the first that fits
// the terminal is drawn. The time left is the last figure to go.
struct Layout {
    int barWidth;
    bool bytes;
    bool rate;
    bool time;
};
constexpr Layout kLayouts[] = {
    {kBarWidth, true, true, true},        {kBarWidth, true, false, true},
    {kBarWidth, false, false, true},      {kBarWidth / 2, false, false, true},
    {kBarWidth / 2, false, false, false}, {0, false, false, false},
};
constexpr std::string_view kStopped = "  stopped";

const char* Label(char operation) {
    return operation == 'X' ? "Erasing" : operation == 'W' ? "Writing" : "Working";
}

void AddFigure(std::string& line, bool wanted, const std::string& figure) {
    if (wanted && !figure.empty()) {
        line += "  " + figure;
    }
}

} // namespace

int TerminalColumns(std::FILE* stream) {
    if (const int reported = ReportedTerminalColumns(stream); reported > 0) {
        return reported;
    }
    if (const char* columns = std::getenv("COLUMNS"); columns != nullptr) {
        if (const int value = std::atoi(columns); value > 0) {
            return value;
        }
    }
    return kDefaultColumns;
}

std::string MinutesAndSeconds(std::uint32_t seconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
    return text;
}

ProgressBar::ProgressBar(std::FILE* out, bool terminal)
    : ProgressBar(out, terminal, &MsClock, [out] { return TerminalColumns(out); }) {}

ProgressBar::ProgressBar(std::FILE* out, bool terminal, Clock clock, Columns columns)
    : out_(out), terminal_(terminal), clock_(std::move(clock)), columns_(std::move(columns)) {}

std::uint64_t ProgressBar::bytesOf(std::uint32_t units, std::uint32_t total) const {
    if (operation_ == 'X') {
        return static_cast<std::uint64_t>(units) * kSegmentBytes;
    }
    if (imageBytes_ != 0 && total != 0) {
        return static_cast<std::uint64_t>(units) * imageBytes_ / total;
    }
    return units;
}

// The first sample since the start takes the average so far; later ones move
// the rate towards what the last stretch showed.
void ProgressBar::sampleRate(std::uint32_t total) {
    const std::uint32_t now = clock_();
    const std::uint64_t done = bytesOf(lastDone_, total);
    const std::uint32_t stretchMs = now - sampleMs_;
    if (stretchMs < kRateSampleMs || done <= sampleBytes_) {
        return;
    }
    const double recent = static_cast<double>(done - sampleBytes_) * 1000 / stretchMs;
    const double weight =
        rate_ == 0 ? 1 : 1 - std::exp(-static_cast<double>(stretchMs) / kRateSmoothingMs);
    rate_ += weight * (recent - rate_);
    sampleMs_ = now;
    sampleBytes_ = done;
}

ProgressBar::Figures ProgressBar::figures(std::uint32_t total, bool finished) const {
    const std::uint64_t done = bytesOf(lastDone_, total);
    const std::uint64_t all = bytesOf(total, total);
    Figures shown{std::to_string(done) + "/" + std::to_string(all) + " bytes", "", ""};
    const std::uint32_t elapsedMs = clock_() - startMs_;
    if (elapsedMs < kRateAfterMs || done == 0) {
        return shown;
    }
    if (finished) {
        shown.rate = std::to_string(done * 1000 / elapsedMs) + " B/s";
        shown.time = "in " + MinutesAndSeconds(elapsedMs / 1000);
        return shown;
    }
    const auto rate = static_cast<std::uint64_t>(std::llround(rate_));
    shown.rate = std::to_string(rate) + " B/s";
    if (rate > 0) {
        const auto left = static_cast<std::uint32_t>(std::llround((all - done) / rate_));
        shown.time = MinutesAndSeconds(left) + " left";
    }
    return shown;
}

// "Writing  [#####...............]  25%  2500/10000 bytes  250 B/s  0:30 left",
// cut down to what the terminal's width holds without wrapping.
void ProgressBar::drawLine(int percent, const Figures& shown, bool stopped) {
    const int columns = columns_ ? columns_() : kDefaultColumns;
    // The last column is left free: writing into it makes some terminals wrap.
    const int reserved = stopped ? static_cast<int>(kStopped.size()) : 0;
    const auto room = static_cast<std::size_t>(std::max(columns - 1 - reserved, 1));
    std::string line;
    for (const Layout& layout : kLayouts) {
        char head[16];
        std::snprintf(head, sizeof head, "%-8s", Label(operation_));
        line = head;
        if (layout.barWidth > 0) {
            const int filled = percent * layout.barWidth / 100;
            line +=
                " [" + std::string(filled, '#') + std::string(layout.barWidth - filled, '.') + "]";
        }
        char figure[8];
        std::snprintf(figure, sizeof figure, " %3d%%", percent);
        line += figure;
        AddFigure(line, layout.bytes, shown.bytes);
        AddFigure(line, layout.rate, shown.rate);
        AddFigure(line, layout.time, shown.time);
        if (line.size() <= room) {
            break;
        }
    }
    line.resize(std::min(line.size(), room));
    // "\033[K" clears what a longer earlier line left behind.
    std::fprintf(out_, "\r%s\033[K", line.c_str());
}

bool ProgressBar::update(std::uint32_t total, std::uint32_t done, int phase, char operation) {
    if (operation != operation_) {
        operation_ = operation;
        shownPercent_ = -1;
        lastDone_ = 0;
        startMs_ = clock_();
        rate_ = 0;
        sampleMs_ = startMs_;
        sampleBytes_ = 0;
    }
    bool stopped = false;
    if (phase == 2) {
        const std::uint32_t gap = operation == 'X' ? kEraseReportStep : kWriteReportGap;
        stopped = total > lastDone_ + gap;
        if (!stopped) {
            lastDone_ = total;
        }
    } else {
        lastDone_ = done < total ? done : total;
    }
    int percent = 100;
    if (total > 0) {
        percent = static_cast<int>(static_cast<std::uint64_t>(lastDone_) * 100 / total);
    }
    if (terminal_) {
        sampleRate(total);
        const bool finished = phase == 2 && !stopped;
        drawLine(percent, figures(total, finished), phase == 2 && stopped);
        lineOpen_ = true;
        if (phase == 2) {
            std::fprintf(out_, "%s\n", stopped ? kStopped.data() : "");
            lineOpen_ = false;
        }
    } else if (phase == 2 || shownPercent_ < 0 || percent >= shownPercent_ + kLineStep) {
        std::fprintf(out_, "%s: %d%% (%llu of %llu bytes)%s\n", Label(operation), percent,
                     static_cast<unsigned long long>(bytesOf(lastDone_, total)),
                     static_cast<unsigned long long>(bytesOf(total, total)),
                     stopped ? " (stopped)" : "");
        shownPercent_ = percent - percent % kLineStep;
    }
    std::fflush(out_);
    return true;
}

void ProgressBar::endLine() {
    if (lineOpen_) {
        std::fputc('\n', out_);
        std::fflush(out_);
        lineOpen_ = false;
    }
}
