#pragma once
// The instrument's normal firmware: gathers command lines, shows the faults it
// was told to, and hands each line to the handler that its command table holds
// for the line's command word and option. Also the answer forms every handler uses.

#include "sim/sim_text.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

struct SimInstrument;

// One command line as the firmware splits it: "set -baud 3" is the word "set",
// the option "-baud" and the argument "3".
struct SimCommand {
    std::string_view line;
    std::string_view word;
    std::string_view option;   // the second word when it begins with "-"; else empty
    std::string_view argument; // what follows, outer blanks removed
};

SimCommand SimSplitCommand(std::string_view line);

using SimHandler = std::function<void(SimInstrument&, const SimCommand&)>;

// The firmware's commands. A handler is found by word and option; the option
// "*" stands for every option the table has no handler of its own for.
class SimCommandTable {
public:
    void add(std::string_view word, std::string_view option, SimHandler handler);
    [[nodiscard]] const SimHandler* find(std::string_view word, std::string_view option) const;
    [[nodiscard]] bool knows(std::string_view word) const;

private:
    std::map<std::string, SimHandler, std::less<>> handlers_; // "word option"
    std::map<std::string, int, std::less<>> words_;
};

// Longest command line the firmware keeps; longer lines are answered "?".
inline constexpr std::size_t kSimLineMax = 256;

struct SimFirmwareState {
    SimLineBuffer line;
    // "login *2931" was heard and no "logout" since; a restart ends it.
    bool serviceLogin = false;
};

// The firmware starts (power-up or restart): 9600 baud, nothing heard yet.
void SimStartFirmware(SimInstrument& instrument);

// One byte from the host.
void SimFirmwareReceive(SimInstrument& instrument, std::uint8_t byte);

// Runs one command line (without its carriage return) as the firmware does.
void SimFirmwareExecute(SimInstrument& instrument, std::string_view line);

// Answer forms. A value: loggers and the comm device send CR, value, CR, ">";
// the measuring instruments CR LF, value, CR LF, ">".
void SimAnswerValue(SimInstrument& instrument, std::string_view value);
// The version answer starts with a lone CR on every type, so that the text
// before the next CR is exactly the version text.
void SimAnswerVersion(SimInstrument& instrument, std::string_view text);
void SimAnswerOk(SimInstrument& instrument);
// "ERROR", "Unsupported" or "?", in the value form.
void SimAnswerError(SimInstrument& instrument, std::string_view error);
// CR, CR, ">": what an empty value looks like on every type.
void SimAnswerEmpty(SimInstrument& instrument);
