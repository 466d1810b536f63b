/*
 * Checks the portal builders by vertex counts, colours and positions. The fixture sets up an open
 * portal to Timberfall, and each test changes a few fields and rebuilds. Some tests find a part by
 * its offset in the list, so they depend on the order frame, sign, countdown bar, door, sparks.
 * World x is read as the offset across the portal, which needs the portal to stay unturned at x =
 * 0.
 */
#include "scenery/Scenery.h"

#include "gameplay/Portals.h"
#include "scenery/SceneryInternal.h"
#include "scenery/SceneryTestWorlds.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace talq {
namespace {

using testing::countColour;

class PortalGeometry : public testing::SceneryTest {
protected:
    void SetUp() override
    {
        SceneryTest::SetUp();
        game.portal.open = true;
        game.portal.destination = World::Timberfall;
        game.portal.age = 5.0f;
        game.portalOpenTime = 5.0f; // fully open
        // Two metres from the plane is beyond the 1.02 m at which the sparks start to spread.
        game.position = {0.0f, 0.0f, -2.0f};
    }

    VertexList mesh()
    {
        VertexList out;
        buildPortalMesh(out, game);
        return out;
    }

    // 30 boxes of 36 vertices.
    static constexpr std::size_t frameVertices = 1080; // posts, caps, feet, lintel, threshold
    // Two quads (12), an arc of 32 segments (192) and a bar (36).
    static constexpr std::size_t homeSign = 240;
    static constexpr std::size_t sparks = 118 * 24;
};

TEST_F(PortalGeometry, HomePortalCountsOpenAndWhileSummoning)
{
    game.portal.leadsHome = true;
    // The 36 is the countdown bar and the 6 the door surface. The portal stays open while
    // summoning, so the bar remains in the second count.
    EXPECT_EQ(mesh().size(), frameVertices + homeSign + 36 + 6 + sparks); // 4194
    game.summoning = true;
    EXPECT_EQ(mesh().size(), frameVertices + homeSign + 36); // 1356: no door or sparks
}

TEST_F(PortalGeometry, ColourFollowsHomeOrTheDestinationsDanger)
{
    game.portal.destination = World::CrownFoundry;
    EXPECT_GT(countColour(mesh(), 0xffb331), 0u);
    EXPECT_EQ(countColour(mesh(), 0x39f68b), 0u);
    // The destination is still CrownFoundry here, so this shows that leading home overrides its
    // colour.
    game.portal.leadsHome = true;
    EXPECT_GT(countColour(mesh(), 0x64eada), 0u);
    EXPECT_EQ(countColour(mesh(), 0xffb331), 0u);
}

TEST_F(PortalGeometry, SignCellsTakeTheDestinationsDangerColours)
{
    struct Case {
        World destination;
        std::array<std::uint32_t, 4> cells;
    };
    const Case cases[] = {
        {World::Timberfall, {0x095749, 0x088460, 0x095749, 0x095749}},
        {World::CrownFoundry, {0x864519, 0x864519, 0x864519, 0x864519}},
    };
    // The four cells across the board: centre and width.
    constexpr float centres[4] = {-0.928f, -0.466f, 0.111f, 0.84f};
    constexpr float widths[4] = {0.43f, 0.43f, 0.69f, 0.69f};
    for (const Case& c : cases) {
        game.portal.destination = c.destination;
        VertexList sign;
        buildPortalDoor(sign, game.portal, 1);
        std::array<std::size_t, 4> coloured{};
        for (const Vertex& v : sign) {
            // What remains is the cells' quads and the plans' accents, which share the cell's
            // colour.
            if (v.colour == 0x061c22u || v.colour == 0xecfffau)
                continue; // the board and the plans' light strokes
            int cell = -1;
            // Neighbouring cells are at least 0.017 m apart, far more than the tolerance, so no
            // vertex can match two of them.
            for (int i = 0; i < 4; ++i)
                if (std::fabs(v.position.x - centres[i]) <= widths[i] / 2 + 1e-4f)
                    cell = i;
            ASSERT_GE(cell, 0) << v.position.x;
            EXPECT_EQ(v.colour, c.cells[static_cast<std::size_t>(cell)])
                << "World " << static_cast<int>(c.destination) << " cell " << cell << ": 0x" << std::hex << v.colour;
            ++coloured[static_cast<std::size_t>(cell)];
        }
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_GE(coloured[i], 6u) << static_cast<int>(c.destination) << " cell " << i; // its quad at least
    }
}

TEST_F(PortalGeometry, CountdownBarShortensAndTurnsRed)
{
    // The home sign has a fixed size, which makes the bar's offset in the list known; a
    // destination's sign varies with its plans.
    game.portal.leadsHome = true;
    struct Case {
        float age;
        float length;
        std::uint32_t colour;
    };
    // At 25.5 the bar is 2.32 x 0.15 = 0.348 long. Without the clamp, age 40 would give a bar
    // running 0.77 to the left of its start.
    for (const Case& c : {Case{0.0f, 2.32f, 0x64eada}, Case{25.5f, 0.348f, 0xff6635}, Case{30.0f, 0.0f, 0xff6635},
                          Case{40.0f, 0.0f, 0xff6635}}) {
        game.portal.age = c.age;
        const VertexList out = mesh();
        float lo = 1e9f;
        float hi = -1e9f;
        for (std::size_t i = frameVertices + homeSign; i < frameVertices + homeSign + 36; ++i) {
            lo = std::min(lo, out[i].position.x);
            hi = std::max(hi, out[i].position.x);
            EXPECT_EQ(out[i].colour, c.colour) << c.age;
        }
        EXPECT_NEAR(hi - lo, c.length, 1e-4f) << c.age;
        // The left end stays put and only the right end moves.
        EXPECT_NEAR(lo, -1.16f, 1e-5f);
    }
}

TEST_F(PortalGeometry, SparksGatherInTheMiddleUnlessTheTravellerIsClose)
{
    game.portal.leadsHome = true;
    struct Case {
        float distance;
        float age;
        bool gathered;
    };
    // The first case is far from an old portal, so offsets stay under 1.97 x 0.018 = 0.035. Either
    // a near Traveller or age 0 gives full spread, where the smallest offset is 1.36.
    for (const Case& c : {Case{2.0f, 1.0f, true}, Case{0.3f, 1.0f, false}, Case{2.0f, 0.0f, false}}) {
        game.position = {0.0f, 0.0f, -c.distance};
        game.portal.age = c.age;
        const VertexList out = mesh();
        ASSERT_EQ(out.size(), frameVertices + homeSign + 42 + sparks);
        for (std::size_t s = 0; s < 118; ++s) {
            // The sparks come last and take 24 vertices each, so they are counted back from the
            // end.
            const float across = out[out.size() - sparks + s * 24].position.x; // the star's centre
            if (c.gathered) {
                EXPECT_LE(std::fabs(across), 0.04f) << s;
            } else {
                EXPECT_GE(std::fabs(across), 1.36f) << s;
            }
        }
    }
}

TEST_F(PortalGeometry, SignShowsTheDestinationsPlans)
{
    VertexList sign;
    buildPortalDoor(sign, game.portal, 1);
    std::size_t expected = 5 * 6; // board and four cells
    for (int i = 0; i < 4; ++i) {
        expected += 3 * cachedLayoutPlan(static_cast<int>(World::Timberfall), i, 1).triangles.size();
    }
    EXPECT_EQ(sign.size(), expected);
    EXPECT_GT(countColour(sign, 0xecfffa), 0u);
    // The board is 0.448 high, so the limit of 0.23 either way also keeps the plans' strokes from
    // spilling over its edge.
    for (const Vertex& v : sign) {
        EXPECT_GE(v.position.y, 3.473f - 0.23f);
        EXPECT_LE(v.position.y, 3.473f + 0.23f);
    }
}

TEST_F(PortalGeometry, GlowOnlyWhileOpening)
{
    for (float openTime : {0.0f, 0.82f, 3.0f}) {
        game.portalOpenTime = openTime;
        VertexList out;
        buildPortalGlow(out, game);
        EXPECT_TRUE(out.empty()) << openTime;
    }
    // Halfway between 0 and 0.82, the two times that gave an empty list above.
    game.portalOpenTime = 0.41f;
    VertexList out;
    buildPortalGlow(out, game);
    EXPECT_GT(out.size(), 0u);
    EXPECT_EQ(out.size() % 3, 0u);
    // The most that could be drawn: 1281 cubes, a panel and a bar (24 + 36) on each side, and one
    // bar across. Cubes far from the scan are skipped, so the real size may be smaller.
    EXPECT_LE(out.size(), 1281u * 36u + 2u * 60u + 36u);
    // A second build has to start from the same seed, or other cubes would fall below the size
    // limit and the count could differ.
    VertexList again;
    buildPortalGlow(again, game);
    EXPECT_EQ(again.size(), out.size());
}

} // namespace
} // namespace talq
