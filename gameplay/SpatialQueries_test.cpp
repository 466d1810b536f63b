/*
 * Pins the edge values of the spatial queries: the last value that still counts and the first that
 * doesn't. Most cases install plain Worlds, change a definition or an obstacle list, then query
 * it. An obstacle list takes effect only after buildObstacleGrid, so the tests call that after
 * each change to the list.
 */
#include "constructs/SpatialQueries.h"

#include "gameplay/TestWorlds.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace talq {
namespace {

TEST(SpatialQueries, GridCellsClampAtTheBorder)
{
    // With 16 m cells from -576, 0 m falls in (0 + 576) / 16 = cell 36; coordinates beyond the
    // border share the outermost cell instead of indexing outside the grid.
    EXPECT_EQ(obstacleCell(-1000.0f), 0);
    EXPECT_EQ(obstacleCell(1000.0f), 71);
    EXPECT_EQ(obstacleCell(0.0f), 36);
    EXPECT_EQ(deckCell(-65.0f), 0);
    EXPECT_EQ(deckCell(63.9f), 31);
}

TEST(SpatialQueries, TriangleEdgeCountsAsOver)
{
    const DeckTriangle t{{0, 1, 0}, {2, 1, 0}, {0, 1, 2}, 0.2f};
    EXPECT_FLOAT_EQ(deckSurfaceAt(t, {1, 0, 1}), 1.0f); // on the long edge
    EXPECT_FLOAT_EQ(deckSurfaceAt(t, {0, 0, 0}), 1.0f);
    // The long edge is x + z = 2, and this point sums to 2.02.
    EXPECT_FLOAT_EQ(deckSurfaceAt(t, {1.01f, 0, 1.01f}), noGround);
}

TEST(SpatialQueries, GroundHeightRespectsTheStep)
{
    testing::installPlainWorlds();
    DeckLayout& layout = testing::installSchematicDecks(10.0f);
    EXPECT_FLOAT_EQ(groundHeightAt(layout, {0, 0, 0}, 0.32f), 0.0f);
    // The limit is -0.4 + 0.32 = -0.08, so the deck at 0 is too high to count as ground.
    EXPECT_FLOAT_EQ(groundHeightAt(layout, {0, -0.4f, 0}, 0.32f), noGround);
    EXPECT_FLOAT_EQ(groundHeightAt(layout, {30, 0, 0}, 0.32f), noGround);
}

TEST(SpatialQueries, DeckGridRefusesTooDenseSurfaces)
{
    DeckLayout layout;
    // Even one entry per square in each of the 32 x 32 deck cells makes 400 x 1,024 = 409,600,
    // above the limit of 360,000.
    for (int i = 0; i < 400; ++i) {
        testing::addDeckSquare(layout, -64.0f, 64.0f, -64.0f, 64.0f, 0.0f);
    }
    try {
        buildDeckGrid(layout);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid Schematic surface density");
    }
}

TEST(SpatialQueries, MarketFloorPrefersLevelOneOnATie)
{
    testing::installPlainWorlds();
    MarketHall& hall = testing::definitionFor(World::BigMarket).hall;
    hall.present = true;
    hall.stairs = {30.0f, 2.0f, 1.0f};
    hall.levels[0].height = -9.0f;
    hall.levels[1].height = 0.0f;
    hall.levels[2].height = 7.0f;
    // The point is 4.5 m from both -9 and 0, and level one wins; at 3.5 it is equally far from 0
    // and 7 with the same outcome.
    EXPECT_FLOAT_EQ(floorHeight(World::BigMarket, {0, -4.5f, 10}), 0.0f);
    EXPECT_FLOAT_EQ(floorHeight(World::BigMarket, {0, 3.6f, 10}), 7.0f);
    EXPECT_FLOAT_EQ(floorHeight(World::BigMarket, {0, 3.5f, 10}), 0.0f);
    EXPECT_FLOAT_EQ(floorHeight(World::BigMarket, {29.5f, 0, 0}), -4.5f); // halfway down the inner stair
}

TEST(SpatialQueries, OrbitPierKeepsClearOfThePier)
{
    testing::installPlainWorlds();
    EXPECT_FALSE(isSpotFree(World::OrbitPier, {31.9f, 0, 0}, 0.3f));
    EXPECT_TRUE(isSpotFree(World::OrbitPier, {32.0f, 0, 0}, 0.3f));
    EXPECT_FALSE(isSpotFree(World::OrbitPier, {49.8f, 0, 0}, 0.3f)); // the room wall
}

TEST(SpatialQueries, ObstaclesAreFoundFromNeighbouringCells)
{
    testing::installPlainWorlds();
    obstacleTable()[worldIndex(World::Timberfall)] = {{15.9f, 0, 0, 0.5f}};
    buildObstacleGrid(World::Timberfall);
    // The point lies in cell 37 and the obstacle's centre in cell 36. Their distance of 0.4 is
    // less than 0.5 + 0.2, while at 16.7 it is 0.8 and the spot is free.
    EXPECT_FALSE(isSpotFree(World::Timberfall, {16.3f, 0, 0}, 0.2f)); // the next cell over
    EXPECT_TRUE(isSpotFree(World::Timberfall, {16.7f, 0, 0}, 0.2f));
}

TEST(SpatialQueries, StandingSpotSearchAndFallback)
{
    testing::installPlainWorlds();
    testing::definitionFor(World::Timberfall).spawn = {1, 0, 2};
    obstacleTable()[worldIndex(World::Timberfall)] = {{0, 0, 0, 0.5f}};
    buildObstacleGrid(World::Timberfall);
    const Vec3 spot = findStandingSpot(World::Timberfall, {0, 0, 0}, {});
    EXPECT_NEAR(spot.z, -0.85f, 1e-5f); // the first ring, straight along (0, 0, -1)
    obstacleTable()[worldIndex(World::Timberfall)] = {{0, 0, 0, 12.0f}};
    buildObstacleGrid(World::Timberfall);
    const Vec3 fallback = findStandingSpot(World::Timberfall, {0, 0, 0}, {1, 0, 0});
    // The 12 m obstacle covers the spawn too, so the fallback is returned without asking whether
    // it is free.
    EXPECT_EQ(fallback, (Vec3{1, 0, 2}));
}

TEST(SpatialQueries, FoundryStairFloor)
{
    FoundryRules rules;
    rules.floors.push_back({0, -5, 30, 5, 0.0f, 24.0f, 1});
    EXPECT_FLOAT_EQ(foundryFloorHeight(rules, {6.4f, 30, 0}, 0), 6.0f);  // one flight done
    EXPECT_FLOAT_EQ(foundryFloorHeight(rules, {8.8f, 30, 0}, 0), 9.0f);  // half the next
    // The stair is at 9 here, above the limit of 5 + 0.68.
    EXPECT_FLOAT_EQ(foundryFloorHeight(rules, {8.8f, 5, 0}, 0), -40.0f); // too far above the point
}

} // namespace
} // namespace talq
