/*
 * Keeps one PortRow per port and shows the rows either as a block of live lines redrawn in place
 * with ANSI escape codes, or as plain port-prefixed lines. Run threads change rows through
 * update() and print through status(), say() and sayOnce(). The main thread calls redraw() on a
 * timer and summary() once at the end. Every public method takes mutex_, and eraseLive and
 * drawLive expect it to be held already. drawn_ records how many live lines are on screen, so
 * eraseLive can move the cursor back over them before a notice is printed above and the block is
 * drawn again.
 */
#include "cli/multi_board.h"

#include "cli/progress_bar.h" // TerminalColumns

#include <algorithm>

namespace {

constexpr const char* kArrow = " -> ";

// `text` cut to `width` characters, so that a live line never wraps.
std::string Fit(std::string text, int width) {
    // Cuts the text to width - 1 characters, so a line of 90 characters on an 80-column terminal
    // keeps 79. A width of 0 or 1 leaves the text whole.
    if (width > 1 && static_cast<int>(text.size()) >= width) {
        text.resize(static_cast<std::size_t>(width - 1));
    }
    return text;
}

// Every line of `text` prefixed with the port.
std::string Prefixed(const std::string& port, const std::string& text) {
    std::string out;
    std::size_t start = 0;
    // Using <= lets text that ends in a newline, or empty text, still give a final line. "a\nb"
    // becomes "P: a\nP: b\n", and "" becomes "P: \n".
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        out += port + ": " + line + "\n";
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return out;
}

std::string OrDash(const std::string& text) {
    // Empty fields show as "-" so the table's columns stay aligned.
    return text.empty() ? "-" : text;
}

} // namespace

MultiBoard::MultiBoard(const std::vector<std::string>& ports, bool terminal, bool quiet)
    // --quiet: no live lines either, only notices and the table.
    : terminal_(terminal && !quiet), quiet_(quiet) {
    for (const std::string& port : ports) {
        PortRow row;
        row.port = port;
        // Each row shows "waiting" until its run reports a first step.
        row.step = "waiting";
        rows_.push_back(row);
    }
}

void MultiBoard::update(std::size_t index, const std::function<void(PortRow&)>& change) {
    const std::lock_guard<std::mutex> hold(mutex_);
    // rows_.at throws std::out_of_range for a bad index. changed_ lets redraw() skip frames in
    // which nothing changed.
    change(rows_.at(index));
    changed_ = true;
}

void MultiBoard::status(std::size_t index, const std::string& text) {
    const std::lock_guard<std::mutex> hold(mutex_);
    // Status lines are printed only off a terminal and without --quiet; on a terminal the row's
    // step shows in its live line instead.
    if (!terminal_ && !quiet_) {
        std::fputs(Prefixed(rows_.at(index).port, text).c_str(), stdout);
        std::fflush(stdout);
    }
}

void MultiBoard::say(std::size_t index, const std::string& text) {
    const std::lock_guard<std::mutex> hold(mutex_);
    // The live block is erased first so the notice lands above it. stdout is flushed before stderr
    // is written so the two streams do not interleave mid-line, and then the block is drawn again
    // below the notice.
    eraseLive();
    std::fflush(stdout);
    std::fputs(Prefixed(rows_.at(index).port, text).c_str(), stderr);
    std::fflush(stderr);
    drawLive();
}

void MultiBoard::sayOnce(const std::string& text) {
    const std::lock_guard<std::mutex> hold(mutex_);
    // Only the first call prints; later calls from any thread return here.
    if (saidOnce_) {
        return;
    }
    saidOnce_ = true;
    eraseLive();
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    drawLive();
}

void MultiBoard::redraw() {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (terminal_ && changed_) {
        eraseLive();
        drawLive();
    }
}

std::string MultiBoard::liveLine(const PortRow& row) const {
    char percent[8];
    // "%3d%%" gives 7 -> "  7%" and 100 -> "100%"; the 8-byte buffer holds any value up to three
    // digits.
    std::snprintf(percent, sizeof percent, "%3d%%", row.percent);
    return row.port + "  " + OrDash(row.instrument) + "  " + OrDash(row.serial) + "  " + percent +
           "  " + (row.finished ? row.result : row.step);
}

void MultiBoard::eraseLive() {
    if (terminal_ && drawn_ > 0) {
        // Up to the first live line, then clear to the end of the screen.
        std::printf("\x1b[%dA\r\x1b[J", drawn_);
        drawn_ = 0;
    }
}

void MultiBoard::drawLive() {
    if (!terminal_) {
        return;
    }
    const int width = TerminalColumns(stdout);
    for (const PortRow& row : rows_) {
        std::printf("%s\n", Fit(liveLine(row), width).c_str());
    }
    // One line per row, since Fit keeps each row from wrapping onto a second line.
    drawn_ = static_cast<int>(rows_.size());
    changed_ = false;
    std::fflush(stdout);
}

void MultiBoard::summary() {
    const std::lock_guard<std::mutex> hold(mutex_);
    // On a terminal the live block is removed so the table takes its place.
    if (terminal_) {
        eraseLive();
    }
    const std::vector<std::string> heads = {"PORT",    "INSTRUMENT", "SERIAL", "VERSION",
                                            "SECONDS", "RESULT",     "WHERE"};
    std::vector<std::vector<std::string>> table = {heads};
    for (const PortRow& row : rows_) {
        table.push_back({row.port, OrDash(row.instrument), OrDash(row.serial),
                         OrDash(row.oldVersion) + kArrow + OrDash(row.newVersion),
                         std::to_string(row.seconds), row.result, OrDash(row.where)});
    }
    std::vector<std::size_t> widths(heads.size(), 0);
    for (const auto& line : table) {
        for (std::size_t column = 0; column < line.size(); ++column) {
            // Each column's width is that of its longest cell, header included.
            widths[column] = std::max(widths[column], line[column].size());
        }
    }
    std::printf("\n");
    for (const auto& line : table) {
        std::string text;
        for (std::size_t column = 0; column < line.size(); ++column) {
            const bool last = column + 1 == line.size();
            text += last
                        ? line[column]
                        : line[column] + std::string(widths[column] + 2 - line[column].size(), ' ');
        }
        std::printf("%s\n", text.c_str());
    }
    for (const PortRow& row : rows_) {
        // Questions are printed after the table, one line for each port that was asked any.
        if (!row.question.empty()) {
            std::printf("%s: %s\n", row.port.c_str(), row.question.c_str());
        }
    }
    std::fflush(stdout);
}

std::vector<PortRow> MultiBoard::rows() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    // Returns a copy taken under the lock, so the caller reads a consistent snapshot.
    return rows_;
}
