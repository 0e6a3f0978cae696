/*
 * Checks the setting commands of the simulated instruments: "set" then "get" round trips per type,
 * answers for settings a type or version lacks, refusal of malformed values, settings that survive
 * a reflash, the old Kv3 firmware's own commands, and the service login for serial numbers. Tests
 * build a Simulator from InstrumentConfig, talk through a SimHost, and compare the line answers
 * with what sim.setting() holds in the store. ExpectAnswers runs a list of command and answer
 * pairs in order and names the failing command.
 */
#include "sim/simulator.h"

#include "sim/sim_host.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Exchange {
    const char* command;
    const char* answer;
};

// exchange waits for the '>' prompt, so each answer here includes the whole reply up to it.
void ExpectAnswers(SimHost& host, const std::vector<Exchange>& exchanges) {
    for (const Exchange& e : exchanges) {
        EXPECT_EQ(host.exchange(e.command), e.answer) << e.command;
    }
}

// A value written with "set" reads back with "get" and sits in the store, in
// the line form of the type: CR for the loggers and the comm device, CR LF for
// the measuring instruments. An empty value is CR, CR, ">" on both.
struct RoundTrip {
    const char* type;
    const char* version;
    const char* key;
    // The exchanges run in order on one simulator, and the last value written under key must be
    // NEW-7, which SetThenGet then finds in the store.
    std::vector<Exchange> exchanges;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const RoundTrip& c, std::ostream* out) {
    *out << c.type;
}

class SettingsRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(SettingsRoundTrip, SetThenGet) {
    const RoundTrip& c = GetParam();
    Simulator sim(InstrumentConfig(c.type, c.version));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    ExpectAnswers(host, c.exchanges);
    // The store is read under the case's key, which need not match the command's option, as with
    // "user.2" for "-user 2".
    EXPECT_EQ(sim.setting(c.key), "NEW-7");
}

// KV30 shows settings that carry several values; VS4 and FC answer in CR LF, except that an empty
// value such as "-user 2" or "-cal 3" reads back as CR, CR, '>'.
INSTANTIATE_TEST_SUITE_P(
    Styles, SettingsRoundTrip,
    ::testing::Values(RoundTrip{"TCD",
                                "1.03",
                                "sn",
                                {{"get -sn\r", "\rTCD-001104\r>"},
                                 {"set -sn NEW-7\r", "\rOK\r>"},
                                 {"get -sn\r", "\rNEW-7\r>"},
                                 {"set -i RIVER2\r", "\rOK\r>"},
                                 {"get -i\r", "\rRIVER2\r>"}}},
                      RoundTrip{"KV30",
                                "1.18",
                                "build",
                                {{"set -build NEW-7\r", "\rOK\r>"},
                                 {"get -build\r", "\rNEW-7\r>"},
                                 {"set -w 600\r", "\rOK\r>"},
                                 {"get -w\r", "\r600\r>"},
                                 {"set -ports 3 255 1 0 2\r", "\rOK\r>"},
                                 {"get -ports\r", "\r3 255 1 0 2\r>"},
                                 {"set -rch 5\r", "\rOK\r>"},
                                 {"set -rsch 1F4\r", "\rOK\r>"},
                                 {"get -rsch\r", "\r1F4\r>"},
                                 {"get -trait\r", "\r254\r>"},
                                 {"set -adc30 10 1 20 2 30 3 40 4 50 5 165\r", "\rOK\r>"},
                                 {"get -adc30\r", "\r10 1 20 2 30 3 40 4 50 5 165\r>"}}},
                      RoundTrip{"VS4",
                                "2.10",
                                "user.2",
                                {{"get -tadj\r", "\r\n0.1 0.0\r\n>"},
                                 {"set -tadj 0.3 -0.1\r", "\r\nOK\r\n>"},
                                 {"get -tadj\r", "\r\n0.3 -0.1\r\n>"},
                                 {"get -user 1\r", "\r\nwet bulb\r\n>"},
                                 {"get -user 2\r", "\r\r>"},
                                 {"set -user 2 NEW-7\r", "\r\nOK\r\n>"},
                                 {"get -user 2\r", "\r\nNEW-7\r\n>"},
                                 {"set -tau -5\r", "\r\nOK\r\n>"},
                                 {"get -tau\r", "\r\n-5\r\n>"}}},
                      RoundTrip{"FC",
                                "1.30",
                                "units",
                                {{"get -adc30\r", "\r\n130 5 135\r\n>"},
                                 {"set -adc15 70 4 74\r", "\r\nOK\r\n>"},
                                 {"get -cal 2\r", "\r\n3 1.00 0.00\r\n>"},
                                 {"get -cal 3\r", "\r\r>"},
                                 {"set -units NEW-7\r", "\r\nOK\r\n>"}}}));

