/*
 * Tests ProgressBar by drawing it into an in-memory stream, with the time and the terminal width
 * read through lambdas from the fixture's public fields, so a test moves the clock or narrows the
 * screen between calls to show(). Terminal mode redraws one line after each "\r" and clears its
 * tail with "\033[K"; plain mode writes separate lines. Redraws() splits terminal output into what
 * each redraw leaves, for checks on width and time left.
 */
#include "cli/progress_bar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The bar's output, drawn into memory, and a clock the test moves.
class Drawn {
public:
    // Members initialise in declaration order: text_ and size_ exist before open_memstream stores
    // into them, and file_ is open before bar_ gets it; the lambdas capture this, so later changes
    // to nowMs and columns reach the bar.
    explicit Drawn(bool terminal)
        : file_(open_memstream(&text_, &size_)),
          bar_(
              file_, terminal, [this] { return nowMs; }, [this] { return columns; }) {}
    // The stream owns the buffer until it is closed, so fclose comes before free.
    ~Drawn() {
        std::fclose(file_);
        std::free(text_);
    }
    // A copy would share the stream and its buffer, and its lambdas would still read the
    // original's clock.
    Drawn(const Drawn&) = delete;
    Drawn& operator=(const Drawn&) = delete;

    ProgressBar& bar() { return bar_; }
    std::string text() {
        // open_memstream updates text_ and size_ only on a flush or close; without it the text
        // could miss the latest output.
        std::fflush(file_);
        return {text_, size_};
    }

    std::uint32_t nowMs = 5000;
    int columns = 80;

private:
    char* text_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
    ProgressBar bar_;
};

bool Has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

TEST(ProgressBar, ATerminalSeesBytesRateAndTimeLeft) {
    Drawn drawn(true);
    // Trace: 2500 bytes in 10 s is 250 B/s; the 7500 bytes left at that rate take 30 s, and 25%
    // fills 5 of the 20 cells.
    drawn.bar().show('W', 0, 10000);
    drawn.nowMs += 10000;
    drawn.bar().show('W', 2500, 10000); // 2500 bytes in 10 s
    const std::string half = drawn.text();
    EXPECT_TRUE(Has(half, "\rWriting  [#####...............]  25%  2500/10000 bytes  250 B/s  "
                          "0:30 left"))
        << half;
    // 40 s in all, so the finished line reads "in 0:40" and ends with a newline.
    drawn.nowMs += 30000;
    drawn.bar().show('W', 9750, 10000);
    drawn.bar().show('W', 10000, 10000);
    EXPECT_TRUE(Has(drawn.text(), "100%  10000/10000 bytes  250 B/s  in 0:40\033[K\n"))
        << drawn.text();
    EXPECT_FALSE(drawn.bar().lineOpen());
}

TEST(ProgressBar, ALineEndedShortOfItsTotalIsShownAsStopped) {
    for (const bool terminal : {true, false}) {
        Drawn drawn(terminal);
        // 20480 of 59392 is 34.48%, shown as 34%; the terminal form reads "20480/59392", the plain
        // form "20480 of 59392".
        drawn.bar().show('X', 0, 59392);
        drawn.bar().show('X', 20480, 59392);
        drawn.bar().stop(); // the run stopped while erasing
        const std::string text = drawn.text();
        EXPECT_TRUE(Has(text, "34%")) << text;
        EXPECT_TRUE(Has(text, "20480/59392 bytes") || Has(text, "20480 of 59392 bytes")) << text;
        EXPECT_TRUE(Has(text, terminal ? "  stopped\n" : " (stopped)\n")) << text;
        EXPECT_FALSE(Has(text, "100%")) << text;
    }
}

