/*
 * Checks the pier geometry against a small made-up room, so the expected limits can be worked out
 * by hand. The grid tests share a fixture that fills the global Orbit Pier tables and empties them
 * again; the frame, circuit and alert tests need no tables. Most cases sit just inside or just
 * outside a limit, so a changed margin or comparison shows up at once.
 */
#include "verification/PierPlan.h"

#include "constructs/SpatialQueries.h"
#include "constructs/Tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <limits>
#include <string>

namespace talq {
namespace {

// An Orbit Pier room of 100 m with one post of radius 1 m at (40, 0, 0).
struct PierGround : ::testing::Test {
    void SetUp() override
    {
        ConstructDefinition def;
        def.bounds = 100;
        definitionTable()[worldIndex(World::OrbitPier)] = def;
        obstacleTable()[worldIndex(World::OrbitPier)] = {{40.0f, 0.0f, 0.0f, 1.0f}};
        // The grid is built from the obstacle table, so it has to follow the table's change, here
        // and in TearDown. Otherwise later tests in the process could meet the old post.
        buildObstacleGrid(World::OrbitPier);
    }
    void TearDown() override
    {
        definitionTable()[worldIndex(World::OrbitPier)] = ConstructDefinition{};
        obstacleTable()[worldIndex(World::OrbitPier)].clear();
        buildObstacleGrid(World::OrbitPier);
    }
};

TEST(PierFrame, ParkAndWorldCoordinatesAreInverse)
{
    const Vec3 p{3.0f, 2.0f, -7.0f};
    const Vec3 q = worldFromPark(parkFromWorld(p));
    EXPECT_NEAR(q.x, p.x, 1e-5f);
    EXPECT_NEAR(q.y, p.y, 1e-5f);
    EXPECT_NEAR(q.z, p.z, 1e-5f);
    const Vec3 park = parkFromWorld({1.0f, 0.0f, 1.0f}); // the World diagonal is park +z
    EXPECT_NEAR(park.x, 0.0f, 1e-6f);
    EXPECT_NEAR(park.z, 1.4142136f, 1e-5f);
}

TEST(PierGrid, CellsRoundHalvesAwayFromZero)
{
    EXPECT_EQ(pierCellOf({0.0f, 0.0f, 0.0f}), 100 * 201 + 100);
    // Doubled, the point is (0.5, -0.5), which rounds to (1, -1): column 101, row 99. Rounding
    // halves to even would give the centre cell instead.
    EXPECT_EQ(pierCellOf({0.25f, 0.0f, -0.25f}), 99 * 201 + 101);
    EXPECT_EQ(pierCellOf({-50.0f, 0.0f, 50.0f}), 200 * 201 + 0);
    // Doubled, this is 100.6, just past the limit of 100.5.
    EXPECT_EQ(pierCellOf({50.3f, 0.0f, 0.0f}), -1);
    EXPECT_EQ(pierCellOf({0.0f, 0.0f, -51.0f}), -1);
    EXPECT_EQ(pierCellOf({std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f}), -1);
    // -12.3 doubles to -24.6, rounds to -25 and comes back as -12.5; 44.8 goes through 90 to 45.
    const Vec3 c = pierCellCentre(pierCellOf({-12.3f, 0.0f, 44.8f}));
    EXPECT_FLOAT_EQ(c.x, -12.5f);
    EXPECT_FLOAT_EQ(c.z, 45.0f);
}

TEST_F(PierGround, WalkableCellsKeepClearOfTheCentreTheWallsAndThePosts)
{
    struct Case {
        Vec3 p;
        bool walkable;
        bool standable;
    };
    // The wall limits are 49.33 m for walking and 49.68 m for standing. Around the post, whose
    // radius is 1 m, they are 1.67 m and 1.32 m from its centre, so 38.5 at a distance of 1.5 m
    // may be stood on but not walked.
    const Case cases[] = {
        {{0.0f, 0.0f, -40.0f}, true, true},
        {{0.0f, 0.0f, -32.2f}, false, true}, // inside 32.32 m of the centre, outside 31.97 m
        {{0.0f, 0.0f, -31.9f}, false, false},
        {{0.0f, 0.0f, -49.4f}, false, true}, // 0.6 m from the wall
        {{0.0f, 0.0f, -49.7f}, false, false},
        {{38.5f, 0.0f, 0.0f}, false, true}, // 1.5 m from the post centre
        {{38.0f, 0.0f, 0.0f}, true, true},
        {{39.0f, 0.0f, 0.0f}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pierCellWalkable(c.p), c.walkable) << c.p.x << ", " << c.p.z;
        EXPECT_EQ(pierSpotStandable(c.p), c.standable) << c.p.x << ", " << c.p.z;
    }
}

TEST_F(PierGround, PathLeadsAroundTheParkInSingleSteps)
{
    const Vec3 start{0.0f, 0.0f, -40.0f};
    const Vec3 goal{40.0f, 0.0f, 4.0f};
    const auto path = findPierPath(start, goal);
    ASSERT_TRUE(path.has_value());
    ASSERT_FALSE(path->empty());
    EXPECT_EQ(path->back(), pierCellOf(goal));
    // The path leaves out the start cell, so the first step is measured from here.
    int previous = pierCellOf(start);
    for (const int cell : *path) {
        const Vec3 a = pierCellCentre(previous);
        const Vec3 b = pierCellCentre(cell);
        // The larger of the two offsets is compared, which allows diagonal steps but would catch a
        // jump across the grid's edge.
        EXPECT_LE(std::max(std::fabs(a.x - b.x), std::fabs(a.z - b.z)), 0.5f);
        EXPECT_TRUE(pierCellWalkable(b));
        previous = cell;
    }
}

// The goals fail for different reasons: the post's centre, a spot 32.0 m out that is standable but
// not walkable, and a point beyond the grid, which has no cell.
TEST_F(PierGround, GoalInsideAPostOrNearTheCentreHasNoPath)
{
    const Vec3 start{0.0f, 0.0f, -40.0f};
    EXPECT_FALSE(findPierPath(start, {40.0f, 0.0f, 0.0f}).has_value());
    EXPECT_FALSE(findPierPath(start, {0.0f, 0.0f, -32.0f}).has_value());
    EXPECT_FALSE(findPierPath(start, {0.0f, 0.0f, 60.0f}).has_value());
}

TEST(PierCircuit, NeedsTheWholeTrackAndSevenModels)
{
    // Two rows are enough, because the test reads only the first height and the last distance.
    auto track = [](float lastDistance, float firstHeight) {
        std::vector<TrackPoint> rows(2);
        rows.front().position.y = firstHeight;
        rows.back().distance = lastDistance;
        return rows;
    };
    EXPECT_TRUE(pierCircuitComplete(track(690.59f, 4.0f), 7));
    // 0.03 m off is within the 0.05 m tolerance, 0.07 m is not. The height must be above 3.8, so
    // 3.8 itself fails.
    EXPECT_TRUE(pierCircuitComplete(track(690.62f, 4.0f), 7));
    EXPECT_TRUE(pierCircuitComplete(track(690.56f, 4.0f), 7));
    EXPECT_FALSE(pierCircuitComplete(track(690.66f, 4.0f), 7));
    EXPECT_FALSE(pierCircuitComplete(track(690.52f, 4.0f), 7));
    EXPECT_FALSE(pierCircuitComplete(track(690.59f, 3.8f), 7));
    EXPECT_FALSE(pierCircuitComplete(track(690.59f, 4.0f), 6));
    EXPECT_FALSE(pierCircuitComplete({}, 7));
}

TEST(PierAlerts, WritesTheFirstTwentyAndCountsThemAll)
{
    ProximityAlerts alerts;
    std::ostringstream report;
    alerts.probe(report, 3, {1.0f, 2.0f, 1.0f}, 0.7f, 0.63f); // clear
    EXPECT_EQ(alerts.count, 0);
    alerts.probe(report, 3, {1.0f, 2.0f, 1.0f}, 0.25f, 0.63f);
    // The point (1, 2, 1) is reported in park coordinates, hence 0.00 and 1.41.
    EXPECT_EQ(report.str(), "  - Tight clearance on ride 3 at (0.00, 2.00, 1.41), gap 0.25 m\n");
    // With the alert above these make 23, three more than the log writes.
    for (int i = 0; i < 22; ++i) {
        alerts.probe(report, 0, {0.0f, 5.0f, 0.0f}, 0.1f, 0.38f);
    }
    EXPECT_EQ(alerts.count, 23);
    std::size_t lines = 0;
    for (const char c : report.str()) {
        lines += c == '\n' ? 1 : 0;
    }
    EXPECT_EQ(lines, 20u);
}

} // namespace
} // namespace talq
