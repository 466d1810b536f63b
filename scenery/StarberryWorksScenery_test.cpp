/*
 * Checks what buildStarberryMachinery puts in a vertex list for different order states, by
 * counting and measuring coloured vertices. SetUp writes known sites and one-triangle models into
 * the shared tables, so a vertex's colour tells which model was placed. A test changes game, calls
 * build(), which empties the list and refills it, and then looks for colours, heights or edge
 * lengths. Changes to game carry over to later build() calls in the same test.
 */
#include "scenery/Scenery.h"

#include "scenery/SceneryTestWorlds.h"

#include <cmath>

namespace talq {
namespace {

using testing::countColour;

constexpr std::uint32_t ready = 0xffd551;
constexpr std::uint32_t chosen = 0x60ffbc;
constexpr std::uint32_t busy = 0x4ce4ff;
constexpr std::uint32_t dark = 0x583542;
constexpr std::size_t lid = 16 * 12;
// The sum is 192 + 168 + 192 + 180 = 732 vertices for one lit station, so an expectation of 3 *
// lit means three whole stations. A change in how finely these parts are built must be matched
// here.
constexpr std::size_t lit = lid + 2 * 7 * 12 + 32 * 6 + 5 * 36; // lid, posts, floor ring, star
constexpr float mixCycle = 3.5f;

// Eight sites far apart; one-triangle models coloured 0xb0 + n. The star drop's filling
// (material 12) sits 1000 model units up, so drops are found by height.
class StarberryScenery : public testing::SceneryTest {
protected:
    void SetUp() override
    {
        SceneryTest::SetUp();
        ConstructDefinition& def = testing::definitionFor(World::StarberryWorks);
        def.sites.clear();
        for (int n = 0; n < 8; ++n) {
            def.sites.push_back({"site", {-40.0f + 10.0f * static_cast<float>(n), 0.0f, -40.0f}});
        }
        // Height 20 sets this site apart from the other seven, which lie at height 0; the parcel
        // test relies on it.
        def.sites[6].position = {-30.0f, 20.0f, 30.0f};
        def.batch.cycles = {mixCycle, 2.0f, 1.6f, 0.0f};
        auto& models = assetTable()[worldIndex(World::StarberryWorks)].models;
        VertexList drop;
        addTriangle(drop, {0, 1000, 0}, {1, 1000, 0}, {0, 1001, 0}, 0xb0, 12);
        // The drop must go in first: as model 0 it leaves indices 1 to 7 to the triangles coloured
        // 0xb1 to 0xb7.
        models.push_back(drop);
        for (std::uint32_t n = 1; n < 8; ++n) {
            models.push_back(testing::oneTriangle(0xb0 + n));
        }
        game.world = World::StarberryWorks;
    }

    void build(bool throughPortal = false)
    {
        list.clear();
        buildStarberryMachinery(list, game, camera, throughPortal);
    }

    // Vertices of star drops: spiral ones (tilted) below 900 m, belt and press ones above.
    std::size_t drops(std::uint32_t colour, bool belt) const
    {
        std::size_t n = 0;
        for (const Vertex& v : list) {
            const bool isDrop = v.position.y > 500.0f;
            // Comparing the 900 test with belt selects one side of the mark, so the two possible
            // calls split the drops without overlap.
            n += isDrop && (v.position.y > 900.0f) == belt && v.colour == colour ? 1 : 0;
        }
        return n;
    }

