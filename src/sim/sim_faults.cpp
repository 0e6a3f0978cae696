/*
 * Turns a fault written as NAME or NAME=VALUE into changes to a SimFaults record, and counts
 * faults down as commands use them. SimAddFault splits the text at its first '=', and Apply picks
 * a branch by name and by whether a value was given, calling parse helpers for counts, phases,
 * loader letters, corruption rates and lost answers. All changes go to a copy that replaces the
 * record only on success, so malformed text leaves the record as it was. The firmware calls
 * SimTakeFault for each command to decide whether a counted fault applies, and SimFaultHelp gives
 * the matching syntax text.
 */
#include "sim/sim_faults.h"

#include <array>
#include <charconv>
#include <string>
#include <utility>

namespace {

struct PhaseName {
    std::string_view name;
    SimPhase phase;
};

// The names accepted by "drop-at". Lookup is a linear, exact and case-sensitive match.
constexpr std::array<PhaseName, 9> kPhases{{
    {"boot", SimPhase::Boot},
    {"connect", SimPhase::Connect},
    {"version", SimPhase::Version},
    {"erase-info", SimPhase::EraseInfo},
    {"erase-flash", SimPhase::EraseFlash},
    {"write", SimPhase::Write},
    {"vectors", SimPhase::Vectors},
    {"restart", SimPhase::Restart},
    {"restore", SimPhase::Restore},
}};

// The loader's command letters, which the loader faults name.
constexpr std::string_view kLoaderLetters = "gX@WV";

// Parses the whole text with std::from_chars. Empty text, a leading '+' or blank, or trailing
// characters as in "5x" fail, and an unsigned T also rejects "-1". With "5x", 5 is still written,
// but only into the copy SimAddFault throws away.
template <typename T>
bool ParseNumber(std::string_view text, T* value) {
    if (text.empty()) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return error == std::errc{} && end == text.data() + text.size();
}

// "NAME" gives every command; "NAME=N" the next N (N at least 1).
bool ParseCount(std::string_view value, bool hasValue, SimFaultCount* count) {
    // A bare name means every command (kSimEvery). "errors=0" and "errors=-2" fail because a given
    // count must be at least 1.
    if (!hasValue) {
        *count = kSimEvery;
        return true;
    }
    SimFaultCount n = 0;
    if (!ParseNumber(value, &n) || n < 1) {
        return false;
    }
    *count = n;
    return true;
}

bool ParsePhase(std::string_view value, SimPhase* phase) {
    for (const PhaseName& entry : kPhases) {
        if (entry.name == value) {
            *phase = entry.phase;
            return true;
        }
    }
    return false;
}

// sensor-post=good, corrupt or undetermined.
bool ParseSensorPost(std::string_view value, SimSensorPost* post) {
    constexpr std::array<std::pair<std::string_view, SimSensorPost>, 3> kVerdicts{{
        {"good", SimSensorPost::Good},
        {"corrupt", SimSensorPost::Corrupt},
        {"undetermined", SimSensorPost::Undetermined},
    }};
    for (const auto& [word, verdict] : kVerdicts) {
        if (word == value) {
            *post = verdict;
            return true;
        }
    }
    return false;
}

// refuse=L or refuse=L:N, L one of the loader's command letters.
bool ParseRefusal(std::string_view value, SimFaults& faults) {
    if (value.empty()) {
        return false;
    }
    // The letter must be one of g X @ W V, case sensitive. "W" refuses every W, "W:3" refuses the
    // next three, and "W3" or "W:" fail.
    const char letter = value[0];
    if (kLoaderLetters.find(letter) == std::string_view::npos) {
        return false;
    }
    SimFaultCount n = kSimEvery;
    if (value.size() > 1) {
        if (value[1] != ':' || !ParseNumber(value.substr(2), &n) || n < 1) {
            return false;
        }
    }
    // Repeating the fault for the same letter replaces its count and does not add to it.
    faults.refuse[letter] = n;
    return true;
}

// RATE or RATE:SEED, RATE from 0 to 1; a seed of 0 works as 1.
bool ParseCorruption(std::string_view value, double* rate, std::uint32_t* seed,
                     std::uint32_t* state) {
    // Without a colon, find returns npos and substr takes the whole text as the rate, while the
    // seed keeps its previous value.
    const std::size_t colon = value.find(':');
    double share = 0.0;
    std::uint32_t chosen = *seed;
    // The negated range test also rejects a NaN rate, which from_chars can parse and which
    // compares false both ways.
    if (!ParseNumber(value.substr(0, colon), &share) || !(share >= 0.0 && share <= 1.0)) {
        return false;
    }
    if (colon != std::string_view::npos && !ParseNumber(value.substr(colon + 1), &chosen)) {
        return false;
    }
    *rate = share;
    *seed = chosen;
    *state = chosen == 0 ? 1 : chosen;
    return true;
}

// lose-answer=L:N, L one of the loader's command letters, N from 1.
bool ParseLostAnswer(std::string_view value, SimFaults& faults) {
    std::uint32_t n = 0;
    // The length check comes first, so value[0] and value[1] are in range. "W:2" marks the answer
    // to the second W command, and a later spec for W replaces it.
    if (value.size() < 3 || kLoaderLetters.find(value[0]) == std::string_view::npos ||
        value[1] != ':' || !ParseNumber(value.substr(2), &n) || n < 1) {
        return false;
    }
    faults.loseAnswer[value[0]] = n;
    return true;
}

bool Apply(std::string_view name, std::string_view value, bool hasValue, SimFaults& f) {
    // Some names take no value ("echo=1" fails), some need one, and the counted ones accept both
    // forms. An unknown name, or a known one in the wrong form, returns false.
    const bool bare = !hasValue;
    if (name == "echo" && bare) {
        f.echo = true;
        return true;
    }
    if (name == "errors") {
        return ParseCount(value, hasValue, &f.errors);
    }
    if (name == "silent") {
        return ParseCount(value, hasValue, &f.silent);
    }
    if (name == "empty") {
        return ParseCount(value, hasValue, &f.empty);
    }
    if (name == "no-loader" && bare) {
        f.noLoader = true;
        return true;
    }
    if (name == "boot-error") {
        return ParseCount(value, hasValue, &f.bootErrors);
    }
    if (name == "refuse" && hasValue) {
        return ParseRefusal(value, f);
    }
    if (name == "corrupt" && hasValue) {
        return ParseCorruption(value, &f.corruptRate, &f.corruptSeed, &f.corruptState);
    }
    if (name == "corrupt-answers" && hasValue) {
        // This local seed is dropped after parsing and only the rate and state are kept, so
        // "corrupt-answers=0.1" always starts its generator at 1.
        std::uint32_t seed = 1;
        return ParseCorruption(value, &f.answerCorruptRate, &seed, &f.answerCorruptState);
    }
    if (name == "lose-answer" && hasValue) {
        return ParseLostAnswer(value, f);
    }
    if (name == "drop-after-writes" && hasValue) {
        // The unsigned parse rejects a sign, and 0 is refused, so this fault needs at least one
        // answered write.
        return ParseNumber(value, &f.dropAfterWrites) && f.dropAfterWrites > 0;
    }
    if (name == "drop-at" && hasValue) {
        SimPhase phase{};
        if (!ParsePhase(value, &phase)) {
            return false;
        }
        // Repeating "drop-at" with other phases adds each of them to the set.
        f.dropAt.insert(phase);
        return true;
    }
    // This comes before the numeric form, which would reject "unreadable".
    if (name == "battery" && value == "unreadable") {
        f.battery = kSimBatteryUnreadable;
        return true;
    }
    if (name == "battery" && hasValue) {
        std::int32_t percent = 0;
        if (!ParseNumber(value, &percent) || percent < 0 || percent > 100) {
            return false;
        }
        f.battery = percent;
        return true;
    }
    if (name == "broken-dataflash" && bare) {
        f.brokenDataFlash = true;
        return true;
    }
    if (name == "corrupt-code" && bare) {
        f.corruptCode = true;
        return true;
    }
    if (name == "sensor-no-loader" && bare) {
        f.sensorNoLoader = true;
        return true;
    }
    if (name == "sensor-silent") {
        return ParseCount(value, hasValue, &f.sensorSilent);
    }
    if (name == "sensor-post" && hasValue) {
        return ParseSensorPost(value, &f.sensorPost);
    }
    if (name == "no-name" && bare) {
        f.noName = true;
        return true;
    }
    if (name == "refuse-serial" && bare) {
        f.refuseSerial = true;
        return true;
    }
    return false;
}

} // namespace

