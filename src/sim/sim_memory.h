#pragma once
// The instrument's flash as its loader sees it: the information segments and
// the main flash of the type's layout, erased to 0xFF a segment at a time and
// programmed as flash is (a write only clears bits). It also remembers what the
// loader did since the instrument entered it, which decides whether the
// firmware finds its code good after the restart.

#include "sim/sim_model.h"

#include <cstdint>
#include <set>
#include <vector>

enum class SimArea : std::uint8_t { None, Info, Main, Loader };

// What the loader did since the instrument last entered it.
struct SimProgramming {
    std::set<std::uint32_t> erased; // first addresses of the segments erased
    bool wrote = false;             // at least one word programmed
    bool conflict = false;          // a write met bits that were not erased
};

class SimMemory {
public:
    explicit SimMemory(const SimModel& model);

    [[nodiscard]] SimArea areaOf(std::uint32_t address) const;

    // Erases the segment holding `address`; false where the loader may not erase.
    bool eraseSegment(std::uint32_t address);

    // Programs one byte; false outside the information memory and main flash.
    bool program(std::uint32_t address, std::uint8_t value);

    // On entry into the loader: forgets the last session and erases the vector
    // segment, so that an interrupted update restarts into the loader.
    void beginLoaderSession();

    // Erase of every information segment and every main segment of the update
    // range, something written, and no write over unerased bits.
    [[nodiscard]] bool programmingComplete() const;

    // The reset vector; 0xFFFF while the vectors are erased.
    [[nodiscard]] std::uint16_t resetVector() const;

    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    [[nodiscard]] const SimProgramming& programming() const { return programming_; }
    SimProgramming& programming() { return programming_; }

private:
    // First and end address of the segment holding `address` (an erasable area).
    void segmentOf(std::uint32_t address, std::uint32_t* first, std::uint32_t* end) const;

    const SimModel& model_;
    std::vector<std::uint8_t> bytes_;
    SimProgramming programming_;
};
