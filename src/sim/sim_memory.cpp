/*
 * Holds one byte per address of the type's address space, erased to 0xFF except for factory
 * content in the information segments, in the first 0x1000 bytes from flashStart and in the vector
 * table. eraseSegment and program change the bytes and record their effect in programming_.
 * beginLoaderSession clears that record and the vector segment. programmingComplete later judges
 * the record against the model's layout, using areaOf and segmentOf to turn addresses into areas
 * and segment bounds.
 */
#include "sim/sim_memory.h"

#include <algorithm>

namespace {

// A recognisable stand-in for the firmware the instrument left the factory with.
std::uint8_t FactoryByte(std::uint32_t address) {
    return static_cast<std::uint8_t>((address * 7U + 3U) ^ (address >> 8U));
}

constexpr std::uint32_t kFactoryCodeBytes = 0x1000;

} // namespace

SimMemory::SimMemory(const SimModel& model) : model_(model), bytes_(model.addressSpace, 0xFF) {
    const std::uint32_t infoEnd = model.infoStart + model.infoSegments * model.infoSegmentSize;
    for (std::uint32_t a = model.infoStart; a < infoEnd; ++a) {
        bytes_[a] = FactoryByte(a);
    }
    for (std::uint32_t a = model.flashStart; a < model.flashStart + kFactoryCodeBytes; ++a) {
        bytes_[a] = FactoryByte(a);
    }
    // Each of the 15 vectors below the reset vector points at flashStart + 2, stored low byte
    // first, while the reset vector itself points at flashStart.
    for (std::uint32_t a = kSimVectorStart; a < kSimResetVector; a += 2) {
        bytes_[a] = static_cast<std::uint8_t>(model.flashStart + 2);
        bytes_[a + 1] = static_cast<std::uint8_t>((model.flashStart + 2) >> 8U);
    }
    bytes_[kSimResetVector] = static_cast<std::uint8_t>(model.flashStart);
    bytes_[kSimResetVector + 1] = static_cast<std::uint8_t>(model.flashStart >> 8U);
}

SimArea SimMemory::areaOf(std::uint32_t address) const {
    const std::uint32_t infoEnd = model_.infoStart + model_.infoSegments * model_.infoSegmentSize;
    // Info is tested first, so an address inside both the information range and the main range
    // counts as Info. Addresses from kSimLoaderAreaStart to kSimLoaderAreaEnd count as Loader even
    // above mainStart, which keeps eraseSegment and program off them.
    if (address >= model_.infoStart && address < infoEnd) {
        return SimArea::Info;
    }
    if (address >= kSimLoaderAreaStart && address < kSimLoaderAreaEnd) {
        return SimArea::Loader;
    }
    if (address >= model_.mainStart && address < model_.addressSpace) {
        return SimArea::Main;
    }
    return SimArea::None;
}

void SimMemory::segmentOf(std::uint32_t address, std::uint32_t* first, std::uint32_t* end) const {
    // An information segment is found by rounding down from infoStart: with infoStart 0x1000 and
    // 64-byte segments, 0x1050 gives 0x1040 to 0x1080.
    if (areaOf(address) == SimArea::Info) {
        *first = model_.infoStart +
                 (address - model_.infoStart) / model_.infoSegmentSize * model_.infoSegmentSize;
        *end = *first + model_.infoSegmentSize;
        return;
    }
    // Main segments round down to 512 bytes and start no lower than mainStart: with mainStart
    // 0x1100, 0x1150 gives 0x1100 to 0x1200.
    const std::uint32_t aligned = address & ~(kSimMainSegment - 1);
    *first = std::max(aligned, model_.mainStart);
    *end = aligned + kSimMainSegment;
}

bool SimMemory::eraseSegment(std::uint32_t address) {
    const SimArea area = areaOf(address);
    if (area != SimArea::Info && area != SimArea::Main) {
        return false;
    }
    std::uint32_t first = 0;
    std::uint32_t end = 0;
    segmentOf(address, &first, &end);
    std::fill(bytes_.begin() + first, bytes_.begin() + end, 0xFF);
    // The key is the segment's first address, which programmingComplete looks up.
    programming_.erased.insert(first);
    return true;
}

bool SimMemory::program(std::uint32_t address, std::uint8_t value) {
    const SimArea area = areaOf(address);
    if (area != SimArea::Info && area != SimArea::Main) {
        return false;
    }
    std::uint8_t& cell = bytes_[address];
    // Programming can only clear bits, so a 1 over a cleared bit is a conflict: cell 0xF0 given
    // 0x0F becomes 0x00 and sets conflict.
    if ((cell & value) != value) {
        programming_.conflict = true;
    }
    cell &= value;
    programming_.wrote = true;
    return true;
}

void SimMemory::beginLoaderSession() {
    programming_ = SimProgramming{};
    std::fill(bytes_.begin() + kSimVectorSegment,
              bytes_.begin() + kSimVectorSegment + kSimMainSegment, 0xFF);
}

bool SimMemory::programmingComplete() const {
    if (!programming_.wrote || programming_.conflict) {
        return false;
    }
    for (std::uint32_t i = 0; i < model_.infoSegments; ++i) {
        if (programming_.erased.count(model_.infoStart + i * model_.infoSegmentSize) == 0) {
            return false;
        }
    }
    // Walks the update range a segment at a time, jumping from the loader area to 0x10000 so that
    // the loader and vector segments are never demanded.
    for (std::uint32_t a = model_.flashStart; a < model_.flashEnd;) {
        if (a >= kSimLoaderAreaStart && a < 0x10000) {
            a = 0x10000;
            continue;
        }
        std::uint32_t first = 0;
        std::uint32_t end = 0;
        segmentOf(a, &first, &end);
        if (programming_.erased.count(first) == 0) {
            return false;
        }
        a = end;
    }
    return true;
}

// Stored low byte first, so bytes 0x00 and 0x11 give 0x1100.
std::uint16_t SimMemory::resetVector() const {
    return static_cast<std::uint16_t>(bytes_[kSimResetVector] |
                                      (bytes_[kSimResetVector + 1] << 8U));
}
