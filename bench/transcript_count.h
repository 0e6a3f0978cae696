#pragma once
// What a simulator's transcript shows of the line, for the benchmarks: bytes
// each way, everything the host sent, and the simulated instrument's own time
// for the loader frames among it.

#include "sim/simulator.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

// What the transcript shows of the line: bytes each way and the host's frames.
struct LineCount {
    std::uint64_t hostBytes = 0;
    std::uint64_t instrumentBytes = 0;
    std::string hostText; // everything the host sent, unescaped
};

inline LineCount ReadTranscript(const std::string& path) {
    LineCount count;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t host = line.find("host> ");
        const std::size_t inst = line.find("inst> ");
        const bool fromHost = host != std::string::npos;
        if (!fromHost && inst == std::string::npos) {
            continue;
        }
        const std::string_view bytes = std::string_view(line).substr((fromHost ? host : inst) + 6);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            char c = bytes[i];
            if (c == '\\' && i + 1 < bytes.size()) {
                const char kind = bytes[++i];
                c = kind == 'r' ? '\r' : kind == 'n' ? '\n' : kind;
                if (kind == 'x') {
                    c = static_cast<char>(
                        std::strtol(std::string(bytes.substr(i + 1, 2)).c_str(), nullptr, 16));
                    i += 2;
                }
            }
            if (fromHost) {
                ++count.hostBytes;
                count.hostText += c;
            } else {
                ++count.instrumentBytes;
            }
        }
    }
    return count;
}

// The simulated instrument's own time for the frames in `hostText`, as it
// counts it: `eraseMs` per erase, `writeUs` per programmed word (whole ms per frame).
inline double DeviceSeconds(const std::string& hostText, const SimConfig& config) {
    std::uint64_t ms = 0;
    std::istringstream frames(hostText);
    std::string frame;
    while (std::getline(frames, frame, '\r')) {
        const std::size_t dot = frame.rfind('.');
        if (frame.empty() || dot == std::string::npos) {
            continue;
        }
        if (frame[0] == 'X') {
            ms += config.eraseMs;
        } else if (frame[0] == 'W' || frame[0] == 'V') {
            ms += (dot - 1) / 4 * config.writeUsPerWord / 1000;
        }
    }
    return static_cast<double>(ms) / 1000.0;
}
