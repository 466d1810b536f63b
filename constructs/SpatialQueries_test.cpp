#include "constructs/SpatialQueries.h"

#include "constructs/Tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace talq;

namespace {

// Every test starts and ends with empty tables and grids.
class Spatial : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        for (std::size_t w = 0; w < worldCount; ++w) {
            definitionTable()[w] = ConstructDefinition();
            obstacleTable()[w].clear();
            buildObstacleGrid(static_cast<World>(w));
            trunkCircleTable()[w].clear();
        }
    }
    static ConstructDefinition& install(World world, std::vector<Obstacle> obstacles = {})
    {
        ConstructDefinition& d = definitionTable()[worldIndex(world)];
        d.bounds = 100;
        obstacleTable()[worldIndex(world)] = std::move(obstacles);
        buildObstacleGrid(world);
        return d;
    }
};

DeckLayout decks(std::vector<DeckTriangle> triangles, std::vector<GardenPost> posts = {})
{
    DeckLayout d;
    d.present = true;
    d.deckTriangles = std::move(triangles);
    d.gardenPosts = std::move(posts);
    buildDeckGrid(d);
    return d;
}

// A flat square of two triangles at height h, half size s.
std::vector<DeckTriangle> square(float h, float s = 20.0f, float thickness = 0.5f)
{
    return {{{-s, h, -s}, {s, h, -s}, {s, h, s}, thickness}, {{-s, h, -s}, {s, h, s}, {-s, h, s}, thickness}};
}

