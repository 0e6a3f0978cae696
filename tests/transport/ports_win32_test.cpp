// The Windows port list under wine: tools/test-windows.sh maps simulated
// instruments to QUEN_TEST_PORT and QUEN_TEST_HIGH_PORT (both within COM1 to
// COM16), which probing finds; wine's device-setup interface lists no devices
// for such ports, so only the probed part is checked.

#include "transport/comm_ports.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

const CommPortInfo* Find(const CommPortInfo* list, std::uint32_t count, const std::string& name) {
    const CommPortInfo* end = list + count;
    const CommPortInfo* found = std::find_if(
        list, end, [&](const CommPortInfo& entry) { return entry.portName.view() == name; });
    return found == end ? nullptr : found;
}

TEST(CommPortsWin32, FindAllProbesTheComPortsThatExist) {
    const char* port = std::getenv("QUEN_TEST_PORT");
    const char* high = std::getenv("QUEN_TEST_HIGH_PORT");
    ASSERT_TRUE(port != nullptr && high != nullptr) << "run tools/test-windows.sh";
    std::array<CommPortInfo, 16> list{};
    std::uint32_t count = list.size();
    ASSERT_GE(CommPortEnum(list.data(), &count, true), 0);
    for (const std::string& name : {std::string(port), std::string(high)}) {
        const CommPortInfo* entry = Find(list.data(), count, name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->displayName.view(), name + " Communications Port");
        EXPECT_EQ(entry->portNumber, std::atoi(name.c_str() + 3));
        EXPECT_TRUE(entry->location.empty());
    }
    EXPECT_EQ(Find(list.data(), count, "COM200"), nullptr);
}

} // namespace
