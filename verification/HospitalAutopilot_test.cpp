/*
 * Checks the straight-walk test, the cell lookup and the planner on small made-up floors, mostly a
 * wall along z = -14 with two doorways. The care state passed in decides which doorway may be
 * used. Planner tests read the route's cells after a call to see what the flood reached, and the
 * last one walks a point through repeated calls to show that the waypoints lead to the goal.
 * Expected values follow from the margins and the 0.5 m grid, so changing either means working
 * them out again.
 */
#include "verification/HospitalAutopilot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace talq {
namespace {

// A wall of depth 0.2 along z = -14 across the whole floor, open only at the doorways of
// rooms 0 (x = -8) and 1 (x = 8), 4.24 m wide each.
CareRules frontWall()
{
    CareRules rules;
    auto span = [&](float x0, float x1) {
        rules.partitions.push_back({(x0 + x1) * 0.5f, -14.0f, (x1 - x0) * 0.5f, 0.1f});
    };
    span(-44.0f, -10.12f);
    span(-5.88f, 5.88f);
    span(10.12f, 44.0f);
    return rules;
}

// The door rows below show what the stage does: at 0 room 0's door is shut, at 2 only the called
// room's door opens, and later stages open the treatment and return doors.
CareState careAt(int stage, int calledRoom = 0, int treatment = 3)
{
    CareState care;
    care.careStage = stage;
    care.calledRoom = calledRoom;
    care.treatment = treatment;
    return care;
}

// Call planHospitalStep first: a fresh route has no cells to index.
std::int32_t cellAt(const HospitalRoute& route, float x, float z)
{
    return route.cells[static_cast<std::size_t>(hospitalCellOf(x, z))];
}

// A unit wall square at the origin.
CareRules block()
{
    CareRules rules;
    rules.partitions.push_back({0.0f, 0.0f, 1.0f, 1.0f});
    return rules;
}

struct SegmentCase {
    std::string name;
    CareRules rules;
    CareState care;
    Vec3 from;
    Vec3 to;
    bool clear;
};

// Each row is a test of its own, so one failing walk does not hide the others.
class SegmentCases : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentCases, TellsWhetherTheStraightWalkIsFree)
{
    const SegmentCase& c = GetParam();
    EXPECT_EQ(hospitalSegmentClear(c.from, c.to, c.rules, c.care), c.clear) << c.name;
}

