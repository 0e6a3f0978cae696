#pragma once
// The instrument's end of the serial line: the master side of a
// pseudo-terminal. The simulator also holds the slave open itself, so the
// master never sees a hang-up while the host closes and reopens the port.

#include <cstddef>
#include <cstdint>
#include <string>

class SimPty {
public:
    SimPty() = default;
    ~SimPty() { close(); }
    SimPty(const SimPty&) = delete;
    SimPty& operator=(const SimPty&) = delete;

    // 0 or a negated errno.
    int open();
    // Closes both ends: the host's port sees a hang-up.
    void close();

    [[nodiscard]] bool isOpen() const { return master_ >= 0; }
    [[nodiscard]] int master() const { return master_; }
    [[nodiscard]] const std::string& slavePath() const { return slavePath_; }

    // The rate the host set on its side of the line; 0 when it cannot be read.
    [[nodiscard]] std::uint32_t hostBaud() const;

    // What the host wrote: a count, 0 for nothing now, or a negated errno.
    long read(std::uint8_t* buffer, std::size_t capacity) const;
    // Bytes taken by the line: a count (0 when it is full), or a negated errno.
    long write(const std::uint8_t* bytes, std::size_t count) const;

private:
    int master_ = -1;
    int keeper_ = -1;
    std::string slavePath_;
};
