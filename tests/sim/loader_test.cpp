/*
 * Tests the simulated loader's frame protocol and full programming sessions. A host on the
 * simulator's pseudo-terminal sends the boot command, switches to the loader's speed and connects
 * with "P". It then sends frames of a command letter, a hex payload, "." and a checksum, each
 * ended by a CR. Frames erase segments, set a write address, write words and finally send the
 * vectors, after which the simulator restarts into firmware. The tests read the memory back and
 * check what the firmware then reports about its code, version and settings.
 */
#include "sim/sim_loader.h"
#include "sim/simulator.h"

#include "sim/sim_host.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Boot command, carriage return, "P": the loader is connected afterwards.
void Connect(SimHost& host, speed_t loaderSpeed = B9600) {
    ASSERT_EQ(host.exchange("boot QALT\r", '\r'), "\rOK\r");
    // This drains whatever remains after the boot reply before the host changes speed.
    host.receive(50);
    host.setBaud(loaderSpeed);
    ASSERT_EQ(host.exchange("\r", '$'), "$");
    ASSERT_EQ(host.exchange("P", '#'), "#");
}

std::uint16_t WordAt(const std::vector<std::uint8_t>& memory, std::uint32_t address) {
    // Memory is little-endian, so 0xB2 at 0x1200 and 0x40 at 0x1201 give the word 0x40B2.
    return static_cast<std::uint16_t>(memory[address] | memory[address + 1] << 8);
}

TEST(LoaderChecksum, MatchesTheKnownFrames) {
    // These checksums are the values the frame tests below depend on: "g.0095", "X1000.0147" and
    // the five-digit "X01100.0178".
    EXPECT_EQ(SimFrameChecksum("g"), 0x0095);
    EXPECT_EQ(SimFrameChecksum("X1000"), 0x0147);
    EXPECT_EQ(SimFrameChecksum("X01100"), 0x0178);
}

struct FrameCase {
    const char* type;
    const char* frame;
    const char* answer;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const FrameCase& c, std::ostream* out) {
    *out << c.type;
}

class LoaderFrames : public ::testing::TestWithParam<FrameCase> {};

// Each frame is sent raw with its own checksum. "+" or "+12+" means it was accepted, and "-" means
// it was refused.
TEST_P(LoaderFrames, ChecksumIsVerified) {
    const FrameCase& c = GetParam();
    SimConfig config = InstrumentConfig(c.type);
    Simulator sim(config);
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    Connect(host, std::string(c.type) == "VS4" ? B57600 : B9600);
    EXPECT_EQ(host.exchange(c.frame, '\r'), c.answer) << c.frame;
}

INSTANTIATE_TEST_SUITE_P(Frames, LoaderFrames,
                         ::testing::Values(FrameCase{"TCD", "g.0095\r", "+12+\r"},
                                           FrameCase{"TCD", "g.0096\r", "-\r"},
                                           FrameCase{"TCD", "g.1095\r", "-\r"},
                                           FrameCase{"TCD", "X1000.0147\r", "+\r"},
                                           FrameCase{"TCD", "X1000.0146\r", "-\r"},
                                           FrameCase{"TCD", "X1001.0147\r", "-\r"},
                                           FrameCase{"VS4", "X01100.0178\r", "+\r"},
                                           FrameCase{"VS4", "X01100.0179\r", "-\r"},
                                           FrameCase{"VS4", "g.0095\r", "+12+\r"}));

TEST(LoaderEntry, HandshakeAndWhatTheHostHearsInEachState) {
    Simulator sim(InstrumentConfig("TCD"));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    EXPECT_EQ(host.exchange("boot QALT\r", '\r'), "\rOK\r");
    EXPECT_EQ(sim.mode(), SimMode::Loader);
    // Before "P" the loader only waits, and any CR-terminated line gets "$".
    EXPECT_EQ(host.exchange("get -ver\r", '$'), "$"); // waiting: every CR gets "$"
    EXPECT_EQ(host.exchange("P", '#'), "#");
    // Once connected, a bare CR or a repeated boot command is answered "?".
    EXPECT_EQ(host.exchange("\r", '\r'), "?\r");            // already connected
    EXPECT_EQ(host.exchange("boot QALT\r", '\r'), "?\r");   // already connected
    EXPECT_EQ(host.exchange("get -ver\r", '\r'), "+12+\r"); // the loader is listening
    host.send("g.0095");
    // A frame is only handled once its CR arrives.
    EXPECT_EQ(host.receive(200), ""); // nothing before the carriage return
}

