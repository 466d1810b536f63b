/*
 * Checks the figure and effect builders by filling the shared part table with tiny two-triangle
 * models and inspecting the vertices that come out. One triangle has a hull material and the other
 * a light material, so counting colours shows which parts an effect reached. Since a part is six
 * vertices, positions are checked by index: body at 0, left leg at 6, left arm at 12, right leg at
 * 18, right arm at 24. Tests change the fixture's bot and then call figure or shots.
 */
#include "scenery/FoundryScenery.h"

#include "constructs/Tables.h"
#include "gameplay/Foundry.h"
#include "scenery/SceneryInternal.h"
#include "scenery/SceneryTestWorlds.h"

#include <cmath>

namespace talq {
namespace {

using testing::countColour;

// Both differ from the attack colours, so a count of one colour cannot pick up another.
constexpr std::uint32_t hullColour = 0x405060;
constexpr std::uint32_t lightColour = 0x80a0c0;

// Owns the bot under test and borrows the global part table, which it fills before a test and
// empties afterwards.
class FoundryFigure : public testing::SceneryTest {
protected:
    void SetUp() override
    {
        testing::SceneryTest::SetUp();
        // Every part of every kind: a hull triangle at the part origin, a light triangle above it.
        for (auto& part : parts()) {
            // The table outlives a single test, so old triangles are dropped before new ones are
            // added.
            part.clear();
            // Vertex 0 lies on the part's own origin, so its final position shows the pivot
            // directly.
            addTriangle(part, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, hullColour, 7);
            addTriangle(part, {0, 1, 0}, {0, 1, 1}, {0, 2, 0}, lightColour, 4);
        }
        bot.position = {3.0f, 0.0f, -2.0f};
        bot.facing = {0.0f, 0.0f, 1.0f};
        bot.health = 50;
        bot.active = true;
    }

    void TearDown() override
    {
        // Left filled, these models would leak into whatever uses the asset table next.
        for (auto& part : parts()) {
            part.clear();
        }
        testing::SceneryTest::TearDown();
    }

    // Returns a reference to the live table, so edits reach buildFoundryFigure at once.
    static std::array<VertexList, botPartCount>& parts()
    {
        return assetTable()[worldIndex(World::CrownFoundry)].botParts;
    }

    // Time 0 and index 0 make the bob sin(0) = 0, and the figure stands at the world origin
    // whatever bot.position says.
    VertexList figure(std::int32_t kind, bool effects, float heading = 0.0f)
    {
        VertexList out;
        buildFoundryFigure(out, 0, kind, bot, 0.0f, {}, heading, effects);
        return out;
    }

    // The time is an arbitrary moment; the tests count vertices, and those counts do not depend on
    // it.
    VertexList shots(std::int32_t kind)
    {
        VertexList out;
        buildFoundryShots(out, bot, kind, 1.3f, camera);
        return out;
    }

