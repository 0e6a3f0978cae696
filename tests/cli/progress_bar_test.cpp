#include "cli/progress_bar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// The bar's output, drawn into memory, and a clock the test moves.
class Drawn {
public:
    explicit Drawn(bool terminal)
        : file_(open_memstream(&text_, &size_)), bar_(file_, terminal, [this] { return nowMs; }) {}
    ~Drawn() {
        std::fclose(file_);
        std::free(text_);
    }
    Drawn(const Drawn&) = delete;
    Drawn& operator=(const Drawn&) = delete;

    ProgressBar& bar() { return bar_; }
    std::string text() {
        std::fflush(file_);
        return {text_, size_};
    }

    std::uint32_t nowMs = 5000;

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
    drawn.bar().setImageBytes(10000);
    // 20000 characters of image text stand for 10000 bytes.
    drawn.bar().update(20000, 0, 1, 'W');
    drawn.nowMs += 10000;
    drawn.bar().update(20000, 5000, 1, 'W'); // 2500 bytes in 10 s
    const std::string half = drawn.text();
    EXPECT_TRUE(Has(half, "\rWriting  [#####...............]  25%  2500/10000 bytes  250 B/s  "
                          "0:30 left"))
        << half;
    drawn.nowMs += 30000;
    drawn.bar().update(20000, 19500, 1, 'W');
    drawn.bar().update(20000, 20000, 2, 'W');
    EXPECT_TRUE(Has(drawn.text(), "100%  10000/10000 bytes  250 B/s  in 0:40\033[K\n"))
        << drawn.text();
    EXPECT_FALSE(drawn.bar().lineOpen());
}

TEST(ProgressBar, AnEndFarFromTheTotalIsShownAsStopped) {
    for (const bool terminal : {true, false}) {
        Drawn drawn(terminal);
        drawn.bar().update(116, 0, 1, 'X');
        drawn.bar().update(116, 40, 1, 'X');
        drawn.bar().update(116, 116, 2, 'X'); // the loader's closing call after a stop
        const std::string text = drawn.text();
        EXPECT_TRUE(Has(text, "34%")) << text;
        EXPECT_TRUE(Has(text, "20480/59392 bytes") || Has(text, "20480 of 59392 bytes")) << text;
        EXPECT_TRUE(Has(text, terminal ? "  stopped\n" : " (stopped)\n")) << text;
        EXPECT_FALSE(Has(text, "100%")) << text;
    }
}

TEST(ProgressBar, PlainLinesComeEveryTenthWithoutCarriageReturns) {
    Drawn drawn(false);
    for (std::uint32_t done = 0; done < 1000; done += 50) {
        drawn.bar().update(1000, done, 1, 'W');
    }
    drawn.bar().update(1000, 1000, 2, 'W');
    const std::string text = drawn.text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11) << text;
    EXPECT_FALSE(Has(text, "\r")) << text;
    EXPECT_TRUE(Has(text, "Writing: 50% (500 of 1000 bytes)\n")) << text;
}

TEST(ProgressBar, MinutesAndSeconds) {
    EXPECT_EQ(MinutesAndSeconds(0), "0:00");
    EXPECT_EQ(MinutesAndSeconds(65), "1:05");
    EXPECT_EQ(MinutesAndSeconds(3600), "60:00");
}

} // namespace