    std::size_t sparks(std::uint32_t colour) const
    {
        std::size_t n = 0;
        for (const Vertex& v : list) {
            // Glazed drops can carry material 4 too, but they lie above 500, so the height bound
            // keeps their shine out of this count.
            n += v.colour == colour && v.material == 4.0f && v.position.y < 500.0f ? 1 : 0;
        }
        return n;
    }
};

TEST_F(StarberryScenery, WithNoOrderTheHoppersGlowAndTheDropsAlternateBerryAndHoney)
{
    build();
    EXPECT_EQ(countColour(list, ready), 3 * lit);
    EXPECT_EQ(countColour(list, dark), 4 * lid);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].colour == dark) {
            EXPECT_EQ(list[i].material, 7.0f);
        }
    }
    // The spiral holds 42 drops of three vertices, the belt 19 and the press 10. Alternation
    // splits them 21 and 21, 10 and 9, 5 and 5, with the odd belt drop going to Berry.
    EXPECT_EQ(drops(0xef245d, false), 21u * 3u); // spiral: even items Berry
    EXPECT_EQ(drops(0xffac1b, false), 21u * 3u);
    EXPECT_EQ(drops(0xef245d, true), (10u + 5u) * 3u); // belt and press
    EXPECT_EQ(drops(0xffac1b, true), (9u + 5u) * 3u);
}

TEST_F(StarberryScenery, MintSelectedColoursEveryDropAndSpeedsItsHopper)
{
    game.starberry.ingredient = 0;
    game.starberry.orderStage = 1;
    build();
    EXPECT_EQ(countColour(list, chosen), lit);
    EXPECT_EQ(countColour(list, ready), 3 * lit); // hoppers 1 and 2 and the mixer
    EXPECT_EQ(drops(0x29e7db, false) + drops(0x29e7db, true), (42u + 19u + 10u) * 3u);
    EXPECT_EQ(sparks(0x29e7db), 0u);

    // The first Mint item sits at -26.47 + fmod(1.6 t, 3.41) rather than 0.56 t.
    game.totalTime = 1.0f;
    build();
    bool found = false;
    for (const Vertex& v : list) {
        // At t = 1 the selected hopper's item is at x = -24.87, while the slower rate would leave
        // it at -25.91. The tolerance of 0.16 is far below that gap, so the two speeds cannot be
        // confused for this item.
        found = found || (v.colour == 0x29e7db && v.position.y < 8.0f && std::fabs(v.position.z + 2.0f) < 0.2f &&
                          std::fabs(v.position.x - (-26.47f + 1.6f)) < 0.16f);
    }
    EXPECT_TRUE(found);
}

TEST_F(StarberryScenery, MixingTurnsTheWhiskAndCirclesSparks)
{
    game.starberry.ingredient = 1;
    game.starberry.orderStage = 2;
    game.starberry.stageTimer = 0.5f * mixCycle;
    game.totalTime = 0.8f;
    build();
    // That is 732 + 108 = 840 vertices; the half-ring stands for the half of mixCycle already
    // spent.
    EXPECT_EQ(countColour(list, busy), lit + 18 * 6); // the mixer with its half-ring
    EXPECT_EQ(countColour(list, ready), lit);         // glaze still to do
    EXPECT_EQ(sparks(0xef245d), 80u * 24u);
    for (std::size_t i = 0; i < list.size(); i += 3) {
        if (list[i].colour == 0xb2) { // whisk: half the cycle gives three extra half-turns
            // Three half-turns add 3 pi to the angle, which flips the sign of the cosine: the edge
            // ends at -cos(1.04), about -0.506, instead of +0.506.
            EXPECT_NEAR(list[i + 1].position.x, -std::cos(1.3f * 0.8f), 1e-4f);
        }
    }
    game.starberry.glazed = true;
    build();
    EXPECT_EQ(countColour(list, chosen), 2 * lit); // the Berry hopper and now the glaze station
    game.starberry.orderStage = 3;
    build();
    EXPECT_EQ(sparks(0xef245d), 0u);
}

