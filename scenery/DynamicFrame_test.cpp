/*
 * Checks the whole moving frame through buildDynamicGeometry: which parts appear, in what order,
 * and how they change with time. Most tests use the plain Schematic, where nothing moves until a
 * test adds it, so the vertex count and the position in the list belong to that one effect. The
 * shuttle tests install decks and a one-triangle car and read back the heights of the cars.
 * Expected sizes rest on 24 vertices for a star and 36 for a bar.
 */
#include "scenery/Scenery.h"

#include "gameplay/Portals.h"
#include "scenery/SceneryInternal.h"
#include "scenery/SceneryTestWorlds.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace talq {
namespace {

using testing::countColour;
using testing::definitionFor;

class DynamicFrame : public testing::SceneryTest {
protected:
    // Starts from an empty list at each call, so index 0 is the first vertex of this frame.
    VertexList frame(World world, bool throughPortal)
    {
        VertexList out;
        buildDynamicGeometry(out, world, camera, game, throughPortal);
        return out;
    }

    // Every effect of the current view that the portal picture must leave out.
    void setEffects()
    {
        game.portal.open = true;
        game.portal.position = {0.0f, 0.0f, 4.0f};
        game.portalOpenTime = 0.3f;
        game.particles.push_back({{0.0f, 1.0f, 2.0f}, {}, 0.1f, 1.0f, 0xff00ff});
        game.arrivalFade = 0.5f;
        game.transitionFlash = 0.2f;
        game.barrierBits = 3;
    }
};

TEST_F(DynamicFrame, NeverFailsOnAnEmptyState)
{
    // Values 7 and 8 lie past the seven built-in worlds and must draw nothing, yet still be
    // accepted.
    for (int w = 0; w < 9; ++w) {
        for (bool portalView : {false, true}) {
            VertexList out;
            EXPECT_NO_THROW(buildDynamicGeometry(out, static_cast<World>(w), camera, game, portalView));
            EXPECT_EQ(out.size() % 3, 0u);
            if (w >= 7) {
                EXPECT_TRUE(out.empty()) << w;
            }
        }
    }
    // The plain Schematic offline, with no motes, decks or drops, has nothing that moves.
    EXPECT_TRUE(frame(World::Schematic, false).empty());
}

TEST_F(DynamicFrame, MotesAreOneStarEachAroundTheEye)
{
    definitionFor(World::Schematic).motesCount = 9;
    definitionFor(World::Schematic).motesColour = 0x123456;
    game.totalTime = 37.5f;
    camera.eye = {10.0f, 3.0f, -4.0f};
    const VertexList out = frame(World::Schematic, false);
    ASSERT_EQ(out.size(), 9u * 24u);
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].colour, 0x123456u);
        // Dividing by 24 gives the star's number: 0, 4 and 8 have material 4, the others 3.
        EXPECT_EQ(out[i].material, i / 24 % 4 == 0 ? 4.0f : 3.0f) << i;
    }
    for (std::size_t m = 0; m < 9; ++m) {
        const Vec3 c = out[m * 24].position; // each star's first vertex is its centre
        // The bounds follow from the mote formula with draws from 0 to 1: z runs from -18 to 45 -
        // 18 = 27, y from -2 to 11 - 2 = 9, and x reaches 18 plus a sway of 1.
        EXPECT_GE(c.z - camera.eye.z, -18.0f);
        EXPECT_LE(c.z - camera.eye.z, 27.0f);
        EXPECT_GE(c.y, camera.eye.y - 2.0f);
        EXPECT_LE(c.y, camera.eye.y + 9.0f);
        EXPECT_LE(std::fabs(c.x - camera.eye.x), 19.0f);
    }
    EXPECT_EQ(frame(World::Schematic, false).size(), out.size()); // restarts from its seed
    const VertexList again = frame(World::Schematic, false);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), again.begin(), [](const Vertex& a, const Vertex& b) {
        return a.position == b.position && a.colour == b.colour;
    }));
}

