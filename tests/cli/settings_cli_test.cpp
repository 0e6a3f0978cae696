// quenbsl-cli settings against quenbsl-sim: for every instrument type, the
// settings are saved, lost in a reflash (the simulated instrument then holds
// its new firmware's defaults), restored from the file and compared, setting
// by setting, with what the instrument held before it was touched.

#include "data_folder.h"
#include "loader/make_ti_text.h"
#include "programs.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using programs::Cli;
using programs::Has;
using programs::Result;
using programs::Sim;

using Settings = std::map<std::string, std::string>;

// The "setting KEY VALUE" lines of a simulator state file, %XX escapes undone.
Settings StateSettings(const std::string& path) {
    // Each '%' with two characters after it becomes the byte those hex digits give, as "a%20b"
    // becomes "a b"; a '%' among the last two characters stays as it is, and a pair that is not
    // hex makes stoi throw.
    const auto unescape = [](const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size()) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += text[i];
            }
        }
        return out;
    };
    Settings settings;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string item;
        std::string key;
        std::string value;
        // Lines with fewer than two words, or not starting with "setting", are skipped; only one
        // word is read as the value, so a value is read whole only if it holds no unescaped
        // whitespace, and a missing value is stored as empty.
        if (words >> item >> key && item == "setting") {
            words >> value;
            settings[unescape(key)] = unescape(value);
        }
    }
    return settings;
}

// One instrument type for the round trip: the simulator's type and firmware version and the
// settings it starts with.
struct TypeCase {
    const char* type;
    const char* version;
    Settings values; // set before the save; none is the firmware's default
};

// Values that differ from the factory's, so that only a restore brings them back.
const TypeCase kTypes[] = {
    {"KV30",
     "1.18",
     {{"name", "snow"},
      {"sn", "K30-777"},
      {"w", "120"},
      {"padc", "55"},
      {"ports", "2 2 1 1 0"},
      {"r", "3"},
      {"data", "9"},
      {"build", "K30B-0999"},
      {"adc15", "61 2 62 2 63 2 64 2 65 2 69"}}},
    {"KV3B",
     "2.04",
     {{"name", "base1"},
      {"sn", "K3B-555"},
      {"w", "600"},
      {"padc", "40"},
      {"ports", "0 1 0 1 0"},
      {"build", "K3B-0999"}}},
    {"FH", "1.09", {{"name", "hub2"}, {"sn", "FH-42"}, {"data", "5"}}},
    {"VLITE",
     "1.18",
     {{"sn", "VL-1\"A\""},
      {"lang", "3"},
      {"contr", "17"},
      {"fvals", "2.0 0.1 1.0"},
      {"uvals", "0.7 0.3"},
      {"build", "VL-B9"}}},
    {"TP",
     "1.00",
     {{"sn", "TP-5"}, {"contr", "20"}, {"units", "1"}, {"adc", "4000 9"}, {"build", "TP-B9"}}},
    {"CR70",
     "1.50",
     {{"adccal", "1.5 -0.1"}, {"loc", "south field"}, {"x", "0.5"}, {"ext", "1.2"}}},
    {"SM", "1.00", {{"sn", "SM-9"}, {"contr", "11"}, {"units", "3"}, {"build", "SM-B9"}}},
    {"SXIG", "1.00", {{"sn", "IG-9"}, {"adccal", "0.9 0.1"}, {"build", "IG-B9"}}},
    {"R3B", "3.51", {{"config", "mode 1 probe A"}, {"adccal", "1.1 0.2"}}},
    {"TCD", "1.03", {{"sn", "TCD-9"}, {"name", "relay1"}}},
    {"FC",
     "1.30",
     {{"sn", "FC-9"},
      {"name", "field"},
      {"contr", "12"},
      {"build", "FC-B9"},
      {"calprefs", "manual 1"},
      {"units", "F psi %"},
      {"sensorlist", "TX-TM"},
      {"adc15", "66 3 69"},
      {"adc30", "131 6 137"},
      {"cal.0", "9 0.9 0.1"},
      {"cal.3", "4 1.1 0.1"}}},
    {"VS4",
     "2.10",
     {{"config", "probe 1 rate 2"},
      {"build", "V4-B9"},
      {"user.0", "frost point"},
      {"eqn.0", "T-273"},
      {"tadj", "0.2 0.1"},
      {"hadj", "1.0 0.5"},
      {"tau", "30"}}},
};

// A small image for the type's flash layout, named as quenbsl-cli wants.
std::string FirmwareFile(const DataFolder& folder, const std::string& type) {
    // VS4's image sits at a different address from that of every other type.
    const bool vs4 = type == "VS4";
    const std::string path = folder.file(type + " 9-99.txt");
    std::ofstream(path, std::ios::binary)
        << MakeTiText({{vs4 ? 0x2200U : 0x1200U, 64}}, 7, vs4 ? 0x2200 : 0x1200);
    return path;
}

// Google Test calls this to print a parameter in test names and failures; it prints the type alone
// instead of the struct's bytes.
void PrintTo(const TypeCase& c, std::ostream* out) {
    *out << c.type;
}

class SettingsRoundTrip : public ::testing::TestWithParam<TypeCase> {};

