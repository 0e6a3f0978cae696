#include <gtest/gtest.h>
TEST(SerialWin32, Placeholder) {}
