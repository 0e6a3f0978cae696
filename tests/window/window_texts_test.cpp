// The window's own texts where the window tests do not reach them: the data
// erase warning of Help for a type that loses its data, and the file errors.

#include "window/window_texts.h"

#include <gtest/gtest.h>

namespace {

// The third argument decides the erase warning: when true the whole paragraph must appear verbatim
// with the product name inserted twice, and when false not even its opening words may appear.
TEST(HelpText, WarnsOfErasedDataOnlyForTypesThatLoseIt) {
    const std::string warning = "Following the simple steps will help ensure a successful "
                                "update.\n\nWARNING: Updating the firmware in your Kv30 will "
                                "erase any stored measurement data.\nPlease download any "
                                "measurement data stored in yourKv30 that you want to save.\n\n"
                                "Before beginning";
    EXPECT_NE(HelpText("Kv30 Firmware Updater", "Kv30", true).find(warning), std::string::npos);
    EXPECT_EQ(HelpText("Kv30 Firmware Updater", "Kv30", false).find("WARNING: Updating"),
              std::string::npos);
}

TEST(HelpText, EndsWithTheContactBlock) {
    const std::string help = HelpText("TCD Firmware Updater", "TCD", false);
    const std::string ask = "If you have trouble with this TCD Firmware Updater, Please contact "
                            "Quenta or\nan authorized Quenta Distributor for help:\n\n";
    ASSERT_NE(help.find(ask), std::string::npos);
    // A size greater than the end offset of the request proves more text, the contact details,
    // follows its blank line.
    EXPECT_GT(help.size(), help.find(ask) + ask.size());
}

// One code gets its own out-of-memory message with restart advice, while the other tested code
// falls back to a generic message that ends with the code itself.
TEST(FileErrorText, NamesTheFileAndTheCause) {
    EXPECT_EQ(FileErrorText("TCD Firmware Updater", "a.txt", -60),
              "The TCD Firmware Updater ran out of memory opening \"a.txt\".\n"
              "Please restart this application and try again.");
    EXPECT_EQ(FileErrorText("TCD Firmware Updater", "a.txt", -13),
              "The TCD Firmware Updater could not opening \"a.txt\".\nPlease try again.\n"
              "Error -13");
}

TEST(AboutText, GivesBothVersions) {
    const std::string about = AboutText("");
    // Both version lines are matched as one block, so their order and surrounding blank lines are
    // checked too.
    EXPECT_NE(about.find("\n\nQuenBSL Engine version \nCommunication Protocol version 1.6.4\n\n"),
              std::string::npos);
}

} // namespace
