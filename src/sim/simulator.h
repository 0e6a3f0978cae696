#pragma once
// The instrument simulator: plays one instrument (its normal firmware, its
// resident loader, the comm device's SDI-12 relay with a digital sensor behind
// it, or a logger behind a radio module) on the master side of a
// pseudo-terminal. The updater opens portPath() like any serial port.
//
// Tests run it in-process (start() serves on a thread of its own); the
// quenbsl-sim executable wraps the same class.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct SimConfig {
    std::string type = "TCD";     // catalogue code word of the instrument
    std::string version = "1.03"; // firmware version it runs, "X.YY"
    std::string nextVersion;      // version reported after a reflash; empty: the same
    std::string sensorType;       // model of the digital sensor behind the comm device's relay
                                  // ("TX-TE", "TX-TM", "4TR"; at most 6 characters); empty: none
    std::string sensorVersion;    // "X.YY"; empty: 2.08
    bool oldFirmware = false;     // a Kv3 running the old firmware: "show", no "get"
    bool pace = false;            // bytes take their wire time; erase and write take device time
    std::uint32_t eraseMs = 15;   // device time of one segment erase when pacing
    std::uint32_t writeUsPerWord = 75;  // device time of one programmed word when pacing
    std::int32_t loaderVersion = 12;    // the loader's answer to "g" is "+12+"
    std::string hardwareRevision = "B"; // the FieldCheck's answer to "get -hver"
    bool radio = false;                 // a radio module stands between the host and the instrument
    bool asleep = false;             // the logger behind the radio sleeps until the wake sequence
    std::vector<std::string> faults; // the --fault syntax, one fault each
    std::string transcriptPath;      // records every byte both ways with time stamps
    std::string dumpMemoryPath;      // flat binary of the address space, written on stop
    std::string statePath;           // memory, settings and mode kept across a restart
    std::string linkPath;            // a symlink to the slave, if set
};

// Firmware and Loader: what the instrument runs. Radio: the radio module in
// front of it is in its command mode. Off: unplugged, or restarting.
enum class SimMode { Firmware, Loader, Relay, Radio, Off };

class Simulator {
public:
    explicit Simulator(SimConfig config);
    ~Simulator(); // stops serving
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Opens the pseudo-terminal and serves on its own thread; 0 or a negated errno
    // (-EINVAL for an unknown type, a malformed fault or an unreadable state file).
    // After stop() or a dropped line, start() plugs the instrument in again on a
    // new pseudo-terminal: it powers up where it was (firmware or loader).
    int start();
    void stop();

    [[nodiscard]] const std::string& portPath() const;

    // Adds a fault while running (same syntax as --fault); false when malformed.
    bool addFault(std::string_view fault);

    // What the instrument holds and has seen, for tests.
    [[nodiscard]] SimMode mode() const;
    [[nodiscard]] std::vector<std::uint8_t> memory() const; // the whole address space
    // The digital sensor's on the comm device's relay; empty without a sensor.
    [[nodiscard]] std::vector<std::uint8_t> sensorMemory() const;
    [[nodiscard]] std::string setting(std::string_view key) const;
    void setSetting(std::string_view key, std::string_view value);
    [[nodiscard]] std::vector<std::string> commandsReceived() const; // firmware command lines
    [[nodiscard]] std::uint32_t baud() const; // the instrument's current line rate
    // False before start(), after stop() and once the line was dropped.
    [[nodiscard]] bool running() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
