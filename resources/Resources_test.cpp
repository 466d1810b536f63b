/*
 * Checks both outcomes of the lookup against the linked table: number 101 must hold a PNG and
 * number 9 must be absent.
 */
#include "resources/Resources.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace talq;

TEST(Resources, FindsEmbeddedIconByNumber)
{
    std::span<const std::uint8_t> icon = loadResource(101);
    // ASSERT ends the test here, so the reads below cannot run past a short span.
    ASSERT_GE(icon.size(), 8u);
    EXPECT_EQ(icon[0], 0x89); // PNG signature
    EXPECT_EQ(icon[1], 'P');
}

TEST(Resources, MissingNumberThrows)
{
    EXPECT_TRUE(findResource(9).empty());
    try {
        loadResource(9);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Character resource missing");
    }
}
