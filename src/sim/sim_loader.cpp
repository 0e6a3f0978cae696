/*
 * Plays the resident loader, a small state machine held in instrument.loader. While Waiting it
 * answers CR with "$" and, on "P", switches to Active and answers "#". In Active it gathers bytes
 * into lines of at most kSimFrameMax characters, checks each line's frame shape and checksum, and
 * dispatches on its first letter: "g" reports the version, "X" erases a segment, "@" sets the
 * write address, "W" programs words at that address and moves it forward, and "V" programs the
 * vectors and restarts into the firmware. "W" is refused until "@" has set an address. Faults can
 * drop the line at given phases, lose an answer or refuse a command.
 */
#include "sim/sim_loader.h"

#include "sim/sim_instrument.h"
#include "sim/sim_text.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr std::uint8_t kCarriageReturn = '\r';
constexpr std::size_t kChecksumDigits = 4;
constexpr std::size_t kVectorWords = 16;
// 512 hexadecimal characters make 128 words. With a letter, ".", and 4 digits, that gives
// kSimFrameMax of 518.
constexpr std::size_t kWriteMax = 512; // hexadecimal characters of one write

// Hexadecimal digits only (either case); false for anything else or an empty text.
bool ReadHex(std::string_view digits, std::uint32_t* value) {
    // At most 8 digits, so any accepted text fits in 32 bits.
    return SimReadHex(digits, 8, value);
}

bool IsUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// A frame: letter, payload, ".", four upper-case hexadecimal digits.
bool HasFrameShape(std::string_view line) {
    // The shortest frame has 6 characters: a letter, an empty payload, ".", and 4 digits. The dot
    // must sit just before the last four characters.
    if (line.size() < 2 + kChecksumDigits || line[line.size() - kChecksumDigits - 1] != '.') {
        return false;
    }
    for (std::size_t i = line.size() - kChecksumDigits; i < line.size(); ++i) {
        if (!IsUpperHex(line[i])) {
            return false;
        }
    }
    return true;
}

// Sends a loader answer, unless a fault loses it on the way.
void Reply(SimInstrument& instrument, std::string_view answer, std::uint32_t delayMs = 0) {
    // exchange clears the flag as it reads it, so one fault loses exactly one answer.
    if (std::exchange(instrument.loader.loseAnswer, false)) {
        return;
    }
    instrument.line->send(answer, delayMs);
}

void Answer(SimInstrument& instrument, bool accepted, std::uint32_t delayMs = 0) {
    Reply(instrument, accepted ? "+\r" : "-\r", delayMs);
}

std::uint32_t EraseDelay(const SimInstrument& instrument) {
    return instrument.config.pace ? instrument.config.eraseMs : 0;
}

std::uint32_t WriteDelay(const SimInstrument& instrument, std::size_t words) {
    if (!instrument.config.pace) {
        return 0;
    }
    // Integer division truncates. For example, 128 words at 75 µs per word is 9600 µs, which gives
    // a 9 ms delay.
    return static_cast<std::uint32_t>(words * instrument.config.writeUsPerWord / 1000);
}

// An address of the type's width (4 or 5 digits).
bool ReadAddress(const SimInstrument& instrument, std::string_view payload,
                 std::uint32_t* address) {
    // The digit count must match exactly. On a 4-digit type "0FFF0" is refused even when its value
    // is in range.
    return payload.size() == instrument.model.addressDigits && ReadHex(payload, address) &&
           *address < instrument.model.addressSpace;
}

void SendVersion(SimInstrument& instrument) {
    char answer[32];
    // With the default loader version 12, the answer is "+12+\r".
    std::snprintf(answer, sizeof answer, "+%d+\r",
                  static_cast<int>(instrument.config.loaderVersion));
    Reply(instrument, answer);
}

void Erase(SimInstrument& instrument, std::string_view payload) {
    std::uint32_t address = 0;
    if (!ReadAddress(instrument, payload, &address)) {
        Answer(instrument, false);
        return;
    }
    const SimArea area = instrument.memory.areaOf(address);
    // The fault phase depends on the segment's area. A drop returns before the erase, so memory
    // stays as it was and no answer is sent.
    if (instrument.dropAt(area == SimArea::Info ? SimPhase::EraseInfo : SimPhase::EraseFlash)) {
        return;
    }
    const bool erased = instrument.memory.eraseSegment(address);
    // Erasing the information memory also forgets the settings kept there.
    if (erased && area == SimArea::Info) {
        SimForgetInfoSettings(instrument);
    }
    // Only a successful erase takes the paced erase time.
    Answer(instrument, erased, erased ? EraseDelay(instrument) : 0);
}

