#include "cli/progress_bar.h"

#include <string>

namespace {

constexpr int kBarWidth = 40;
constexpr int kLineStep = 10; // percent between plain lines
// The loader reports every 10 erased segments and every 512 written characters;
// an operation that ends further from its total than that did not complete.
// A segment header (6 characters) can step over one write report, so a write
// may end up to two report steps after its last report.
constexpr std::uint32_t kEraseReportStep = 10;
constexpr std::uint32_t kWriteReportStep = 512;
constexpr std::uint32_t kWriteReportGap = 2 * kWriteReportStep;

const char* Label(char operation) {
    return operation == 'X' ? "Erasing" : operation == 'W' ? "Writing" : "Working";
}

} // namespace

bool ProgressBar::update(std::uint32_t total, std::uint32_t done, int phase, char operation) {
    if (operation != operation_) {
        operation_ = operation;
        shownPercent_ = -1;
        lastDone_ = 0;
    }
    bool stopped = false;
    if (phase == 2) {
        const std::uint32_t gap = operation == 'X' ? kEraseReportStep : kWriteReportGap;
        stopped = total > lastDone_ + gap;
    } else {
        lastDone_ = done < total ? done : total;
    }
    int percent = 100;
    if (total > 0 && (phase != 2 || stopped)) {
        percent = static_cast<int>(static_cast<std::uint64_t>(lastDone_) * 100 / total);
    }
    if (terminal_) {
        const int filled = percent * kBarWidth / 100;
        std::fprintf(out_, "\r%-8s [%s%s] %3d%%", Label(operation),
                     std::string(filled, '#').c_str(), std::string(kBarWidth - filled, '.').c_str(),
                     percent);
        if (phase == 2) {
            std::fputs(stopped ? " stopped\n" : "\n", out_);
        }
    } else if (phase == 2 || shownPercent_ < 0 || percent >= shownPercent_ + kLineStep) {
        std::fprintf(out_, "%s: %d%%%s\n", Label(operation), percent, stopped ? " (stopped)" : "");
        shownPercent_ = percent - percent % kLineStep;
    }
    std::fflush(out_);
    return true;
}
