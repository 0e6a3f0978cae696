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

void RateMeter::restart(std::uint32_t nowMs) {
    startMs_ = nowMs;
    rate_ = 0;
    sampleMs_ = nowMs;
    sampleBytes_ = 0;
}

// The first sample since the start takes the average so far; later ones move
// the rate towards what the last stretch showed.
void RateMeter::sample(std::uint32_t nowMs, std::uint64_t done) {
    const std::uint32_t stretchMs = nowMs - sampleMs_;
    if (stretchMs < kRateSampleMs || done <= sampleBytes_) {
        return;
    }
    const double recent = static_cast<double>(done - sampleBytes_) * 1000 / stretchMs;
    const double weight =
        rate_ == 0 ? 1 : 1 - std::exp(-static_cast<double>(stretchMs) / kRateSmoothingMs);
    rate_ += weight * (recent - rate_);
    sampleMs_ = nowMs;
    sampleBytes_ = done;
}

bool RateMeter::known(std::uint32_t nowMs, std::uint64_t done) const {
    return elapsedMs(nowMs) >= kRateAfterMs && done > 0;
}

std::uint64_t RateMeter::rate() const {
    return static_cast<std::uint64_t>(std::llround(rate_));
}

std::uint64_t RateMeter::average(std::uint32_t nowMs, std::uint64_t done) const {
    const std::uint32_t elapsed = elapsedMs(nowMs);
    return elapsed == 0 ? 0 : done * 1000 / elapsed;
}

long RateMeter::secondsLeft(std::uint64_t done, std::uint64_t total) const {
    if (rate() == 0) {
        return -1;
    }
    return std::lround(static_cast<double>(total > done ? total - done : 0) / rate_);
}

ProgressBar::ProgressBar(std::FILE* out, bool terminal)
    : ProgressBar(out, terminal, &MsClock, [out] { return TerminalColumns(out); }) {}

ProgressBar::ProgressBar(std::FILE* out, bool terminal, Clock clock, Columns columns)
    : out_(out), terminal_(terminal), clock_(std::move(clock)), columns_(std::move(columns)) {}

ProgressBar::Figures ProgressBar::figures(bool finished) const {
    Figures shown{std::to_string(done_) + "/" + std::to_string(total_) + " bytes", "", ""};
    const std::uint32_t now = clock_();
    if (!meter_.known(now, done_)) {
        return shown;
    }
    if (finished) {
        shown.rate = std::to_string(meter_.average(now, done_)) + " B/s";
        shown.time = "in " + MinutesAndSeconds(meter_.elapsedMs(now) / 1000);
        return shown;
    }
    shown.rate = std::to_string(meter_.rate()) + " B/s";
    if (const long left = meter_.secondsLeft(done_, total_); left >= 0) {
        shown.time = MinutesAndSeconds(static_cast<std::uint32_t>(left)) + " left";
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

// Draws the figures held; an ended operation closes its line (or its plain
// lines), as complete or as stopped.
void ProgressBar::draw(bool ended, bool stopped) {
    const int percent =
        total_ > 0 ? static_cast<int>(std::min<std::uint64_t>(done_, total_) * 100 / total_) : 100;
    if (terminal_) {
        meter_.sample(clock_(), done_);
        drawLine(percent, figures(ended && !stopped), stopped);
        lineOpen_ = !ended;
        if (ended) {
            std::fprintf(out_, "%s\n", stopped ? kStopped.data() : "");
        }
    } else if (ended || shownPercent_ < 0 || percent >= shownPercent_ + kLineStep) {
        std::fprintf(out_, "%s: %d%% (%llu of %llu bytes)%s\n", Label(operation_), percent,
                     static_cast<unsigned long long>(done_),
                     static_cast<unsigned long long>(total_), stopped ? " (stopped)" : "");
        shownPercent_ = percent - percent % kLineStep;
        lineOpen_ = !ended;
    }
    std::fflush(out_);
}

void ProgressBar::show(char operation, std::uint64_t done, std::uint64_t total) {
    if (operation != operation_ || !lineOpen_) {
        operation_ = operation;
        shownPercent_ = -1;
        meter_.restart(clock_());
    }
    done_ = std::min(done, total);
    total_ = total;
    draw(done >= total, false);
}

void ProgressBar::stop() {
    if (lineOpen_) {
        draw(true, true);
    }
}

void ProgressBar::endLine() {
    if (lineOpen_ && terminal_) {
        std::fputc('\n', out_);
        std::fflush(out_);
    }
    lineOpen_ = false;
}