void SetAddress(SimInstrument& instrument, std::string_view payload) {
    std::uint32_t address = 0;
    // An address that fails to parse maps to None. Only Info and Main are accepted; any other area
    // is refused and leaves the previous address in place.
    const SimArea area = ReadAddress(instrument, payload, &address)
                             ? instrument.memory.areaOf(address)
                             : SimArea::None;
    const bool accepted = area == SimArea::Info || area == SimArea::Main;
    if (accepted) {
        // The address persists until the next "@" or until a new loader state is created. Each "W"
        // moves it forward.
        instrument.loader.writeAddress = address;
        instrument.loader.haveAddress = true;
    }
    Answer(instrument, accepted);
}

// Words of 4 hexadecimal digits, most significant first; stored little-endian.
bool ReadWords(std::string_view payload, std::vector<std::uint16_t>* words) {
    // Each word takes exactly 4 digits, so an empty payload or one whose length is not a multiple
    // of 4 is malformed.
    if (payload.empty() || payload.size() % 4 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < payload.size(); i += 4) {
        std::uint32_t word = 0;
        if (!ReadHex(payload.substr(i, 4), &word)) {
            return false;
        }
        // For example, "1234" gives 0x1234, which Program stores as 0x34 and then 0x12.
        words->push_back(static_cast<std::uint16_t>(word));
    }
    return true;
}

// Programs the words at `address`, all or none.
bool Program(SimInstrument& instrument, std::uint32_t address,
             const std::vector<std::uint16_t>& words) {
    SimMemory& memory = instrument.memory;
    // end is one past the last byte. For example, 3 words at 0x1000 cover 0x1000 through 0x1005,
    // so end is 0x1006.
    const std::uint32_t end = address + static_cast<std::uint32_t>(words.size() * 2);
    for (std::uint32_t a = address; a < end; ++a) {
        // The whole range is checked before any byte is programmed, so a refused write leaves
        // memory unchanged. Addresses past the address space count as None before areaOf is asked.
        const SimArea area = a < instrument.model.addressSpace ? memory.areaOf(a) : SimArea::None;
        if (area != SimArea::Info && area != SimArea::Main) {
            return false;
        }
    }
    std::uint32_t a = address;
    for (const std::uint16_t word : words) {
        memory.program(a++, static_cast<std::uint8_t>(word));
        memory.program(a++, static_cast<std::uint8_t>(word >> 8U));
    }
    return true;
}

void Write(SimInstrument& instrument, std::string_view payload) {
    SimLoaderState& state = instrument.loader;
    std::vector<std::uint16_t> words;
    if (!state.haveAddress || payload.size() > kWriteMax || !ReadWords(payload, &words)) {
        Answer(instrument, false);
        return;
    }
    // A drop here comes before programming, so the interrupted frame leaves no trace in memory.
    if (instrument.dropAt(SimPhase::Write)) {
        return;
    }
    if (!Program(instrument, state.writeAddress, words)) {
        Answer(instrument, false);
        return;
    }
    // Moving the address forward lets consecutive "W" frames fill memory contiguously without
    // another "@".
    state.writeAddress += static_cast<std::uint32_t>(words.size() * 2);
    ++state.writes;
    Answer(instrument, true, WriteDelay(instrument, words.size()));
    // The count is per session, and the fault clears itself after it fires. The answer is queued
    // first, and drop(true) lets it drain before hanging up.
    if (instrument.faults.dropAfterWrites != 0 &&
        state.writes >= instrument.faults.dropAfterWrites) {
        instrument.faults.dropAfterWrites = 0;
        instrument.line->drop(true);
    }
}

// Programs the 16 vectors at the top of the first 64 KiB, then restarts into
// the new firmware, which finds its code good only after a complete update.
void Vectors(SimInstrument& instrument, std::string_view payload) {
    std::vector<std::uint16_t> words;
    // There are 16 words of 4 digits each, so the payload must be exactly 64 characters.
    if (payload.size() != kVectorWords * 4 || !ReadWords(payload, &words)) {
        Answer(instrument, false);
        return;
    }
    if (instrument.dropAt(SimPhase::Vectors)) {
        return;
    }
    Program(instrument, kSimVectorStart, words);
    Answer(instrument, true, WriteDelay(instrument, words.size()));
    // The new firmware reports good code only if every expected segment was programmed and no
    // corruptCode fault is set.
    instrument.codeGood = instrument.memory.programmingComplete() && !instrument.faults.corruptCode;
    instrument.reflashed = true;
    instrument.version = instrument.nextVersion;
    // Off makes SimDeliver discard bytes during the restart delay. If a Restart drop fires, the
    // instrument stays Off.
    instrument.mode = SimMode::Off;
    instrument.line->after(kSimRestartMs, [&instrument] {
        if (!instrument.dropAt(SimPhase::Restart)) {
            SimStartFirmware(instrument);
        }
    });
}

