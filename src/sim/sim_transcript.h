#pragma once
// Records every byte on the line, both ways, with the time since the start:
// one line per burst, "  12.345 host> get -ver\r" for what the host sent and
// "  12.351 inst> \rTCD 1.03\r>" for the instrument's answer. Bytes outside the
// printable range are written as C escapes (\r, \n, \xNN), a backslash as \\.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

class SimTranscript {
public:
    // False when the file cannot be created.
    bool open(const std::string& path);
    void close();
    void record(bool fromHost, const std::uint8_t* bytes, std::size_t count);
    // A note of the simulator's own ("line dropped").
    void note(const std::string& text);

private:
    void stamp();

    std::ofstream file_;
    std::chrono::steady_clock::time_point start_;
};
