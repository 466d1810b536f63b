/*
 * Checks the category word of each World and samples the id, file-name and sound-name tables,
 * including values outside the enums.
 */
#include "constructs/World.h"

#include <gtest/gtest.h>

using namespace talq;

TEST(World, CategoriesOfTheWorlds)
{
    struct Case {
        World world;
        const char* word;
    } cases[] = {
        {World::Schematic, "Schematic"},     {World::BigMarket, "Shopping"},  {World::Timberfall, "Work"},
        {World::OrbitPier, "Entertainment"}, {World::CrownFoundry, "Combat"}, {World::StarberryWorks, "Work"},
        {World::Bounceback, "Pleasure"},     {World(7), "Pleasure"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(categoryName(categoryOf(c.world)), c.word) << int(c.world);
        EXPECT_TRUE(categoryMatches(c.world, c.word)) << int(c.world);
    }
    // The comparison is case-sensitive, so the lower-case word fails although Timberfall is a Work
    // world.
    EXPECT_FALSE(categoryMatches(World::Timberfall, "work"));
    EXPECT_EQ(categoryName(RoomCategory(6)), "");
    // Cast to unsigned, -1 becomes 4294967295, so the single upper-bound test in categoryName
    // rejects it too.
    EXPECT_EQ(categoryName(RoomCategory(-1)), "");
}

TEST(World, LookupTables)
{
    EXPECT_EQ(constructIds[worldIndex(World::CrownFoundry)], 1008u);
    EXPECT_EQ(constructIds[worldIndex(World::Bounceback)], 1010u);
    EXPECT_EQ(worldFileNames[worldIndex(World::StarberryWorks)], "starberry-works");
    // The stored name is spelled with a z, unlike the enumerator.
    EXPECT_EQ(soundNames[static_cast<int>(Sound::Materialise)], "materialize");
    EXPECT_EQ(soundNames[static_cast<int>(Sound::Portal)], "portal");
    EXPECT_TRUE(isBuiltInWorld(World::Bounceback));
    EXPECT_FALSE(isBuiltInWorld(World(7)));
    EXPECT_FALSE(isBuiltInWorld(World(-1)));
}
