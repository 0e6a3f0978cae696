/*
 * Default behaviour for front ends that neither pump events nor track steps.
 */
#include "update/front_end.h"

#include <chrono>
#include <thread>

void UpdateFrontEnd::pump(unsigned maxWaitMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(maxWaitMs));
}

void UpdateFrontEnd::step(UpdateStep /*step*/, std::uint32_t /*done*/, std::uint32_t /*total*/) {}
