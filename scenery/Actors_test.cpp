/*
 * Checks the coin geometry mainly by counting vertices, since each detail level, ring, band and
 * model adds a known number. The first tests call the solid and the hop curve directly. The
 * ConstructActors fixture instead fills the wallet with drops, runs buildConstructActors with the
 * fixture's camera and compares the output's size, colours or positions. A change to the mesh
 * therefore needs its counts updated throughout.
 */
#include "scenery/Scenery.h"

#include "scenery/SceneryInternal.h"
#include "scenery/SceneryTestWorlds.h"

#include <algorithm>
#include <cmath>

namespace talq {
namespace {

using testing::countColour;

// A plain box is 6 faces of 6 vertices, 36. The detailed body has 360, and two glints of 6
// vertices each make 372. The cases 0.6 and 0.61 sit on either side of the glint limit.
TEST(OrientedSolid, VertexCountsByDetailAndEyes)
{
    struct Case {
        bool detailed;
        float eyeOpen;
        std::size_t vertices;
    };
    for (const Case& c :
         {Case{false, 1.0f, 36}, Case{true, 0.6f, 360}, Case{true, 0.61f, 372}, Case{true, 0.0f, 360}}) {
        VertexList list(5); // what was there stays
        addOrientedSolid(list, {1, 2, 3}, 0.4f, -0.3f, 0.055f, c.detailed, 1.0f, c.eyeOpen);
        EXPECT_EQ(list.size(), 5 + c.vertices) << c.detailed << " " << c.eyeOpen;
        EXPECT_EQ(list[0].colour, 0u);
    }
}

TEST(OrientedSolid, SquashKeepsTheVolumeAndTheDetailStaysOnTheBody)
{
    // With scale 0.5 the body is a unit cube at squash 1. Otherwise two sides measure 1 /
    // sqrt(squash) and the third squash, so the product stays 1.
    for (float squash : {1.0f, 0.77f, 1.3f}) {
        VertexList plain;
        addOrientedSolid(plain, {}, 0.0f, 0.0f, 0.5f, false, squash, 1.0f);
        Vec3 lo{1e9f, 1e9f, 1e9f};
        Vec3 hi{-1e9f, -1e9f, -1e9f};
        for (const Vertex& v : plain) {
            lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
            hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
        }
        const Vec3 size = hi - lo;
        EXPECT_NEAR(size.x * size.y * size.z, 1.0f, 1e-4f) << squash;
        EXPECT_NEAR(size.z, squash, 1e-5f);

        VertexList detailed;
        addOrientedSolid(detailed, {}, 0.0f, 0.0f, 0.5f, true, squash, 1.0f);
        for (const Vertex& v : detailed) {
            // Nothing stands out more than the outer side quads (1.006) or the eye glints (1.034).
            EXPECT_LE(std::fabs(v.position.x), 0.5f / std::sqrt(squash) * 1.006f + 1e-5f);
            EXPECT_LE(std::fabs(v.position.y), 0.5f / std::sqrt(squash) * 1.034f + 1e-5f);
            EXPECT_LE(std::fabs(v.position.z), 0.5f * squash * 1.006f + 1e-5f);
        }
    }
}

TEST(ActorHopCurve, IsContinuousAndNeverSquashesBelowTheCrouch)
{
    HopPose previous = actorHopCurve(0.0f);
    // 21800 steps of 0.0001 cover one whole cycle, including the wrap at 2.18. The steepest lift
    // is about 1.28 / 0.48 = 2.7 per unit, or 0.0003 a step, so a change of 0.002 means a jump
    // between stages.
    for (int i = 1; i <= 21800; ++i) {
        const HopPose p = actorHopCurve(static_cast<float>(i) * 0.0001f);
        EXPECT_LT(std::fabs(p.lift - previous.lift), 0.002f) << i;
        EXPECT_LT(std::fabs(p.squash - previous.squash), 0.002f) << i;
        EXPECT_LT(std::fabs(p.twist - previous.twist), 0.002f) << i;
        EXPECT_GE(p.squash, 0.77f - 1e-6f);
        previous = p;
    }
    // 1.5 lies in the rest stage, where the default pose is returned untouched, hence the exact
    // comparisons.
    const HopPose rest = actorHopCurve(1.5f);
    EXPECT_EQ(rest.lift, 0.0f);
    EXPECT_EQ(rest.squash, 1.0f);
    EXPECT_EQ(rest.twist, 0.0f);
}

class ConstructActors : public testing::SceneryTest {
protected:
    // One drop of `kind` in The Schematic with one coin at the point.
    Drop& addDrop(Vec3 at, std::int32_t kind = -1, float age = 5.0f, float phase = 0.0f)
    {
        Drop drop;
        drop.constructId = constructIds[0];
        drop.kind = kind;
        Coin coin;
        coin.position = at;
        coin.age = age;
        coin.phase = phase;
        drop.coins.push_back(coin);
        game.wallet.drops.push_back(drop);
        // The reference points into the vector, so it is good only until the next drop is added or
        // the list is cleared.
        return game.wallet.drops.back();
    }

