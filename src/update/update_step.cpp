/*
 * Turns an update step into its name by indexing a fixed table with the enumerator's value.
 */
#include "update/update_step.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 13> kStepNames = {
    "identify", "checks", "save",    "loader", "erase",      "write", "vectors",
    "restart",  "check",  "restore", "clock",  "data-erase", "done",
};

} // namespace

std::string_view UpdateStepName(UpdateStep step) {
    // at() throws for any value past Done.
    return kStepNames.at(static_cast<std::size_t>(step));
}
