/*
 * Keeps a fixed table of the fifteen instrument types and answers lookups by code word, the list
 * of codes for help texts, and whether a type ends its lines with CR LF. The table has static
 * storage, so a returned model pointer stays valid for the whole run.
 */
#include "sim/sim_model.h"

#include <array>

namespace {

constexpr std::uint32_t k64K = 0x10000;
constexpr std::uint32_t k128K = 0x20000;

// Types 1 to 15 of the instrument catalogue. All share one flash layout
// except the VS4, whose five-digit addresses reach a 128 KiB space and whose
// update leaves the main flash below 0x2100 alone.
constexpr std::array<SimModel, 15> kModels{{
    {"KV3", SimFamily::Logger, 0x1100, 0x1100, 0xF9FF, k64K, 4, 0x1000, 2, 128, 9600},
    {"KV3B", SimFamily::Logger, 0x1100, 0x1100, 0xF9FF, k64K, 4, 0x1000, 2, 128, 9600},
    {"KV30", SimFamily::Logger, 0x1100, 0x1100, 0xF9FF, k64K, 4, 0x1000, 2, 128, 9600},
    {"FH", SimFamily::Logger, 0x1100, 0x1100, 0xF9FF, k64K, 4, 0x1000, 2, 128, 9600},
    {"LH", SimFamily::Logger, 0x1100, 0x1100, 0xF9FF, k64K, 4, 0x1000, 2, 128, 9600},
    {"VLITE", SimFamily::Instrument, 0x1100, 0x1100, 0xF9FF, k64K, 4, 0x1000, 2, 128, 9600},
    {"TP", SimFamily::Instrument, 0x1100, 0x1100, 0xF9FF, k64K, 4, 0x1000, 2, 128, 9600},
    {"CR70", SimFamily::Instrument, 0x1100, 0x1100, 0xF9FF, k64K, 4, 0x1000, 2, 128, 9600},
    {"SM", SimFamily::Instrument, 0x1100, 0x1100, 0xF9FF, k64K, 4, 0x1000, 2, 128, 9600},
    {"TERRO-TE", SimFamily::Sensor, 0x1100, 0x1100, 0xF9FF, k64K, 4, 0x1000, 2, 128, 9600},
    {"SXIG", SimFamily::Instrument, 0x1100, 0x1100, 0xF9FF, k64K, 4, 0x1000, 2, 128, 9600},
    {"R3B", SimFamily::Instrument, 0x1100, 0x1100, 0xF9FF, k64K, 4, 0x1000, 2, 128, 9600},
    {"TCD", SimFamily::CommDevice, 0x1100, 0x1100, 0xF9FF, k64K, 4, 0x1000, 2, 128, 9600},
    {"FC", SimFamily::Instrument, 0x1100, 0x1100, 0xF9FF, k64K, 4, 0x1000, 2, 128, 9600},
    {"VS4", SimFamily::Instrument, 0x1100, 0x2100, 0x1FF00, k128K, 5, 0x1000, 3, 64, 57600},
}};

} // namespace

// Linear search with an exact whole-string compare, so "tcd" or "TCD " gives null.
const SimModel* SimModelOf(std::string_view code) {
    for (const SimModel& model : kModels) {
        if (model.code == code) {
            return &model;
        }
    }
    return nullptr;
}

// Kept by hand in table order, so a type added to kModels must be added here too for help texts to
// show it.
std::string_view SimModelCodes() {
    return "KV3 KV3B KV30 FH LH VLITE TP CR70 SM TERRO-TE SXIG R3B TCD FC VS4";
}

// Only the Instrument family answers in CR LF; loggers, the comm device and the sensor give false.
bool SimUsesCrLf(const SimModel& model) {
    return model.family == SimFamily::Instrument;
}
