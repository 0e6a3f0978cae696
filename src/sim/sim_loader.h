#pragma once
// The resident loader: the unframed entry handshake ("$", "#"), then framed,
// checksummed commands that erase, address, write and program the vectors.

#include "sim/sim_text.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct SimInstrument;

enum class SimLoaderPhase : std::uint8_t {
    Waiting, // answers CR with "$" and "P" with "#"
    Active,  // takes framed commands
};

struct SimLoaderState {
    SimLoaderPhase phase = SimLoaderPhase::Waiting;
    SimLineBuffer line;
    bool haveAddress = false;
    std::uint32_t writeAddress = 0;
    std::uint32_t writes = 0;               // writes answered in this session
    std::map<char, std::uint32_t> received; // commands with a good checksum, by letter
    bool loseAnswer = false;                // the answer to the command at hand gets lost
};

// Longest line the loader keeps: a letter, 512 payload characters, "." and 4 digits.
inline constexpr std::size_t kSimFrameMax = 518;

// Delay between the vectors' answer and the start of the new firmware.
inline constexpr std::uint32_t kSimRestartMs = 300;

// The firmware restarts into the loader on the boot command: the loader
// erases the vector segment and waits for a connection at its own rate.
void SimEnterLoader(SimInstrument& instrument);

// Power-up with the vectors erased, or after being unplugged in the loader:
// waits for a connection, keeping what the interrupted session did.
void SimResumeLoader(SimInstrument& instrument);

void SimLoaderReceive(SimInstrument& instrument, std::uint8_t byte);

// Frame checksum of a letter and its payload: the sum of their character codes
// and of ".", as signed 8-bit values, modulo 65535.
std::int32_t SimFrameChecksum(std::string_view letterAndPayload);
