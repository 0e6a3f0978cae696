/*
 * Tests the settings history store: SettingsHistoryName builds a file name from instrument, serial
 * and a broken-down time, SettingsKeepHistory writes a copy of the settings text under a history
 * folder of the given folder and reports the path it chose, and SettingsHistoryList reads that
 * folder back, newest first, optionally for one instrument. Each test works in its own temporary
 * directory, so a list holds only the copies that test wrote.
 */
#include "profile/settings_history.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Only the calendar fields are set, and the rest stay zero; tm_year counts from 1900 and tm_mon
// from 0, so Time(2026, 3, 7, 9, 5, 2) stores tm_year 126 and tm_mon 2.
std::tm Time(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// A tm_isdst of -1 lets mktime decide daylight saving for the local zone, so Local(2026, 1, 2, 3,
// 4, 5) lists back below as the time "2026-01-02 03-04-05".
std::time_t Local(int year, int month, int day, int hour, int minute, int second) {
    std::tm t = Time(year, month, day, hour, minute, second);
    t.tm_isdst = -1;
    return std::mktime(&t);
}

TEST(SettingsHistory, NameSortsByTimeAndIsSafe) {
    const std::tm when = Time(2026, 3, 7, 9, 5, 2);
    EXPECT_EQ(SettingsHistoryName("TCD", "TCD-001104", when),
              "TCD TCD-001104 2026-03-07 09-05-02.settings.txt");
    EXPECT_EQ(SettingsHistoryName("TCD", "", when),
              "TCD no serial 2026-03-07 09-05-02.settings.txt");
    // Slash, backslash, colon, blank, tab and asterisk each become one underscore, so "1 2/3\t*"
    // turns into "1_2_3__".
    EXPECT_EQ(SettingsHistoryName("a/b\\c:d", "1 2/3\t*", when),
              "a_b_c_d 1_2_3__ 2026-03-07 09-05-02.settings.txt");
}

TEST(SettingsHistory, KeepsEveryCopyAndListsThemNewestFirst) {
    TempDir dir;
    const std::string folder = dir.path().string();
    std::string first;
    std::string second;
    std::string third;
    std::string other;
    ASSERT_EQ(
        SettingsKeepHistory(folder, "Kv30", "K30-1", "one", Local(2026, 1, 2, 3, 4, 5), &first), 1);
    ASSERT_EQ(SettingsKeepHistory(folder, "Kv30", "", "two", Local(2026, 1, 2, 3, 4, 6), &second),
              1);
    // Within the same second: a new name, never a replaced copy.
    ASSERT_EQ(SettingsKeepHistory(folder, "Kv30", "", "three", Local(2026, 1, 2, 3, 4, 6), &third),
              1);
    // Another instrument a year earlier sorts last in the full list and is left out of the Kv30
    // list.
    ASSERT_EQ(SettingsKeepHistory(folder, "TCD", "X", "four", Local(2025, 1, 2, 3, 4, 5), &other),
              1);
    EXPECT_NE(second, third);
    EXPECT_EQ(std::filesystem::path(first).parent_path(), dir.path() / "history");

    // An empty instrument lists every copy, and of the two copies made in the same second the one
    // written later comes first.
    const auto all = SettingsHistoryList(folder, "");
    ASSERT_EQ(all.size(), 4U);
    EXPECT_EQ(all[0].path, third);
    EXPECT_EQ(all[1].path, second);
    EXPECT_EQ(all[2].path, first);
    EXPECT_EQ(all[3].path, other);
    // The empty serial reads back as the "no serial" text of the file name, not as empty.
    EXPECT_EQ(all[1].serial, "no serial");
    EXPECT_EQ(all[2].serial, "K30-1");
    EXPECT_EQ(all[2].instrument, "Kv30");
    EXPECT_EQ(all[2].time, "2026-01-02 03-04-05");

    const auto kv30 = SettingsHistoryList(folder, "Kv30");
    EXPECT_EQ(kv30.size(), 3U);
    std::ifstream in(first);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "one");
}

TEST(SettingsHistory, AHistoryFolderThatCannotBeMadeGivesTheErrorNumber) {
    TempDir dir;
    // A plain file named history stands where the folder must be made, so the call returns a
    // negative number and the list comes back empty.
    std::ofstream(dir.file("history")) << "a file where the folder belongs";
    std::string path;
    EXPECT_LT(SettingsKeepHistory(dir.path().string(), "TCD", "1", "x", 0, &path), 0);
    EXPECT_TRUE(SettingsHistoryList(dir.path().string(), "").empty());
}

} // namespace