TEST(LoaderEntry, Vs4LoaderTalksAt57600) {
    Simulator sim(InstrumentConfig("VS4", "2.10"));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    ASSERT_EQ(host.exchange("boot QALT\r", '\r'), "\rOK\r");
    // The VS4 loader switches to 57600 after the boot reply, so a "$" sent at 9600 is not heard.
    EXPECT_EQ(sim.baud(), 57600U);
    host.send("\r");
    EXPECT_EQ(host.receive(200).find('$'), std::string::npos);
    host.setBaud(B57600);
    EXPECT_EQ(host.exchange("\r", '$'), "$");
}

TEST(LoaderCommands, StrictAboutWhatTheyTake) {
    Simulator sim(InstrumentConfig("TCD"));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    Connect(host);
    struct Refusal {
        char letter;
        std::string payload;
    };
    const Refusal refused[] = {
        {'W', "1234"},                // no write address yet
        {'X', "01100"},               // five digits on a four-digit loader
        {'X', "0200"},                // not flash
        {'X', "FA00"},                // the loader's own area
        {'@', "FC00"},                // the loader's own area
        {'@', "12G0"},                // not hexadecimal
        {'g', "00"},                  // the version request takes nothing
        {'V', "FFFF"},                // 16 vectors are 64 digits
        {'Z', ""},                    // no such command
        {'W', std::string(516, 'F')}, // more than 512 digits
    };
    for (const Refusal& r : refused) {
        EXPECT_EQ(Command(host, r.letter, r.payload), "-\r") << r.letter << r.payload;
    }
    EXPECT_EQ(Command(host, '@', "1200"), "+\r");
    // With the write address set, a write must still carry whole four-digit words in hex.
    EXPECT_EQ(Command(host, 'W', "123"), "-\r");           // not whole words
    EXPECT_EQ(Command(host, 'W', "12x4"), "-\r");          // not hexadecimal
    // A lower-case checksum does not count as a frame, so it gets "?" rather than "-". The
    // connection survives.
    EXPECT_EQ(host.exchange("X1000.01a7\r", '\r'), "?\r"); // not a frame: checksum in lower case
    EXPECT_EQ(Command(host, 'g', ""), "+12+\r");           // still connected
}

// The embedded firmware's shape: a main segment at 0x1200 and one at 0xFE00.
struct Session {
    // Two writes to 0x1200 and one to 0xFE00 make up the image.
    std::string data1200 = "40B2112233440A0B";
    std::string dataFE00 = "C0DE";
    std::string vectors;
    Session() {
        // There are 15 unused vectors of "FFFF" and a last one of "1200", 64 digits in all. The
        // last one lands at 0xFFFE.
        for (int i = 0; i < 15; ++i) {
            vectors += "FFFF";
        }
        vectors += "1200";
    }
};

// Information segments are 128 bytes from 0x1000. Main flash is erased every 512 bytes from 0x1100
// through 0xF900, which is 117 frames. This stops short of the loader's area at 0xFA00.
void EraseAll(SimHost& host, std::uint32_t infoSegments = 2) {
    char address[8];
    for (std::uint32_t i = 0; i < infoSegments; ++i) {
        std::snprintf(address, sizeof address, "%04X", 0x1000 + i * 128);
        ASSERT_EQ(Command(host, 'X', address), "+\r");
    }
    for (std::uint32_t a = 0x1100; a < 0xF9FF; a += 512) {
        std::snprintf(address, sizeof address, "%04X", a);
        ASSERT_EQ(Command(host, 'X', address), "+\r") << address;
    }
}

void Program(SimHost& host, const Session& s) {
    ASSERT_EQ(Command(host, '@', "1200"), "+\r");
    ASSERT_EQ(Command(host, 'W', s.data1200.substr(0, 8)), "+\r");
    // The second write carries no new address. It goes on from 0x1204, straight after the first
    // four bytes.
    ASSERT_EQ(Command(host, 'W', s.data1200.substr(8)), "+\r"); // the address advanced
    ASSERT_EQ(Command(host, '@', "FE00"), "+\r");
    ASSERT_EQ(Command(host, 'W', s.dataFE00), "+\r");
    // The V frame ends the session, and the host reads its answer up to the '+'.
    ASSERT_EQ(host.exchange(LoaderFrame('V', s.vectors), '+'), "+\r");
}

