/*
 * Checks the Crown Foundry's moving scenery by building it into a vertex list and counting the
 * vertices that match a colour, a material or a place. The first fixture fills the shared world
 * and asset tables with one-triangle models in telling colours, so a count shows what was drawn
 * and how often. Its tests change the game state or the camera, build again and compare. A second
 * fixture calls the machine builder alone, with a definition and state of its own. Expected counts
 * rest on fixed shapes, such as 36 vertices for a bar.
 */
#include "scenery/Scenery.h"

#include "constructs/Tables.h"
#include "gameplay/Foundry.h"
#include "scenery/FoundryScenery.h"
#include "scenery/SceneryInternal.h"
#include "scenery/SceneryTestWorlds.h"

#include <cmath>
#include <functional>

namespace talq {
namespace {

using testing::countColour;
using testing::definitionFor;

constexpr std::uint32_t bodyColour = 0xa00000; // dimmed or flashed, it stays red only
constexpr std::uint32_t turbineColour = 0x0a0b0c;
constexpr std::uint32_t cageColour = 0x0d0e0f;
constexpr std::uint32_t blue = 0x28e4ff;
constexpr std::uint32_t gold = 0xffb43b;

// Tests name bots by index, in the order SetUp gives them: 0, 2, 5 and 6 are sentries, 1, 3 and 4
// are rams, and 7 is the Warden. Changing that order breaks the tests that pick a guard or a bot
// of one kind.
class FoundryDynamics : public testing::SceneryTest {
protected:
    void SetUp() override
    {
        testing::SceneryTest::SetUp();
        ConstructDefinition& def = definitionFor(World::CrownFoundry);
        def.spawn = {0.0f, 0.0f, -40.0f};
        def.sites = {{"Blue gate", {0.0f, 0.0f, -30.0f}}};
        // Read by index: entry 1 is the lever whose base colour is searched for in
        // RelayLeverColoursFollowTheirGuards.
        def.foundry.sitePositions = {Vec3{-39.0f, -14.0f, -30.0f}, Vec3{-10.0f, 24.0f, 20.0f},
                                     Vec3{10.0f, 24.0f, 20.0f},    Vec3{28.0f, 0.0f, -17.0f},
                                     Vec3{0.0f, 56.0f, 30.0f},     Vec3{0.0f, 56.0f, 0.0f}};
        def.foundry.types = {EnemyType{50, 1, 4.0f, 0.43f, 1.9f}, EnemyType{125, 2, 2.6f, 1.05f, 1.75f},
                             EnemyType{600, 6, 3.2f, 1.5f, 6.6f}};
        const std::int32_t kinds[8] = {0, 1, 0, 1, 1, 0, 0, 2};
        for (std::size_t i = 0; i < 8; ++i) {
            // Posts stand 8 m apart in x, so bot 5 is at x = 10. They share z = 10, so moving the
            // eye along z changes the distance behind it equally for the whole row.
            def.foundry.posts[i] = {{-30.0f + 8.0f * static_cast<float>(i), 0.0f, 10.0f}, kinds[i], 0.0f};
        }
        auto& parts = assetTable()[worldIndex(World::CrownFoundry)].botParts;
        // Twelve parts make four for each of three kinds. Parts 0, 4 and 8 are red and the rest
        // blue, so a drawn figure adds one red triangle, which is what bodies() counts.
        for (std::size_t p = 0; p < 12; ++p) {
            parts[p] = testing::oneTriangle(p % 4 == 0 ? bodyColour : 0x0000a0);
        }
        parts[12] = testing::oneTriangle(cageColour);
        parts[13] = testing::oneTriangle(turbineColour);
        game.world = World::CrownFoundry;
        // Must follow the definition above, since the actors are set from it.
        resetFoundryActors(game.foundry, def, def.spawn);
        // With no arrival time left, the bots start as plain figures; a test that wants an arrival
        // sets the timer itself.
        for (FoundryBot& bot : game.foundry.bots) {
            bot.introTimer = 0.0f;
        }
        camera.eye = {0.0f, 1.6f, -45.0f};
    }

    void TearDown() override
    {
        // The asset table outlives the fixture, so the models are emptied before another test can
        // draw them.
        for (auto& part : assetTable()[worldIndex(World::CrownFoundry)].botParts) {
            part.clear();
        }
        testing::SceneryTest::TearDown();
    }

    // Builds from the state as it is at the call. A test changes game or camera first and then
    // calls again; an earlier list does not follow the change.
    VertexList dynamics(bool preview = false)
    {
        VertexList out;
        buildFoundryDynamics(out, game, camera, preview);
        return out;
    }

