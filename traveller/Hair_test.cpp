/*
 * Checks the hair builders through the triangles they append, without comparing whole meshes. The
 * style tests run both sets through buildHair and look at range handling, material, finite values,
 * reach and response to sway. The strand tests call addHairStrand directly with a builder from
 * makeHairBuilder and pin its vertex count, tip colour and starting frame, and the last test pins
 * the tone mixing and index clamping.
 */
#include "traveller/Hair.h"

#include "traveller/TravellerRecords.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talq {
namespace {

// A zero-length vector or a division by zero in the strand frame would typically surface as NaN or
// infinity, so positions and normals are both checked.
bool allFinite(const VertexList& list)
{
    for (const Vertex& v : list)
        for (float c : {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z})
            if (!std::isfinite(c))
                return false;
    return true;
}

TEST(HairStyles, OutsideZeroToFiveDrawsNothing)
{
    for (int style : {-1, 6, 99})
        for (bool female : {false, true}) {
            VertexList list;
            buildHair(list, 0.0f, style, 0, female);
            EXPECT_TRUE(list.empty()) << style;
        }
}

TEST(HairStyles, EveryStyleIsLitContourAndFinite)
{
    for (bool female : {false, true})
        for (int style = 0; style < 6; ++style) {
            VertexList list;
            buildHair(list, 0.015f, style, 3, female);
            ASSERT_FALSE(list.empty()) << female << style;
            // The list holds separate triangles with no index buffer, so a remainder would mean a
            // broken one.
            EXPECT_EQ(list.size() % 3, 0u);
            EXPECT_TRUE(allFinite(list)) << female << style;
            for (const Vertex& v : list)
                ASSERT_EQ(v.material, 53.0f);
            // Hair stays near the head: within 0.75 m of the head-local origin.
            for (const Vertex& v : list)
                ASSERT_LT(vectorLength(v.position), 0.75f) << female << style;
        }
}

TEST(HairStyles, SwayMovesAllButTheStillStyles)
{
    // Halo, Quiff and Coils do not swing with the walk.
    for (bool female : {false, true})
        for (int style = 0; style < 6; ++style) {
            // The style number means a different style in each set: 4 is Halo in set A, while 0
            // and 1 are Quiff and Coils in set B.
            const bool still = female ? style == 4 : style <= 1;
            VertexList resting, swaying;
            buildHair(resting, 0.0f, style, 0, female);
            buildHair(swaying, 0.02f, style, 0, female);
            // Has to be an ASSERT, because the loop below uses one index for both lists.
            ASSERT_EQ(resting.size(), swaying.size());
            bool moved = false;
            for (std::size_t i = 0; i < resting.size() && !moved; ++i)
                moved = !(resting[i].position == swaying[i].position);
            // Compares in both directions, so a still style that starts to move fails just as a
            // moving one that stops does.
            EXPECT_EQ(moved, !still) << female << style;
        }
}

TEST(HairStrand, VertexCountIs48PerSegmentPlus36)
{
    struct Case {
        int segments;
        std::size_t vertices;
    } cases[] = {{1, 84}, {5, 276}, {9, 468}, {0, 0}, {-3, 0}};
    VertexList list;
    for (const Case& c : cases) {
        HairBuilder b = makeHairBuilder(list, 0.0f, 0);
        // The list is shared by the cases and keeps growing, so each count is a difference. This
        // also shows that strands append and leave earlier vertices in place.
        const std::size_t before = list.size();
        addHairStrand(b, {0, 0, 0}, {10, 20, 0}, {20, 40, 5}, {30, 50, 10}, {0, 0, 1}, 20, b.mid, 0.3f, 0.7f, 0.2f,
                      c.segments);
        EXPECT_EQ(list.size() - before, c.vertices) << c.segments;
    }
    EXPECT_TRUE(allFinite(list));
}

TEST(HairStrand, ThinTipsAreLitToTheEnd)
{
    // The tip fan is the last 18 vertices, made of the last cross-section.
    for (float tip : {0.02f, 0.39f, 0.4f, 0.8f}) {
        VertexList list;
        HairBuilder b = makeHairBuilder(list, 0.0f, 1);
        addHairStrand(b, {0, 0, 0}, {0, 30, 0}, {0, 60, 0}, {0, 90, 0}, {0, 0, 1}, 20, b.dark, tip, 0.63f, 0.0f, 4);
        const std::uint32_t lit = lerpColour(b.dark, b.light, 0.45f);
        for (std::size_t i = list.size() - 18; i < list.size(); ++i) {
            if (tip < 0.4f)
                ASSERT_EQ(list[i].colour, lit) << tip;
            else
                ASSERT_NE(list[i].colour, lit) << tip;
        }
    }
}

TEST(HairStrand, TangentAlongUpStillGetsAFrame)
{
    // The two directions reach both fallbacks: a tangent along y takes z as its reference, and one
    // along z takes y.
    for (Vec3 up : {Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
        VertexList list;
        HairBuilder b = makeHairBuilder(list, 0.0f, 0);
        // The first tangent runs along up.
        addHairStrand(b, {0, 0, 0}, up * 10.0f, up * 20.0f + Vec3{5, 0, 0}, {20, 20, 20}, up, 10, b.mid, 0, 0.63f, 0,
                      9);
        ASSERT_EQ(list.size(), 48u * 9 + 36);
        EXPECT_TRUE(allFinite(list));
        // Radial normals are unit length: the frame did not collapse.
        EXPECT_NEAR(vectorLength(list[0].normal), 1.0f, 1e-4f);
    }
}

TEST(HairTones, MixedFromTheHairColour)
{
    VertexList list;
    const HairBuilder b = makeHairBuilder(list, 0.01f, 0); // 0x49D8FF
    EXPECT_FLOAT_EQ(b.sway, 10.0f);
    EXPECT_EQ(b.hair, 0x49D8FFu);
    // In the red byte, 0x04 + 0.19 * (0x49 - 0x04) = 4 + 13.1, which gives 17, or 0x11.
    EXPECT_EQ(b.shadow, 0x113048u); // 0x04091D toward 0x49D8FF by 0.19
    EXPECT_EQ(b.light, 0x9BEAFFu);  // toward 0xF4FEFF by 0.48
    EXPECT_EQ(makeHairBuilder(list, 0.0f, 12).hair, hairColours[7]);
}

} // namespace
} // namespace talq