// The walks past the block start 4 m from it and so get the full margin of 0.465: its grown side
// is at x = 1.465, which x = 1.5 clears and x = 1.4 does not. Tests are named by index because
// GoogleTest does not accept the spaces and apostrophes of the case names; the failure message
// prints the name instead.
INSTANTIATE_TEST_SUITE_P(
    Walls, SegmentCases,
    ::testing::Values(
        SegmentCase{"open floor", CareRules{}, careAt(0), {-20, 0, -30}, {20, 0, -20}, true},
        SegmentCase{"through a wall", block(), careAt(0), {0, 0, -5}, {0, 0, 5}, false},
        SegmentCase{"past a wall beyond the margin", block(), careAt(0), {1.5f, 0, -5}, {1.5f, 0, 5}, true},
        SegmentCase{"past a wall inside the full margin", block(), careAt(0), {1.4f, 0, -5}, {1.4f, 0, 5}, false},
        // Starting 0.1 m from the wall: the margin is 0.296, and even a walk along it is blocked.
        SegmentCase{"along the wall from 0.1 m", block(), careAt(0), {1.05f, 0, 1.1f}, {-3, 0, 1.1f}, false},
        // Starting 0.4 m from the wall the margin is 0.396; the walks end above the wall.
        SegmentCase{
            "closing to 0.398 m from a 0.4 m start", block(), careAt(0), {1.2f, 0, 1.4f}, {-1.2f, 0, 1.398f}, true},
        SegmentCase{
            "closing to 0.39 m from a 0.4 m start", block(), careAt(0), {1.2f, 0, 1.4f}, {-1.2f, 0, 1.39f}, false},
        // From 0.469 m on the margin stays 0.465.
        SegmentCase{
            "closing to 0.47 m from a 0.6 m start", block(), careAt(0), {1.2f, 0, 1.6f}, {-1.2f, 0, 1.47f}, true},
        SegmentCase{
            "closing to 0.46 m from a 0.6 m start", block(), careAt(0), {1.2f, 0, 1.6f}, {-1.2f, 0, 1.46f}, false},
        SegmentCase{"heights do not count", block(), careAt(0), {1.5f, 9, -5}, {1.5f, -9, 5}, true},
        SegmentCase{"shut door", CareRules{}, careAt(0), {-8, 0, -20}, {-8, 0, -8}, false},
        SegmentCase{"called room's door", CareRules{}, careAt(2, 0), {-8, 0, -20}, {-8, 0, -8}, true},
        SegmentCase{"the other room's door", CareRules{}, careAt(2, 1), {-8, 0, -20}, {-8, 0, -8}, false},
        SegmentCase{"treatment door once offered", CareRules{}, careAt(4, 0, 1), {0, 0, 5}, {0, 0, 15}, true},
        SegmentCase{"return door before discharge", CareRules{}, careAt(5, 0, 1), {0, 0, 25}, {0, 0, 33}, false},
        SegmentCase{"return door after discharge", CareRules{}, careAt(6, 0, 1), {0, 0, 25}, {0, 0, 33}, true}),
    [](const ::testing::TestParamInfo<SegmentCase>& info) { return "case" + std::to_string(info.index); });