// Three simulators run in turn on one state file: the first starts with the case's settings and
// saves them, the second is reflashed, the third gets the restore.
TEST_P(SettingsRoundTrip, SaveReflashRestoreBringsEverySettingBack) {
    const TypeCase& c = GetParam();
    DataFolder folder;
    const std::string state = folder.file("state");
    const std::string log = folder.file("log.txt");
    // Only this first simulator is given a version and the settings; the later ones start from the
    // state file left behind.
    std::vector<std::string> args{"--type", c.type, "--version", c.version, "--state", state};
    for (const auto& [key, value] : c.values) {
        args.insert(args.end(), {"--setting", key + "=" + value});
    }
    Settings before;
    {
        Sim sim(args);
        const Result saved = Cli({"settings", "save", "--port", sim.port(), "--log", log});
        ASSERT_EQ(saved.exitCode, 0) << saved.output;
        EXPECT_TRUE(Has(saved, "History copy:")) << saved.output;
        sim.stop();
        // The state is read only after stop() has waited for the simulator to end.
        before = StateSettings(state);
    }
    {
        Sim sim({"--type", c.type, "--state", state});
        const Result flashed = Cli({"flash", "--port", sim.port(), "--firmware",
                                    FirmwareFile(folder, c.type), "--log", log});
        ASSERT_EQ(flashed.exitCode, 0) << flashed.output;
        sim.stop();
        const Settings lost = StateSettings(state);
        for (const auto& [key, value] : c.values) {
            // A setting missing after the reflash counts as empty.
            EXPECT_NE(lost.count(key) != 0 ? lost.at(key) : "", value)
                << key << " survived the reflash: the restore would prove nothing";
        }
    }
    // Left running until the end of the test, after the restore's checks.
    Sim sim({"--type", c.type, "--state", state});
    const Result restored = Cli({"settings", "restore", "--port", sim.port(), "--log", log});
    EXPECT_EQ(restored.exitCode, 0) << restored.output;
    EXPECT_TRUE(Has(restored, "Every setting was restored.")) << restored.output;
    sim.stop();
    // Every setting in the state file is compared, not only the seeded ones.
    EXPECT_EQ(StateSettings(state), before);
    // The history folder holds exactly one copy after the save, the reflash and the restore.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.history()),
                            std::filesystem::directory_iterator()),
              1);
}

// Test names come from the type; each of the twelve is unique and uses only letters and digits, as
// Google Test names need.
INSTANTIATE_TEST_SUITE_P(Types, SettingsRoundTrip, ::testing::ValuesIn(kTypes),
                         [](const auto& test) { return std::string(test.param.type); });

// A restore names every setting it restored and every one it could not; show
// tells what a file would send; history lists the copies, newest first.
TEST(CliSettings, RestoreShowAndHistorySayWhatTheyFound) {
    DataFolder folder;
    const std::string log = folder.file("log.txt");
    const std::string file = folder.file("tcd.txt");
    {
        // No serial number is set here, so the TCD-001104 that later output expects is the
        // simulator's own.
        Sim sim({"--type", "TCD", "--setting", "name=relay1"});
        // The simulator stops when the block ends, before the file is shown.
        const Result saved =
            Cli({"settings", "save", "--port", sim.port(), "--file", file, "--log", log});
        ASSERT_EQ(saved.exitCode, 0) << saved.output;
    }
    // show reads only the file; no instrument is plugged in.
    const Result shown = Cli({"settings", "show", file});
    EXPECT_EQ(shown.exitCode, 0) << shown.output;
    for (const char* piece :
         {"Settings of a TCD", "name", "\"relay1\"", "TCD-001104", "Keys not found: QuenBuild"}) {
        EXPECT_TRUE(Has(shown, piece)) << piece << "\n" << shown.output;
    }

    // The refuse-serial fault makes the instrument reject the serial number, so the restore with
    // --serial TCD-2 can bring back only the name.
    Sim sim({"--type", "TCD", "--fault", "refuse-serial", "--setting", "name=other"});
    const Result restored = Cli({"settings", "restore", "--port", sim.port(), "--file", file,
                                 "--serial", "TCD-2", "--log", log});
    // A partial restore exits with 1, and the output tells the user to keep the settings file.
    EXPECT_EQ(restored.exitCode, 1) << restored.output;
    EXPECT_TRUE(Has(restored, "restored      name = \"relay1\"")) << restored.output;
    EXPECT_TRUE(Has(restored, "NOT restored  sn = \"TCD-2\" (the instrument holds \"TCD-001104\")"))
        << restored.output;
    EXPECT_TRUE(Has(restored, "Keep " + file)) << restored.output;

    const Result history = Cli({"settings", "history", "--instrument", "TCD"});
    EXPECT_EQ(history.exitCode, 0) << history.output;
    EXPECT_TRUE(Has(history, "TCD              TCD-001104")) << history.output;
    // An instrument with no copies in this data folder gives "No settings history".
    EXPECT_TRUE(Has(Cli({"settings", "history", "--instrument", "Kv30"}), "No settings history"));

    struct Wrong {
        std::vector<std::string> args;
        const char* says;
    };
    // Each of these usage errors exits with 2, and its message names what was wrong.
    const Wrong wrong[] = {
        {{"settings"}, "save, restore, show, history or pending"},
        {{"settings", "load"}, "unknown settings command 'load'"},
        {{"settings", "show"}, "takes the one file"},
        {{"settings", "save"}, "--port"},
    };
    for (const Wrong& w : wrong) {
        const Result result = Cli(w.args);
        EXPECT_EQ(result.exitCode, 2) << result.output;
        EXPECT_TRUE(Has(result, w.says)) << w.says << "\n" << result.output;
    }
    // A file that does not exist is a failure (exit 1), not a usage error (exit 2).
    const Result missing = Cli({"settings", "show", folder.file("none.txt")});
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
}

} // namespace