    // Returns the number of vertices drawn for the wallet as it stands.
    std::size_t actors(World world = World::Schematic)
    {
        VertexList out;
        buildConstructActors(out, game, world, camera);
        return out.size();
    }
};

TEST_F(ConstructActors, DetailAndCullingByDistanceAndDirection)
{
    struct Case {
        Vec3 offset; // from the eye
        std::size_t vertices;
    };
    // The pairs straddle the limits: detail needs a distance below 18, and the view test allows
    // 0.5 behind the eye.
    const Case cases[] = {
        {{0.0f, 0.0f, 17.9f}, 372}, // detailed, eyes open
        {{0.0f, 0.0f, 18.0f}, 36},  // a box from 18 m
        {{0.0f, 0.0f, 52.1f}, 0},   // beyond 52 m
        {{0.0f, 0.0f, -0.4f}, 372}, // just behind the eye plane is still drawn
        {{0.0f, 0.0f, -0.6f}, 0},
    };
    for (const Case& c : cases) {
        game.wallet.drops.clear();
        // At age 1 the coin does not hop, and with phase 0 its eyes are open, which gives the full
        // 372.
        addDrop(camera.eye + c.offset, -1, 1.0f);
        EXPECT_EQ(actors(), c.vertices) << c.offset.z;
    }
    EXPECT_EQ(actors(World::BigMarket), 0u); // drops of other Constructs are never drawn
}

TEST_F(ConstructActors, YoungCoinsBlinkWithoutHopping)
{
    // Hop phase 2.18 - 0.57 = 1.61: the middle of the blink.
    addDrop({0.0f, 0.3f, 3.0f}, -1, 1.0f, 0.57f);
    VertexList out;
    buildConstructActors(out, game, World::Schematic, camera);
    ASSERT_EQ(out.size(), 360u); // no glints while the eyes are shut
    VertexList expected;
    // At the middle of the blink the eye opening is 1 - 1 = 0. A resting pose adds no lift, twist
    // or squash, so the body must match one drawn at the coin's own position.
    addOrientedSolid(expected, {0.0f, 0.3f, 3.0f}, 0.0f, 0.0f, 0.055f, true, 1.0f, 0.0f);
    ASSERT_EQ(expected.size(), out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_TRUE(out[i].position == expected[i].position) << i;
    }
}

TEST_F(ConstructActors, LockedDropsGetARingAndItemDropsTheirBandColour)
{
    addDrop({0.0f, 0.0f, 3.0f}).locked = true;
    // The ring has 16 segments of 6 vertices, 96, and is added to the body rather than replacing
    // it.
    EXPECT_EQ(actors(), 96u + 372u);
    EXPECT_EQ(countColour(
                  [&] {
                      VertexList out;
                      buildConstructActors(out, game, World::Schematic, camera);
                      return out;
                  }(),
                  0xffb85a),
              96u);

    struct Case {
        std::int32_t kind;
        std::uint32_t band;
    };
    // Kinds on both sides of each colour change are listed: 7 and 8, 15 and 16, and 28 with its
    // two neighbours.
    const Case cases[] = {
        {0, 0x5afac9},  {3, 0x5afac9},  {7, 0x5afac9},  {8, 0xffaf52},  {9, 0xffaf52},  {15, 0xffaf52},
        {16, 0x76caff}, {17, 0x76caff}, {27, 0x76caff}, {28, 0xffecbc}, {29, 0x76caff}, {31, 0x76caff},
    };
    for (const Case& c : cases) {
        game.wallet.drops.clear();
        addDrop({0.0f, 0.0f, 3.0f}, c.kind);
        VertexList out;
        buildConstructActors(out, game, World::Schematic, camera);
        // Three boxes of 36 vertices: one for the body and two for the crossing bands, which share
        // a colour and so count 72.
        ASSERT_EQ(out.size(), 108u) << c.kind;
        EXPECT_EQ(countColour(out, 0x152745), 36u);
        EXPECT_EQ(countColour(out, c.band), 72u) << c.kind;
    }
}

TEST_F(ConstructActors, FoundryItemDropsShowTheirOfferModelNearby)
{
    // The models go into the BigMarket entry because the drawing code reads them from there even
    // in CrownFoundry. Twenty entries cover kind 17 but not 25.
    assetTable()[worldIndex(World::BigMarket)].models.assign(20, testing::oneTriangle(0x777777));
    Drop drop;
    drop.constructId = constructIds[worldIndex(World::CrownFoundry)];
    drop.kind = 17;
    drop.coins.resize(2);
    drop.coins[0].position = camera.eye + Vec3{0.0f, 0.0f, 9.0f};
    drop.coins[1].position = camera.eye + Vec3{0.0f, 0.0f, 11.0f};
    game.wallet.drops.push_back(drop);
    // Both coins get their box, but only the one at 9 is within the model's limit of 10 and adds
    // its 3 vertices.
    EXPECT_EQ(actors(World::CrownFoundry), 2 * 108u + 3u);
    game.wallet.drops[0].kind = 25; // no model of that number
    EXPECT_EQ(actors(World::CrownFoundry), 2 * 108u);
}

} // namespace
} // namespace talq