TEST_F(DynamicFrame, FlashIsTwentyEightStreaksContinuingTheMotesSequence)
{
    // A flash of 0.32 is its first moment, at full strength. With no motes or particles set, the
    // 28 bars are the entire frame.
    game.transitionFlash = 0.32f;
    const VertexList alone = frame(World::Schematic, false);
    ASSERT_EQ(alone.size(), 28u * 36u);
    EXPECT_EQ(countColour(alone, dangerColours[0]), alone.size());
    // Compares by colour rather than size, because this world brings scenery of its own. Its
    // danger setting selects the second colour.
    EXPECT_EQ(countColour(frame(World::CrownFoundry, false), dangerColours[1]), alone.size());

    definitionFor(World::Schematic).motesCount = 3;
    const VertexList withMotes = frame(World::Schematic, false);
    ASSERT_EQ(withMotes.size(), 3u * 24u + alone.size());
    // Three motes use up fifteen draws before the flash begins, so its first streak, at vertex 72,
    // must lie elsewhere than without motes.
    EXPECT_FALSE(withMotes[3 * 24].position == alone[0].position);
}

TEST_F(DynamicFrame, PortalViewStopsAfterTheWorldsOwnScenery)
{
    definitionFor(World::Schematic).motesCount = 4;
    // Measured before the effects are switched on, so the next check shows that they add nothing
    // to a portal view; the last one shows that they do appear in the direct view.
    const std::size_t plain = frame(World::Schematic, true).size();
    EXPECT_EQ(plain, 4u * 24u);
    setEffects();
    EXPECT_EQ(frame(World::Schematic, true).size(), plain);
    EXPECT_GT(frame(World::Schematic, false).size(), plain);
}

TEST_F(DynamicFrame, ParticlesShrinkOverTheirLastQuarterSecond)
{
    for (float life : {0.1f, 0.25f, 2.0f}) {
        game.particles = {{{1.0f, 2.0f, 3.0f}, {}, 0.5f, life, 0xabcdef}};
        const VertexList out = frame(World::Schematic, false);
        ASSERT_EQ(out.size(), 24u);
        float reach = 0.0f;
        for (const Vertex& v : out) {
            reach = std::max(reach, vectorLength(v.position - Vec3{1.0f, 2.0f, 3.0f}));
        }
        // The farthest vertex equals the star's size. Life 0.1 gives 0.5 * 0.4 = 0.2; from 0.25
        // upwards the size stays at 0.5.
        EXPECT_NEAR(reach, 0.5f * std::min(1.0f, 4.0f * life), 1e-5f) << life;
        EXPECT_EQ(out[0].material, 4.0f);
    }
}

TEST_F(DynamicFrame, ArrivalPortalShrinksAsItCloses)
{
    game.arrivalPortal.position = {2.0f, 1.0f, 5.0f};
    game.arrivalPortal.destination = World::CrownFoundry;
    // 0.92 is above the 0.77 at which closing starts to show, so the portal has its full height;
    // 0.385 is halfway and gives half.
    for (auto [timer, height] : {std::pair{0.92f, 3.24f}, std::pair{0.385f, 1.62f}}) {
        game.arrivalFade = timer;
        const VertexList out = frame(World::Schematic, false);
        // Two posts (72), 26 sparks (624), the top bar (36) and nine rungs (324) make 1056. The
        // count is the same at both times, since closing changes sizes and not the number of
        // shapes.
        ASSERT_EQ(out.size(), 1056u);
        float top = -1e9f;
        for (std::size_t i = 0; i < 36; ++i) { // the first post
            top = std::max(top, out[i].position.y);
        }
        EXPECT_NEAR(top, 1.0f + 0.015f + height, 1e-5f) << timer;
        EXPECT_EQ(countColour(out, 0xffb331), out.size());
    }
    // The destination is unchanged, so the new colour shows that leading home takes precedence.
    game.arrivalPortal.leadsHome = true;
    EXPECT_EQ(countColour(frame(World::Schematic, false), 0x64eada), 1056u);
}

TEST_F(DynamicFrame, OnlyTheFormingPortalCarriesTheOpeningFlag)
{
    game.particles = {{{0.0f, 1.0f, 2.0f}, {}, 0.1f, 1.0f, 0xff00ff}};
    definitionFor(World::Schematic).motesCount = 2;
    // The particle's 24 vertices are taken off because it is drawn after the portal; what is left
    // is where the mesh must begin.
    const std::size_t before = frame(World::Schematic, false).size() - 24; // motes only
    game.world = World::Schematic;
    game.portal.open = true;
    game.portal.destination = World::OrbitPier;
    game.portal.position = {0.0f, 0.0f, 4.0f};

    // The portal's mesh and glow are built separately for comparison, so the test follows their
    // sizes without fixed numbers.
    for (float openTime : {0.41f, 5.0f}) {
        game.portalOpenTime = openTime;
        VertexList mesh;
        buildPortalMesh(mesh, game);
        VertexList glow;
        buildPortalGlow(glow, game);
        const VertexList out = frame(World::Schematic, false);
        ASSERT_EQ(out.size(), before + mesh.size() + glow.size() + 24) << openTime;
        const bool forming = portalOpenFade(game) < 1.0f;
        EXPECT_EQ(forming, !glow.empty());
        for (std::size_t i = 0; i < out.size(); ++i) {
            const bool flagged = out[i].material >= 64.0f;
            // Expected order: motes, mesh, glow, particle. A flag on the glow or the particle
            // would mean the marking ran past the mesh.
            const bool isMesh = i >= before && i < before + mesh.size();
            EXPECT_EQ(flagged, forming && isMesh) << i;
        }
    }
}