TEST(ProgressBar, PlainLinesComeEveryTenthWithoutCarriageReturns) {
    Drawn drawn(false);
    // Twenty calls in 5% steps plus the final 100%: one plain line for each tenth from 0% to 100%,
    // eleven in all.
    for (std::uint32_t done = 0; done < 1000; done += 50) {
        drawn.bar().show('W', done, 1000);
    }
    drawn.bar().show('W', 1000, 1000);
    const std::string text = drawn.text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11) << text;
    EXPECT_FALSE(Has(text, "\r")) << text;
    EXPECT_TRUE(Has(text, "Writing: 50% (500 of 1000 bytes)\n")) << text;
}

// What each redraw leaves on the screen: the text after each "\r", without
// the clearing sequence and the line end.
std::vector<std::string> Redraws(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each piece runs from just after a "\r" to the next "\r" or ESC; the last one, with neither
    // after it, runs to the end of the text.
    while ((start = text.find('\r', start)) != std::string::npos) {
        ++start;
        const std::size_t end = text.find_first_of("\r\033", start);
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

TEST(ProgressBar, ANarrowTerminalNeverWrapsAndKeepsTheTimeLeftLongest) {
    struct Width {
        int columns;
        const char* seen; // what the half-way line still shows
    };
    for (const Width width :
         {Width{40, "Writing  [#####.....]  50%  0:10 left"},
          Width{60, "..........]  50%  0:10 left"}, Width{20, "Writing   50%"}}) {
        Drawn drawn(true);
        drawn.columns = width.columns;
        drawn.bar().show('W', 0, 20000);
        // At half-way, 10000 bytes in 10 s is 1000 B/s, so 10000 bytes left give "0:10 left".
        for (std::uint32_t done = 1000; done <= 20000; done += 1000) {
            drawn.nowMs += 1000;
            drawn.bar().show('W', done, 20000);
        }
        drawn.bar().show('X', 20480, 59392);
        drawn.bar().stop(); // stopped: its mark needs room too
        const std::string text = drawn.text();
        for (const std::string& line : Redraws(text)) {
            // A redraw followed by the stop mark also shows its 9 characters, "  stopped"; an
            // empty redraw is counted as if it had the mark.
            const std::size_t stoppedMark = line.empty() ? 0 : text.find(line + "\033[K  stopped");
            const std::size_t shown = line.size() + (stoppedMark == std::string::npos ? 0 : 9);
            EXPECT_LT(shown, static_cast<std::size_t>(width.columns))
                << width.columns << ": " << line;
        }
        EXPECT_TRUE(Has(text, width.seen)) << width.columns << ": " << text;
    }
}

TEST(ProgressBar, TheTimeLeftFollowsTheLastSecondsRatherThanAFastStart) {
    Drawn drawn(true);
    drawn.bar().show('W', 0, 10000);
    drawn.nowMs += 1000;
    drawn.bar().show('W', 2000, 10000); // the line's buffers fill: 2000 B/s
    // Thirty one-second steps of 100 bytes follow the first second.
    for (std::uint32_t done = 2100; done <= 5000; done += 100) {
        drawn.nowMs += 1000; // then the real pace: 100 B/s
        drawn.bar().show('W', done, 10000);
    }
    // 5000 bytes left at 100 B/s; the average since the start would say 0:31.
    const std::string line = Redraws(drawn.text()).back();
    const std::size_t left = line.rfind(" left");
    ASSERT_NE(left, std::string::npos) << line;
    // Reads "M:SS left" and assumes a single-digit minute.
    const int seconds =
        std::stoi(line.substr(left - 4, 1)) * 60 + std::stoi(line.substr(left - 2, 2));
    EXPECT_GE(seconds, 45) << line;
    EXPECT_LE(seconds, 50) << line;
}

TEST(ProgressBar, MinutesAndSeconds) {
    EXPECT_EQ(MinutesAndSeconds(0), "0:00");
    EXPECT_EQ(MinutesAndSeconds(65), "1:05");
    // Minutes do not roll over into hours.
    EXPECT_EQ(MinutesAndSeconds(3600), "60:00");
}

} // namespace