TEST(HospitalPlanner, PointsBeyondTheFieldLandOnItsRim)
{
    EXPECT_EQ(hospitalCellOf(0.0f, 0.0f), 88 * hospitalFieldSide + 88);
    // 0.24 gives 88.98 and stays in column 88, while -0.26 gives 87.98 and falls to row 87, which
    // pins the rounding border at a quarter metre.
    EXPECT_EQ(hospitalCellOf(0.24f, -0.26f), 87 * hospitalFieldSide + 88);
    // Far east is clamped to column 176 and far north or south to its own rim row, here row 0, so
    // the index is 176 alone.
    EXPECT_EQ(hospitalCellOf(1000.0f, -1000.0f), hospitalFieldSide - 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(hospitalCellOf(nan, nan), 0);
}

// All three starts and the goal lie on the same side of the wall. The route is kept between calls,
// so the later steps reuse the field built by the first.
TEST(HospitalPlanner, GoalInPlainSightIsReturnedOnEveryStep)
{
    HospitalRoute route;
    const CareRules rules = frontWall();
    const Vec3 goal{5.0f, 0.0f, -20.0f};
    for (const Vec3 from : {Vec3{0, 0, -30}, Vec3{2, 0, -26}, Vec3{4.8f, 0, -20.5f}}) {
        const Vec3 w = planHospitalStep(route, careAt(0), rules, from, goal);
        EXPECT_EQ(w, goal);
    }
}

// The wall runs past the free cells at both ends, so the flood from the goal cannot get round it.
// All cells near the start stay unreached, and the planner falls back to the goal.
TEST(HospitalPlanner, ShutDoorLeavesNoRouteAndHeadsStraightForTheGoal)
{
    HospitalRoute route;
    const Vec3 goal{-8.0f, 0.0f, -12.0f};
    EXPECT_EQ(planHospitalStep(route, careAt(0), frontWall(), {-8, 0, -20}, goal), goal);
    EXPECT_EQ(cellAt(route, -8.0f, -20.0f), hospitalCellUnreached);
    EXPECT_EQ(cellAt(route, -8.0f, -14.0f), hospitalCellBlocked);
}

// The three rows lie within 0.5 m of the door line, inside its 0.73 m band. At x = -9.5 the offset
// from the middle is 1.5, and 1.5 + 0.54 just meets the 2.04 limit; at x = -10 it is 2.54 and the
// cell is blocked. Room 1 was not called, so its whole doorway stays blocked.
TEST(HospitalPlanner, CalledRoomOpensOnlyTheMiddleOfItsDoorLine)
{
    HospitalRoute route;
    planHospitalStep(route, careAt(2, 0), frontWall(), {-8, 0, -20}, {-8, 0, -12});
    for (const float z : {-14.5f, -14.0f, -13.5f}) {
        for (float x = -9.5f; x <= -6.5f; x += 0.5f) {
            EXPECT_GE(cellAt(route, x, z), 0) << x << ", " << z;
        }
        EXPECT_EQ(cellAt(route, -10.0f, z), hospitalCellBlocked) << z;
        EXPECT_EQ(cellAt(route, -6.0f, z), hospitalCellBlocked) << z;
        for (float x = 5.5f; x <= 10.5f; x += 0.5f) {
            EXPECT_EQ(cellAt(route, x, z), hospitalCellBlocked) << x << ", " << z;
        }
    }
}

TEST(HospitalPlanner, OuterRowsAndTheRimAreNeverFree)
{
    HospitalRoute route;
    planHospitalStep(route, careAt(0), CareRules{}, {0, 0, 0}, {1, 0, 1});
    for (int i = 0; i < hospitalFieldCells; ++i) {
        const Vec3 c = hospitalCellCentre(i);
        const bool outside = i < hospitalFieldSide || i > hospitalFieldCells - 1 - hospitalFieldSide ||
                             std::fabs(c.x) > 43.46f || std::fabs(c.z) > 43.46f;
        if (outside) {
            ASSERT_EQ(route.cells[static_cast<std::size_t>(i)], hospitalCellBlocked) << i;
        }
    }
    // The last free centres are at 43.0, since 43.5 is beyond 43.46. Reaching two opposite corners
    // shows that the flood covers the floor diagonally from end to end.
    EXPECT_GE(cellAt(route, -43.0f, -43.0f), 0);
    EXPECT_GE(cellAt(route, 43.0f, 43.0f), 0);
}

// The goal is the same in both calls, so only the changed door key can cause the rebuild.
TEST(HospitalPlanner, RebuildsWhenADoorOpens)
{
    HospitalRoute route;
    const CareRules rules = frontWall();
    const Vec3 goal{-8.0f, 0.0f, -12.0f};
    planHospitalStep(route, careAt(1), rules, {-8, 0, -20}, goal);
    EXPECT_EQ(cellAt(route, -8.0f, -14.0f), hospitalCellBlocked);
    const Vec3 w = planHospitalStep(route, careAt(2, 0), rules, {-16, 0, -20}, goal);
    EXPECT_EQ(route.key, hospitalDoorKey(careAt(2, 0)));
    EXPECT_GE(cellAt(route, -8.0f, -14.0f), 0);
    EXPECT_FALSE(w == goal); // the wall hides the goal: a waypoint of the field
}

// The wall blocks the rows at -14.5, -14 and -13.5, so all eight neighbours of the goal's cell are
// blocked and the flood ends at once. The start is four rows away, outside the two-row search, so
// the goal itself comes back.
TEST(HospitalPlanner, GoalInsideAWallGetsOnlyItsOwnCell)
{
    HospitalRoute route;
    const Vec3 goal{0.0f, 0.0f, -14.0f};
    EXPECT_EQ(planHospitalStep(route, careAt(0), frontWall(), {0, 0, -16}, goal), goal);
    int reached = 0;
    for (const std::int32_t v : route.cells) {
        reached += v >= 0 ? 1 : 0;
    }
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(cellAt(route, 0.0f, -14.0f), hospitalCellOf(0.0f, -14.0f));
}

TEST(HospitalPlanner, LooksFarAlongTheRouteWhileTheWalkStaysClear)
{
    // One long wall on z = -14 open only at its east end: from the far west of its south side,
    // the way to a goal just north of it runs some 80 m east along the wall first.
    CareRules rules;
    // The wall spans x = -44 to 40, leaving a gap only between its east end and the rim.
    rules.partitions.push_back({-2.0f, -14.0f, 42.0f, 0.1f});
    HospitalRoute route;
    const Vec3 from{-43.0f, 0.0f, -20.0f};
    const Vec3 goal{-40.0f, 0.0f, -10.0f};
    const Vec3 w = planHospitalStep(route, careAt(0), rules, from, goal);
    EXPECT_TRUE(hospitalSegmentClear(from, w, rules, careAt(0)));
    // Fails if planWalkLimit is set below the length of this stretch, as the climb would then stop
    // short of the wall's end.
    EXPECT_GT(w.x, 40.0f) << w.x << ", " << w.z; // some 167 cells along the route
    // The next cell of the route is out of a straight walk.
    const std::int32_t next = cellAt(route, w.x, w.z);
    // Guards the centre lookup below, which needs a real cell index and not a blocked or unreached
    // mark.
    ASSERT_GE(next, 0);
    EXPECT_FALSE(hospitalSegmentClear(from, hospitalCellCentre(next), rules, careAt(0)));
}

// Walks a point toward each waypoint in 0.2 m steps; every step must stay off the walls.
struct Walk {
    bool arrived = false;
    bool crossedWall = false;
};

// Works only with frontWall, as the crossing test has the wall's line and both doorways written
// into it. 600 steps of 0.2 m allow 120 m of walking, after which the walk counts as not arrived.
Walk walkPlanned(const CareRules& rules, const CareState& care, Vec3 from, Vec3 goal)
{
    HospitalRoute route;
    Walk walk;
    Vec3 p = from;
    for (int i = 0; i < 600 && !walk.arrived; ++i) {
        const Vec3 w = planHospitalStep(route, care, rules, p, goal);
        Vec3 d{w.x - p.x, 0.0f, w.z - p.z};
        const float length = vectorLength(d);
        // Landing on a waypoint within one step avoids overshooting it, and also avoids dividing
        // by a length of zero.
        const Vec3 next = length <= 0.2f ? Vec3{w.x, p.y, w.z} : p + d * (0.2f / length);
        const bool crossesLine = (p.z < -14.0f) != (next.z < -14.0f);
        const float x = (p.x + next.x) * 0.5f;
        // The middle of the step stands for the crossing point and is at most 0.1 m off. Crossings
        // within 1.6 m of a doorway's middle are allowed, slightly more than the 1.5 m the field
        // leaves free.
        if (crossesLine && std::fabs(x + 8.0f) > 1.6f && std::fabs(x - 8.0f) > 1.6f) {
            walk.crossedWall = true;
        }
        p = next;
        // The radius is wider than one step, so the point cannot jump over the goal.
        walk.arrived = std::hypot(p.x - goal.x, p.z - goal.z) < 0.232f;
    }
    return walk;
}

// Both walks share start and goal and differ only in the called room. Through room 0's door the
// way is some 23 m, through room 1's over 50 m, both well within the step limit.
TEST(HospitalPlanner, LeadsAroundTheWallThroughTheOpenDoor)
{
    const Walk walk = walkPlanned(frontWall(), careAt(2, 0), {-20, 0, -20}, {-16, 0, -9});
    EXPECT_TRUE(walk.arrived);
    EXPECT_FALSE(walk.crossedWall);
    const Walk halo = walkPlanned(frontWall(), careAt(2, 1), {-20, 0, -20}, {-16, 0, -9});
    EXPECT_TRUE(halo.arrived); // the long way, through room 1's door
    EXPECT_FALSE(halo.crossedWall);
}

} // namespace
} // namespace talq
