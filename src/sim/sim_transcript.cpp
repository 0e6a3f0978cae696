/*
 * Keeps a time-stamped record of the line. open sets the clock that every stamp measures from.
 * record escapes one burst into a single line tagged with its direction, and note adds a line of
 * the simulator's own. Both do nothing while the file is closed, and both flush after each line so
 * the file stays current if the process ends.
 */
#include "sim/sim_transcript.h"

#include <cstdio>

bool SimTranscript::open(const std::string& path) {
    // Appending keeps the lines of earlier opens, but start_ is reset, so times after a reopen
    // count from zero again.
    file_.open(path, std::ios::binary | std::ios::app);
    start_ = std::chrono::steady_clock::now();
    return file_.is_open();
}

void SimTranscript::close() {
    if (file_.is_open()) {
        file_.close();
    }
}

void SimTranscript::stamp() {
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start_);
    char text[32];
    // Microseconds become seconds with three decimals, right-aligned in eight columns: 12345678 µs
    // is written as "  12.346 ".
    std::snprintf(text, sizeof text, "%8.3f ", static_cast<double>(elapsed.count()) / 1e6);
    file_ << text;
}

void SimTranscript::record(bool fromHost, const std::uint8_t* bytes, std::size_t count) {
    if (!file_.is_open() || count == 0) {
        return;
    }
    stamp();
    file_ << (fromHost ? "host> " : "inst> ");
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        if (b == '\r') {
            file_ << "\\r";
        } else if (b == '\n') {
            file_ << "\\n";
        } else if (b == '\\') {
            file_ << "\\\\";
        } else if (b < 0x20 || b >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", b);
            file_ << escape;
        } else {
            file_ << static_cast<char>(b);
        }
    }
    file_ << '\n';
    file_.flush();
}

void SimTranscript::note(const std::string& text) {
    if (!file_.is_open()) {
        return;
    }
    stamp();
    file_ << "note: " << text << '\n';
    file_.flush();
}
