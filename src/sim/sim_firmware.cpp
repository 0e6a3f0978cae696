/*
 * Runs the instrument's normal firmware. Bytes from the host gather into a line buffer, and each
 * complete line passes through the configured faults, is split into word, option and argument, and
 * goes to a handler from the command table. The table keys handlers by "word option" and also
 * records each word alone, so a known word with an unknown option gets "Unsupported" and not "?".
 * The answer helpers frame each reply with CR or CR LF, chosen by model.
 */
#include "sim/sim_firmware.h"

#include "sim/sim_instrument.h"

#include <utility>

namespace {

constexpr std::uint8_t kLineFeed = '\n';

std::string_view Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// Splits off the first blank-separated word.
std::string_view NextWord(std::string_view* text) {
    *text = Trim(*text);
    // The blank after the word stays in *text and is removed by the next Trim.
    const std::size_t blank = text->find(' ');
    const std::string_view word = text->substr(0, blank);
    text->remove_prefix(blank == std::string_view::npos ? text->size() : blank);
    return word;
}

// ("get", "-ver") gives "get -ver". An empty option still adds the blank, so "post" is stored as
// "post ".
std::string Key(std::string_view word, std::string_view option) {
    std::string key(word);
    key += ' ';
    key += option;
    return key;
}

std::string_view LineEnd(const SimInstrument& instrument) {
    return SimUsesCrLf(instrument.model) ? "\r\n" : "\r";
}

} // namespace

SimCommand SimSplitCommand(std::string_view line) {
    SimCommand command;
    command.line = line;
    std::string_view rest = line;
    command.word = NextWord(&rest);
    std::string_view afterWord = Trim(rest);
    // Only a second word that starts with '-' becomes the option: "boot X" leaves the option empty
    // and makes "X" the argument.
    if (!afterWord.empty() && afterWord.front() == '-') {
        command.option = NextWord(&rest);
    }
    command.argument = Trim(rest);
    return command;
}

void SimCommandTable::add(std::string_view word, std::string_view option, SimHandler handler) {
    handlers_[Key(word, option)] = std::move(handler);
    words_[std::string(word)] = 1;
}

const SimHandler* SimCommandTable::find(std::string_view word, std::string_view option) const {
    auto found = handlers_.find(Key(word, option));
    // The "*" entry is tried only for a non-empty option; a bare word never falls back to it.
    if (found == handlers_.end() && !option.empty()) {
        found = handlers_.find(Key(word, "*"));
    }
    return found == handlers_.end() ? nullptr : &found->second;
}

bool SimCommandTable::knows(std::string_view word) const {
    return words_.find(word) != words_.end();
}

void SimStartFirmware(SimInstrument& instrument) {
    instrument.mode = SimMode::Firmware;
    instrument.baud = 9600;
    instrument.firmware = SimFirmwareState{};
}

void SimFirmwareReceive(SimInstrument& instrument, std::uint8_t byte) {
    if (byte == kLineFeed) {
        return; // a line feed after the carriage return is not part of any command
    }
    // Goes on only when add reports true; take then gives the gathered line and whether it was
    // longer than kSimLineMax.
    if (!instrument.firmware.line.add(byte, kSimLineMax)) {
        return;
    }
    bool overflow = false;
    const std::string line = instrument.firmware.line.take(&overflow);
    if (overflow) {
        // An overlong line is still recorded but is answered "?" without being run.
        instrument.commands.push_back(line);
        SimAnswerError(instrument, "?");
    } else if (!line.empty()) {
        // An empty line gets no answer (the radio's wake sequence is made of them).
        SimFirmwareExecute(instrument, line);
    }
}

void SimFirmwareExecute(SimInstrument& instrument, std::string_view line) {
    // Recorded before any fault, so silenced commands still appear in the list; the echo also goes
    // out ahead of the faults.
    instrument.commands.emplace_back(line);
    SimFaults& faults = instrument.faults;
    if (faults.echo) {
        std::string echo(line);
        echo += '\r';
        instrument.line->send(echo);
    }
    // At most one of silent, errors and empty is used up per line, in that order.
    if (SimTakeFault(faults.silent)) {
        return;
    }
    if (SimTakeFault(faults.errors)) {
        SimAnswerError(instrument, "ERROR");
        return;
    }
    if (SimTakeFault(faults.empty)) {
        SimAnswerEmpty(instrument);
        return;
    }
    const SimCommand command = SimSplitCommand(line);
    if (command.word == "set" && instrument.reflashed && instrument.dropAt(SimPhase::Restore)) {
        return; // the line drops while the settings are being restored
    }
    // "get -foo" finds no handler, but "get" is known, so it gets "Unsupported"; an unknown word
    // gets "?".
    if (const SimHandler* handler = instrument.table.find(command.word, command.option)) {
        (*handler)(instrument, command);
    } else if (instrument.table.knows(command.word)) {
        SimAnswerError(instrument, "Unsupported");
    } else {
        SimAnswerError(instrument, "?");
    }
}

void SimAnswerValue(SimInstrument& instrument, std::string_view value) {
    const std::string_view end = LineEnd(instrument);
    // "OK" goes out as "\rOK\r>" on a CR model and as "\r\nOK\r\n>" on a CR LF model.
    std::string answer(end);
    answer += value;
    answer += end;
    answer += '>';
    instrument.line->send(answer);
}

void SimAnswerVersion(SimInstrument& instrument, std::string_view text) {
    std::string answer("\r");
    answer += text;
    answer += LineEnd(instrument);
    answer += '>';
    instrument.line->send(answer);
}

void SimAnswerOk(SimInstrument& instrument) {
    SimAnswerValue(instrument, "OK");
}

void SimAnswerError(SimInstrument& instrument, std::string_view error) {
    SimAnswerValue(instrument, error);
}

void SimAnswerEmpty(SimInstrument& instrument) {
    instrument.line->send("\r\r>");
}
