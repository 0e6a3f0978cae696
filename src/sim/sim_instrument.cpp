/*
 * Builds one simulated instrument from a model and a configuration, and sends each byte from the
 * host to the part that listens now. The constructor sets a default device name and then runs the
 * command sets in a fixed order, because a later set can read the command table an earlier set
 * filled. Bytes pass through the radio module when one is configured, then the relay, then the
 * handler for the current mode. SimPowerUp decides whether the instrument wakes into the loader or
 * the firmware.
 */
#include "sim/sim_instrument.h"

#include "sim/sim_settings.h"

#include <ctime>

namespace {

// Command sets of the normal firmware, installed in this order. A set may add
// commands to the table and give settings their factory values.
using SimCommandSet = void (*)(SimInstrument&);
constexpr SimCommandSet kCommandSets[] = {SimInstallBasicCommands, SimInstallLoggerSettings,
                                          SimInstallInstrumentInfo, SimInstallRelay};

constexpr std::int64_t kSecondsFrom1970To2000 = 946684800;

} // namespace

SimInstrument::SimInstrument(const SimModel& model_, const SimConfig& config_)
    : model(model_), config(config_), version(config_.version),
      nextVersion(config_.nextVersion.empty() ? config_.version : config_.nextVersion),
      memory(model_) {
    settings["name"] = "QUEN01";
    // Order matters: on an old KV3 the logger set copies handlers out of the table that the basic
    // set filled, so the basic set must run first.
    for (const SimCommandSet install : kCommandSets) {
        install(*this);
    }
}

std::string SimInstrument::setting(std::string_view key) const {
    // The transparent comparator std::less<> lets a string_view key be looked up without building
    // a std::string.
    const auto found = settings.find(key);
    return found == settings.end() ? std::string{} : found->second;
}

std::string SimInstrument::deviceName() const {
    // The noName fault makes the instrument answer as an uninitialised logger would, whatever
    // "name" holds.
    return faults.noName ? std::string{} : setting("name");
}

std::string SimInstrument::versionText() const {
    return std::string(model.code) + " " + version;
}

bool SimInstrument::dropAt(SimPhase phase) {
    // Removing the phase makes each requested drop happen at most once. A later pass through the
    // same phase goes on normally.
    if (faults.dropAt.erase(phase) == 0) {
        return false;
    }
    // Passing false hangs up without letting queued answers drain.
    line->drop(false);
    return true;
}

std::int64_t SimClockNow(const SimInstrument& instrument) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // Adding tm_gmtoff makes the count follow local wall time. For example, at 2000-01-01 00:00
    // local time in UTC+1, now is 946684800 − 3600, the offset adds 3600 back, and the result is 0
    // plus clockOffset.
    return static_cast<std::int64_t>(now) + local.tm_gmtoff - kSecondsFrom1970To2000 +
           instrument.clockOffset;
}

void SimPowerUp(SimInstrument& instrument) {
    SimRadioPowerUp(instrument);
    // An all-ones reset vector is what the header calls erased vectors. Loader mode at power-up
    // means the instrument was unplugged while in the loader.
    if (instrument.mode == SimMode::Loader || instrument.memory.resetVector() == 0xFFFF) {
        SimResumeLoader(instrument);
    } else {
        SimStartFirmware(instrument);
    }
}

void SimReceive(SimInstrument& instrument, std::uint8_t byte) {
    if (instrument.config.radio) {
        SimRadioReceive(instrument, byte);
    } else {
        SimDeliver(instrument, byte);
    }
}

void SimDeliver(SimInstrument& instrument, std::uint8_t byte) {
    // The relay sees each byte first, and a byte it takes goes no further.
    if (SimRelaySwitch(instrument, byte)) {
        return;
    }
    switch (instrument.mode) {
    case SimMode::Firmware:
        SimFirmwareReceive(instrument, byte);
        break;
    case SimMode::Loader:
        SimLoaderReceive(instrument, byte);
        break;
    case SimMode::Relay:
        SimRelayReceive(instrument, byte);
        break;
    // Bytes are dropped while the radio holds the line or while the instrument is Off. Off lasts,
    // for example, between the vectors' answer and the firmware restart.
    case SimMode::Radio:
    case SimMode::Off:
        break;
    }
}