void Execute(SimInstrument& instrument, std::string_view line) {
    // HasFrameShape guarantees the length, so the body is the letter and payload without "." and
    // the digits.
    const std::string_view body = line.substr(0, line.size() - kChecksumDigits - 1);
    std::uint32_t sent = 0;
    // The frame shape already ensures four upper-case hexadecimal digits, so this read cannot
    // fail.
    ReadHex(line.substr(line.size() - kChecksumDigits), &sent);
    // A bad checksum is refused before the letter is counted, so it does not advance the
    // lose-answer ordinal.
    if (SimFrameChecksum(body) != static_cast<std::int32_t>(sent)) {
        Answer(instrument, false);
        return;
    }
    const char letter = body[0];
    const std::string_view payload = body.substr(1);
    const auto lost = instrument.faults.loseAnswer.find(letter);
    // The count is per letter and starts at 1. A lose-answer fault for "W" at 3, for example,
    // loses the answer to the third good "W" of the session.
    const std::uint32_t count = ++instrument.loader.received[letter];
    instrument.loader.loseAnswer =
        lost != instrument.faults.loseAnswer.end() && lost->second == count;
    const auto refusal = instrument.faults.refuse.find(letter);
    // Refusals are checked after counting, so a refused command still takes its place in the
    // per-letter count.
    if (refusal != instrument.faults.refuse.end() && SimTakeFault(refusal->second)) {
        Answer(instrument, false);
        return;
    }
    switch (letter) {
    case 'g':
        if (!instrument.dropAt(SimPhase::Version)) {
            // A "g" frame with any payload is refused.
            payload.empty() ? SendVersion(instrument) : Answer(instrument, false);
        }
        break;
    case 'X':
        Erase(instrument, payload);
        break;
    case '@':
        SetAddress(instrument, payload);
        break;
    case 'W':
        Write(instrument, payload);
        break;
    case 'V':
        Vectors(instrument, payload);
        break;
    default:
        Answer(instrument, false);
        break;
    }
}

// A complete line while connected.
void ActiveLine(SimInstrument& instrument, std::string_view line, bool overflow) {
    // Clearing the flag here stops a pending lost answer from carrying over to overflowed or
    // unframed lines.
    instrument.loader.loseAnswer = false;
    if (overflow) {
        Answer(instrument, false);
    } else if (HasFrameShape(line)) {
        Execute(instrument, line);
    } else if (!line.empty() && line[0] == 'g') {
        // The version letter without a frame: "get -ver" from a host that takes
        // the loader for the firmware learns that the loader is listening.
        SendVersion(instrument);
    } else {
        // An empty line, or any other unframed line not starting with "g", gets "?".
        instrument.line->send("?\r"); // an empty line, the boot command: already connected
    }
}

} // namespace

std::int32_t SimFrameChecksum(std::string_view letterAndPayload) {
    // The sum starts with the code of ".", since the dot counts in the checksum. For example, "g"
    // gives 46 + 103 = 149, which is sent as "0095".
    std::int32_t sum = '.';
    for (const char c : letterAndPayload) {
        sum += static_cast<std::int8_t>(c);
    }
    return sum % 65535;
}

void SimEnterLoader(SimInstrument& instrument) {
    // The session begins first, then the loader waits at its own rate.
    instrument.memory.beginLoaderSession();
    SimResumeLoader(instrument);
}

void SimResumeLoader(SimInstrument& instrument) {
    instrument.mode = SimMode::Loader;
    instrument.baud = instrument.model.loaderBaud;
    // A fresh state means Waiting, no address and zeroed counters. Memory is not touched, so a
    // resumed session keeps what was already programmed.
    instrument.loader = SimLoaderState{};
}

void SimLoaderReceive(SimInstrument& instrument, std::uint8_t byte) {
    SimLoaderState& state = instrument.loader;
    if (state.phase == SimLoaderPhase::Waiting) {
        // Each CR gets its own "$", and any other byte except "P" is ignored while Waiting.
        if (byte == kCarriageReturn) {
            instrument.line->send("$");
        } else if (byte == 'P' && !instrument.dropAt(SimPhase::Connect)) {
            state.phase = SimLoaderPhase::Active;
            instrument.line->send("#");
        }
        return;
    }
    // Nothing happens until the buffer reports a complete line.
    if (!state.line.add(byte, kSimFrameMax)) {
        return;
    }
    bool overflow = false;
    const std::string line = state.line.take(&overflow);
    ActiveLine(instrument, line, overflow);
}
