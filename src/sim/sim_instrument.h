#pragma once
// One simulated instrument: what its firmware, its loader and a radio module in
// front of it share, and the line they answer on.

#include "sim/sim_faults.h"
#include "sim/sim_firmware.h"
#include "sim/sim_loader.h"
#include "sim/sim_memory.h"
#include "sim/sim_model.h"
#include "sim/sim_radio.h"
#include "sim/sim_relay.h"
#include "sim/sim_settings.h"
#include "sim/simulator.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// What the instrument's parts ask of the serial line they answer on.
class SimLine {
public:
    virtual ~SimLine() = default;
    // Queues bytes to the host at the instrument's current rate, after `delayMs`
    // of device time (or at once), behind what is queued already.
    virtual void send(std::string_view bytes, std::uint32_t delayMs = 0) = 0;
    // Runs `action` after `delayMs`, under the same lock as everything else.
    virtual void after(std::uint32_t delayMs, std::function<void()> action) = 0;
    // Hangs up as an unplugged cable does; with `drain`, once the queued answers went out.
    virtual void drop(bool drain) = 0;
};

struct SimInstrument {
    SimInstrument(const SimModel& model, const SimConfig& config);

    const SimModel& model;
    SimConfig config;
    std::string version;     // firmware running, "X.YY"
    std::string nextVersion; // firmware reported after the next programming
    SimMode mode = SimMode::Firmware;
    std::uint32_t baud = 9600; // the instrument's current line rate
    SimMemory memory;
    bool codeGood = true;   // what "post" reports
    bool reflashed = false; // its vectors were programmed since the simulation began
    // Every setting of the instrument by key; kept across a reflash.
    std::map<std::string, std::string, std::less<>> settings;
    SimFaults faults;
    std::vector<std::string> commands; // firmware command lines received
    std::int64_t clockOffset = 0;      // instrument clock minus host local time, seconds
    SimCommandTable table;
    SimFirmwareState firmware;
    SimLoaderState loader;
    SimRadioState radio;
    SimRelayState relay; // the comm device's relay and its sensor; the old Kv3's "term"
    SimLine* line = nullptr;
    // The settings kept in the information memory (SimForgetInfoSettings).
    std::vector<SimSetting> infoSettings;
    // For the digital sensor: forgets what the comm device keeps of it.
    std::function<void()> forgetHostedSettings;

    [[nodiscard]] std::string setting(std::string_view key) const;
    // The device name ("name"); empty on an uninitialised logger.
    [[nodiscard]] std::string deviceName() const;
    // "TCD 1.03"
    [[nodiscard]] std::string versionText() const;
    // Drops the line if a drop was asked for at `phase`; true when it did.
    bool dropAt(SimPhase phase);
};

// Instrument clock: seconds since 1 January 2000, 00:00:00, wall-clock time.
std::int64_t SimClockNow(const SimInstrument& instrument);

// Power-up: into the loader when it was running there or the vectors are erased,
// else into the firmware.
void SimPowerUp(SimInstrument& instrument);

// One byte from the host, to whatever part listens now.
void SimReceive(SimInstrument& instrument, std::uint8_t byte);
// One byte to the instrument itself, past any radio module.
void SimDeliver(SimInstrument& instrument, std::uint8_t byte);

// Adds the basic firmware commands: version, self-test, battery, data erase,
// clock, login, baud rate, boot.
void SimInstallBasicCommands(SimInstrument& instrument);
