// The texts of an update run against the texts the users know, exactly.
#include "update/update_texts.h"

#include <gtest/gtest.h>

TEST(UpdateTexts, Placeholder) {
    EXPECT_EQ(StatusSuccess(65), "Successfully updated firmware in 65 seconds.");
}
