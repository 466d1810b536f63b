/*
 * Checks the porter's pose by drawing it with marker models, one triangle per part in a colour of
 * its own, and reading the origin, pitch and scale of each part back from the resulting vertices.
 * The expected values repeat the pose formulas at chosen times and phases.
 */
#include "scenery/StarberryPorter.h"

#include "scenery/SceneryTestWorlds.h"

#include <cmath>

namespace talq {
namespace {

// Eight one-triangle models coloured 0xa0 + n; vertex 2 of each placement is origin + scale x up row.
std::vector<VertexList> porterModels()
{
    std::vector<VertexList> models;
    for (std::uint32_t n = 0; n < 8; ++n) {
        models.push_back(testing::oneTriangle(0xa0 + n));
    }
    return models;
}

// One drawn part as recovered from its three vertices.
struct Placement {
    Vec3 origin;
    float pitch; // about the side axis, for a porter facing yaw 0
    float scale;
};

// Collects the parts of one colour in drawing order, so for boots and arms entry 0 is the -1 side
// and entry 1 the +1 side.
std::vector<Placement> placementsOf(const VertexList& list, std::uint32_t colour)
{
    std::vector<Placement> out;
    for (std::size_t i = 0; i + 2 < list.size(); i += 3) {
        if (list[i].colour != colour) {
            continue;
        }
        const Vec3 up = list[i + 2].position - list[i].position;
        // At yaw 0 the up row is (0, cos pitch, -sin pitch), so this atan2 returns the pitch, and
        // the length of the edge is the scale.
        out.push_back({list[i].position, std::atan2(-up.z, up.y), vectorLength(up)});
    }
    return out;
}

TEST(StarberryPorter, StandingPorterBobsAndSwaysItsArms)
{
    const auto models = porterModels();
    const float t = 1.3f;
    VertexList list;
    drawPorter(list, models, t, {2.0f, 6.0f, -1.0f}, 0.0f, 0.0f, false);
    EXPECT_EQ(list.size(), 15u); // body, two boots, two arms
    const auto body = placementsOf(list, 0xa5);
    ASSERT_EQ(body.size(), 1u);
    // The 2.0 added to the phase is the porter's x position.
    EXPECT_NEAR(body[0].origin.y, 6.0f + 0.012f * std::sin(2.0f * t + 2.0f), 1e-5f);
    const auto boots = placementsOf(list, 0xa6);
    const auto arms = placementsOf(list, 0xa7);
    ASSERT_EQ(boots.size(), 2u);
    ASSERT_EQ(arms.size(), 2u);
    for (int c = 0; c < 2; ++c) {
        const float side = c == 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(boots[c].pitch, 0.0f, 1e-5f);
        EXPECT_NEAR(boots[c].origin.x, 2.0f + 0.124f * side, 1e-5f);
        EXPECT_NEAR(arms[c].pitch, 0.32f * std::sin(2.0f * t + side), 1e-5f);
        EXPECT_NEAR(arms[c].origin.x, 2.0f + 0.328f * side, 1e-5f);
        // Taking the difference to the body cancels the shared bob and leaves the shoulder height
        // of 1.18.
        EXPECT_NEAR(arms[c].origin.y - body[0].origin.y, 7.18f - 6.0f, 1e-5f);
    }
}

TEST(StarberryPorter, WalkingBootsSwingAgainstFreeArmsAndCarriersHoldTheirParcel)
{
    const auto models = porterModels();
    // A quarter cycle makes the sine 1, so the boots reach their full 0.54 swing and the body its
    // full 0.06 lift.
    const float phase = 1.5707964f;
    for (bool carrying : {false, true}) {
        VertexList list;
        drawPorter(list, models, 0.7f, {}, 0.0f, phase, carrying);
        const auto boots = placementsOf(list, 0xa6);
        const auto arms = placementsOf(list, 0xa7);
        ASSERT_EQ(boots.size(), 2u);
        ASSERT_EQ(arms.size(), 2u);
        EXPECT_NEAR(placementsOf(list, 0xa5)[0].origin.y, 0.06f, 1e-5f);
        for (int c = 0; c < 2; ++c) {
            const float side = c == 0 ? -1.0f : 1.0f;
            EXPECT_NEAR(boots[c].pitch, 0.54f * side, 1e-5f);
            EXPECT_NEAR(arms[c].pitch, carrying ? 0.15f : -0.54f * side, 1e-5f);
        }
        const auto parcel = placementsOf(list, 0xa1);
        ASSERT_EQ(parcel.size(), carrying ? 1u : 0u);
        if (carrying) {
            EXPECT_NEAR(parcel[0].scale, 0.724f, 1e-5f);
            EXPECT_NEAR(parcel[0].origin.z, 0.522f, 1e-5f);
            EXPECT_NEAR(parcel[0].origin.y, 0.892f + 0.06f, 1e-5f);
        }
    }
}

TEST(StarberryPorter, MissingModelsDrawNothing)
{
    VertexList list;
    // Walking with a parcel asks for every part, so the empty list covers all the model lookups.
    drawPorter(list, {}, 0.0f, {}, 0.3f, 2.0f, true);
    EXPECT_TRUE(list.empty());
}

} // namespace
} // namespace talq
