// The data loggers' settings: name, serial number, measurement interval, PADC
// frequency, sensor ports, radio, trait, data parameter, build information and
// ADC calibration, each from the firmware version that brought it. And the old
// Kv3 firmware, which has no "get": its "show" page, "hertz", "time" and
// "term", which hands the line to its radio module.

#include "sim/sim_instrument.h"
#include "sim/sim_settings.h"

#include <array>
#include <string>

namespace {

constexpr std::uint32_t kChannelMax = 6;
constexpr std::uint32_t kSubchannelMax = 0xFFFF;
constexpr std::uint32_t kOldFirmwareWithHertz = 165;
constexpr std::size_t kTermLineMax = 32;
constexpr std::string_view kEnterCommandMode = "+++";

constexpr SimSetting kName{"-i", "name", SimValueKind::Name, 8, ""};
constexpr SimSetting kChannel{"-rch", "radio.channel", SimValueKind::Radio, kChannelMax, "1"};
constexpr SimSetting kSubchannel{"-rsch", "radio.subchannel", SimValueKind::Radio, kSubchannelMax,
                                 "0"};
constexpr SimSetting kRadioVersion{"-rver", "rver", SimValueKind::RadioVersion, 8, "1A07"};

constexpr std::array kKv3{
    kName,
    SimSetting{"-sn", "sn", SimValueKind::Text, 15, "K3-004711"},
    SimSetting{"-w", "w", SimValueKind::Count, 0, "60"},
    SimSetting{"-padc", "padc", SimValueKind::Count, 0, "50"},
    SimSetting{"-r", "r", SimValueKind::Number, 0, "1"},
    kChannel,
    kSubchannel,
    kRadioVersion,
};

// The old firmware writes name, interval, PADC and radio mode with "set".
constexpr std::array kKv3Old{
    kName,
    SimSetting{"-w", "w", SimValueKind::Count, 0, "60"},
    SimSetting{"-p", "padc", SimValueKind::Count, 0, "50", kOldFirmwareWithHertz},
    SimSetting{"-r", "r", SimValueKind::Number, 0, "1"},
};

constexpr std::array kKv30{
    kName,
    SimSetting{"-sn", "sn", SimValueKind::Text, 15, "K30-012345"},
    SimSetting{"-w", "w", SimValueKind::Count, 0, "300"},
    SimSetting{"-padc", "padc", SimValueKind::Count, 0, "60"},
    SimSetting{"-ports", "ports", SimValueKind::Ports, 0, "3 1 1 0 2"},
    SimSetting{"-r", "r", SimValueKind::Number, 0, "1"},
    kChannel,
    kSubchannel,
    kRadioVersion,
    SimSetting{"-trait", "trait", SimValueKind::Fixed, 0, "254", 108},
    SimSetting{"-data", "data", SimValueKind::Number, 0, "7", 114},
    SimSetting{"-build", "build", SimValueKind::Text, 16, "K30B-0117", 114},
    SimSetting{"-adc30", "adc30", SimValueKind::AdcLong, 0, "120 3 121 4 122 5 123 6 124 7 123",
               114},
    SimSetting{"-adc15", "adc15", SimValueKind::AdcLong, 0, "60 1 61 1 62 1 63 1 64 1 59", 114},
};

constexpr std::array kKv3b{
    kName,
    SimSetting{"-sn", "sn", SimValueKind::Text, 15, "K3B-020304"},
    SimSetting{"-w", "w", SimValueKind::Count, 0, "900"},
    SimSetting{"-padc", "padc", SimValueKind::Count, 0, "50"},
    SimSetting{"-ports", "ports", SimValueKind::Ports, 0, "1 1 0 0 0"},
    SimSetting{"-build", "build", SimValueKind::Text, 16, "K3B-0204", 204},
};

constexpr std::array kFieldHub{
    kName,         SimSetting{"-sn", "sn", SimValueKind::Text, 15, "FH-000815"},
    kChannel,      kSubchannel,
    kRadioVersion, SimSetting{"-data", "data", SimValueKind::Number, 0, "2", 109},
};

constexpr std::array kLinkHub{
    kName,
    SimSetting{"-sn", "sn", SimValueKind::Text, 15, "LH-000042"},
};

// "show": the old firmware's identity on one page.
void Show(SimInstrument& instrument, const SimCommand&) {
    std::string page = "\rID: " + instrument.deviceName();
    page += "\rVersion: " + instrument.version;
    page += "\rRadio: " + instrument.setting("r");
    page += "\rWake: " + instrument.setting("w");
    page += "\rResets: " + instrument.setting("resets");
    page += "\r>";
    instrument.line->send(page);
}

void Hertz(SimInstrument& instrument, const SimCommand&) {
    SimAnswerValue(instrument, instrument.setting("padc"));
}

// The old firmware confirms an erase with "!", which is what the host waits for.
void OldEraseData(SimInstrument& instrument, const SimCommand& command) {
    if (!command.argument.empty()) {
        SimAnswerError(instrument, "ERROR");
        return;
    }
    instrument.line->send(instrument.faults.brokenDataFlash ? "\rDataFlash FAIL!\r>" : "\rOK!\r>");
}

// "term": the line goes to the logger's radio module, no answer.
void Term(SimInstrument& instrument, const SimCommand&) {
    if (instrument.config.radio) {
        SimAnswerError(instrument, "ERROR"); // already talking through the module
        return;
    }
    instrument.mode = SimMode::Relay;
    instrument.relay.target = SimRelayTarget::RadioModule;
    instrument.relay.command.clear();
}

// The old firmware's command table: what it shares with the new firmware, its
// "set" commands and its own words.
void InstallOldFirmware(SimInstrument& instrument) {
    const SimCommandTable& current = instrument.table;
    SimCommandTable old;
    struct Shared {
        std::string_view word;
        std::string_view option;
        std::string_view as; // the word the old firmware knows it by
    };
    constexpr std::array<Shared, 8> kShared{{
        {"login", "", "login"},
        {"logout", "", "logout"},
        {"query", "", "query"},
        {"post", "", "post"},
        {"boot", "", "boot"},
        {"set", "-t", "set"},
        {"set", "-d", "set"},
        {"get", "-t", "time"},
    }};
    for (const Shared& shared : kShared) {
        if (const SimHandler* handler = current.find(shared.word, shared.option)) {
            old.add(shared.as, shared.as == "time" ? "" : shared.option, *handler);
        }
    }
    old.add("show", "", Show);
    old.add("yes", "", OldEraseData);
    old.add("term", "", Term);
    if (SimVersionNumber(instrument.version) >= kOldFirmwareWithHertz) {
        old.add("hertz", "", Hertz);
    }
    instrument.table = std::move(old);
    instrument.settings.try_emplace("resets", "3");
    SimAddSettings(instrument, kKv3Old);
}

} // namespace