TEST_F(StarberryScenery, GlazeShineFollowsTheListIndexOnBeltAndPressOnly)
{
    game.starberry.ingredient = 2;
    game.starberry.orderStage = 3;
    game.starberry.glazed = true;
    build();
    std::size_t shining = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Vertex& v = list[i];
        if (v.position.y < 500.0f) {
            continue;
        }
        // Nine vertices are three triangles, so indices 6 to 8 of each nine make one whole
        // triangle shine. The index counts from the start of the list, so geometry added ahead of
        // the drops can move the shine to others.
        const bool shine = v.position.y > 900.0f && i % 9 > 5;
        EXPECT_EQ(v.material, shine ? 4.0f : 12.0f) << i;
        EXPECT_EQ(v.colour, 0xffac1bu);
        shining += shine ? 1 : 0;
    }
    // Guards against a pass in which no drop was shiny and the loop proved nothing.
    EXPECT_GT(shining, 0u);
}

TEST_F(StarberryScenery, ThroughAPortalTheFactoryShowsNoOrderAndTheLiftFollowsOnlyARider)
{
    game.starberry.ingredient = 0;
    game.starberry.orderStage = 2;
    game.starberry.liftHeight = 12.0f;
    game.starberry.payoutFlash = 3.0f;
    // The order is in its mixing stage and the lift is up, yet the portal view must show idle
    // colours, no sparks and the car at height 0.
    build(true);
    EXPECT_EQ(countColour(list, ready), 3 * lit);
    EXPECT_EQ(sparks(0x29e7db), 0u);
    auto carHeight = [&] {
        for (const Vertex& v : list) {
            if (v.colour == 0xb4) {
                return v.position.y;
            }
        }
        return -1.0f;
    };
    EXPECT_EQ(carHeight(), 0.0f);
    RemoteTraveller rider;
    rider.world = static_cast<std::int32_t>(World::StarberryWorks);
    // This is the place of site 7, at x = -40 + 70 = 30; the car must take the rider's height of
    // 6.5.
    rider.position = {30.0f, 6.5f, -40.0f};
    rider.transport = 0;
    game.remoteTravellers.push_back(rider);
    build(true);
    EXPECT_EQ(carHeight(), 6.5f);
    game.position = {31.0f, 0.0f, -40.0f}; // the own Traveller at the lift keeps its own height
    // The remote rider is still in the list, so this also shows that liftHeight wins over a rider
    // at 6.5.
    build(false);
    EXPECT_EQ(carHeight(), 12.0f);
}

TEST_F(StarberryScenery, ThePaidParcelStaysAndShrinksAwayInItsLastFifthOfASecond)
{
    struct Case {
        float timer;
        float scale; // 0: absent
    };
    // At 0.1 s half of the last 0.2 s is left, so the full scale of 0.72 is halved to 0.36; at
    // zero the parcel is gone.
    for (const Case& c : {Case{3.0f, 0.72f}, Case{0.1f, 0.36f}, Case{0.0f, 0.0f}}) {
        game.starberry.payoutFlash = c.timer;
        build();
        std::vector<float> scales;
        for (std::size_t i = 0; i < list.size(); i += 3) {
            if (list[i].colour == 0xb1 && list[i].position.y > 20.0f) {
                // The model's first edge is one unit long, so its length after placement is the
                // scale.
                scales.push_back(vectorLength(list[i + 1].position - list[i].position));
            }
        }
        ASSERT_EQ(scales.size(), c.scale > 0.0f ? 1u : 0u) << c.timer;
        if (!scales.empty()) {
            EXPECT_NEAR(scales[0], c.scale, 1e-5f);
        }
    }
}

TEST_F(StarberryScenery, NoModelsOrSitesAndAnEmptyStateNeverFail)
{
    assetTable()[worldIndex(World::StarberryWorks)].models.clear();
    testing::definitionFor(World::StarberryWorks).sites.clear();
    GameState fresh;
    fresh.starberry.orderStage = 2; // a stage without an ingredient still colours its sparks
    buildStarberryMachinery(list, fresh, Camera{}, false);
    EXPECT_EQ(list.size() % 3, 0u);
    EXPECT_EQ(countColour(list, 0xef245d) > 0, true);
}

} // namespace
} // namespace talq
