/*
 * Exercises the error log through its C-style calls: ErrorLogCreate fills a record with a file
 * name, verbosity and size limit, and ErrorLogPrint formats a time-stamped line under a module
 * name and appends it. ErrorLogTrim cuts the file back to whole lines once the limit is passed,
 * and ErrorLogFree releases the record. Most tests write through LogCapture or a TempDir file and
 * read the bytes back, so the expectations rest on what reached the file, not on return values
 * alone.
 */
#include "log/error_log.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace {

// Binary mode lets the CR LF line ends reach the assertions unchanged; a file that cannot be
// opened reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& text) {
    // Replaces the whole file, and binary mode keeps "\r\n" as two bytes on every platform.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ErrorLog, LineHasTimeStampModuleMessageAndCrLf) {
    LogCapture log(kLogError);
    // The return value is the number of bytes written, so it must equal the size of the whole
    // captured line, CR LF included.
    const int written =
        ErrorLogPrint(log.get(), kLogError, "COM3", "QSClose closed %s %d", "port", 7);
    const std::string text = log.text();
    EXPECT_EQ(written, static_cast<int>(text.size()));
    // Day and hour unpadded, minute and second with two digits, English month.
    const std::regex line(R"(^[1-9]\d? (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} )"
                          R"((1?\d|2[0-3]):[0-5]\d:[0-5]\d - COM3: QSClose closed port 7\r\n$)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST(ErrorLog, PercentInArgumentsIsWrittenAsIs) {
    LogCapture log(kLogError);
    // Both the module name and the argument hold percent signs; only the format string is
    // interpreted, so "50%s" and "%d%%n" must come out unchanged.
    ErrorLogPrint(log.get(), kLogError, "50%s", "answer %s", "%d%%n");
    EXPECT_TRUE(log.contains(" - 50%s: answer %d%%n\r\n")) << log.text();
}

TEST(ErrorLog, LevelsAboveTheVerbosityAreSuppressed) {
    struct Case {
        std::uint32_t verbosity;
        std::uint32_t level;
        bool written;
    };
    // A line is written when level <= verbosity: with verbosity 30, level 10 is written and level
    // 40 is not, and verbosity 0 still writes level 0.
    const Case cases[] = {{1, 1, true},   {1, 10, false}, {30, 30, true}, {30, 40, false},
                          {30, 10, true}, {0, 0, true},   {0, 1, false},  {40, 40, true}};
    for (const Case& c : cases) {
        LogCapture log(c.verbosity);
        const int written = ErrorLogPrint(log.get(), c.level, "m", "x");
        EXPECT_EQ(written > 0, c.written) << c.verbosity << " " << c.level;
        EXPECT_EQ(log.text().empty(), !c.written);
    }
}

TEST(ErrorLog, OnlyTheFiveLevelsAreAcceptedAsVerbosity) {
    TempDir dir;
    ErrorLog log;
    // Create is given 20, which is not an accepted level, and the record ends with verbosity 1 and
    // no size limit.
    ErrorLogCreate(&log, dir.file("e.txt").c_str(), 20, false);
    EXPECT_EQ(log.verbosity, 1U);
    EXPECT_EQ(log.sizeLimit, 0U);
    for (std::uint32_t level : {0U, 1U, 10U, 30U, 40U}) {
        EXPECT_TRUE(ErrorLogSetLevel(&log, level));
        EXPECT_EQ(log.verbosity, level);
    }
    // A refused level leaves the previous one in place, which is 40 from the loop's last step.
    EXPECT_FALSE(ErrorLogSetLevel(&log, 20));
    EXPECT_EQ(log.verbosity, 40U);
    ErrorLogFree(&log, 0);
}

