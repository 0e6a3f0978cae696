#pragma once
// What the simulator knows of each instrument type: its code word, how its
// firmware ends answer lines, and the flash layout and line rate of its loader.

#include <cstdint>
#include <string_view>

enum class SimFamily : std::uint8_t {
    Logger,     // data loggers: "get"/"set" values as CR, value, CR, ">"
    CommDevice, // the comm device: same answer form as the loggers
    Instrument, // measuring instruments: lines end in CR LF
    Sensor,     // the digital sensor, reached through the comm device
};

struct SimModel {
    std::string_view code; // code word of the version answer
    SimFamily family;
    std::uint32_t mainStart;    // first main-flash address
    std::uint32_t flashStart;   // first address that an update erases
    std::uint32_t flashEnd;     // end of the main flash that an update erases
    std::uint32_t addressSpace; // bytes of address space (64 KiB, 128 KiB)
    std::uint8_t addressDigits; // hexadecimal digits of a loader address
    std::uint32_t infoStart;
    std::uint32_t infoSegments;
    std::uint32_t infoSegmentSize;
    std::uint32_t loaderBaud;
};

// Main flash segments are this large and aligned to it.
inline constexpr std::uint32_t kSimMainSegment = 512;
// The loader's own code sits here; it never erases or writes it.
inline constexpr std::uint32_t kSimLoaderAreaStart = 0xFA00;
inline constexpr std::uint32_t kSimLoaderAreaEnd = 0xFE00;
// The top segment holds the interrupt vectors, 16 words from 0xFFE0.
inline constexpr std::uint32_t kSimVectorSegment = 0xFE00;
inline constexpr std::uint32_t kSimVectorStart = 0xFFE0;
inline constexpr std::uint32_t kSimResetVector = 0xFFFE;

// The model of a code word ("TCD", "VS4"; exact, upper case); null when unknown.
const SimModel* SimModelOf(std::string_view code);

// Every model, for help texts.
std::string_view SimModelCodes();

// Whether the family answers in lines that end with CR LF.
bool SimUsesCrLf(const SimModel& model);
