#pragma once
// The radio module between the host and a logger: passes bytes through, goes
// into its AT command mode on "+++", and wakes a sleeping logger on the wake
// sequence (a long run of carriage returns).

#include "sim/sim_text.h"

#include <cstdint>
#include <string>

struct SimInstrument;

struct SimRadioState {
    bool commandMode = false;
    std::uint32_t pluses = 0; // "+" held back at the start of a line
    bool lineStart = true;
    SimLineBuffer atLine;
    std::uint32_t channel = 1;         // ATHP
    std::uint32_t subchannel = 0;      // ATDT
    bool awake = true;                 // the logger behind the module listens
    std::uint32_t carriageReturns = 0; // heard in a row while asleep
};

// Carriage returns in a row that wake a sleeping logger.
inline constexpr std::uint32_t kSimWakeCarriageReturns = 50;
// A logger that is not configured asleep goes quiet this long after "logout".
inline constexpr std::uint32_t kSimQuietAfterLogoutMs = 1000;

void SimRadioPowerUp(SimInstrument& instrument);
void SimRadioReceive(SimInstrument& instrument, std::uint8_t byte);

// "logout" over the radio: the logger goes quiet without an answer.
void SimRadioLogout(SimInstrument& instrument);
