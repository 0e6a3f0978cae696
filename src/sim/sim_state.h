#pragma once
// What an instrument keeps while it is unplugged: its flash, its settings, the
// program it runs and what its loader did, in a text file. And the flash dump.

#include <string>

struct SimInstrument;

// Writes the state; false when the file cannot be written.
bool SimSaveState(const SimInstrument& instrument, const std::string& path);

// 1 when loaded, 0 when there is no such file, -1 when it is unreadable or
// belongs to another instrument type (the instrument is then left unchanged).
int SimLoadState(SimInstrument& instrument, const std::string& path);

// The whole address space as a flat binary; false when it cannot be written.
bool SimDumpMemory(const SimInstrument& instrument, const std::string& path);