TEST(LoaderSession, WritesTheImageAndRestartsIntoTheNewFirmware) {
    // The third argument is the version the new firmware reports, which is checked once the
    // session ends.
    Simulator sim(InstrumentConfig("TCD", "1.03", "1.04"));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    Connect(host);
    EraseAll(host);
    const Session session;
    Program(host, session);
    ASSERT_TRUE(WaitFor([&] { return sim.mode() == SimMode::Firmware; }));

    const std::vector<std::uint8_t> memory = sim.memory();
    ASSERT_EQ(memory.size(), 0x10000U);
    EXPECT_EQ(WordAt(memory, 0x1200), 0x40B2);
    EXPECT_EQ(memory[0x1200], 0xB2); // little-endian
    EXPECT_EQ(WordAt(memory, 0x1202), 0x1122);
    EXPECT_EQ(WordAt(memory, 0x1206), 0x0A0B);
    // Only 8 bytes were written at 0x1200, so 0x1208 stays erased. The first vector, at 0xFFE0, is
    // still the 0xFFFF that was sent.
    EXPECT_EQ(memory[0x1208], 0xFF);
    EXPECT_EQ(WordAt(memory, 0xFE00), 0xC0DE);
    EXPECT_EQ(WordAt(memory, 0xFFFE), 0x1200);
    EXPECT_EQ(WordAt(memory, 0xFFE0), 0xFFFF);
    for (std::uint32_t a : {0x1000U, 0x10FFU, 0x1100U, 0x1FFFU, 0xF9FFU}) {
        EXPECT_EQ(memory[a], 0xFF) << std::hex << a;
    }

    host.receive(50);
    // Once back in firmware, the host returns to 9600 to talk to it.
    host.setBaud(B9600);
    EXPECT_EQ(host.exchange("get -ver\r"), "\rTCD 1.04\r>");
    EXPECT_EQ(host.exchange("post\r"), "\rCode Good!\r>");
}

TEST(LoaderSession, IncompleteEraseLeavesCorruptCode) {
    Simulator sim(InstrumentConfig("KV30", "1.18"));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    Connect(host);
    // Only one of the two information segments is erased, which is enough for post to report
    // corrupt code.
    ASSERT_EQ(Command(host, 'X', "1000"), "+\r"); // one information segment only
    ASSERT_EQ(Command(host, 'X', "1100"), "+\r");
    Program(host, Session{});
    ASSERT_TRUE(WaitFor([&] { return sim.mode() == SimMode::Firmware; }));
    EXPECT_EQ(host.exchange("post -init\r"), "\rCode Corrupt!\r>");
    EXPECT_EQ(host.exchange("get -ver\r"), "\rKV30 1.18\r>"); // the same version by default
}

TEST(LoaderSession, WriteOverUnerasedFlashLeavesCorruptCode) {
    Simulator sim(InstrumentConfig("TCD"));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    Connect(host);
    EraseAll(host);
    ASSERT_EQ(Command(host, '@', "1200"), "+\r");
    ASSERT_EQ(Command(host, 'W', "0000"), "+\r");
    ASSERT_EQ(Command(host, '@', "1200"), "+\r");
    // Flash can only clear bits, so "FFFF" over "0000" leaves 0x0000 and post reports corrupt
    // code.
    ASSERT_EQ(Command(host, 'W', "FFFF"), "+\r"); // flash cannot set bits back
    ASSERT_EQ(host.exchange(LoaderFrame('V', Session{}.vectors), '+'), "+\r");
    ASSERT_TRUE(WaitFor([&] { return sim.mode() == SimMode::Firmware; }));
    EXPECT_EQ(WordAt(sim.memory(), 0x1200), 0x0000);
    EXPECT_EQ(host.exchange("post\r"), "\rCode Corrupt!\r>");
}

