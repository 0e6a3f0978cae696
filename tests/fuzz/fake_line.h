#pragma once
// A serial line without a port, for the fuzz targets: the far end answers
// each write of the host with the next answer of a script, and the clock is
// virtual, so a wait for an answer that never comes costs no time at all.
// Replaces the operating-system backend and the timing functions of the
// transport layer when linked into a program.

#include <string_view>

namespace fake_line {

// Starts a new script: `answers` separated by kSeparator, one per write of
// the host; when they run out the far end stays silent.
void Script(std::string_view answers);

inline constexpr char kSeparator = '\x1e';

// Writes after which the line fails as an unplugged adapter does, so that no
// script keeps an operation busy for long.
inline constexpr unsigned kWritesMax = 1200;

} // namespace fake_line
