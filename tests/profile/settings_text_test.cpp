/*
 * Tests the settings text helpers: SettingsValue finds the quoted value of a key that starts a
 * line, SettingsTakeText, SettingsTakeNumber and SettingsTakeFive read such a value into a fixed
 * text field, a 32-bit number or five bytes, and SettingsNumberedKey builds two-digit keys. The
 * value lookups run as a parameterised suite named after each case, while the other tests loop
 * over small tables and start each output from a known value so that a missed or unwanted write
 * shows.
 */
#include "profile/settings_text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace std::string_literals;

// One lookup: the text searched, the key, and the value expected, or nullopt where the key must
// not be found.
struct ValueCase {
    const char* name;
    std::string text;
    const char* key;
    std::optional<std::string> value;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const ValueCase& c, std::ostream* out) {
    *out << c.name;
}

// Where a key counts and where its value ends.
const ValueCase kValueCases[] = {
    {"plain", "sn=\"K30-1\"\r\n", "sn", "K30-1"},
    {"key_inside_a_value_before_the_line", "name=\"snow\"\r\nsn=\"77\"\r\n", "sn", "77"},
    {"key_only_as_part_of_another_key", "snx=\"1\"\r\n", "sn", std::nullopt},
    {"key_with_blank_before_the_equals", "sn =\"1\"\r\n", "sn", std::nullopt},
    {"key_not_at_a_line_start", " sn=\"1\"\r\n", "sn", std::nullopt},
    {"value_holding_a_quote", "name=\"a\"b\"\r\n", "name", "a\"b"},
    {"value_holding_quote_equals", "name=\"x\" sn=\"y\"\r\nsn=\"2\"\r\n", "sn", "2"},
    {"first_of_two_counts", "sn=\"1\"\r\nsn=\"2\"\r\n", "sn", "1"},
    {"line_without_closing_quote", "sn=\"12\r\nwake=\"3\"\r\n", "sn", std::nullopt},
    {"cut_before_the_closing_quote", "sn=\"12", "sn", std::nullopt},
    {"empty_value", "sn=\"\"\r\n", "sn", ""},
    {"no_final_line_end", "a=\"1\"\r\nsn=\"9\"", "sn", "9"},
    {"bare_line_feeds", "a=\"1\"\nsn=\"9\"\n", "sn", "9"},
    {"nul_inside_the_text", "a=\"\0\"\r\nsn=\"9\"\r\n"s, "sn", "9"},
    {"key_with_blank", "ADC15 slopes=\"1 2 3 4 5\"\r\n", "ADC15 slopes", "1 2 3 4 5"},
};

class SettingsValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(SettingsValueTest, FindsTheKeyOnlyAtALineStart) {
    const ValueCase& c = GetParam();
    const auto value = SettingsValue(c.text, c.key);
    // Found and not found must agree first, so a missing value is never dereferenced below.
    ASSERT_EQ(value.has_value(), c.value.has_value());
    if (value) {
        EXPECT_EQ(std::string(*value), *c.value);
    }
}

// The lambda makes each case's name part of the test name, so a failure says which case it was.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsValueTest, testing::ValuesIn(kValueCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(SettingsTakeText, CutsToTheCapacityAndEmptyCountsAsMissing) {
    FixedText<16> field;
    field.assign("old");
    // A limit of 15 keeps the first 15 of the 18 characters and a limit of 4 keeps "0123"; both
    // still count as taken.
    EXPECT_TRUE(SettingsTakeText("sn=\"0123456789ABCDEFGH\"\r\n", "sn", field, 15));
    EXPECT_EQ(field, "0123456789ABCDE");
    EXPECT_TRUE(SettingsTakeText("sn=\"0123456789\"\r\n", "sn", field, 4));
    EXPECT_EQ(field, "0123");

    field.assign("old");
    // An empty value returns false like a missing key, and both clear what the field held before.
    EXPECT_FALSE(SettingsTakeText("sn=\"\"\r\n", "sn", field));
    EXPECT_TRUE(field.empty());
    field.assign("old");
    EXPECT_FALSE(SettingsTakeText("name=\"x\"\r\n", "sn", field));
    EXPECT_TRUE(field.empty()) << "a missing text key empties its field";
}

TEST(SettingsTakeNumber, ReadsLikeTheInstrumentsWrite) {
    struct Case {
        const char* value;
        std::int32_t expected;
    };
    // Leading blanks and a plus sign are accepted, trailing letters end the number, no digits read
    // as 0, and out-of-range values clamp to the 32-bit limits; each returns true because the key
    // is present.
    const Case cases[] = {{"300", 300},
                          {"  -12", -12},
                          {"+7", 7},
                          {"", 0},
                          {"abc", 0},
                          {"12abc", 12},
                          {"99999999999999", 2147483647},
                          {"-99999999999999", -2147483647 - 1}};
    for (const Case& c : cases) {
        // Starting at 5 shows the number is written even where it reads as 0.
        std::int32_t value = 5;
        EXPECT_TRUE(SettingsTakeNumber("wake=\""s + c.value + "\"\r\n", "wake", &value)) << c.value;
        EXPECT_EQ(value, c.expected) << c.value;
    }
    std::int32_t untouched = 5;
    // Only a missing key returns false, and then the output keeps its 5.
    EXPECT_FALSE(SettingsTakeNumber("padc=\"1\"\r\n", "wake", &untouched));
    EXPECT_EQ(untouched, 5);
}

TEST(SettingsTakeFive, StoresOnlyFiveBytes) {
    struct Case {
        const char* value;
        bool taken;
    };
    // Only exactly five whole numbers from 0 to 255 are taken, extra blanks allowed; four numbers,
    // 256, a letter, an empty value or a negative number are refused.
    const Case cases[] = {{"3 1 1 0 2", true},    {"  3  1 1 0 2 ", true},      {"3 1 1 0", false},
                          {"3 1 1 0 256", false}, {"3 1 x 0 2", false},         {"", false},
                          {"-1 1 1 0 2", false},  {"255 255 255 255 255", true}};
    for (const Case& c : cases) {
        // Starting at all 9s shows that a refused value leaves every byte untouched.
        std::array<std::uint8_t, 5> values{9, 9, 9, 9, 9};
        EXPECT_EQ(SettingsTakeFive("ports=\""s + c.value + "\"\r\n", "ports", &values), c.taken)
            << c.value;
        if (!c.taken) {
            EXPECT_EQ(values, (std::array<std::uint8_t, 5>{9, 9, 9, 9, 9})) << c.value;
        }
    }
    std::array<std::uint8_t, 5> values{};
    ASSERT_TRUE(SettingsTakeFive("ports=\"3 1 1 0 2\"\r\n", "ports", &values));
    EXPECT_EQ(values, (std::array<std::uint8_t, 5>{3, 1, 1, 0, 2}));
}

TEST(SettingsNumberedKey, TwoDigits) {
    // The index is padded to two digits: 0 gives "cal00" and 9 gives "eqn09".
    EXPECT_EQ(SettingsNumberedKey("cal", 0), "cal00");
    EXPECT_EQ(SettingsNumberedKey("user", 11), "user11");
    EXPECT_EQ(SettingsNumberedKey("eqn", 9), "eqn09");
}

} // namespace
