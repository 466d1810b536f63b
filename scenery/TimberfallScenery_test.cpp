/*
 * Checks Timberfall's geometry by giving each model its own colour and reading counts, edge
 * lengths and positions back from the vertex list. The fixture sets up one tree, one ore node and
 * a camera looking along +z towards both. Tests set timers, hits or the view, build, and compare
 * with values worked out from the same curves. The builders append, so the list must be cleared
 * before each further build in a test.
 */
#include "scenery/Scenery.h"

#include "scenery/SceneryTestWorlds.h"
#include "scenery/TimberfallProps.h"

#include <cmath>

namespace talq {
namespace {

using testing::countColour;

constexpr std::uint32_t farStump = 0xd0;
constexpr std::uint32_t farCrown = 0xd1;
constexpr std::uint32_t nearStump = 0xd2;
constexpr std::uint32_t nearCrown = 0xd3;
constexpr std::uint32_t ringColour = 0xffc675;

// One tree and one deposit with one-triangle models; 3 hits per node, 14 s regrowth.
class TimberfallScenery : public testing::SceneryTest {
protected:
    void SetUp() override
    {
        SceneryTest::SetUp();
        ConstructDefinition& def = testing::definitionFor(World::Timberfall);
        // The first integer is the number of hits per node and the first float the regrowth time;
        // the expected values below depend on both.
        def.harvestInts = {3, 1, 2};
        def.harvestFloats = {14.0f, 2.4f, 0.4f};
        WorldAssets& assets = assetTable()[worldIndex(World::Timberfall)];
        assets.treeModels = {TreeModel{testing::oneTriangle(farStump), testing::oneTriangle(farCrown),
                                       testing::oneTriangle(nearStump), testing::oneTriangle(nearCrown)}};
        for (std::uint32_t k = 0; k < 3; ++k) {
            assets.ores[k] = testing::oneTriangle(0xe0 + k);
        }
        assets.leaves = {testing::oneTriangle(0xf0), testing::oneTriangle(0xf1)};
        game.world = World::Timberfall;
        // The second value is the node's size, which also sets the phase of the tree's sway and,
        // for ore, its yaw. At 10 units the tree is inside the 19-unit limit, so its near models
        // are used.
        game.treeNodes.push_back(HarvestNode{{0.0f, 0.0f, 10.0f}, 0.5f});
        game.oreNodes.push_back(HarvestNode{{2.0f, 0.0f, 6.0f}, 0.25f});
        camera.forward = {0.0f, 0.0f, 1.0f};
    }

    // The asset table outlives the fixture, so the models are removed here to keep them out of
    // later tests.
    void TearDown() override
    {
        WorldAssets& assets = assetTable()[worldIndex(World::Timberfall)];
        assets.treeModels.clear();
        assets.ores = {};
        assets.leaves = {};
        SceneryTest::TearDown();
    }

