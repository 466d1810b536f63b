// The pickup stream, the shop display, the drop markers and the bounds walls.
#include "scenery/Scenery.h"

#include "gameplay/CameraPose.h"
#include "gameplay/Items.h"
#include "scenery/SceneryInternal.h"
#include "scenery/SceneryTestWorlds.h"

#include <cmath>

namespace talq {
namespace {

using testing::countColour;
using testing::definitionFor;

// Each test sets game.voxPopups and then counts or compares the vertices of one build, with `hand`
// as the arrival point.
class PickupStream : public testing::SceneryTest {
protected:
    Vec3 hand{0.2f, 1.2f, 0.5f};

    // Every call starts from an empty list, so a size is the output of exactly one build.
    VertexList stream()
    {
        VertexList out;
        buildPickupStream(out, game, camera, hand);
        return out;
    }
};

TEST_F(PickupStream, EmptyQueueDrawsNothing) { EXPECT_TRUE(stream().empty()); }

// Age 0.01 lies before the flight's start at 0.019, so progress and pulse are both zero: the trail
// loop stops at its first step and the figure keeps its full scale of 0.055.
TEST_F(PickupStream, AFreshPickupIsTheFullFigureAtItsStart)
{
    struct Case {
        Vec3 point;
        Vec3 start;
    };
    const Vec3 eye = camera.eye;
    const Case cases[] = {
        {{1.0f, 1.0f, 6.0f}, {1.0f, 1.0f, 6.0f}},
        // Behind the viewer: from in front of the eye, below the view centre line.
        {{0.0f, 1.0f, -3.0f}, eye + Vec3{0.0f, 0.0f, 0.74f} - Vec3{0.0f, 0.59f, 0.0f}},
    };
    for (const Case& c : cases) {
        game.voxPopups = {{c.point, 0.01f}};
        const VertexList out = stream();
        VertexList expected;
        addOrientedSolid(expected, c.start, camera.yaw + 0.63f, 0.0f, 0.055f, true, 1.0f, 1.0f);
        ASSERT_EQ(out.size(), expected.size()); // 372: no trail, no pulse
        // Comparing vertex by vertex checks the figure's yaw, scale and vertex order as well as
        // its place.
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(vectorLength(out[i].position - expected[i].position), 0.0f, 1e-5f) << i;
        }
    }
}

TEST_F(PickupStream, OnlyTheFirstPickupPulsesAtTheHand)
{
    // At age 0.7 the flight is over (it ends at 0.671) while the pulse runs until 0.802. The ring
    // of 24 segments gives 144 vertices and the panel 24; a second pulse would double both.
    game.voxPopups = {{{1.0f, 1.0f, 6.0f}, 0.7f}, {{1.0f, 1.0f, 6.0f}, 0.7f}};
    const VertexList out = stream(); // both have arrived: only the pulse of the first remains
    ASSERT_EQ(out.size(), 24u * 6u + 24u);
    EXPECT_EQ(countColour(out, 0xffbd4c), 144u);
    EXPECT_EQ(countColour(out, 0xffedb9), 24u);
    // At age 0.3 progress is about 0.4, so even the eleventh trail box, 0.154 behind the figure,
    // is past the start and gets drawn.
    game.voxPopups = {{{1.0f, 1.0f, 6.0f}, 0.3f}};
    EXPECT_EQ(stream().size(), 11u * 36u + 372u); // in flight: trail and figure
}

class ShopDisplay : public testing::SceneryTest {
protected:
    VertexList display()
    {
        VertexList out;
        buildShopDisplay(out, game, camera);
        return out;
    }

    // The construct id ties the drop to a World, so a drop can lie near the camera and still
    // belong elsewhere.
    void addDropAt(Vec3 at, World world)
    {
        Drop drop;
        drop.constructId = constructIds[worldIndex(world)];
        drop.position = at;
        game.wallet.drops.push_back(drop);
    }
};

// One-triangle models make the vertex count three times the number of modules shown: eight at
// first, six once two bits mark modules as owned.
TEST_F(ShopDisplay, ModulesFloatInAMarketWithoutItsHall)
{
    assetTable()[worldIndex(World::BigMarket)].models.assign(32, testing::oneTriangle(0x777777));
    game.world = World::BigMarket;
    EXPECT_EQ(display().size(), 8u * 3u);
    game.wallet.ownedModules = 0x3;
    EXPECT_EQ(display().size(), 6u * 3u);
    definitionFor(World::BigMarket).hall.present = true;
    EXPECT_TRUE(display().empty());
    // The hall must be absent again, or the display would be empty for that reason and the cleared
    // model list would go untested.
    definitionFor(World::BigMarket).hall.present = false;
    assetTable()[worldIndex(World::BigMarket)].models.clear();
    EXPECT_NO_THROW(display()); // a short model list never fails the frame
}

TEST_F(ShopDisplay, DropMarkersNeedTheVisorAndLieWithin14Metres)
{
    // The limit excludes 14.0 itself, and the third drop is near enough but belongs to another
    // World, so only the first gets a marker.
    addDropAt(camera.eye + Vec3{0.0f, 0.0f, 13.9f}, World::Schematic);
    addDropAt(camera.eye + Vec3{0.0f, 0.0f, 14.0f}, World::Schematic);
    addDropAt(camera.eye + Vec3{0.0f, 0.0f, 2.0f}, World::Timberfall);
    EXPECT_TRUE(display().empty());
    game.wallet.fittedModules = 1u << surveyVisor;
    game.totalTime = 10.5f;
    const VertexList out = display();
    ASSERT_EQ(out.size(), 26u * 6u);
    float reach = 0.0f;
    // Reach is the largest horizontal distance from the first drop, here 0.4 + 0.13 + 0.0065 =
    // 0.5365 m. A marker around the drop 2 m away would give more than 11.
    for (const Vertex& v : out) {
        reach = std::max(reach, std::hypot(v.position.x - camera.eye.x, v.position.z - camera.eye.z - 13.9f));
    }
    EXPECT_NEAR(reach, 0.4f + 0.26f * 0.5f + 0.0065f, 1e-4f);
}

TEST_F(ShopDisplay, BoundsWallsOnePatchPerTouchedFace)
{
    game.position = {3.0f, 2.0f, -4.0f};
    const Vec3 eye = eyePose(game).eye;
    struct Case {
        std::uint32_t bits;
        std::size_t vertices;
    };
    // Each set bit adds one patch of two triangles, so 3 gives 12 vertices and all six bits give
    // 36.
    for (const Case& c : {Case{0, 0}, Case{1, 6}, Case{2, 6}, Case{3, 12}, Case{0x3f, 36}}) {
        game.barrierBits = c.bits;
        VertexList out;
        buildBoundsWalls(out, game);
        EXPECT_EQ(out.size(), c.vertices) << c.bits;
        EXPECT_EQ(countColour(out, 0x80faff), c.vertices);
    }
    game.barrierBits = 2; // the +x face of a 100 m room
    VertexList out;
    buildBoundsWalls(out, game);
    for (const Vertex& v : out) {
        EXPECT_FLOAT_EQ(v.position.x, 50.0f);
        EXPECT_NEAR(std::fabs(v.position.y - eye.y), 1.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(v.position.z - eye.z), 1.0f, 1e-5f);
        EXPECT_EQ(v.material, 20.0f);
    }
    // The barrier bits are still 2, so the empty result comes from the World value alone, which
    // lies outside 0 to 6.
    game.world = static_cast<World>(7);
    VertexList none;
    buildBoundsWalls(none, game);
    EXPECT_TRUE(none.empty());
}

} // namespace
} // namespace talq