bool SimAddFault(SimFaults& faults, std::string_view spec) {
    const std::size_t equals = spec.find('=');
    const bool hasValue = equals != std::string_view::npos;
    const std::string_view name = spec.substr(0, equals);
    // "echo=" counts as having an empty value: names that take no value reject it, and counted
    // ones fail on the empty number.
    const std::string_view value = hasValue ? spec.substr(equals + 1) : std::string_view{};
    // A parser may write part of its result before failing, so the work is done on a copy.
    SimFaults changed = faults;
    if (!Apply(name, value, hasValue, changed)) {
        return false;
    }
    faults = std::move(changed);
    return true;
}

bool SimTakeFault(SimFaultCount& count) {
    // 0 means none are left. A positive count is used up one per call, so errors=2 answers two
    // commands with "ERROR" and then stops. kSimEvery is never decremented and applies every time.
    if (count == 0) {
        return false;
    }
    if (count > 0) {
        --count;
    }
    return true;
}

std::string_view SimFaultHelp() {
    return "Faults (--fault SPEC, repeatable; N counts the next N commands, without =N every "
           "command):\n"
           "  echo                  echo every command line before its answer\n"
           "  errors[=N]            answer \"ERROR\"\n"
           "  silent[=N]            answer nothing\n"
           "  empty[=N]             answer the empty value (CR CR >)\n"
           "  no-loader             the boot command answers \"QuenBSL MISSING\"\n"
           "  boot-error[=N]        the boot command answers \"ERROR\"\n"
           "  refuse=L[:N]          the loader refuses its command L (g X @ W V) with \"-\"\n"
           "  corrupt=RATE[:SEED]   flip one bit in this share (0 to 1) of the received bytes\n"
           "  corrupt-answers=RATE[:SEED]\n"
           "                        the same for the bytes sent back to the computer\n"
           "  lose-answer=L:N       the loader carries out its N-th command L (g X @ W V)\n"
           "                        but its answer never arrives\n"
           "  drop-after-writes=N   hang up the line once N loader writes were answered\n"
           "  drop-at=PHASE         hang up the line at boot, connect, version, erase-info,\n"
           "                        erase-flash, write, vectors, restart or restore (the\n"
           "                        first \"set\" after a reflash)\n"
           "  battery=P             \"get -batt\" reads P percent (unreadable: no number)\n"
           "  broken-dataflash      \"yes\" answers \"DataFlash FAIL\"\n"
           "  corrupt-code          \"post\" answers \"Code Corrupt!\" after programming\n"
           "  no-name               an uninitialised logger: its name is empty\n"
           "  refuse-serial         \"set -sn\" answers \"ERROR\" (a fixed serial number)\n"
           "  sensor-no-loader      the digital sensor answers \"?B!\" with \"No BSL\"\n"
           "  sensor-silent[=N]     the digital sensor ignores SDI-12 commands\n"
           "  sensor-post=VERDICT   the digital sensor answers \"?post!\" as good, corrupt or\n"
           "                        undetermined, whatever its code\n";
}