    static std::size_t countWhere(const VertexList& out, const std::function<bool(const Vertex&)>& test)
    {
        std::size_t n = 0;
        for (const Vertex& v : out) {
            n += test(v) ? 1 : 0;
        }
        return n;
    }

    // Number of bots drawn as plain figures. The vertex count is divided by 3 because each figure
    // has one red triangle. Cloud cubes use another material and are left out.
    static std::size_t bodies(const VertexList& out)
    {
        return countWhere(out,
                          [](const Vertex& v) {
                              // Accepts any shade of pure red, so a dimmed or flashed body still
                              // counts, while one scaled down to black would not.
                              return v.material == 5.0f && v.colour >= 0x010000 && (v.colour & 0xffffu) == 0;
                          }) /
               3;
    }
};

TEST_F(FoundryDynamics, NeverFailsOnAnEmptyState)
{
    testing::installPlainWorlds();
    GameState fresh;
    for (bool preview : {false, true}) {
        VertexList out;
        EXPECT_NO_THROW(buildFoundryDynamics(out, fresh, camera, preview));
        // The list holds whole triangles, so a remainder would mean a shape was cut short.
        EXPECT_EQ(out.size() % 3, 0u);
    }
}

TEST_F(FoundryDynamics, TheGoldGateOpensWhenTheWardenIsDefeated)
{
    // Material 21 together with the gate's colour picks out the door surface, because the same
    // colour may occur elsewhere in the frame.
    const auto doors = [](const VertexList& out, std::uint32_t colour) {
        return countWhere(out, [&](const Vertex& v) { return v.colour == colour && v.material == 21.0f; });
    };
    VertexList out = dynamics();
    EXPECT_EQ(doors(out, 0x28e4ff), 12u); // the blue gate is always open
    EXPECT_EQ(doors(out, 0xffb43b), 0u);
    // Nine bars of 36 vertices, 324 in all. They belong to the closed state: after the defeat they
    // are gone and 12 door vertices take their place.
    EXPECT_EQ(countColour(out, 0x27384c), 9u * 36u); // the gold gate's bars
    game.foundry.wardenDefeated = true;
    out = dynamics();
    EXPECT_EQ(doors(out, 0xffb43b), 12u);
    EXPECT_EQ(countColour(out, 0x27384c), 0u);
}

TEST_F(FoundryDynamics, GateVertexCounts)
{
    VertexList out;
    // The context keeps a pointer to the list, so it still serves after out.clear() and the second
    // count starts from zero.
    const GateContext context{&out, 2.5f, camera};
    buildFoundryStructure(context, {1.0f, 2.0f, 3.0f}, 0x112233, true);
    EXPECT_EQ(out.size(), 1308u);
    out.clear();
    buildFoundryStructure(context, {1.0f, 2.0f, 3.0f}, 0x112233, false);
    EXPECT_EQ(out.size(), 468u);
}

TEST_F(FoundryDynamics, LandingsTurnBlueWithBothRelaysAndTheTopWaitsForTheWarden)
{
    // Returns the colour of the first vertex lying 0.053 m above floor h and within 1.8 m of x =
    // 24, z = -17 on both axes. A result of 0 means no ring was found there, which fails every
    // case below.
    const auto ringColour = [](const VertexList& out, float h) {
        for (const Vertex& v : out) {
            if (std::fabs(v.position.y - (h + 0.053f)) < 1e-3f && std::fabs(v.position.z + 17.0f) < 1.8f &&
                std::fabs(v.position.x - 24.0f) < 1.8f) {
                return v.colour;
            }
        }
        return 0u;
    };
    // The relays field is a bit mask and 3 means both are on. The top ring needs both relays and
    // the defeat: the third row has the Warden beaten but one relay missing, and stays gold.
    const struct {
        std::uint32_t relays;
        bool coolant;
        bool defeated;
        std::uint32_t low;
        std::uint32_t top;
    } cases[] = {
        {3, false, false, 0x28e4ff, 0xffb43b},
        {3, false, true, 0x28e4ff, 0x28e4ff},
        {1, true, true, 0xffb43b, 0xffb43b}, // lever 0 takes no part
        {0, false, false, 0xffb43b, 0xffb43b},
    };
    for (const auto& c : cases) {
        game.foundry.relays = c.relays;
        game.foundry.coolantOn = c.coolant;
        game.foundry.wardenDefeated = c.defeated;
        const VertexList out = dynamics();
        EXPECT_EQ(ringColour(out, 0.0f), c.low);
        EXPECT_EQ(ringColour(out, 24.0f), c.low);
        EXPECT_EQ(ringColour(out, 56.0f), c.top);
    }
}

TEST_F(FoundryDynamics, RelayLeverColoursFollowTheirGuards)
{
    const Vec3 lever1 = definitionFor(World::CrownFoundry).foundry.sitePositions[1];
    // Looks in a small box around the point 1.95 m above the lever, and for material 4, so other
    // shapes nearby do not answer. It gives 0 if nothing is there.
    const auto baseColour = [&](const VertexList& out) {
        for (const Vertex& v : out) {
            if (std::fabs(v.position.y - (lever1.y + 1.95f)) < 0.2f && std::fabs(v.position.x - lever1.x) < 0.72f &&
                std::fabs(v.position.z - lever1.z) < 0.54f && v.material == 4.0f) {
                return v.colour;
            }
        }
        return 0u;
    };
    EXPECT_EQ(baseColour(dynamics()), 0xff4224u);
    // Bot 3 guards this lever: red while it lives, gold once it is down.
    game.foundry.bots[3].health = 0;
    EXPECT_EQ(baseColour(dynamics()), 0xffb43bu);
    // The guard is alive again here, so green shows that a switched relay outranks the guard. Bit
    // 0 of the mask belongs to lever 1.
    game.foundry.bots[3].health = 125;
    game.foundry.relays = 1;
    EXPECT_EQ(baseColour(dynamics()), 0x4affaau);
}

TEST_F(FoundryDynamics, TurbinesOnlyBelowTheTopFloor)
{
    // The limit itself counts as the top floor: 55.9 still draws the turbines, 56.0 does not. Nine
    // vertices are three copies of the one-triangle model.
    camera.eye.y = 55.9f;
    EXPECT_EQ(countColour(dynamics(), turbineColour), 9u);
    camera.eye.y = 56.0f;
    EXPECT_EQ(countColour(dynamics(), turbineColour), 0u);
}

TEST_F(FoundryDynamics, BarrierBeamsStayUntilTheFirstThreeBotsAreDown)
{
    // The same red is used by levers and shock rings, so the plane near z = -12.14 and the
    // distance from the middle are needed to single out the beams. The frame is built anew at each
    // call.
    const auto beams = [&]() {
        return countWhere(dynamics(), [](const Vertex& v) {
            return v.colour == 0xff4224 && std::fabs(v.position.z + 12.14f) < 0.05f && std::fabs(v.position.x) > 34.0f;
        });
    };
    EXPECT_EQ(beams(), 10u * 36u);
    game.foundry.bots[0].health = 0;
    game.foundry.bots[1].health = 0;
    // Two of the three are down and all ten beams remain; the last one has to fall as well.
    EXPECT_EQ(beams(), 10u * 36u);
    game.foundry.bots[2].health = 0;
    EXPECT_EQ(beams(), 0u);
}

TEST_F(FoundryDynamics, ShockRingsAndShots)
{
    const auto ringVertices = [&]() {
        return countWhere(dynamics(), [](const Vertex& v) { return v.colour == 0xff4224 && v.position.y > 99.0f; });
    };
    // Raised to y = 100 so that the test y > 99 separates the rings from the red things on the
    // floors below.
    game.foundry.pulseCentre = {0.0f, 100.0f, 0.0f};
    game.foundry.pulseRadius = -1.0f;
    EXPECT_EQ(ringVertices(), 0u);
    // A radius of 0 is already a live pulse and only a negative one means none. The count is three
    // bands of 96 segments with two triangles each, 1728 vertices.
    game.foundry.pulseRadius = 0.0f;
    EXPECT_EQ(ringVertices(), 3u * 96u * 6u);
    float outer = 0.0f;
    for (const Vertex& v : dynamics()) {
        if (v.colour == 0xff4224 && v.position.y > 99.0f) {
            outer = std::max(outer, std::hypot(v.position.x, v.position.z));
        }
    }
    // Even at radius 0 the outermost band has a reach: 0.18 + 0.0675 = 0.2475 m.
    EXPECT_NEAR(outer, 0.18f + 0.0675f, 1e-3f);

    game.foundry.shots.push_back({{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 20.0f}, 10.0f, 5});
    EXPECT_EQ(countColour(dynamics(), 0x88ffff), 24u);
}

TEST_F(FoundryDynamics, PreviewShowsAFreshVisit)
{
    // The state is made as unlike a fresh visit as possible: a shot in flight, a live pulse, a
    // beaten Warden and eight dead bots. The preview must show none of it.
    game.foundry.shots.push_back({{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 20.0f}, 10.0f, 5});
    game.foundry.pulseRadius = 3.0f;
    game.foundry.wardenDefeated = true;
    for (FoundryBot& bot : game.foundry.bots) {
        bot.health = 0;
        bot.active = true;
    }
    const VertexList out = dynamics(true);
    EXPECT_EQ(countColour(out, 0x88ffff), 0u);
    EXPECT_EQ(bodies(out), 8u);                      // every bot at its post, as a plain figure
    EXPECT_EQ(countColour(out, 0x27384c), 9u * 36u); // the gold gate is closed again
    EXPECT_EQ(countWhere(out, [](const Vertex& v) { return v.material == 21.0f && v.colour == 0xffb43b; }), 0u);
}

TEST_F(FoundryDynamics, BotsBehindTheEyeArrivingOrDyingAreNotDrawnAsFigures)
{
    EXPECT_EQ(bodies(dynamics()), 8u);
    game.foundry.bots[0].introTimer = 0.5f; // arriving
    game.foundry.bots[1].health = 0;
    game.foundry.bots[1].deathTimer = 1.0f; // dying
    game.foundry.bots[2].health = 0;        // gone
    // Bots 3 to 7 are left: two rams, two sentries and the Warden.
    EXPECT_EQ(bodies(dynamics()), 5u);
    // All posts lie on one line: sentries (radius 0.43, height 1.9) are skipped more than 2.33 m
    // behind the eye, rams (2.8) and the Warden (8.1) are kept.
    const Vec3 post = game.foundry.bots[5].position;
    // The limit for a sentry is 0.43 + 1.9 = 2.33 m. At 2.32 m both sentries are still drawn; at
    // 2.34 m they drop out and three figures remain.
    camera.eye = post + Vec3{0.0f, 0.0f, 2.32f};
    EXPECT_EQ(bodies(dynamics()), 5u);
    camera.eye = post + Vec3{0.0f, 0.0f, 2.34f};
    EXPECT_EQ(bodies(dynamics()), 3u);
}

// Materialise cubes (material 31) of a colour mask, and ring vertices of a colour.
std::size_t cubes(const VertexList& out, std::uint32_t mask)
{
    std::size_t n = 0;
    // A colour passes if it is not black and has no bit outside the mask. So 0xffffff accepts any
    // coloured cube, and 0xff0000 accepts pure red alone.
    for (const Vertex& v : out)
        n += v.material == 31.0f && v.colour != 0 && (v.colour & ~mask) == 0 ? 1 : 0;
    return n;
}

TEST_F(FoundryDynamics, ArrivingAndDyingBotsAreMaterialiseClouds)
{
    struct Case {
        std::size_t bot;
        std::int32_t health;
        float introTimer;
        float deathTimer;
        bool cloud;               // cubes are drawn
        std::uint32_t ringColour; // 0: no arrival ring
    } cases[] = {
        {0, 50, 0.3f, 0.0f, true, blue},  // a sentry arrives in blue with its ring
        {1, 125, 0.3f, 0.0f, true, gold}, // a ram in gold
        {7, 600, 0.3f, 0.0f, true, gold}, // the Warden
        {1, 0, 0.0f, 2.3f, true, 0},      // dissolving: no ring
        {1, 0, 0.0f, 0.1f, false, 0},     // the dissolve is over before the timer ends
        {0, 0, 0.5f, 2.0f, true, 0},      // destroyed while still arriving: dissolves
    };
    // Taken with all bots standing. The scenery may itself hold blue or gold vertices of material
    // 3, so rings are judged by what a case adds to this frame.
    const VertexList plain = dynamics();
    const auto ringVertices = [&](const VertexList& out, std::uint32_t colour) {
        return countWhere(out, [&](const Vertex& v) { return v.material == 3.0f && v.colour == colour; });
    };
    for (const Case& c : cases) {
        const ConstructDefinition& def = definitionFor(World::CrownFoundry);
        // Each case starts from fresh actors, or the bot changed by the case before would be
        // missing from the seven figures expected.
        resetFoundryActors(game.foundry, def, def.spawn);
        for (FoundryBot& other : game.foundry.bots)
            other.introTimer = 0.0f;
        FoundryBot& bot = game.foundry.bots[c.bot];
        bot.health = c.health;
        bot.introTimer = c.introTimer;
        bot.deathTimer = c.deathTimer;
        const VertexList out = dynamics();
        EXPECT_EQ(bodies(out), 7u) << c.bot;
        EXPECT_EQ(cubes(out, 0xffffff) > 0, c.cloud) << c.bot << " " << c.deathTimer;
        for (std::uint32_t colour : {blue, gold}) {
            const std::size_t extra = ringVertices(out, colour) - ringVertices(plain, colour);
            // With ringColour 0 neither blue nor gold matches, so the case demands that both are
            // absent.
            EXPECT_EQ(extra > 0, colour == c.ringColour) << c.bot << " " << std::hex << colour;
        }
    }
    EXPECT_EQ(cubes(plain, 0xffffff), 0u);
}

TEST_F(FoundryDynamics, ABotCloudIsBuiltOncePerArrivalAndOncePerDestruction)
{
    FoundryBot& bot = game.foundry.bots[0];
    auto& parts = assetTable()[worldIndex(World::CrownFoundry)].botParts;
    bot.introTimer = 0.3f;
    // Called for its effect: this frame makes the arrival cloud, which the destruction below must
    // then replace.
    dynamics();
    bot.health = 0;
    bot.introTimer = 0.0f;
    bot.deathTimer = 2.3f;
    EXPECT_GT(cubes(dynamics(), 0xff0000), 0u); // rebuilt for the destruction: red body cubes
    // The models turn green after the dissolve has begun, so green cubes in the next frame would
    // betray a rebuild.
    for (std::size_t p = 0; p < 12; ++p)
        parts[p] = testing::oneTriangle(0x00a000);
    bot.deathTimer = 2.2f;
    const VertexList dying = dynamics();
    EXPECT_EQ(cubes(dying, 0x00ff00), 0u); // still the cloud of the first dissolving frame
    EXPECT_GT(cubes(dying, 0xff0000), 0u);
    // Health and a running intro timer start a second arrival, and that must build a new cloud
    // from the green models.
    bot.health = 50;
    bot.deathTimer = 0.0f;
    bot.introTimer = 0.3f;
    EXPECT_GT(cubes(dynamics(), 0x00ff00), 0u); // a new arrival takes the figure of its frame
}

// Tests set state and camera before calling machines(), which gives back the machines with no
// bots, gates or shots mixed in.
class FoundryMachines : public testing::SceneryTest {
protected:
    VertexList machines()
    {
        ConstructDefinition def;
        def.foundry.sitePositions[5] = {0.0f, 56.0f, 0.0f};
        VertexList out;
        buildFoundryMachines(out, camera, def, state, 0.3f);
        return out;
    }

