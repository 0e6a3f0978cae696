#include "cli/progress_bar.h"

#include "transport/timing.h"

#include <string>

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

const char* Label(char operation) {
    return operation == 'X' ? "Erasing" : operation == 'W' ? "Writing" : "Working";
}

} // namespace

std::string MinutesAndSeconds(std::uint32_t seconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
    return text;
}

ProgressBar::ProgressBar(std::FILE* out, bool terminal) : ProgressBar(out, terminal, &MsClock) {}

ProgressBar::ProgressBar(std::FILE* out, bool terminal, Clock clock)
    : out_(out), terminal_(terminal), clock_(std::move(clock)) {}

std::uint64_t ProgressBar::bytesOf(std::uint32_t units, std::uint32_t total) const {
    if (operation_ == 'X') {
        return static_cast<std::uint64_t>(units) * kSegmentBytes;
    }
    if (imageBytes_ != 0 && total != 0) {
        return static_cast<std::uint64_t>(units) * imageBytes_ / total;
    }
    return units;
}

// "12800/25536 bytes  210 B/s  1:01 left" (or "in 2:01" once finished).
std::string ProgressBar::figures(std::uint32_t total, bool finished) const {
    const std::uint64_t done = bytesOf(lastDone_, total);
    std::string text =
        std::to_string(done) + "/" + std::to_string(bytesOf(total, total)) + " bytes";
    const std::uint32_t elapsedMs = clock_() - startMs_;
    if (elapsedMs < kRateAfterMs || done == 0) {
        return text;
    }
    const std::uint64_t rate = done * 1000 / elapsedMs;
    text += "  " + std::to_string(rate) + " B/s";
    if (finished) {
        return text + "  in " + MinutesAndSeconds(elapsedMs / 1000);
    }
    if (rate > 0) {
        const std::uint64_t left = (bytesOf(total, total) - done) / rate;
        text += "  " + MinutesAndSeconds(static_cast<std::uint32_t>(left)) + " left";
    }
    return text;
}

bool ProgressBar::update(std::uint32_t total, std::uint32_t done, int phase, char operation) {
    if (operation != operation_) {
        operation_ = operation;
        shownPercent_ = -1;
        lastDone_ = 0;
        startMs_ = clock_();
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
        const int filled = percent * kBarWidth / 100;
        // "\033[K" clears what a longer earlier line left behind.
        std::fprintf(out_, "\r%-8s [%s%s] %3d%%  %s\033[K", Label(operation),
                     std::string(filled, '#').c_str(), std::string(kBarWidth - filled, '.').c_str(),
                     percent, figures(total, phase == 2 && !stopped).c_str());
        lineOpen_ = true;
        if (phase == 2) {
            std::fputs(stopped ? "  stopped\n" : "\n", out_);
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
