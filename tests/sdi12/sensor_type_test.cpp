/*
 * Checks the names given to sensor type codes and the life cycle of an Sdi12Context. Creating a
 * context resets its fields and binds the link, and freeing it detaches the link. Operations on a
 * context with no link fail with -10.
 */
#include "sdi12/sdi12_context.h"

#include <gtest/gtest.h>

namespace {

// Codes 124, 126 and 127 all share one name. Any code without a name is written with its number,
// so 0 gives "Unknown Sensor (type 0)".
TEST(SDISensorTypeName, NamesEveryCodeAndTheUnknownOnesByNumber) {
    struct {
        std::uint8_t type;
        const char* name;
    } const cases[] = {
        {122, "4TR Sensor"},
        {124, "TERRO-TE Sensor"},
        {125, "TX-TM Sensor"},
        {126, "TERRO-TE Sensor"},
        {127, "TERRO-TE Sensor"},
        {255, "Unknown Sensor (type 255)"},
        {0, "Unknown Sensor (type 0)"},
    };
    for (const auto& c : cases) {
        // The buffer is sized by kSdiTypeNameSize, which is the capacity SDISensorTypeName is
        // given to write into.
        char name[kSdiTypeNameSize];
        SDISensorTypeName(c.type, name);
        EXPECT_STREQ(name, c.name) << static_cast<int>(c.type);
    }
}

TEST(Sdi12Context, CreateStartsEmptyOnTheLinkAndFreeForgetsIt) {
    DeviceLink link;
    auto* context = new Sdi12Context;
    // The version is preset to a nonzero value so the check after Create proves that Create resets
    // it to 0.
    context->version = 99;
    EXPECT_EQ(Sdi12ContextCreate(context, nullptr, &link), context);
    EXPECT_EQ(context->address, '0');
    EXPECT_TRUE(context->identification.empty());
    EXPECT_TRUE(context->calibration.empty());
    EXPECT_EQ(context->version, 0U);
    EXPECT_EQ(context->link, &link);
    // Freeing with 0 only detaches the link and leaves the object readable. Freeing with 1 ends
    // the object's life; it came from new and nothing else deletes it. A null context is accepted
    // too.
    Sdi12ContextFree(context, 0);
    EXPECT_EQ(context->link, nullptr);
    Sdi12ContextFree(context, 1);
    Sdi12ContextFree(nullptr, 1);
}

TEST(Sdi12Context, OperationsWithoutALinkFailWithoutTouchingAnything) {
    Sdi12Context context;
    Sdi12ContextCreate(&context, nullptr, nullptr);
    EXPECT_EQ(SDIGetSensorVersion(&context), -10);
    // A null context gives the same -10 as a context that has no link.
    EXPECT_EQ(SDIGetSensorVersion(nullptr), -10);
    EXPECT_EQ(SDISendCommand(&context, "?!", nullptr, nullptr, nullptr), -10);
}

} // namespace
