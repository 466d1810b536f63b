/*
 * Runs buildFirstPersonView and its public helpers on small hand-made game states and checks the
 * resulting vertices and overlay points. The helpers supply a level camera, empty hands and an
 * input with no avatar, so each test switches on just the effect it studies. Several checks rest
 * on the number of vertices per shape, 36 for a box, and on the order in which effects are
 * appended. A change to either has to be carried over here.
 */
#include "traveller/FirstPerson.h"

#include "gameplay/CameraPose.h"
#include "gameplay/Items.h"
#include "geometry/ItemKinds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talq {
namespace {

constexpr float uiW = 1440.0f;
constexpr float uiH = 810.0f;

Camera levelCamera()
{
    Camera camera;
    camera.eye = {0.0f, 1.6f, 0.0f};
    camera.viewAngle = 1.19f;
    return camera;
}

// An item number of -1 leaves the hand empty, so the list holds nothing but what a test turns on.
GameState quietHands()
{
    GameState game;
    game.shownItem = -1;
    game.itemRaise = 0.0f;
    return game;
}

// The input keeps a pointer to the game, so the caller's state must outlive it. The avatar stays
// null, which leaves palm points 2 to 8 unwritten.
FirstPersonInput inputFor(const GameState& game)
{
    FirstPersonInput input;
    input.game = &game;
    input.camera = levelCamera();
    input.tanHalfFov = std::tan(0.5f * input.camera.viewAngle);
    input.uiWidth = uiW;
    input.uiHeight = uiH;
    return input;
}

// Takes away the part of v that runs along the line; the length of what remains is the distance.
// The points a and b must differ.
float distanceToLine(Vec3 p, Vec3 a, Vec3 b)
{
    Vec3 d = normalise(b - a);
    Vec3 v = p - a;
    return vectorLength(v - d * dot(v, d));
}

TEST(FirstPerson, PointsProjectAboutTheOverlayCentre)
{
    struct Case {
        const char* what;
        Vec3 point;
        float x, y;
    };
    // Level camera at (0, 1.6, 0) looking along +z; tan half fov 0.5: f = 810 / depth.
    const Case cases[] = {
        {"straight ahead", {0.0f, 1.6f, 2.0f}, 720.0f, 405.0f},
        {"right at 1 m", {0.5f, 1.6f, 1.0f}, 720.0f + 405.0f, 405.0f},
        {"above at 2 m", {0.0f, 2.1f, 2.0f}, 720.0f, 405.0f - 202.5f},
        {"behind: depth floor", {0.01f, 1.6f, -3.0f}, 720.0f + 202.5f, 405.0f},
    };
    // In the last case the depth is raised to 0.04, so one metre spans 810 / 0.04 = 20250 units
    // and an offset of 0.01 gives 202.5.
    for (const Case& c : cases) {
        Vec3 p = projectToOverlay(levelCamera(), c.point, 0.5f, uiW, uiH);
        EXPECT_NEAR(p.x, c.x, 0.01f) << c.what;
        EXPECT_NEAR(p.y, c.y, 0.01f) << c.what;
        EXPECT_EQ(p.z, 0.0f) << c.what;
    }
}

TEST(FirstPerson, NothingIsBuiltWhileTheArrivalMaterialiseRuns)
{
    GameState game = quietHands();
    game.materialiseTimer = 1.0f;
    // Three vertices and the marker points are put in beforehand, so that any write would show.
    VertexList list(3);
    PalmPoints points;
    points.fill({5.0f, 6.0f, 0.0f});
    FirstPersonFrame frame;
    EXPECT_FALSE(buildFirstPersonView(list, points, frame, inputFor(game)));
    EXPECT_EQ(list.size(), 3u);
    for (Vec3 p : points)
        EXPECT_EQ(p, (Vec3{5.0f, 6.0f, 0.0f}));
}

TEST(FirstPerson, RestingPalmLensesSitLowOnTheirOwnSides)
{
    GameState game = quietHands();
    VertexList list(7); // refilled from empty
    PalmPoints points{};
    FirstPersonFrame frame;
    ASSERT_TRUE(buildFirstPersonView(list, points, frame, inputFor(game)));
    EXPECT_TRUE(list.empty()); // empty hands carry nothing
    EXPECT_LT(points[0].x, uiW / 2);
    EXPECT_GT(points[1].x, uiW / 2);
    // The overlay's y grows downwards, so a value above half the height means the lower half of
    // the view.
    for (int h = 0; h < 2; ++h) {
        EXPECT_GT(points[h].x, 0.0f) << h;
        EXPECT_LT(points[h].x, uiW) << h;
        EXPECT_GT(points[h].y, uiH / 2) << h; // resting hands hang low, partly below the view
        // The overlay point is the projection of the world lens.
        Vec3 p = projectToOverlay(levelCamera(), frame.palmLens[h], std::tan(0.595f), uiW, uiH);
        EXPECT_NEAR(p.x, points[h].x, 1e-3f);
        EXPECT_NEAR(p.y, points[h].y, 1e-3f);
    }
    // Spots 2..8 are only written for the palm-inventory figure.
    for (int i = 2; i < 9; ++i)
        EXPECT_EQ(points[i], Vec3{}) << i;
}

TEST(FirstPerson, GloveBeamIsSixtyFourBoxesWhoseStrengthSetsTheirSpread)
{
    GameState game;
    game.totalTime = 1.3f;
    const Vec3 from{0.2f, 1.3f, 0.4f};
    const Vec3 to{1.0f, 2.0f, 4.0f};
    struct Case {
        float strength;
        float widest; // farthest vertex from the straight line, at most
        float least;  // and at least
    };
    // At strength 1 the helix radius peaks at 0.065 m and the boxes add under 3 mm, which stays
    // below 0.075. At strength 0 the vertices stay on the line.
    const Case cases[] = {{0.0f, 1e-5f, 0.0f}, {1.0f, 0.075f, 0.04f}};
    for (const Case& c : cases) {
        VertexList list;
        addGloveBeam(list, game, levelCamera(), from, to, c.strength);
        // Each box has six faces of two triangles, 36 vertices, and both strands have 32 boxes.
        ASSERT_EQ(list.size(), 64u * 36u) << c.strength;
        float widest = 0.0f;
        for (const Vertex& v : list) {
            widest = std::max(widest, distanceToLine(v.position, from, to));
            EXPECT_EQ(v.material, 24.0f);
            EXPECT_TRUE(v.colour == 0xFFDB85u || v.colour == 0x4BC6E2u);
        }
        EXPECT_LE(widest, c.widest) << c.strength;
        EXPECT_GE(widest, c.least) << c.strength;
    }
}

TEST(FirstPerson, AmmunitionPipsFollowTheCellCount)
{
    const std::int32_t pistol = 16;
    struct Case {
        std::int32_t cells;
        std::array<std::uint32_t, 3> colour;
        std::array<std::int32_t, 3> material;
    };
    const std::uint32_t lit = itemKindColour(pistol);
    const Case cases[] = {
        {0, {0xFF544A, 0xFF544A, 0xFF544A}, {56, 56, 56}},
        {1, {lit, 0x33435D, 0x33435D}, {56, 54, 54}},
        {3, {lit, lit, lit}, {56, 56, 56}},
    };
    for (const Case& c : cases) {
        GameState game = quietHands();
        game.shownItem = pistol;
        game.itemRaise = 1.0f;
        // Cells are stored per weapon class, not per item kind. The check that follows makes sure
        // this setup really gives the count the pips will read.
        game.wallet.cells[static_cast<std::size_t>(weaponClass(pistol))] = c.cells;
        ASSERT_EQ(itemCount(game.wallet, pistol), c.cells);
        VertexList list;
        PalmPoints points{};
        FirstPersonFrame frame;
        ASSERT_TRUE(buildFirstPersonView(list, points, frame, inputFor(game)));
        // Pips appear only above a raise of 0.9, so a failure here explains missing ones.
        ASSERT_GT(frame.hands[1].heldRaise, 0.9f);
        // No flash (muzzle timer 0) and nothing after them: the pips are the last three boxes.
        ASSERT_GE(list.size(), 3u * 36u);
        for (std::size_t i = 0; i < 3; ++i) {
            // Looks at the first vertex of each of the last three boxes, which start 108, 72 and
            // 36 vertices from the end.
            const Vertex& v = list[list.size() - 3 * 36 + i * 36];
            EXPECT_EQ(v.colour, c.colour[i]) << c.cells << " pip " << i;
            EXPECT_EQ(v.material, static_cast<float>(c.material[i])) << c.cells << " pip " << i;
        }
    }
}

TEST(FirstPerson, PortalSummonDrawsRingsAndTwoStreamsOnlyWhileItRuns)
{
    GameState game = quietHands();
    game.summoning = true;
    game.summonTime = 0.65f; // fully summoned: rings, both streams and beads
    game.portal.position = {0.0f, 0.0f, 4.0f};
    game.portal.destination = World::Timberfall;
    game.totalTime = 0.2f;
    VertexList list;
    PalmPoints points{};
    FirstPersonFrame frame;
    ASSERT_TRUE(buildFirstPersonView(list, points, frame, inputFor(game)));
    // Each side: 42 boxes, an end star; the rings: three arcs and four stars.
    EXPECT_GE(list.size(), 2u * (42u * 36u + 24u) + 3u * 16u * 6u + 4u * 24u);
    std::size_t withPortal = list.size();

    game.summoning = false;
    game.portal.open = true;
    // Beyond the 0.49 seconds in which the streams let go of the palm.
    game.portalOpenTime = 2.0f; // long open: nothing at the palm
    // Reuses the full list from the first build, so an empty result also shows that the old
    // contents were cleared.
    ASSERT_TRUE(buildFirstPersonView(list, points, frame, inputFor(game)));
    EXPECT_TRUE(list.empty());
    EXPECT_GT(withPortal, 0u);
}

} // namespace
} // namespace talq