    // The scale of each placement of a colour (its first edge is one unit long).
    std::vector<float> scales(std::uint32_t colour) const
    {
        std::vector<float> out;
        for (std::size_t i = 0; i < list.size(); i += 3) {
            if (list[i].colour == colour) {
                // The length of an edge does not change when a model is turned, so a leaning or
                // yawed placement still yields its plain scale.
                out.push_back(vectorLength(list[i + 1].position - list[i].position));
            }
        }
        return out;
    }
};

TEST_F(TimberfallScenery, AFelledCrownTipsShrinksStaysAwayAndGrowsBack)
{
    struct Case {
        float timer;
        float crown; // 0: not drawn
    };
    // 0.2 s after felling still whole; from 1.03 s after felling to 1.73 s before regrowth none.
    for (const Case& c : {Case{0.0f, 1.0f}, Case{13.8f, 1.0f}, Case{12.97f, 0.0f}, Case{6.0f, 0.0f}, Case{1.73f, 0.0f},
                          Case{1.005f, 0.5f}, Case{0.1f, 1.0f}}) {
        game.treeNodes[0].regrowTimer = c.timer;
        list.clear();
        buildTimberfallDynamics(list, game, camera);
        // The stump is expected in each case, whatever the crown does.
        EXPECT_EQ(countColour(list, nearStump), 3u) << c.timer;
        const std::vector<float> crown = scales(nearCrown);
        if (c.crown == 0.0f) {
            EXPECT_TRUE(crown.empty()) << c.timer;
        } else {
            ASSERT_EQ(crown.size(), 1u) << c.timer;
            EXPECT_NEAR(crown[0], c.crown, 1e-4f) << c.timer;
        }
    }
    // Tipping: 0.2 s after felling the crown leans about the fall axis.
    game.treeNodes[0].regrowTimer = 13.8f;
    list.clear();
    buildTimberfallDynamics(list, game, camera);
    for (std::size_t i = 0; i < list.size(); i += 3) {
        if (list[i].colour == nearCrown) {
            // This edge points up in the model and is one unit long while the crown is whole, so
            // its y is the cosine of the lean.
            const Vec3 up = list[i + 2].position - list[i].position;
            // Game time and shakeTimer are zero, which leaves the sway's fixed phase and the fall:
            // about -0.012 + 0.188 = 0.176 radians.
            const float tilt = 0.012f * std::sin(72.0f * 0.5f) + 1.34f * smoothstep01(0.2f / 0.85f);
            EXPECT_NEAR(std::acos(up.y), tilt, 1e-4f);
        }
    }
}

TEST_F(TimberfallScenery, HitRingsOnlyNearAndFarModelsBeyond19m)
{
    game.treeNodes[0].hits = 2;
    buildTimberfallDynamics(list, game, camera);
    // Two hits give two rings of nine sides, with 12 vertices a side once both ends are closed:
    // 216 in all.
    EXPECT_EQ(countColour(list, ringColour), 2u * 9u * 12u);
    EXPECT_EQ(countColour(list, farStump), 0u);

    game.treeNodes[0].position = {0.0f, 0.0f, 20.0f};
    list.clear();
    buildTimberfallDynamics(list, game, camera);
    EXPECT_EQ(countColour(list, ringColour), 0u);
    EXPECT_EQ(countColour(list, farStump), 3u);
    EXPECT_EQ(countColour(list, farCrown), 3u);
    EXPECT_EQ(countColour(list, nearCrown), 0u);
}

TEST_F(TimberfallScenery, OreLosesAPartPerHitAndGrowsBackOverItsLastSeconds)
{
    struct Case {
        std::int32_t hits;
        float regrow;
        std::size_t parts;
        float scale;
    };
    // With 3 hits per node each hit takes one part. At 2 s the regrowth has not reached its last
    // 1.45 s, so nothing is drawn; at 0.725 s, half of that span, the three parts return at half
    // scale.
    for (const Case& c : {Case{0, 0.0f, 3, 1.0f}, Case{1, 0.0f, 2, 1.0f}, Case{2, 0.0f, 1, 1.0f},
                          Case{0, 2.0f, 0, 0.0f}, Case{0, 0.725f, 3, 0.5f}}) {
        game.oreNodes[0].hits = c.hits;
        game.oreNodes[0].regrowTimer = c.regrow;
        list.clear();
        buildTimberfallDynamics(list, game, camera);
        for (std::uint32_t k = 0; k < 3; ++k) {
            const std::vector<float> part = scales(0xe0 + k);
            ASSERT_EQ(part.size(), k < c.parts ? 1u : 0u) << c.hits << " " << c.regrow << " part " << k;
            if (!part.empty()) {
                EXPECT_NEAR(part[0], c.scale, 1e-4f);
            }
        }
    }
    // Ore is dropped once it is more than 2.8 behind the eye.
    camera.forward = {0.0f, 0.0f, -1.0f}; // 6 m behind the eye
    list.clear();
    buildTimberfallDynamics(list, game, camera);
    EXPECT_EQ(countColour(list, 0xe0), 0u);
}

TEST_F(TimberfallScenery, LeavesStayInsideTheValleyAndNoneWithoutACount)
{
    buildTimberfallDynamics(list, game, camera);
    EXPECT_EQ(countColour(list, 0xf0) + countColour(list, 0xf1), 0u);

    testing::definitionFor(World::Timberfall).leafCount = 51;
    std::size_t drawn = 0;
    // The second eye is close to a corner of the valley, where leaves placed around the viewer
    // would reach past 49.84 and have to be left out.
    for (const Vec3 eye : {Vec3{0.0f, 1.6f, 0.0f}, Vec3{47.0f, 1.6f, -48.0f}}) {
        camera.eye = eye;
        for (float t = 0.0f; t < 40.0f; t += 1.7f) {
            game.totalTime = t;
            list.clear();
            buildTimberfallDynamics(list, game, camera);
            for (std::size_t i = 0; i < list.size(); i += 3) {
                if (list[i].colour == 0xf0 || list[i].colour == 0xf1) {
                    ++drawn;
                    // The first vertex is taken as the leaf's own position, which the turning and
                    // scaling leave in place.
                    const Vec3 at = list[i].position;
                    EXPECT_LE(std::fabs(at.x), 49.84f);
                    EXPECT_LE(std::fabs(at.z), 49.84f);
                    EXPECT_LT(vectorLength(at - eye), 14.8f);
                    EXPECT_GT(at.y, 0.0f);
                }
            }
        }
    }
    // Without this the limits above would also hold if no leaf had been drawn.
    EXPECT_GT(drawn, 0u);
}

TEST_F(TimberfallScenery, SprayAndRopewayOnlyInView)
{
    VertexList props;
    buildTimberfallProps(props, 3.0f, camera);
    EXPECT_EQ(countColour(props, 0xe4ffff), 83u * 3u);
    EXPECT_EQ(countColour(props, 0x99e2fa), 83u * 3u);
    // A box has six faces of two triangles, 36 vertices, and each car has one floor in this
    // colour.
    EXPECT_EQ(countColour(props, 0x6d392a), 2u * 36u); // both car floors
    EXPECT_EQ(countColour(props, 0x275766), 36u);      // the covered car's cabin

    camera.forward = {0.0f, 0.0f, -1.0f};
    props.clear();
    buildTimberfallProps(props, 3.0f, camera);
    // Turned round, the cars are over 32 units behind and the pool 22, past their limits of 4 and
    // 9, so nothing at all may be added.
    EXPECT_TRUE(props.empty());
}

TEST_F(TimberfallScenery, AnEmptyStateDrawsOnlyTheProps)
{
    GameState fresh;
    VertexList props;
    buildTimberfallProps(props, fresh.totalTime, camera);
    buildTimberfallDynamics(list, fresh, camera);
    // Both builds use the same time and camera, so equal sizes mean that trees, ores and leaves
    // added nothing.
    EXPECT_EQ(list.size(), props.size());
}

} // namespace
} // namespace talq