// What a type or firmware version does not have is answered as a real one does.
TEST(SettingsCapabilities, MissingSettingsAreUnsupported) {
    struct Case {
        const char* type;
        const char* version;
        const char* command;
        const char* answer;
    };
    // Support depends on the version: KV30 1.13 lacks adc30 and data while 1.14 has data, trait is
    // missing at 1.07, KV3B gains build at 2.04, and KV3 1.20 answers "OK" twice to set -rch.
    const Case cases[] = {
        {"KV30", "1.13", "get -adc30\r", "\rUnsupported\r>"},
        {"KV30", "1.13", "get -data\r", "\rUnsupported\r>"},
        {"KV30", "1.14", "get -data\r", "\r7\r>"},
        {"KV30", "1.07", "get -trait\r", "\rUnsupported\r>"},
        {"KV3B", "2.03", "get -build\r", "\rUnsupported\r>"},
        {"KV3B", "2.04", "get -build\r", "\rK3B-0204\r>"},
        {"KV3B", "2.04", "get -rch\r", "\rUnsupported\r>"},
        {"FH", "1.08", "get -data\r", "\rUnsupported\r>"},
        {"FH", "1.09", "get -rver\r", "\r1A07\r>"},
        {"KV3", "1.20", "set -rch 3\r", "\rOK\r\rOK\r>"},
        {"VLITE", "1.18", "get -i\r", "\r\nUnsupported\r\n>"},
        {"VLITE", "1.18", "get -lang\r", "\r\n1\r\n>"},
        {"TCD", "1.03", "get -build\r", "\rUnsupported\r>"},
        {"CR70", "1.50", "get -x\r", "\r\n0.981\r\n>"},
    };
    for (const Case& c : cases) {
        Simulator sim(InstrumentConfig(c.type, c.version));
        ASSERT_EQ(sim.start(), 0);
        SimHost host(sim.portPath());
        EXPECT_EQ(host.exchange(c.command), c.answer)
            << c.type << " " << c.version << " " << c.command;
    }
}

TEST(SettingsValues, MalformedValuesAreRefusedAndChangeNothing) {
    Simulator sim(InstrumentConfig("KV30", "1.18"));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    // The current values are kept so the checks below can show that no refused command changed the
    // store.
    const std::string ports = sim.setting("ports");
    const std::string adc = sim.setting("adc30");
    // In every adc value accepted in this suite the last number is the sum of the others
    // (10+1+20+2+30+3+40+4+50+5 = 165), and here 166 is refused; ports needs five numbers, each no
    // more than 255.
    ExpectAnswers(host, {
                            {"set -ports 1 2 3\r", "\rERROR\r>"},
                            {"set -ports 1 2 3 4 256\r", "\rERROR\r>"},
                            {"set -adc30 10 1 20 2 30 3 40 4 50 5 166\r", "\rERROR\r>"},
                            {"set -adc30 10 1 20\r", "\rERROR\r>"},
                            {"set -i NINECHARS\r", "\rERROR\r>"},
                            {"set -i A:B\r", "\rERROR\r>"},
                            {"set -sn 0123456789ABCDEF\r", "\rERROR\r>"},
                            {"set -sn\r", "\rERROR\r>"},
                            {"set -w -1\r", "\rERROR\r>"},
                            {"set -w 1x\r", "\rERROR\r>"},
                            {"set -rch 7\r", "\rERROR\r>"},
                            {"set -trait 3\r", "\rUnsupported\r>"},
                        });
    EXPECT_EQ(sim.setting("ports"), ports);
    EXPECT_EQ(sim.setting("adc30"), adc);
    // The name remains the default QUEN01 after the refused id changes.
    EXPECT_EQ(sim.setting("name"), "QUEN01");
}

TEST(SettingsValues, NoRadioModuleAndUninitialisedLogger) {
    Simulator sim(InstrumentConfig("KV30", "1.18"));
    // The setting is given before start so the logger comes up already reporting that it has no
    // radio, and every radio command then answers "No Radio".
    sim.setSetting("rver", "No Radio");
    ASSERT_EQ(sim.start(), 0);
    // The fault is added after start and makes the id read back empty.
    ASSERT_TRUE(sim.addFault("no-name"));
    SimHost host(sim.portPath());
    ExpectAnswers(host, {{"get -rver\r", "\rNo Radio\r>"},
                         {"get -rch\r", "\rNo Radio\r>"},
                         {"set -rsch 3\r", "\rNo Radio\r>"},
                         {"get -i\r", "\r\r>"}});
}

TEST(SettingsValues, KeptAcrossAReflash) {
    Simulator sim(InstrumentConfig("TCD", "1.03"));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    ASSERT_EQ(host.exchange("set -sn KEEP-1\r"), "\rOK\r>");
    ASSERT_EQ(host.exchange("boot QALT\r", '\r'), "\rOK\r");
    ASSERT_EQ(host.exchange("\r", '$'), "$");
    ASSERT_EQ(host.exchange("P", '#'), "#");
    // A vector frame of sixty 'F's and "1100" ends the loader session; the test then waits for the
    // firmware to run again before reading the serial number.
    ASSERT_EQ(host.exchange(LoaderFrame('V', std::string(64, 'F').replace(60, 4, "1100")), '+'),
              "+\r");
    ASSERT_TRUE(WaitFor([&] { return sim.mode() == SimMode::Firmware; }));
    EXPECT_EQ(host.exchange("get -sn\r"), "\rKEEP-1\r>");
}

