#include "cli/progress_bar.h"

#include <string>

namespace {

constexpr int kBarWidth = 40;
constexpr int kLineStep = 10; // percent between plain lines

const char* Label(char operation) {
    return operation == 'X' ? "Erasing" : operation == 'W' ? "Writing" : "Working";
}

} // namespace

bool ProgressBar::update(std::uint32_t total, std::uint32_t done, int phase, char operation) {
    if (operation != operation_) {
        operation_ = operation;
        shownPercent_ = -1;
    }
    int percent = 100;
    if (phase != 2 && total > 0) {
        percent =
            static_cast<int>(static_cast<std::uint64_t>(done < total ? done : total) * 100 / total);
    }
    if (terminal_) {
        const int filled = percent * kBarWidth / 100;
        std::fprintf(out_, "\r%-8s [%s%s] %3d%%", Label(operation),
                     std::string(filled, '#').c_str(), std::string(kBarWidth - filled, '.').c_str(),
                     percent);
        if (phase == 2) {
            std::fputc('\n', out_);
        }
    } else if (phase == 2 || shownPercent_ < 0 || percent >= shownPercent_ + kLineStep) {
        std::fprintf(out_, "%s: %d%%\n", Label(operation), percent);
        shownPercent_ = percent - percent % kLineStep;
    }
    std::fflush(out_);
    return true;
}