TEST(ErrorLog, CreateWithoutNameUsesErrorTxtAndDeleteExistingRemovesTheFile) {
    ErrorLog unnamed;
    // Without a name the record falls back to "error.txt"; nothing is printed here, so no file is
    // made.
    ErrorLogCreate(&unnamed, nullptr, 1, false);
    EXPECT_EQ(unnamed.fileName, "error.txt");

    TempDir dir;
    WriteAll(dir.file("e.txt"), "old line\r\n");
    ErrorLog log;
    // With the last argument true the old file is removed at creation, so its size cannot be taken
    // until the next print writes it again.
    ErrorLogCreate(&log, dir.file("e.txt").c_str(), 1, true);
    EXPECT_LT(ErrorLogSize(&log), 0); // gone: the size cannot be taken
    ErrorLogPrint(&log, 1, "m", "new");
    EXPECT_GT(ErrorLogSize(&log), 0);
}

TEST(ErrorLog, UnopenableFileLosesTheLineSilently) {
    TempDir dir;
    ErrorLog log;
    // The folder does not exist, so the file cannot be opened: Print returns 0 and the size call
    // fails, and no error is raised.
    ErrorLogCreate(&log, dir.file("missing-folder/e.txt").c_str(), 1, false);
    EXPECT_EQ(ErrorLogPrint(&log, 1, "m", "lost"), 0);
    EXPECT_LT(ErrorLogSize(&log), 0);
    // A null record is also accepted and writes nothing.
    EXPECT_EQ(ErrorLogPrint(nullptr, 1, "m", "no log"), 0);
}

TEST(ErrorLog, TrimKeepsWholeLinesOfTheNewestThird) {
    TempDir dir;
    const std::string path = dir.file("e.txt");
    // 1500 bytes of numbered 30-byte lines; the line feeds sit at 29, 59, ...
    std::string text;
    // Each formatted line is exactly 30 bytes, so the loop stops after 50 lines at 1500 bytes.
    for (int i = 0; text.size() < 1500; ++i) {
        char line[40];
        std::snprintf(line, sizeof line, "line %04d....................\n", i);
        text += line;
    }
    ASSERT_EQ(text.size(), 1500U);
    WriteAll(path, text);

    ErrorLog log;
    ErrorLogCreate(&log, path.c_str(), 1, false);
    // The limit is set after creation, so the trim works against 1000 bytes while the file already
    // holds 1500.
    log.sizeLimit = 1000;
    ErrorLogTrim(&log);
    // 1000 * 0.33 = 330 kept: position 1170, then past the next line feed (1199).
    EXPECT_EQ(ReadAll(path), text.substr(1200));
    // The trim must not leave its ".temp" file behind next to the log.
    EXPECT_FALSE(std::filesystem::exists(path + ".temp"));

    // Under the limit nothing changes; without a limit nothing is ever trimmed.
    const std::string kept = ReadAll(path);
    ErrorLogTrim(&log);
    EXPECT_EQ(ReadAll(path), kept);
    log.sizeLimit = 0;
    WriteAll(path, text);
    ErrorLogTrim(&log);
    EXPECT_EQ(ReadAll(path), text);
}

TEST(ErrorLog, PrintTrimsOnceTheLimitIsPassed) {
    TempDir dir;
    ErrorLog log;
    ErrorLogCreate(&log, dir.file("e.txt").c_str(), 1, false);
    // Forty time-stamped lines pass a 600-byte limit several times, so Print has to trim as it
    // goes.
    log.sizeLimit = 600;
    for (int i = 0; i < 40; ++i) {
        ErrorLogPrint(&log, 1, "COM1", "message number %d", i);
    }
    const std::string text = ReadAll(log.fileName);
    EXPECT_LE(text.size(), 600U);
    EXPECT_NE(text.find("message number 39\r\n"), std::string::npos);
    EXPECT_EQ(text.find("message number 0\r\n"), std::string::npos);
    // The kept text must still begin with a day and a month, which shows the cut fell on a line
    // boundary.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(^\d+ [A-Z][a-z]{2} )"))) << text;
}

TEST(ErrorLog, FreeReleasesAHeapRecord) {
    auto* log = new ErrorLog;
    ErrorLogCreate(log, "x.txt", 1, false);
    ErrorLogFree(log, 1); // AddressSanitizer reports a leak or double free here
    // Freeing a null record must do nothing.
    ErrorLogFree(nullptr, 1);
}

} // namespace
