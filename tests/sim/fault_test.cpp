#include "sim/sim_faults.h"

#include <gtest/gtest.h>

namespace {

TEST(FaultPlaceholder, Builds) {
    SimFaults faults;
    EXPECT_TRUE(SimAddFault(faults, "echo"));
}

} // namespace
