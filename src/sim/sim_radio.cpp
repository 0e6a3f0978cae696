/*
 * Simulates the radio module in front of a logger, one received byte at a time. SimRadioReceive
 * holds back "+" at the start of a line and enters command mode on the third. Other bytes go on to
 * the logger, which drops them while asleep until the wake run of carriage returns. In command
 * mode AT lines are collected and each gets a CR-ended reply. ATWR stores channel and subchannel
 * in the instrument's settings, and SimRadioPowerUp reads them back from there.
 */
#include "sim/sim_radio.h"

#include "sim/sim_instrument.h"
#include "sim/sim_text.h"

#include <cstdio>

namespace {

constexpr std::uint8_t kCarriageReturn = '\r';
constexpr std::uint32_t kPlusesForCommandMode = 3;
constexpr std::uint32_t kChannelMax = 6;
constexpr std::uint32_t kSubchannelMax = 0xFFFF;
constexpr std::size_t kAtLineMax = 32;
constexpr std::string_view kModuleVersion = "1A07";

bool ReadHex(std::string_view digits, std::uint32_t* value) {
    return SimReadHex(digits, 4, value);
}

void Reply(SimInstrument& instrument, std::string_view text) {
    std::string answer(text);
    answer += '\r';
    instrument.line->send(answer);
}

// Upper-case hex without leading zeros: subchannel 255 answers "FF" and CR.
void ReplyHex(SimInstrument& instrument, std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    Reply(instrument, text);
}

// "ATHP" reads the channel, "ATHP3" sets it; the same for "ATDT" and the subchannel.
void ReadOrSet(SimInstrument& instrument, std::string_view argument, std::uint32_t max,
               std::uint32_t* value) {
    if (argument.empty()) {
        ReplyHex(instrument, *value);
        return;
    }
    std::uint32_t v = 0;
    // An out-of-range value answers ERROR and leaves the setting as it was: "ATHP7" fails because
    // the channel stops at 6.
    if (!ReadHex(argument, &v) || v > max) {
        Reply(instrument, "ERROR");
        return;
    }
    *value = v;
    Reply(instrument, "OK");
}

void AtCommand(SimInstrument& instrument, std::string_view line) {
    SimRadioState& radio = instrument.radio;
    // ATHP and ATDT match as prefixes so they can take an argument; the others must match exactly,
    // so "ATVR1" answers ERROR.
    if (line.substr(0, 4) == "ATHP") {
        ReadOrSet(instrument, line.substr(4), kChannelMax, &radio.channel);
    } else if (line.substr(0, 4) == "ATDT") {
        ReadOrSet(instrument, line.substr(4), kSubchannelMax, &radio.subchannel);
    } else if (line == "ATVR") {
        Reply(instrument, kModuleVersion);
    } else if (line == "ATWR") {
        instrument.settings["radio.channel"] = std::to_string(radio.channel);
        instrument.settings["radio.subchannel"] = std::to_string(radio.subchannel);
        Reply(instrument, "OK");
    } else if (line == "ATCN") {
        radio.commandMode = false;
        Reply(instrument, "OK");
    } else {
        Reply(instrument, "ERROR");
    }
}

void CommandModeByte(SimInstrument& instrument, std::uint8_t byte) {
    if (!instrument.radio.atLine.add(byte, kAtLineMax)) {
        return;
    }
    bool overflow = false;
    const std::string line = instrument.radio.atLine.take(&overflow);
    if (overflow) {
        Reply(instrument, "ERROR");
    } else if (!line.empty()) {
        AtCommand(instrument, line);
    }
}

// A byte for the logger behind the module, which hears it only when awake.
void ToLogger(SimInstrument& instrument, std::uint8_t byte) {
    SimRadioState& radio = instrument.radio;
    if (!radio.awake) {
        // Any byte other than CR restarts the count. The 50th CR in a row wakes the logger, and no
        // byte heard while asleep reaches it, the waking CRs included.
        radio.carriageReturns = byte == kCarriageReturn ? radio.carriageReturns + 1 : 0;
        if (radio.carriageReturns >= kSimWakeCarriageReturns) {
            radio.awake = true;
            radio.carriageReturns = 0;
        }
        return;
    }
    SimDeliver(instrument, byte);
}

std::uint32_t StoredNumber(const SimInstrument& instrument, std::string_view key,
                           std::uint32_t fallback) {
    const std::string text = instrument.setting(key);
    std::uint32_t value = 0;
    for (const char c : text) {
        // The limit is tested before each digit is added, so value * 10 + 9 stays below 2^32. "12"
        // gives 12, while "" or "1a" gives the fallback.
        if (c < '0' || c > '9' || value > 0xFFFFFF) {
            return fallback;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return text.empty() ? fallback : value;
}

} // namespace

void SimRadioPowerUp(SimInstrument& instrument) {
    SimRadioState radio;
    // Every power-up starts outside command mode, and awake unless the configuration says asleep.
    radio.awake = !instrument.config.asleep;
    radio.channel = StoredNumber(instrument, "radio.channel", radio.channel);
    radio.subchannel = StoredNumber(instrument, "radio.subchannel", radio.subchannel);
    instrument.radio = radio;
}

void SimRadioReceive(SimInstrument& instrument, std::uint8_t byte) {
    SimRadioState& radio = instrument.radio;
    if (radio.commandMode) {
        CommandModeByte(instrument, byte);
        return;
    }
    if (byte == '+' && radio.lineStart) {
        if (++radio.pluses == kPlusesForCommandMode) {
            radio.pluses = 0;
            radio.commandMode = true;
            radio.atLine = SimLineBuffer{};
            Reply(instrument, "OK");
        }
        return;
    }
    // A byte that ends a run of fewer than three pluses first passes on the held ones in order, so
    // "++a" reaches the logger as "++a".
    for (; radio.pluses > 0; --radio.pluses) {
        ToLogger(instrument, '+');
    }
    radio.lineStart = byte == kCarriageReturn;
    ToLogger(instrument, byte);
}

void SimRadioLogout(SimInstrument& instrument) {
    instrument.radio.awake = false;
    instrument.radio.carriageReturns = 0;
    if (!instrument.config.asleep) {
        // The lambda holds a reference, so the instrument must still exist when the delay ends.
        instrument.line->after(kSimQuietAfterLogoutMs,
                               [&instrument] { instrument.radio.awake = true; });
    }
}
