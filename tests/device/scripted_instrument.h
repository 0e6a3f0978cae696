#pragma once
// An instrument that answers each command line with whatever the test's
// script says, byte for byte: NUL bytes, unterminated text, oversized answers
// and garbage after the prompt, which no well-behaved instrument would send.

#include "support/scripted_far_end.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class ScriptedInstrument : public ScriptedFarEnd {
public:
    // Gets one received line without its carriage return (empty lines
    // included) and returns the bytes to send back; empty means silence.
    explicit ScriptedInstrument(Script script)
        : ScriptedFarEnd(CommandLine, [script = std::move(script)](const std::string& chunk) {
              return script(WithoutCarriageReturn(chunk));
          }) {}

    // The non-empty lines received so far.
    [[nodiscard]] std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const std::string& chunk : chunks()) {
            std::string line = WithoutCarriageReturn(chunk);
            if (!line.empty()) {
                out.push_back(std::move(line));
            }
        }
        return out;
    }
    [[nodiscard]] int count(const std::string& line) const {
        int n = 0;
        for (const std::string& seen : lines()) {
            n += seen == line ? 1 : 0;
        }
        return n;
    }
    // Every carriage return received, empty lines included.
    [[nodiscard]] int carriageReturns() const {
        int n = 0;
        for (const std::string& chunk : chunks()) {
            n += chunk.back() == '\r' ? 1 : 0;
        }
        return n;
    }
    // Gives the serving thread up to a second to take in `count` of them.
    void awaitCarriageReturns(int count) const {
        for (int i = 0; i < 100 && carriageReturns() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    // A line up to its carriage return; the radio module's escape "+++"
    // comes without one.
    static std::size_t CommandLine(std::string_view pending) {
        const std::size_t end = pending.find('\r');
        if (end != std::string_view::npos) {
            return end + 1;
        }
        return pending == "+++" ? pending.size() : 0;
    }
    static std::string WithoutCarriageReturn(const std::string& chunk) {
        return chunk.back() == '\r' ? chunk.substr(0, chunk.size() - 1) : chunk;
    }
};