// The old Kv3 firmware has no "get": it shows its identity on one page, writes
// settings with a bare prompt, and hands the line to its radio module on "term".
TEST(OldKv3Firmware, ShowPageHertzTimeAndTerm) {
    // Old firmware answers '?' to "get", writes settings with just the prompt as reply, and shows
    // them on the "show" page instead.
    SimConfig config = InstrumentConfig("KV3", "1.65");
    config.oldFirmware = true;
    Simulator sim(config);
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    ExpectAnswers(host,
                  {
                      {"get -ver\r", "\r?\r>"},
                      {"show\r", "\rID: QUEN01\rVersion: 1.65\rRadio: 1\rWake: 60\rResets: 3\r>"},
                      {"set -i OLD2\r", "\r>"},
                      {"set -w 120\r", "\r>"},
                      {"set -p 55\r", "\r>"},
                      {"hertz\r", "\r55\r>"},
                      {"set -baud 1\r", "\rUnsupported\r>"},
                      {"show\r", "\rID: OLD2\rVersion: 1.65\rRadio: 1\rWake: 120\rResets: 3\r>"},
                  });
    // The time line is checked only for its label, since the date and time it shows change from
    // run to run.
    EXPECT_NE(host.exchange("time\r").find("Date\\Time: "), std::string::npos);
    EXPECT_EQ(host.exchange("yes\r"), "\rOK!\r>"); // the host waits for the "!"

    // "term" hands the line to the radio module without a reply, so the AT commands below reach
    // the module until "term" returns the prompt.
    host.send("term\r");
    EXPECT_EQ(host.receive(200), "");
    EXPECT_EQ(sim.mode(), SimMode::Relay);
    EXPECT_EQ(host.exchange("+++", '\r'), "OK\r");
    EXPECT_EQ(host.exchange("ATHP\r", '\r'), "1\r");
    EXPECT_EQ(host.exchange("ATHP4\r", '\r'), "OK\r");
    EXPECT_EQ(host.exchange("ATWR\r", '\r'), "OK\r");
    EXPECT_EQ(host.exchange("ATCN\r", '\r'), "OK\r");
    EXPECT_EQ(host.exchange("term\r"), "\r>");
    EXPECT_EQ(sim.mode(), SimMode::Firmware);
    // The channel written with ATHP4 and saved with ATWR stays in the store after the firmware
    // takes the line back.
    EXPECT_EQ(sim.setting("radio.channel"), "4");
}

TEST(OldKv3Firmware, BelowVersion165HasNoHertz) {
    SimConfig config = InstrumentConfig("KV3", "1.20");
    config.oldFirmware = true;
    Simulator sim(config);
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    // Below 1.65 "hertz" is an unknown command and the setting it reads cannot be written.
    EXPECT_EQ(host.exchange("hertz\r"), "\r?\r>");
    EXPECT_EQ(host.exchange("set -p 50\r"), "\rUnsupported\r>");
}

TEST(SettingsConfiguration, OldFirmwareIsForTheKv3Only) {
    SimConfig config = InstrumentConfig("KV30", "1.18");
    config.oldFirmware = true;
    // Old firmware is accepted only for the KV3 type, so a KV30 with it fails to start.
    EXPECT_EQ(Simulator(config).start(), -EINVAL);
}

} // namespace

// The instruments with a service login take a new serial number only while
// it lasts; every other setting, and reading, needs none.
TEST(SettingsServiceLogin, SerialNumberIsWrittenOnlyAfterTheServiceLogin) {
    // Setting the serial number is refused before the service login and again after logout;
    // reading it needs no login and shows the value written while logged in.
    for (const char* type : {"VLITE", "VS4"}) {
        Simulator sim(InstrumentConfig(type, "2.10"));
        ASSERT_EQ(sim.start(), 0);
        SimHost host(sim.portPath());
        const std::string factory = sim.setting("sn");
        ExpectAnswers(host, {{"set -sn NEW-7\r", "\r\nERROR\r\n>"},
                             {"login *2931\r", "\r\nOK\r\n>"},
                             {"set -sn NEW-7\r", "\r\nOK\r\n>"},
                             {"logout\r", "\r\nOK\r\n>"},
                             {"set -sn OLD-1\r", "\r\nERROR\r\n>"},
                             {"get -sn\r", "\r\nNEW-7\r\n>"}});
        EXPECT_NE(factory, "NEW-7") << type;
        EXPECT_EQ(sim.setting("sn"), "NEW-7") << type;
    }
}