TEST(ObstacleCell, ClampsToTheBorder)
{
    EXPECT_EQ(obstacleCell(0.0f), 36);
    EXPECT_EQ(obstacleCell(15.99f), 36);
    EXPECT_EQ(obstacleCell(16.0f), 37);
    EXPECT_EQ(obstacleCell(-576.0f), 0);
    EXPECT_EQ(obstacleCell(-577.0f), 0);
    EXPECT_EQ(obstacleCell(575.9f), 71);
    EXPECT_EQ(obstacleCell(576.0f), 71);
    EXPECT_EQ(obstacleCell(1e9f), 71);
    EXPECT_EQ(obstacleCell(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST_F(Spatial, ObstaclesAreRegisteredOneMetreWide)
{
    install(World::Timberfall, {{0.0f, 0.0f, 0.0f, 1.0f}, {570.0f, 0.0f, 570.0f, 1.0f}});
    EXPECT_EQ(obstaclesAt(World::Timberfall, Vec3{-15.0f, 0.0f, 15.0f}).size(), 1u); // cells 35 and 36
    EXPECT_TRUE(obstaclesAt(World::Timberfall, Vec3{-17.0f, 0.0f, 0.0f}).empty());   // cell 34
    // A point far outside the grid reads the border cell.
    ASSERT_EQ(obstaclesAt(World::Timberfall, Vec3{5000.0f, 0.0f, 5000.0f}).size(), 1u);
    EXPECT_EQ(obstaclesAt(World::Timberfall, Vec3{5000.0f, 0.0f, 5000.0f})[0].x, 570.0f);
    EXPECT_TRUE(obstaclesAt(static_cast<World>(9), Vec3{}).empty());
    // Rebuilding keeps nothing of the old list.
    obstacleTable()[worldIndex(World::Timberfall)].clear();
    buildObstacleGrid(World::Timberfall);
    EXPECT_TRUE(obstaclesAt(World::Timberfall, Vec3{}).empty());
}

TEST(DeckSurface, EdgesCountWithTheirTolerance)
{
    const DeckTriangle t{{0.0f, 1.0f, 0.0f}, {4.0f, 3.0f, 0.0f}, {0.0f, 1.0f, 4.0f}, 0.5f};
    EXPECT_FLOAT_EQ(deckSurfaceAt(t, Vec3{2.0f, 0.0f, 0.0f}), 2.0f); // on edge a-b
    EXPECT_FLOAT_EQ(deckSurfaceAt(t, Vec3{2.0f, 0.0f, 2.0f}), 2.0f); // on edge b-c
    EXPECT_FLOAT_EQ(deckSurfaceAt(t, Vec3{0.0f, 0.0f, 4.0f}), 1.0f); // corner c
    EXPECT_EQ(deckSurfaceAt(t, Vec3{2.001f, 0.0f, 2.001f}), noGround);
    EXPECT_EQ(deckSurfaceAt(t, Vec3{-0.001f, 0.0f, 1.0f}), noGround);
}

TEST(DeckGrid, GroundIsTheHighestSurfaceWithinTheStep)
{
    std::vector<DeckTriangle> both = square(0.0f);
    for (const DeckTriangle& t : square(3.0f, 5.0f))
        both.push_back(t);
    const DeckLayout d = decks(both);
    EXPECT_EQ(groundHeightAt(d, Vec3{1.0f, 2.5f, 1.0f}, 0.32f), 0.0f);
    EXPECT_EQ(groundHeightAt(d, Vec3{1.0f, 2.7f, 1.0f}, 0.32f), 3.0f);
    EXPECT_EQ(groundHeightAt(d, Vec3{1.0f, -0.5f, 1.0f}, 0.32f), noGround);
    EXPECT_EQ(groundHeightAt(d, Vec3{30.0f, 0.0f, 0.0f}, 0.32f), noGround);
    EXPECT_EQ(groundHeightAt(DeckLayout{}, Vec3{}, 0.32f), noGround);
}

TEST(DeckGrid, RefusesMoreThan360000Entries)
{
    // A deck over the whole room fills 26 x 26 cells; 532 of them give 359,632 entries, and
    // 368 posts of one cell each bring the count to exactly 360,000.
    std::vector<DeckTriangle> wide(
        532, DeckTriangle{{-50.0f, 0.0f, -50.0f}, {50.0f, 0.0f, -50.0f}, {50.0f, 0.0f, 50.0f}, 0.5f});
    std::vector<GardenPost> posts(368, GardenPost{{2.0f, 0.0f, 2.0f}, 0.4f, 1.0f});
    DeckLayout d;
    d.deckTriangles = wide;
    d.gardenPosts = posts;
    EXPECT_NO_THROW(buildDeckGrid(d));
    EXPECT_EQ(d.deckGrid[static_cast<std::size_t>(16 + 16 * deckGridSide)].posts.size(), 368u);
    d.gardenPosts.push_back(posts[0]);
    try {
        buildDeckGrid(d);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid Schematic surface density");
    }
}

TEST(SchematicSpot, PostsAndSlabs)
{
    const DeckLayout d = decks(square(1.0f, 5.0f), {{{0.0f, 0.0f, 0.0f}, 0.5f, 2.0f}});
    // A post blocks a circle that reaches it, unless the mover was nearer before.
    EXPECT_FALSE(schematicSpotFree(d, Vec3{0.6f, 0.0f, 0.0f}, 0.2f, 0.15f));
    EXPECT_TRUE(schematicSpotFree(d, Vec3{0.6f, 0.0f, 0.0f}, 0.2f, 0.15f, Vec3{0.5f, 0.0f, 0.0f}));
    EXPECT_FALSE(schematicSpotFree(d, Vec3{0.6f, 0.0f, 0.0f}, 0.2f, 0.15f, Vec3{0.7f, 0.0f, 0.0f}));
    EXPECT_TRUE(schematicSpotFree(d, Vec3{0.7f, 0.0f, 0.0f}, 0.2f, 0.15f));
    // Above the post's top it does not block; the slab at 1 m then blocks a standing Traveller below it.
    const DeckLayout slab = decks(square(1.0f, 5.0f));
    EXPECT_FALSE(schematicSpotFree(slab, Vec3{2.0f, 0.0f, 2.0f}, 0.3f, 1.8f));
    EXPECT_TRUE(schematicSpotFree(slab, Vec3{2.0f, 0.0f, 2.0f}, 0.3f, 0.4f)); // top 0.4 below the underside 0.5
    EXPECT_TRUE(schematicSpotFree(slab, Vec3{2.0f, 0.7f, 2.0f}, 0.3f, 1.8f)); // within the 0.32 step
    EXPECT_TRUE(schematicSpotFree(slab, Vec3{2.0f, 2.0f, 2.0f}, 0.3f, 1.8f));
}

TEST(SchematicSpot, PortalGroundAndShuttle)
{
    DeckLayout d = decks(square(0.0f));
    d.shuttle = {10.0f, 0.0f, 0.0f};
    d.shuttleSizes = {3.6f, 2.8f, 4.1f};
    d.heights = {-42.0f, -27.0f, -12.0f, 0.0f, 12.0f, 27.0f, 42.0f};
    EXPECT_TRUE(portalGroundClear(d, Vec3{0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(portalGroundClear(d, Vec3{0.0f, 0.1f, 0.0f}));  // ground 0.1 below
    EXPECT_FALSE(portalGroundClear(d, Vec3{0.0f, 0.2f, 0.0f})); // 0.2 above the ring's ground
    EXPECT_FALSE(portalGroundClear(d, Vec3{6.5f, 0.0f, 0.0f})); // inside the shuttle circle
    EXPECT_TRUE(portalGroundClear(d, Vec3{6.3f, 0.0f, 0.0f}));
    EXPECT_FALSE(portalGroundClear(d, Vec3{-19.0f, 0.0f, 0.0f})); // the ring reaches past the deck edge
    // Inside the circle the shuttle stops raise the floor.
    EXPECT_EQ(schematicFloorHeight(d, Vec3{10.0f, 12.0f, 0.0f}, 0.32f), 0.0f);
    EXPECT_EQ(schematicFloorHeight(d, Vec3{10.0f, 41.7f, 0.0f}, 0.32f), 42.0f);
    EXPECT_EQ(schematicFloorHeight(d, Vec3{14.0f, 41.7f, 0.0f}, 0.32f), 0.0f);
}

MarketHall marketHall()
{
    MarketHall hall;
    hall.present = true;
    hall.halfWidth = 36.0f;
    hall.halfDepth = 22.0f;
    hall.cornerCut = 5.0f;
    hall.stairs = {32.2f, 7.4f, 2.55f};
    hall.levels[0].height = -9.0f;
    hall.levels[1].height = 0.0f;
    hall.levels[2].height = 7.0f;
    hall.levels[3].height = 14.0f;
    hall.hallVolumes = {{{0.0f, 0.0f, 0.0f}, {2.0f, 1.0f, 2.0f}}};
    return hall;
}

TEST(MarketSpot, OutlineAndVolumes)
{
    const MarketHall hall = marketHall();
    EXPECT_TRUE(marketSpotFree(hall, Vec3{35.5f, 0.0f, 0.0f}, 0.5f));
    EXPECT_FALSE(marketSpotFree(hall, Vec3{35.6f, 0.0f, 0.0f}, 0.5f));
    // The cut corner: |x| + |z| <= 53 - 1.415 r.
    EXPECT_TRUE(marketSpotFree(hall, Vec3{33.0f, 0.0f, 19.0f}, 0.5f));  // 52 <= 52.2925
    EXPECT_FALSE(marketSpotFree(hall, Vec3{33.0f, 0.0f, 19.5f}, 0.5f)); // 52.5
    // A volume blocks by the distance from its footprint, within its vertical span.
    EXPECT_FALSE(marketSpotFree(hall, Vec3{2.4f, 0.0f, 2.2f}, 0.5f)); // 0.16 + 0.04 < 0.25
    EXPECT_TRUE(marketSpotFree(hall, Vec3{2.4f, 0.0f, 2.4f}, 0.5f));  // 0.32
    EXPECT_TRUE(marketSpotFree(hall, Vec3{1.0f, 1.5f, 1.0f}, 0.5f));  // above its span
}

TEST_F(Spatial, SchematicFloorStepsUpAtMostItsStepHeight)
{
    // A deck at 0 with a 5 m landing at 3 m; the floor under a point 0.32 m or less below the
    // landing is the landing.
    std::vector<DeckTriangle> both = square(0.0f);
    for (const DeckTriangle& t : square(3.0f, 5.0f))
        both.push_back(t);
    struct Case {
        float y, floor;
    } cases[] = {
        {3.0f, 3.0f}, {2.685f, 3.0f}, {2.675f, 0.0f}, {0.5f, 0.0f}, {-0.315f, 0.0f}, {-0.325f, noGround},
    };
    ConstructDefinition& d = install(World::Schematic);
    EXPECT_EQ(floorHeight(World::Schematic, Vec3{1.0f, 2.9f, 1.0f}), 0.0f); // decks off: flat
    d.deckLayout = decks(both);
    for (const Case& c : cases)
        EXPECT_EQ(floorHeight(World::Schematic, Vec3{1.0f, c.y, 1.0f}), c.floor) << c.y;
}

TEST_F(Spatial, BigMarketFloorsStairsAndLevelTies)
{
    install(World::BigMarket).hall = marketHall();
    EXPECT_EQ(floorHeight(World::BigMarket, Vec3{0.0f, -4.5f, 15.0f}), 0.0f); // tie of levels 0 and 1
    EXPECT_EQ(floorHeight(World::BigMarket, Vec3{0.0f, 3.5f, 15.0f}), 0.0f);  // tie of levels 1 and 2
    EXPECT_EQ(floorHeight(World::BigMarket, Vec3{0.0f, 3.6f, 15.0f}), 7.0f);
    EXPECT_EQ(floorHeight(World::BigMarket, Vec3{0.0f, -4.6f, 15.0f}), -9.0f);
    // Stair ramps: outside the stairs' x up to level 2, inside down to level 0.
    EXPECT_FLOAT_EQ(floorHeight(World::BigMarket, Vec3{33.0f, 0.0f, 0.0f}), 3.5f);
    EXPECT_FLOAT_EQ(floorHeight(World::BigMarket, Vec3{-31.0f, 0.0f, 0.0f}), -4.5f);
    EXPECT_FLOAT_EQ(floorHeight(World::BigMarket, Vec3{33.0f, 0.0f, -7.3f}), 7.0f * 14.7f / 14.8f);
    EXPECT_EQ(floorHeight(World::BigMarket, Vec3{33.0f, 0.0f, -7.4f}), 0.0f); // off the ramp: nearest level
    definitionTable()[worldIndex(World::BigMarket)].hall.present = false;
    EXPECT_EQ(floorHeight(World::BigMarket, Vec3{33.0f, 5.0f, 0.0f}), 0.0f);
}

TEST(RampFloor, CountsSurfacesWithinReach)
{
    const std::vector<GalleryRamp> ramps = {{0.0f, 0.0f, 4.0f, 10.0f, 2.0f, 3.0f},
                                            {0.0f, 0.0f, 4.0f, 10.0f, 8.0f, 0.0f}};
    EXPECT_FLOAT_EQ(rampFloorHeight(ramps, Vec3{2.0f, 2.96f, 5.0f}), 3.5f);
    EXPECT_EQ(rampFloorHeight(ramps, Vec3{2.0f, 2.95f, 5.0f}), 0.0f);
    EXPECT_EQ(rampFloorHeight(ramps, Vec3{2.0f, 7.5f, 5.0f}), 8.0f);
    EXPECT_EQ(rampFloorHeight(ramps, Vec3{4.01f, 9.0f, 5.0f}), 0.0f);
    EXPECT_FLOAT_EQ(rampFloorHeight(ramps, Vec3{4.0f, 9.0f, 10.0f}), 8.0f);
}

TEST(FoundryArena, StairsRiseInFourFlights)
{
    FoundryRules f;
    f.floors = {{0.0f, -5.0f, 30.0f, 5.0f, 0.0f, 24.0f, 1}, {-40.0f, -40.0f, 40.0f, 40.0f, -1.0f, 0.0f, 0}};
    EXPECT_FLOAT_EQ(foundryFloorHeight(f, Vec3{5.0f, 6.0f, 0.0f}, 0.0f), 6.0f); // first ramp done
    EXPECT_FLOAT_EQ(foundryFloorHeight(f, Vec3{6.0f, 6.0f, 0.0f}, 0.0f), 6.0f); // landing
    EXPECT_FLOAT_EQ(foundryFloorHeight(f, Vec3{8.0f, 8.0f, 0.0f}, 0.0f), 8.0f); // a third up the second ramp
    EXPECT_FLOAT_EQ(foundryFloorHeight(f, Vec3{29.0f, 24.0f, 0.0f}, 0.0f), 24.0f);
    EXPECT_FLOAT_EQ(foundryFloorHeight(f, Vec3{8.0f, 7.0f, 0.0f}, 0.0f), -1.0f); // the stair is above reach
    EXPECT_FLOAT_EQ(foundryFloorHeight(f, Vec3{-0.5f, 1.0f, 0.0f}, 0.0f), -1.0f);
    EXPECT_FLOAT_EQ(foundryFloorHeight(f, Vec3{-0.5f, 1.0f, 0.0f}, 0.6f), 0.0f); // grown by the margin
    EXPECT_FLOAT_EQ(foundryFloorHeight(f, Vec3{45.0f, 1.0f, 0.0f}, 0.0f), -40.0f);
}

TEST(FoundryArena, WalkableAndEntry)
{
    FoundryRules f;
    f.floors = {{-48.0f, -48.0f, 48.0f, 48.0f, 0.0f, 0.0f, 0}};
    f.solids = {{0.0f, 0.0f, 2.0f, 2.0f, 1.0f, 2.0f}};
    f.sitePositions[3] = {28.0f, 0.0f, -17.0f};
    EXPECT_TRUE(foundryWalkable(f, Vec3{47.5f, 0.0f, 0.0f}, 0.5f));
    EXPECT_FALSE(foundryWalkable(f, Vec3{47.6f, 0.0f, 0.0f}, 0.5f));
    EXPECT_TRUE(foundryWalkable(f, Vec3{45.0f, 0.0f, 44.0f}, 0.1f)); // 89 <= 89.0185
    EXPECT_FALSE(foundryWalkable(f, Vec3{45.0f, 0.0f, 44.1f}, 0.1f));
    EXPECT_FALSE(foundryWalkable(f, Vec3{2.3f, 0.0f, 1.0f}, 0.32f)); // 0.3 from the solid
    EXPECT_TRUE(foundryWalkable(f, Vec3{2.4f, 0.0f, 1.0f}, 0.32f));
    EXPECT_TRUE(foundryWalkable(f, Vec3{2.3f, 3.0f, 1.0f}, 0.32f));  // above the solid
    EXPECT_TRUE(foundryWalkable(f, Vec3{2.3f, -0.8f, 1.0f}, 0.32f)); // band -0.8..1.0 ends at its base
    EXPECT_TRUE(foundryEntryClear(f, Vec3{0.0f, 0.0f, -30.0f}, 0.32f));
    EXPECT_FALSE(foundryEntryClear(f, Vec3{0.0f, 0.02f, -30.0f}, 0.32f)); // floor 0.02 below
    EXPECT_FALSE(foundryEntryClear(f, Vec3{24.7f, 0.0f, -17.0f}, 0.32f)); // East lift square
    EXPECT_TRUE(foundryEntryClear(f, Vec3{24.6f, 0.0f, -17.0f}, 0.32f));
}

TEST(OtherSpots, HospitalAndFactory)
{
    const std::vector<ClinicPartition> walls = {{0.0f, 0.0f, 1.0f, 1.0f}};
    EXPECT_TRUE(hospitalSpotFree(walls, Vec3{43.5f, 0.0f, 10.0f}, 0.5f));
    EXPECT_FALSE(hospitalSpotFree(walls, Vec3{43.6f, 0.0f, 10.0f}, 0.5f));
    EXPECT_FALSE(hospitalSpotFree(walls, Vec3{1.4f, 0.0f, 0.0f}, 0.5f));
    EXPECT_TRUE(hospitalSpotFree(walls, Vec3{1.5f, 0.0f, 0.0f}, 0.5f));
    EXPECT_FALSE(hospitalSpotFree(walls, Vec3{1.3f, 0.0f, 1.3f}, 0.5f)); // 0.18 < 0.25 off the corner
    EXPECT_TRUE(hospitalSpotFree(walls, Vec3{1.4f, 0.0f, 1.4f}, 0.5f));  // 0.32

    const std::vector<VolumeBox> machines = {{{10.0f, 1.0f, 10.0f}, {1.0f, 1.0f, 1.0f}}};
    const std::vector<GalleryRamp> ramps = {{-20.0f, -20.0f, -10.0f, -10.0f, 4.0f, 5.0f}};
    EXPECT_FALSE(factorySpotFree(ramps, machines, Vec3{0.0f, 0.0f, 7.76f}, 0.32f)); // central column
    EXPECT_TRUE(factorySpotFree(ramps, machines, Vec3{0.0f, 0.0f, 7.78f}, 0.32f));
    EXPECT_FALSE(factorySpotFree(ramps, machines, Vec3{32.1f, 0.0f, 0.0f}, 0.32f));
    EXPECT_FALSE(factorySpotFree(ramps, machines, Vec3{11.2f, 0.0f, 10.0f}, 0.32f));
    EXPECT_TRUE(factorySpotFree(ramps, machines, Vec3{11.4f, 0.0f, 10.0f}, 0.32f));
    EXPECT_TRUE(factorySpotFree(ramps, machines, Vec3{11.2f, 3.1f, 10.0f}, 0.32f)); // above the machine
    // Under a sloped gallery (surface 6.5 at z -15) between 4.3 and 5.92 m below it.
    EXPECT_FALSE(factorySpotFree(ramps, machines, Vec3{-15.0f, 4.4f, -15.0f}, 0.32f));
    EXPECT_TRUE(factorySpotFree(ramps, machines, Vec3{-15.0f, 4.2f, -15.0f}, 0.32f));
    EXPECT_TRUE(factorySpotFree(ramps, machines, Vec3{-15.0f, 6.0f, -15.0f}, 0.32f));
}

TEST_F(Spatial, RoomTestReadsTheObstacleCell)
{
    install(World::Timberfall, {{10.0f, 0.0f, 0.0f, 1.0f}});
    EXPECT_TRUE(isSpotFree(World::Timberfall, Vec3{11.5f, 0.0f, 0.0f}, 0.5f)); // touching is free
    EXPECT_FALSE(isSpotFree(World::Timberfall, Vec3{11.49f, 0.0f, 0.0f}, 0.5f));
    EXPECT_TRUE(isSpotFree(World::Timberfall, Vec3{49.5f, 0.0f, 0.0f}, 0.5f));
    EXPECT_FALSE(isSpotFree(World::Timberfall, Vec3{49.51f, 0.0f, 0.0f}, 0.5f));
    // Orbit Pier keeps clear of its centre.
    install(World::OrbitPier);
    EXPECT_TRUE(isSpotFree(World::OrbitPier, Vec3{31.96f, 0.0f, 0.0f}, 0.3f));
    EXPECT_FALSE(isSpotFree(World::OrbitPier, Vec3{31.94f, 0.0f, 0.0f}, 0.3f));
    // Beyond the built-in Worlds only the box test holds.
    EXPECT_TRUE(isSpotFree(static_cast<World>(7), Vec3{16.97f, 0.0f, 28.98f}, 0.3f));
    EXPECT_FALSE(isSpotFree(static_cast<World>(7), Vec3{0.0f, 0.0f, -5.0f}, 0.3f));
    // The Schematic with decks uses its decks, without the room test.
    ConstructDefinition& hub = install(World::Schematic, {{0.0f, 0.0f, 0.0f, 5.0f}});
    EXPECT_FALSE(isSpotFree(World::Schematic, Vec3{1.0f, 0.0f, 1.0f}, 0.3f));
    hub.deckLayout = decks(square(0.0f));
    EXPECT_TRUE(isSpotFree(World::Schematic, Vec3{1.0f, 0.0f, 1.0f}, 0.3f));
    EXPECT_EQ(floorHeight(World::Schematic, Vec3{1.0f, 0.2f, 1.0f}), 0.0f);
    EXPECT_EQ(groundHeightAt(Vec3{30.0f, 0.2f, 1.0f}, 0.32f), noGround);
}

TEST_F(Spatial, FoundrySpotAvoidsTheEastLift)
{
    ConstructDefinition& d = install(World::CrownFoundry);
    d.foundry.sitePositions[3] = {28.0f, 0.0f, -17.0f};
    EXPECT_TRUE(isSpotFree(World::CrownFoundry, Vec3{24.6f, 0.0f, -17.0f}, 0.32f));
    EXPECT_FALSE(isSpotFree(World::CrownFoundry, Vec3{24.7f, 0.0f, -17.0f}, 0.32f));
    EXPECT_EQ(floorHeight(World::CrownFoundry, Vec3{}), -40.0f); // no floors
}

TEST_F(Spatial, CanStandAndStandingSpots)
{
    install(World::Timberfall).spawn = {1.0f, 2.0f, 3.0f};
    EXPECT_TRUE(canStandInWorld(World::Timberfall, Vec3{}));
    EXPECT_FALSE(canStandInWorld(static_cast<World>(7), Vec3{}));
    trunkCircleTable()[worldIndex(World::Timberfall)].push_back({0.0f, 0.0f, 0.0f, 0.38f});
    EXPECT_FALSE(canStandInWorld(World::Timberfall, Vec3{0.8f, 0.0f, 0.0f})); // 0.8 <= 0.808
    EXPECT_TRUE(canStandInWorld(World::Timberfall, Vec3{0.81f, 0.0f, 0.0f}));
    trunkCircleTable()[worldIndex(World::Timberfall)].clear();

    // A zero direction searches around (0, 0, -1); the first candidate lies straight ahead.
    Vec3 spot = findStandingSpot(World::Timberfall, Vec3{0.0f, 5.0f, 0.0f}, Vec3{});
    EXPECT_FLOAT_EQ(spot.x, 0.0f);
    EXPECT_FLOAT_EQ(spot.y, 0.0f);
    EXPECT_FLOAT_EQ(spot.z, -0.85f);
    spot = findStandingSpot(World::Timberfall, Vec3{}, Vec3{0.0f, 3.0f, 2.0f});
    EXPECT_FLOAT_EQ(spot.z, 0.85f);
    // An obstacle ahead moves the spot round the ring: k = 0 stands on it, k = 1 (22.5 degrees)
    // is free but its probe 0.34 m further is not, so k = 2 (45 degrees) is taken.
    install(World::Timberfall, {{0.0f, 0.0f, 1.1f, 0.2f}}).spawn = {1.0f, 2.0f, 3.0f};
    spot = findStandingSpot(World::Timberfall, Vec3{}, Vec3{0.0f, 0.0f, 1.0f});
    EXPECT_NEAR(spot.x, -0.85f * std::sin(0.78539816f), 1e-5f);
    EXPECT_NEAR(spot.z, 0.85f * std::cos(0.78539816f), 1e-5f);
    // No spot in 16 rings: the spawn point.
    spot = findStandingSpot(World::Timberfall, Vec3{200.0f, 0.0f, 0.0f}, Vec3{1.0f, 0.0f, 0.0f});
    EXPECT_EQ(spot, (Vec3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(findStandingSpot(static_cast<World>(8), Vec3{}, Vec3{}), (Vec3{0.0f, 0.0f, 0.0f}));
}

} // namespace