void SimInstallLoggerSettings(SimInstrument& instrument) {
    const std::string_view code = instrument.model.code;
    if (code == "KV3") {
        if (instrument.config.oldFirmware) {
            InstallOldFirmware(instrument);
        } else {
            SimAddSettings(instrument, kKv3);
        }
    } else if (code == "KV30") {
        SimAddSettings(instrument, kKv30);
    } else if (code == "KV3B") {
        SimAddSettings(instrument, kKv3b);
    } else if (code == "FH") {
        SimAddSettings(instrument, kFieldHub);
    } else if (code == "LH") {
        SimAddSettings(instrument, kLinkHub);
    }
}

void SimTermReceive(SimInstrument& instrument, std::uint8_t byte) {
    if (instrument.radio.commandMode) {
        SimRadioReceive(instrument, byte); // AT commands until "ATCN"
        return;
    }
    std::string& line = instrument.relay.command;
    if (byte == '\r') {
        if (line == "term") {
            instrument.mode = SimMode::Firmware;
            instrument.firmware = SimFirmwareState{};
            SimAnswerPrompt(instrument);
        }
        line.clear(); // anything else goes out over the air to nobody
        return;
    }
    line.push_back(static_cast<char>(byte));
    if (line == kEnterCommandMode) {
        instrument.radio.commandMode = true;
        instrument.radio.atLine = SimLineBuffer{};
        instrument.line->send("OK\r");
        line.clear();
    } else if (line.size() > kTermLineMax) {
        line.clear();
    }
}