// Installs the decks and a car model of one grey triangle, so each car in a frame can be found by
// its colour.
class ShuttleCars : public testing::SceneryTest {
protected:
    void SetUp() override
    {
        SceneryTest::SetUp();
        testing::installSchematicDecks();
        assetTable()[0].shuttle = testing::oneTriangle(0x5a5a5a);
    }

    // Heights of the shuttle cars drawn.
    std::vector<float> cars(bool throughPortal = false)
    {
        VertexList out;
        buildDynamicGeometry(out, World::Schematic, camera, game, throughPortal);
        std::vector<float> heights;
        // One step per triangle, which is one car. Heights keep the drawing order, and the tests
        // rely on it: another rider's car comes before those at the stops.
        for (std::size_t i = 0; i + 2 < out.size(); i += 3) {
            if (out[i].colour == 0x5a5a5a) {
                EXPECT_FLOAT_EQ(out[i].position.x, 40.0f);
                EXPECT_FLOAT_EQ(out[i].position.z, 40.0f);
                heights.push_back(out[i].position.y);
            }
        }
        return heights;
    }

    // World 0 and transport 0 mark a Traveller riding the shuttle; with other values the entry
    // would be passed over.
    void addRider(float y)
    {
        RemoteTraveller other;
        other.world = 0;
        other.transport = 0;
        other.position = {40.0f, y, 40.0f};
        game.remoteTravellers.push_back(other);
    }
};

TEST_F(ShuttleCars, FollowTheStopsTheOwnRideAndTheOtherRider)
{
    EXPECT_EQ(cars(), (std::vector<float>{-42.0f, 0.0f, 42.0f}));

    // Riding leaves one car, at the Traveller's height; the stops are empty although the target is
    // the middle one.
    game.shuttle.stopTarget = 1;
    game.position.y = 5.0f;
    EXPECT_EQ(cars(), (std::vector<float>{5.0f}));
    EXPECT_EQ(cars(true), (std::vector<float>{-42.0f, 0.0f, 42.0f})); // the portal view shows them at rest

    // Ends the own ride, so the three resting cars return and the other rider can be tested alone.
    game.shuttle.stopTarget = -1;
    addRider(0.15f); // within 0.2 m of a stop: no car of its own
    EXPECT_EQ(cars().size(), 3u);
    game.remoteTravellers.clear();
    addRider(20.0f);
    addRider(30.0f); // only the first rider counts
    EXPECT_EQ(cars(), (std::vector<float>{20.0f, -42.0f, 0.0f, 42.0f}));

    game.shuttle.stopTarget = 2;
    game.position.y = 20.9f; // riding alongside within 1 m
    // The riders are 0.9 m apart and share one car; at 21.1 the gap is 1.1 m and both cars are
    // drawn.
    EXPECT_EQ(cars(), (std::vector<float>{20.9f}));
    game.position.y = 21.1f;
    EXPECT_EQ(cars(), (std::vector<float>{20.0f, 21.1f}));
}

TEST_F(ShuttleCars, AnotherRidersCarShowsOnlyClearOfEveryStop)
{
    struct Case {
        float y;
        bool ownCar;
    };
    // Stops at -42, 0 and 42 m: a car of its own from 0.2 m away from each of them.
    const Case cases[] = {
        {-41.85f, false}, {-41.75f, true}, {-0.19f, false}, {0.2f, true},
        {-0.25f, true},   {42.15f, false}, {41.75f, true},  {20.0f, true},
    };
    for (const Case& c : cases) {
        game.remoteTravellers.clear();
        addRider(c.y);
        const std::vector<float> heights = cars();
        const std::vector<float> stops{-42.0f, 0.0f, 42.0f};
        std::vector<float> expected = stops;
        if (c.ownCar)
            expected.insert(expected.begin(), c.y);
        EXPECT_EQ(heights, expected) << c.y;
    }
}

} // namespace
} // namespace talq
