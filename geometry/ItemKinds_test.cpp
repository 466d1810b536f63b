/*
 * Checks the kind rules at their edges, and checks that the weapon table agrees with isWeaponKind,
 * since the two are written separately and a new weapon must be entered in both.
 */
#include "geometry/ItemKinds.h"

#include <gtest/gtest.h>

using namespace talq;

TEST(ItemKinds, ColoursAndTiers)
{
    // Kind -4 has remainder 0, so only the range test rejects it. Kind 28 would take the fourth
    // family colour if it were not excluded.
    struct Case {
        int kind;
        bool weapon, upper;
        std::uint32_t colour;
    } cases[] = {
        {16, true, false, 0xBD92FF},  {17, true, false, 0xBD92FF}, {18, false, true, 0x2ACBFF},
        {19, false, true, 0x2ACBFF},  {21, true, false, 0x64DDFF}, {24, true, false, 0xFFAD44},
        {28, false, false, 0x2ACBFF}, {29, true, false, 0x51FFD2}, {31, false, true, 0x2ACBFF},
        {7, false, false, 0x2ACBFF},  {0, false, false, 0x2ACBFF}, {32, false, false, 0x2ACBFF},
        {-4, false, false, 0x2ACBFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isWeaponKind(c.kind), c.weapon) << c.kind;
        EXPECT_EQ(isUpperTierKind(c.kind), c.upper) << c.kind;
        EXPECT_EQ(itemKindColour(c.kind), c.colour) << c.kind;
    }
}

// The weapon table has one row for each weapon kind and none for anything else.
TEST(ItemKinds, WeaponTableCoversExactlyTheWeapons)
{
    // The sweep runs past both ends of 16..31 to catch stray rows.
    for (int kind = -2; kind < 40; ++kind) {
        const WeaponFacts* row = weaponFacts(kind);
        EXPECT_EQ(row != nullptr, isWeaponKind(kind)) << kind;
        if (row) {
            EXPECT_EQ(row->kind, kind);
            EXPECT_GT(row->cooldown, 0.0f) << kind;
            EXPECT_GT(row->range, 0.0f) << kind;
            EXPECT_GT(row->damage, 0) << kind;
        }
    }
}
