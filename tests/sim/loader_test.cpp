#include "sim/sim_loader.h"
#include "sim/simulator.h"

#include "sim/sim_host.h"

#include <gtest/gtest.h>

namespace {

TEST(LoaderPlaceholder, Builds) {
    EXPECT_EQ(SimFrameChecksum("g"), 0x95);
}

} // namespace