    FoundryBot bot;
};

// Sets an idle bot, a full flash and an attack together, so that a colour change from any of them
// would show. Five placed parts with three vertices of each colour make 15.
TEST_F(FoundryFigure, WithoutColourEffectsEveryVertexKeepsTheModelsLook)
{
    bot.active = false;
    bot.hitFlash = 0.16f;
    bot.attack = attackSlam;
    bot.windup = 0.2f;
    bot.windupShown = 1.0f;
    for (std::int32_t kind = 0; kind < 3; ++kind) {
        const VertexList out = figure(kind, false);
        ASSERT_EQ(out.size(), 5u * 6u) << kind; // body, two arms, the leg twice
        EXPECT_EQ(countColour(out, hullColour), 15u);
        EXPECT_EQ(countColour(out, lightColour), 15u);
        for (const Vertex& v : out) {
            EXPECT_EQ(v.material, v.colour == hullColour ? 7.0f : 4.0f);
        }
    }
}

TEST_F(FoundryFigure, IdleBotsDimAndAHitFlashBrightensTheHull)
{
    // The flash is divided by 0.16: 0.08 gives 0.5 and a factor of 1 + 1.84 * 0.5 = 1.92, while
    // 0.01 gives 0.0625, below the 0.1 threshold, so the hull only dims.
    const struct {
        bool active;
        float hitFlash;
        std::uint32_t hull;
        std::uint32_t light;
        float lightMaterial;
    } cases[] = {
        {true, 0.0f, hullColour, lightColour, 4.0f},
        {false, 0.0f, scaledColour(hullColour, 0.8f), scaledColour(lightColour, 0.46f), 3.0f},
        {false, 0.16f, scaledColour(hullColour, 2.84f), scaledColour(lightColour, 0.46f), 3.0f},
        {true, 0.08f, scaledColour(hullColour, 1.92f), lightColour, 4.0f},
        {false, 0.01f, scaledColour(hullColour, 0.8f), scaledColour(lightColour, 0.46f), 3.0f},
    };
    for (const auto& c : cases) {
        bot.active = c.active;
        bot.hitFlash = c.hitFlash;
        const VertexList out = figure(1, true);
        EXPECT_EQ(countColour(out, c.hull), 15u) << c.active << " " << c.hitFlash;
        EXPECT_EQ(countColour(out, c.light), 15u) << c.active << " " << c.hitFlash;
        for (const Vertex& v : out) {
            if (v.colour == c.light) {
                EXPECT_EQ(v.material, c.lightMaterial);
            }
        }
    }
}

TEST_F(FoundryFigure, AttackLightsGlowOnTheStrikingParts)
{
    // With a shown windup of 1, progress is simply 1 - windup: 0.8 gives 0.2 and the pale colour,
    // 0.2 gives 0.8 and the red one.
    bot.windupShown = 1.0f;
    const struct {
        std::int32_t kind;
        std::int32_t attack;
        float windup;
        bool secondStage;
        std::uint32_t glow;
        std::size_t glowing; // light vertices of the highlighted parts
    } cases[] = {
        {0, 0, 0.5f, false, 0, 0},                  // no attack: A = 0, nothing glows
        {0, attackElbow, 0.8f, false, 0xffe1a0, 3}, // the sentry's right arm only
        {0, attackElbow, 0.2f, false, 0xff4224, 3},
        {1, attackSlam, 0.2f, false, 0xff4224, 9},  // the ram's body and both arms
        {2, attackSweep, 0.5f, false, 0xffe1a0, 3}, // the Warden's sweeping arm
        {2, attackSweep, 0.5f, true, 0xffe1a0, 3},
        {2, attackLance, 0.5f, false, 0xffe1a0, 9},
    };
    for (const auto& c : cases) {
        bot.attack = c.attack;
        bot.windup = c.windup;
        bot.secondStrike = c.secondStage;
        const VertexList out = figure(c.kind, true);
        // Adds both attack colours, so a part glowing in the wrong one still counts here and then
        // fails the check below.
        const std::size_t glowing = countColour(out, 0xffe1a0) + countColour(out, 0xff4224);
        EXPECT_EQ(glowing, c.glowing) << c.kind << " " << c.attack;
        if (c.glowing > 0) {
            EXPECT_EQ(countColour(out, c.glow), c.glowing);
        }
    }
}

TEST_F(FoundryFigure, TheSweepingArmSideFollowsTheSecondStage)
{
    bot.attack = attackSweep;
    bot.windup = 0.5f;
    bot.windupShown = 1.0f;
    for (bool second : {false, true}) {
        bot.secondStrike = second;
        const VertexList out = figure(2, true);
        // The arm parts come after the body and a leg on each side: left arm at 12, right at 24.
        const std::size_t glowingArm = second ? 12 : 24;
        // Vertex 3 of a part is the first of its light triangle.
        EXPECT_EQ(out[glowingArm + 3].colour, 0xffe1a0u) << second;
    }
}

TEST_F(FoundryFigure, PartsHangFromTheirPivotsTurnedByTheHeading)
{
    bot.active = false; // no bob
    // Sentry, heading +x: model +z goes to world +x, model +x to world -z.
    const VertexList out = figure(0, false, 1.5707964f);
    ASSERT_EQ(out.size(), 30u);
    auto near = [](Vec3 a, Vec3 b) { return vectorLength(a - b) < 1e-4f; };
    // Body origin stays at the feet; its (0, 0, 1) vertex points along +x.
    EXPECT_TRUE(near(out[0].position, {0.0f, 0.0f, 0.0f}));
    // Vertex 1 is the hull corner at model (0, 0, 1), so it shows where forward ends up.
    EXPECT_TRUE(near(out[1].position, {1.0f, 0.0f, 0.0f}));
    // Left leg from the left hip (-0.139, 0.87, 0), right arm from the shoulder (0.287, 1.392, 0).
    EXPECT_TRUE(near(out[6].position, {0.0f, 0.87f, 0.139f}));
    // Needs a bot without walk, hit or attack: the lean is then zero and the shoulder stays at its
    // table position.
    EXPECT_TRUE(near(out[24].position, {0.0f, 1.392f, -0.287f}));
}

TEST_F(FoundryFigure, AWalkingLegSwingsAgainstItsArm)
{
    // Stops the bob and also keeps the sentry's right arm on the walk swing; an active sentry
    // would hold it at a fixed pitch.
    bot.active = false;
    bot.walkPhase = 1.5707964f; // swing 1
    const VertexList out = figure(0, false);
    // Right leg (part at 18) swings by +0.37: its (0, 1, 0) light corner tips to (0, cos, -sin).
    const Vec3 hip{0.139f, 0.87f, 0.0f};
    // Subtracting the pivot leaves only the turn of the model's (0, 1, 0) corner.
    const Vec3 corner = out[18 + 3].position - hip;
    EXPECT_NEAR(corner.y, std::cos(0.37f), 1e-4f);
    EXPECT_NEAR(corner.z, -std::sin(0.37f), 1e-4f);
    // The right arm (at 24) pitches by -0.72 x 0.37 the other way.
    const Vec3 armCorner = out[24 + 3].position - Vec3{0.287f, 1.392f, 0.0f};
    // The leg's corner went to negative z, so a positive z here proves the opposite swing.
    EXPECT_NEAR(armCorner.z, std::sin(0.72f * 0.37f), 1e-4f);
}

TEST_F(FoundryFigure, PulseEnvelopeRisesHoldsAndFalls)
{
    // Covers both ramps at their midpoints, 0.13 / 0.26 and 0.145 / 0.29, along with the plateau,
    // both ends and a negative timer.
    const struct {
        float timer;
        float envelope;
    } cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.13f, 0.5f}, {0.9f, 1.0f}, {1.8f - 0.145f, 0.5f}, {1.8f, 0.0f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(botPulseEnvelope(c.timer), c.envelope, 1e-5f) << c.timer;
    }
}

TEST_F(FoundryFigure, AttackEffectsByKind)
{
    bot.windupShown = 1.0f;
    bot.windup = 0.5f;
    // An arc has 31 segments of 6 vertices and its spike 30 more. In a pulse only the arcs turn
    // red, so the spikes drop out of that count. A panel is 24 vertices.
    const struct {
        std::int32_t kind;
        std::int32_t attack;
        std::uint32_t colour;
        std::size_t vertices;
    } cases[] = {
        {2, 0, 0xffb43b, 3u * (31u * 6u + 30u)}, // idle arcs and their spikes
        {2, attackPulse, 0xff4224, 3u * 31u * 6u},
        {1, attackRush, 0xffb43b, 16u * 24u},
        {1, attackSlam, 0, 0},
        {0, attackVolley, 0x9dfaff, 24u},
        {0, attackElbow, 0, 0},
    };
    for (const auto& c : cases) {
        bot.attack = c.attack;
        const VertexList out = shots(c.kind);
        if (c.vertices == 0) {
            EXPECT_TRUE(out.empty()) << c.kind << " " << c.attack;
        } else {
            EXPECT_EQ(countColour(out, c.colour), c.vertices) << c.kind << " " << c.attack;
        }
    }
}

TEST_F(FoundryFigure, EmptyModelsAndUnknownKindsAppendNothing)
{
    // The first half empties the models under a valid kind. The second fills them again, so an
    // empty result can only come from the check on kind.
    for (auto& part : parts()) {
        part.clear();
    }
    EXPECT_TRUE(figure(2, true).empty());
    for (auto& part : parts()) {
        part = testing::oneTriangle(1);
    }
    EXPECT_TRUE(figure(3, true).empty());
    EXPECT_TRUE(figure(-1, true).empty());
}

} // namespace
} // namespace talq
