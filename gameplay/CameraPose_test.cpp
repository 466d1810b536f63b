/*
 * Pins the view vectors, the first-person pose, the shatter boom, the arrival offset and the
 * arrival camera to fixed numbers. Tests that need a World first call installPlainWorlds, because
 * the definitions and obstacles live in shared tables that some tests edit. An edit of the
 * obstacle table is followed by buildObstacleGrid before the next query.
 */
#include "gameplay/CameraPose.h"

#include "gameplay/TestWorlds.h"

#include <gtest/gtest.h>

namespace talq {
namespace {

void expectNear(Vec3 a, Vec3 b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(Camera, VectorsFromYawAndPitch)
{
    Camera c;
    expectNear(cameraForward(c), {0, 0, 1});
    expectNear(cameraRight(c), {1, 0, 0});
    expectNear(cameraUp(c), {0, 1, 0});
    c.forward = {0.5f, 0.5f, 0.0f}; // squared length exactly 0.5: does not count
    expectNear(cameraForward(c), {0, 0, 1});
    c.forward = {0.0f, 1.0f, 0.0f};
    expectNear(cameraForward(c), {0, 1, 0});
}

TEST(Camera, FirstPersonEyeAndViewAngle)
{
    testing::installPlainWorlds();
    GameState game;
    game.position = {1.0f, 2.0f, 3.0f};
    game.bobEnabled = false;
    game.walkBlend = 1.0f;
    game.sprintBlend = 1.0f;
    game.zoomBlend = 0.5f;
    const Camera c = cameraPose(game);
    // The eye height is 2 + 1.57 = 3.57.
    expectNear(c.eye, {1.0f, 3.57f, 3.0f});
    // Half zoom takes off 0.42 * 0.5 = 0.21.
    EXPECT_NEAR(c.viewAngle, 1.19f + 0.085f - 0.21f, 1e-6f);
    game.bobEnabled = true;
    game.stepPhase = 0.0f;
    EXPECT_NEAR(cameraPose(game).eye.y, 3.57f - 0.012f, 1e-6f);
}

TEST(Camera, ShatteredBoomBacksAwayAndStopsAtWalls)
{
    testing::installPlainWorlds();
    GameState game;
    game.world = World::Timberfall;
    // 0.5 is past the 0.38 the boom needs, so it is fully extended and the eye lands on the whole
    // offset.
    game.shatterTimer = 0.5f;
    Camera c = cameraPose(game);
    expectNear(c.eye, {0.46f, 1.57f + 0.76f, -3.55f}, 1e-4f);
    EXPECT_NEAR(c.yaw, -0.12f, 1e-6f);
    EXPECT_NEAR(c.pitch, -0.391f, 1e-6f);
    obstacleTable()[worldIndex(World::Timberfall)] = {{0.0f, 0.0f, -3.0f, 0.5f}};
    buildObstacleGrid(World::Timberfall);
    c = cameraPose(game);
    // The 0.64 is the obstacle's 0.5 plus the boom probe's 0.14, which puts the stop near z =
    // -2.36; the further 0.1 is slack for the sideways part of the boom.
    EXPECT_GT(c.eye.z, -3.0f + 0.64f - 0.1f);
    EXPECT_LT(c.eye.z, 0.0f);
}

TEST(Camera, ArrivalOffsetForTheSecondPlace)
{
    testing::installPlainWorlds();
    GameState game;
    expectNear(arrivalOffset(game, World::OrbitPier), {});
    game.place = 1;
    testing::definitionFor(World::OrbitPier).spawn = {0.0f, 0.0f, -40.0f};
    // OrbitPier turns the sideways step by 45 degrees: 1.54 * 0.7071 = 1.0890 on x and the
    // negative of that on z.
    expectNear(arrivalOffset(game, World::OrbitPier), {1.0890f, 0.0f, -1.0890f}, 1e-4f);
    expectNear(arrivalOffset(game, World::Timberfall), {1.54f, 0.0f, 0.0f});
    // The obstacle stands on the first candidate, so the search must go on to its mirror image at
    // -1.54.
    obstacleTable()[worldIndex(World::Timberfall)] = {{1.54f, 0.0f, 0.0f, 0.2f}};
    buildObstacleGrid(World::Timberfall);
    expectNear(arrivalOffset(game, World::Timberfall), {-1.54f, 0.0f, 0.0f});
}

TEST(Camera, EyePoseIsTheCameraPoseOnceArrived)
{
    testing::installPlainWorlds();
    GameState game;
    game.world = World::Timberfall;
    game.yaw = 0.4f;
    const Camera a = cameraPose(game);
    const Camera b = eyePose(game);
    expectNear(a.eye, b.eye);
    EXPECT_FLOAT_EQ(a.yaw, b.yaw);
    EXPECT_FLOAT_EQ(a.viewAngle, b.viewAngle);
    // With the arrival running, the eye must have moved clearly away from the first-person one.
    game.materialiseTimer = 2.0f;
    EXPECT_GT(vectorLength(eyePose(game).eye - a.eye), 1.0f);
}

TEST(Camera, ArrivalCameraLooksFromTheAheadPointDownToTheBody)
{
    // Standing at the origin looking along +z: while the arrival runs the camera backs up and its
    // pitch aims first at 3.25 m ahead of the eye, then at 1.1 m above the feet.
    testing::installPlainWorlds();
    // The rows follow the blend (timer - 0.12) / 0.88: it is still 0 at 0.1, exactly halfway at
    // 0.56 and complete at 1.0.
    struct Case {
        float timer, pitch;
    } cases[] = {
        {0.1f, -0.0105212f}, // the target still ahead of the eye
        {0.3f, -0.0844980f},
        {0.56f, -0.2325903f},
        {1.0f, -0.3944482f}, // the target at the body
    };
    for (const Case& c : cases) {
        GameState game;
        game.world = World::Timberfall;
        game.materialiseTimer = c.timer;
        // The streamed timer names the failing row.
        EXPECT_NEAR(eyePose(game).pitch, c.pitch, 1e-5f) << c.timer;
    }
}

} // namespace
} // namespace talq