    FoundryState state;
};

TEST_F(FoundryMachines, EachGroupNeedsItsEyeHeight)
{
    state.relays = 1;                           // furnace rings 0 and 2 glow blue
    state.bots[wardenBot].attack = attackPulse; // the crown ring glows red
    // The three heights tell the groups apart: pools are gone by 53 m, furnace and crane by 60 m,
    // and the crown is missing at 2 m. The exact limits lie between these values and are not fixed
    // here.
    const struct {
        float eyeY;
        bool furnace;
        bool crane;
        bool pools;
        bool crown;
    } cases[] = {
        {2.0f, true, true, true, false},
        {53.0f, true, true, false, true},
        {60.0f, false, false, false, true},
    };
    for (const auto& c : cases) {
        camera.eye = {-39.0f, c.eyeY, -60.0f};
        const VertexList out = machines();
        // Two glowing rings of eight bars, 2 * 8 * 36 = 576 vertices; the crown below is twelve
        // bars, 432.
        EXPECT_EQ(countColour(out, 0x58eaff) == 2u * 8u * 36u, c.furnace) << c.eyeY;
        EXPECT_EQ(countColour(out, 0xffd088) > 0, c.crane) << c.eyeY;
        EXPECT_EQ(countColour(out, 0xc0faff) > 0, c.pools) << c.eyeY;
        EXPECT_EQ(countColour(out, 0xff4f1b) == 12u * 36u, c.crown) << c.eyeY;
    }
}

TEST_F(FoundryMachines, AGroupStraightBehindBeyondItsLimitIsSkipped)
{
    // Looking along +z makes a smaller z lie behind the eye: from z = 49 the furnace at z = 32 is
    // 17 m back.
    camera.forward = {0.0f, 0.0f, 1.0f};
    camera.eye = {0.0f, 14.0f, 49.0f}; // the furnace 17 m behind
    EXPECT_GT(countColour(machines(), 0xbd7439), 0u);
    camera.eye = {0.0f, 14.0f, 51.0f}; // 19 m behind; the crane lies even farther back
    EXPECT_EQ(machines().size(), 0u);
}

} // namespace
} // namespace talq