// The settings in the information memory go with its erase; the instrument
// then answers with its firmware's defaults. What lives elsewhere stays.
TEST(LoaderSession, AnInformationEraseLosesTheSettingsKeptThere) {
    Simulator sim(InstrumentConfig("KV30", "1.18"));
    sim.setSetting("name", "snow");
    sim.setSetting("sn", "K30-777");
    sim.setSetting("w", "120");
    sim.setSetting("radio.channel", "5");
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    Connect(host);
    // Erasing main flash keeps the settings. Erasing the information segment at 0x1000 clears the
    // name and serial and resets the interval and adc15 to their factory values. The radio channel
    // and the fixed trait stay as they were.
    ASSERT_EQ(Command(host, 'X', "1100"), "+\r"); // main flash: the settings stay
    EXPECT_EQ(sim.setting("sn"), "K30-777");
    ASSERT_EQ(Command(host, 'X', "1000"), "+\r");
    EXPECT_EQ(sim.setting("name"), "");
    EXPECT_EQ(sim.setting("sn"), "");
    EXPECT_EQ(sim.setting("w"), "300"); // the factory interval
    EXPECT_EQ(sim.setting("adc15"), "60 1 61 1 62 1 63 1 64 1 59");
    EXPECT_EQ(sim.setting("radio.channel"), "5") << "kept in the radio module";
    EXPECT_EQ(sim.setting("trait"), "254") << "fixed by the firmware";
}

TEST(LoaderSession, TheCommDevicesInformationEraseKeepsWhatItsSensorHolds) {
    SimConfig config = InstrumentConfig("TCD");
    config.sensorType = "TX-TE";
    Simulator sim(config);
    sim.setSetting("sensor.address", "4");
    sim.setSetting("sensor.calibration", "2.5 0.1 20.00");
    sim.setSetting("sn", "TCD-9");
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    Connect(host);
    // The comm device's own erase does not touch what its sensor holds.
    ASSERT_EQ(Command(host, 'X', "1000"), "+\r");
    EXPECT_EQ(sim.setting("sn"), "");
    EXPECT_EQ(sim.setting("sensor.calibration"), "2.5 0.1 20.00");
    EXPECT_EQ(sim.setting("sensor.address"), "4");
}

TEST(LoaderSession, Vs4UsesFiveDigitAddressesAndA128KSpace) {
    Simulator sim(InstrumentConfig("VS4", "2.10", "2.11"));
    ASSERT_EQ(sim.start(), 0);
    SimHost host(sim.portPath());
    Connect(host, B57600);
    // This loader takes five-digit addresses only, so a four-digit erase is refused.
    EXPECT_EQ(Command(host, 'X', "1000"), "-\r"); // four digits
    char address[8];
    for (std::uint32_t i = 0; i < 3; ++i) {
        // Three information segments of 64 bytes each start at 0x01000.
        std::snprintf(address, sizeof address, "%05X", 0x1000 + i * 64);
        ASSERT_EQ(Command(host, 'X', address), "+\r");
    }
    for (std::uint32_t a = 0x2100; a < 0x1FF00; a += 512) {
        // Main flash is erased every 512 bytes from 0x2100. After 0xF900 the next value, 0xFB00,
        // falls in the loader's range and is moved to 0x10000. Erasing then runs on to 0x1FE00,
        // the segment written below.
        if (a >= 0xFA00 && a <= 0xFFFF) {
            a = 0x10000;
        }
        std::snprintf(address, sizeof address, "%05X", a);
        ASSERT_EQ(Command(host, 'X', address), "+\r") << address;
    }
    ASSERT_EQ(Command(host, '@', "1FE00"), "+\r");
    ASSERT_EQ(Command(host, 'W', "ABCD"), "+\r");
    ASSERT_EQ(host.exchange(LoaderFrame('V', Session{}.vectors), '+'), "+\r");
    ASSERT_TRUE(WaitFor([&] { return sim.mode() == SimMode::Firmware; }));
    const std::vector<std::uint8_t> memory = sim.memory();
    // The memory is 0x20000 bytes, and after the session the simulator is back at 9600.
    ASSERT_EQ(memory.size(), 0x20000U);
    EXPECT_EQ(WordAt(memory, 0x1FE00), 0xABCD);
    EXPECT_EQ(sim.baud(), 9600U);
    host.receive(50);
    host.setBaud(B9600);
    // This type's firmware ends its answer lines with CR LF.
    EXPECT_EQ(host.exchange("post\r"), "\r\nCode Good!\r\n>");
    EXPECT_EQ(host.exchange("get -ver\r"), "\rVS4 2.11\r\n>");
}

} // namespace
