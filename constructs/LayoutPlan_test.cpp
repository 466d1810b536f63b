#include "constructs/LayoutPlan.h"
#include "constructs/Tables.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace talq;

namespace {

int accentCount(const LayoutPlan& plan)
{
    int n = 0;
    for (const PlanTriangle& t : plan.triangles)
        n += t.accent;
    return n;
}

} // namespace

TEST(LayoutPlan, SameRequestGivesSameObject)
{
    const LayoutPlan& a = cachedLayoutPlan(3, planOccupancy, 1);
    const LayoutPlan& b = cachedLayoutPlan(3, planOccupancy, 1);
    EXPECT_EQ(&a, &b);
    // Later insertions do not move earlier plans.
    for (int count = 0; count < 65; ++count)
        cachedLayoutPlan(3, planOccupancy, count);
    EXPECT_EQ(&cachedLayoutPlan(3, planOccupancy, 1), &a);
    EXPECT_NE(&cachedLayoutPlan(3, planOccupancy, 2), &a);
    EXPECT_NE(&cachedLayoutPlan(2, planOccupancy, 1), &a);
}

TEST(LayoutPlan, CountMattersOnlyForOccupancy)
{
    EXPECT_EQ(&cachedLayoutPlan(1, planCategory, 0), &cachedLayoutPlan(1, planCategory, 7));
    EXPECT_EQ(&cachedLayoutPlan(1, planDanger, 0), &cachedLayoutPlan(1, planDanger, 2));
    // Type 3 always shows the World's places (2), whatever the caller passes.
    const LayoutPlan& places = cachedLayoutPlan(4, planPlaces, 0);
    EXPECT_EQ(&places, &cachedLayoutPlan(4, planPlaces, 9));
    EXPECT_EQ(places.triangles.size(), buildLayoutPlan(4, planPlaces, 2).triangles.size());
}

TEST(LayoutPlan, TriangleCountsPerPicture)
{
    // disc 16, rectangle and bar 2, fan of n points n - 2; a digit point is a disc and every
    // continuing point adds a bar.
    struct Case {
        int world, type, variant;
        std::size_t triangles;
        int accents;
    } cases[] = {
        {0, planCategory, 0, 5, 2},    // Schematic house
        {1, planCategory, 0, 80, 6},   // Shopping stall
        {2, planCategory, 0, 14, 2},   // Work toolbox
        {3, planCategory, 0, 182, 16}, // Entertainment wheel
        {4, planCategory, 0, 8, 0},    // Combat swords
        {6, planCategory, 0, 33, 0},   // Pleasure heart
        {0, planDanger, 0, 10, 4},     // safe shield
        {4, planDanger, 0, 19, 18},    // danger triangle
        {0, planOccupancy, 1, 107, 0}, // person and "1"
        {0, planOccupancy, 9, 21 + 10 * 16 + 9 * 2, 0},
        {0, planOccupancy, 10, 267, 0}, // two digits from 10 on
        {0, planPlaces, 2, 205, 0},     // three people and "2"
    };
    // The danger picture follows the installed definition, as Crown Foundry's "access" line sets it.
    definitionTable()[4].danger = true;
    for (const Case& c : cases) {
        LayoutPlan plan = buildLayoutPlan(c.world, c.type, c.variant);
        EXPECT_EQ(plan.triangles.size(), c.triangles) << c.world << " " << c.type << " " << c.variant;
        EXPECT_EQ(accentCount(plan), c.accents) << c.world << " " << c.type;
    }
    definitionTable()[4].danger = false;
}

TEST(LayoutPlan, AllCornersFlatAndFinite)
{
    for (int world = 0; world < 7; ++world)
        for (int type = 0; type < 4; ++type)
            for (const PlanTriangle& t : cachedLayoutPlan(world, type, 2).triangles)
                for (const Vec3& p : {t.a, t.b, t.c}) {
                    EXPECT_EQ(p.z, 0.0f);
                    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
                }
}

TEST(LayoutPlan, Primitives)
{
    LayoutPlan plan;
    const Vec3 two[] = {{0, 0, 0}, {1, 1, 0}};
    addLayoutFan(plan, two, 0);
    EXPECT_TRUE(plan.triangles.empty());

    const Vec3 five[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}};
    addLayoutFan(plan, five, 1);
    ASSERT_EQ(plan.triangles.size(), 3u);
    EXPECT_EQ(plan.triangles[2].a, five[0]);
    EXPECT_EQ(plan.triangles[2].b, five[3]);
    EXPECT_EQ(plan.triangles[2].c, five[4]);
    EXPECT_EQ(plan.triangles[2].accent, 1);

    // A horizontal bar of width 2 is the rectangle one unit either side of its axis.
    plan.triangles.clear();
    addLayoutBar(plan, 1, 5, 4, 5, 2, 0);
    ASSERT_EQ(plan.triangles.size(), 2u);
    EXPECT_EQ(plan.triangles[0].a, (Vec3{1, 4, 0}));
    EXPECT_EQ(plan.triangles[0].b, (Vec3{1, 6, 0}));
    EXPECT_EQ(plan.triangles[0].c, (Vec3{4, 6, 0}));
    EXPECT_EQ(plan.triangles[1].c, (Vec3{4, 4, 0}));

    // Zero length: no division by zero, the quad collapses to the point.
    plan.triangles.clear();
    addLayoutBar(plan, 3, 3, 3, 3, 2.15f, 0);
    ASSERT_EQ(plan.triangles.size(), 2u);
    for (const PlanTriangle& t : plan.triangles)
        for (const Vec3& p : {t.a, t.b, t.c})
            EXPECT_EQ(p, (Vec3{3, 3, 0}));

    plan.triangles.clear();
    addLayoutDisc(plan, 10, 20, 4, 0);
    ASSERT_EQ(plan.triangles.size(), 16u);
    EXPECT_EQ(plan.triangles[0].a, (Vec3{10, 20, 0}));
    EXPECT_EQ(plan.triangles[0].b, (Vec3{14, 20, 0}));
    EXPECT_NEAR(plan.triangles[15].c.x, 14.0f, 1e-5f);
    EXPECT_NEAR(plan.triangles[15].c.y, 20.0f, 1e-5f);
}

TEST(LayoutPlan, DigitFollowsTheGlyphGrid)
{
    // "7" is "00802A": points (0,0), (8,0), (2,10).
    LayoutPlan plan;
    addLayoutDigit(plan, 7, 32, 10);
    ASSERT_EQ(plan.triangles.size(), 3u * 16 + 2u * 2);
    EXPECT_EQ(plan.triangles[0].a, (Vec3{32, 10, 0}));                  // first disc centre
    EXPECT_EQ(plan.triangles[16 + 4].a, (Vec3{32 + 1.22f * 8, 10, 0})); // after bar, second disc
    EXPECT_FLOAT_EQ(plan.triangles.back().a.x, 32 + 1.22f * 2);
    EXPECT_FLOAT_EQ(plan.triangles.back().a.y, 10 + 1.6f * 10);
}
