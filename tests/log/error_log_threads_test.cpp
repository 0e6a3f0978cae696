// Several update runs, one per port, write to one error log from their own
// threads: every line arrives whole, none is lost, and a trim running among
// them never leaves a line cut in two.

#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kPorts = 6;
constexpr int kLinesEach = 400;

// Each "port" writes its numbered lines; long ones, so that a line split by
// the C library's buffer would show.
void WriteFromPorts(ErrorLog* log) {
    std::vector<std::thread> ports;
    for (int port = 0; port < kPorts; ++port) {
        ports.emplace_back([log, port] {
            const std::string module = "/dev/ttyUSB" + std::to_string(port);
            const std::string filler(300, static_cast<char>('a' + port));
            for (int line = 0; line < kLinesEach; ++line) {
                ErrorLogPrint(log, kLogError, module.c_str(), "line %d %s end", line,
                              filler.c_str());
            }
        });
    }
    for (std::thread& port : ports) {
        port.join();
    }
}

// Every line of `text` is whole: its own port's filler from start to end.
int CountWholeLines(const std::string& text) {
    const std::regex whole(R"(^.* - /dev/ttyUSB([0-9]): line [0-9]+ ([a-f])\2{299} end\r$)");
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        std::smatch parts;
        EXPECT_TRUE(std::regex_match(line, parts, whole)) << line.substr(0, 80);
        if (parts.size() == 3) {
            EXPECT_EQ(parts[1].str()[0] - '0', parts[2].str()[0] - 'a') << line.substr(0, 80);
        }
    }
    return count;
}

TEST(ErrorLogThreads, LinesFromSeveralPortsArriveWholeAndNoneIsLost) {
    LogCapture log(kLogError);
    WriteFromPorts(log.get());
    EXPECT_EQ(CountWholeLines(log.text()), kPorts * kLinesEach);
}

TEST(ErrorLogThreads, TrimmingAmongSeveralWritersKeepsOnlyWholeLines) {
    LogCapture log(kLogError);
    log.get()->sizeLimit = 64 * 1024;
    WriteFromPorts(log.get());
    const std::string text = log.text();
    EXPECT_LE(text.size(), 64U * 1024U);
    EXPECT_GT(CountWholeLines(text), 0);
}

} // namespace
