/*
 * Exercises the movement stage in isolation: each test puts a GameState into a chosen situation,
 * runs moveTraveller on it and reads back position, velocity, timers and logged sounds. The
 * fixture lays out plain worlds, a fresh state and an empty sound log, and before() supplies the
 * snapshot that the stage needs on each call. Tests that compare several cases run SetUp again
 * between them, so nothing carries over. The Schematic tests replace the deck triangles and must
 * rebuild the deck grid before moving. landingDip is checked separately without the fixture, since
 * it reads only the state it is given.
 */
#include "gameplay/Movement.h"

#include "gameplay/Items.h"
#include "gameplay/Step.h"
#include "gameplay/TestWorlds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talq {
namespace {

using testing::SoundLog;

constexpr float substep = 1.0f / 120.0f;

class MovementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::installPlainWorlds();
        game = GameState{};
        sounds.sounds.clear();
        game.world = World::Timberfall;
        // Attached after the state is replaced, because assigning a fresh GameState would discard
        // a hook stored in the old one.
        sounds.attach(game);
    }

    // Returns a copy, so what the stage changes in game during the call does not alter the
    // snapshot it compares against.
    StepBefore before() const { return {game.position, game.grounded, game.velocity.y}; }

    void walk(const StepInput& input, int substeps)
    {
        for (int i = 0; i < substeps; ++i) {
            moveTraveller(game, substep, input, before());
        }
    }

    GameState game;
    SoundLog sounds;
};

float horizontalSpeed(const GameState& game) { return std::hypot(game.velocity.x, game.velocity.z); }

TEST_F(MovementTest, WalkingSpeeds)
{
    struct Case {
        float forward, strafe;
        bool sprint;
        float boost;
        float speed;
    };
    // Forward plus strafe must give the same 5.2 as forward alone, so diagonal input is no faster.
    // The boosted case is 5.2 * 1.72 = 8.944.
    const Case cases[] = {
        {1, 0, false, 0, 5.2f},
        {1, 1, false, 0, 5.2f},
        {0, -1, true, 0, 9.4f},
        {1, 0, false, 1, 8.944f},
    };
    for (const Case& c : cases) {
        // The framework calls SetUp once per test, so each further case has to ask for its own
        // fresh state.
        SetUp();
        game.boostTimer = c.boost;
        // 60 substeps are half a second: long enough to settle within 0.001 of the final speed,
        // and shorter than the one second of boost.
        walk({c.forward, c.strafe, static_cast<std::uint8_t>(c.sprint), 0, 0}, 60);
        EXPECT_NEAR(horizontalSpeed(game), c.speed, 0.001f) << c.forward << " " << c.strafe;
    }
}

TEST_F(MovementTest, JumpNeedsEightEnergyAndKeepsTheBuffer)
{
    // Exactly 8 is enough and is spent down to 0. At 7.9 nothing is spent, and the press stays in
    // the jump buffer with its full 0.13 s.
    game.energy = 8.0f;
    moveTraveller(game, substep, {0, 0, 0, 1, 0}, before());
    EXPECT_FALSE(game.grounded);
    EXPECT_FLOAT_EQ(game.energy, 0.0f);
    EXPECT_EQ(sounds.count(Sound::Jump), 1);

    SetUp();
    game.energy = 7.9f;
    moveTraveller(game, substep, {0, 0, 0, 1, 0}, before());
    EXPECT_TRUE(game.grounded);
    EXPECT_FLOAT_EQ(game.jumpBuffer, 0.13f);
    EXPECT_FLOAT_EQ(game.energy, 7.9f);
}

TEST_F(MovementTest, TakeOffSpeedWithAndWithoutStrideDrive)
{
    moveTraveller(game, substep, {0, 0, 0, 1, 0}, before());
    // Gravity already acts in the take-off substep: 13.5 / 120 = 0.1125, so 5.8 reads 5.6875
    // afterwards.
    EXPECT_NEAR(game.velocity.y, 5.8f - 13.5f * substep, 1e-5f);
    SetUp();
    // The module is set as both owned and fitted. Height grows with the square of take-off speed,
    // and (6.35361 / 5.8) squared is about 1.2, so the jump goes about a fifth higher.
    game.wallet.ownedModules = game.wallet.fittedModules = 1u << strideDrive;
    moveTraveller(game, substep, {0, 0, 0, 1, 0}, before());
    EXPECT_NEAR(game.velocity.y, 6.35361f - 13.5f * substep, 1e-4f);
}

TEST_F(MovementTest, CoyoteTimeAllowsAJumpJustAfterLeavingTheGround)
{
    // Three metres up, only the remaining coyote time can permit the jump. A step of 0.08 s leaves
    // 0.01 of the 0.09 s and jumps; a step of 0.095 s uses it up first and does not.
    game.grounded = false;
    game.position.y = 3.0f;
    game.coyoteTime = 0.09f;
    moveTraveller(game, 0.08f, {0, 0, 0, 1, 0}, before());
    EXPECT_EQ(sounds.count(Sound::Jump), 1);
    SetUp();
    game.grounded = false;
    game.position.y = 3.0f;
    game.coyoteTime = 0.09f;
    moveTraveller(game, 0.095f, {0, 0, 0, 1, 0}, before());
    EXPECT_EQ(sounds.count(Sound::Jump), 0);
}

TEST_F(MovementTest, LandingSoundAndStrength)
{
    struct Case {
        float speed;
        bool sound;
        float strength;
    };
    // Both strengths fit (speed - 1) / 4.4: 3.5 / 4.4 = 0.795455 and 2.5 / 4.4 = 0.568182. The
    // sound needs a harder landing than 3.5 m/s, while the strength is set either way.
    for (const Case& c : {Case{-4.5f, true, 0.795455f}, Case{-3.5f, false, 0.568182f}}) {
        SetUp();
        game.grounded = false;
        game.position.y = 0.01f;
        // Offsets the gravity of one substep, so the fall reaches the floor at the case's speed:
        // -4.3875 becomes -4.5. Even the slower case covers 0.029 m in a substep, more than the
        // 0.01 m left.
        game.velocity.y = c.speed + 13.5f * substep;
        const StepBefore b{game.position, false, c.speed};
        moveTraveller(game, substep, {}, b);
        EXPECT_TRUE(game.grounded) << c.speed;
        EXPECT_EQ(sounds.count(Sound::Land), c.sound ? 1 : 0) << c.speed;
        EXPECT_NEAR(game.landStrength, c.strength, 1e-5f) << c.speed;
    }
}

TEST_F(MovementTest, RoomBoundsSetBitsAndTapOnce)
{
    // Starts 0.08 m short of the side limit, so most of the 30 substeps push against it. The tap
    // must still sound once, not once per substep.
    game.position = {49.6f, 0.0f, 0.0f};
    walk({0, 1, 0, 0, 0}, 30); // strafe right along +x at yaw 0
    EXPECT_EQ(game.barrierBits, 2u);
    EXPECT_FLOAT_EQ(game.position.x, 49.68f);
    EXPECT_EQ(sounds.count(Sound::Tap), 1);

    SetUp();
    game.grounded = false;
    game.position = {0.0f, 48.19f, 0.0f};
    // One substep at 5 m/s rises about 0.04 m, past the 0.01 m left below the ceiling. The upward
    // speed must be gone too, or he would keep pressing against it.
    game.velocity.y = 5.0f;
    moveTraveller(game, substep, {}, before());
    EXPECT_FLOAT_EQ(game.position.y, 48.2f);
    EXPECT_EQ(game.barrierBits, 16u);
    EXPECT_LE(game.velocity.y, 0.0f);
}

TEST_F(MovementTest, BlockedInXStillSlidesInZ)
{
    obstacleTable()[worldIndex(World::Timberfall)] = {{3.0f, 0.0f, 0.0f, 2.5f}};
    buildObstacleGrid(World::Timberfall);
    // This heading shares the walk equally between x and z, so an open floor would give equal
    // coordinates. Ending with z above 0.5 and x below it shows that only the blocked axis was
    // stopped.
    game.yaw = 0.785398f; // walking diagonally into the wide post
    walk({1, 0, 0, 0, 0}, 20);
    EXPECT_LT(game.position.x, 0.5f);
    EXPECT_GT(game.position.z, 0.5f);
    EXPECT_TRUE(canStandAt(game, game.position));
}

TEST_F(MovementTest, LedgeOfPointEightSnapsAndPointNineFalls)
{
    for (float drop : {0.8f, 0.9f}) {
        SetUp();
        game.world = World::Schematic;
        DeckLayout& layout = testing::installSchematicDecks(0.0f);
        // The installed deck is replaced by two squares meeting at x = 0, the left one higher by
        // drop. The grid has to be built after the triangles are in place.
        layout.deckTriangles.clear();
        testing::addDeckSquare(layout, -10.0f, 0.0f, -10.0f, 10.0f, drop);
        testing::addDeckSquare(layout, 0.0f, 10.0f, -10.0f, 10.0f, 0.0f);
        buildDeckGrid(layout);
        game.position = {-0.05f, drop, 0.0f};
        game.yaw = 1.5707964f; // facing +x
        walk({1, 0, 0, 0, 0}, 3);
        EXPECT_GT(game.position.x, 0.0f);
        // The 0.85 here only tells the two cases apart: a drop of 0.8 keeps him grounded on the
        // lower deck, one of 0.9 leaves him in the air.
        EXPECT_EQ(game.grounded, drop < 0.85f) << drop;
        if (drop < 0.85f) {
            EXPECT_FLOAT_EQ(game.position.y, 0.0f);
        }
    }
}

TEST_F(MovementTest, SchematicFallBelowTheReturnPlaneGoesBackToTheSafeSpot)
{
    game.world = World::Schematic;
    testing::installSchematicDecks(5.0f);
    game.position = {1.0f, 0.0f, 1.0f};
    walk({}, 2); // grounded on clear ground: remembered as the safe spot
    ASSERT_TRUE(game.safeSpotKnown);
    game.grounded = false;
    // At -20 m/s one substep lowers him by about 0.17 m, from -49.4 to about -49.57, which is
    // enough to cross the return plane within the single call below.
    game.position = {30.0f, -49.4f, 0.0f};
    game.velocity = {3.0f, -20.0f, 0.0f};
    EXPECT_TRUE(moveTraveller(game, substep, {}, before()));
    EXPECT_FLOAT_EQ(game.position.x, 1.0f);
    EXPECT_FLOAT_EQ(game.velocity.y, 0.0f);
    EXPECT_FLOAT_EQ(game.velocity.x, 0.0f);
    EXPECT_TRUE(game.grounded);
    EXPECT_FLOAT_EQ(game.transitionFlash, 0.26f);
    EXPECT_EQ(sounds.count(Sound::Cross), 1);
}

TEST_F(MovementTest, GroundedTravellerFollowsASteepRampUp)
{
    game.world = World::Schematic;
    DeckLayout& layout = testing::installSchematicDecks(0.0f);
    layout.deckTriangles.clear();
    // A ramp rising 0.395 m per metre along +x.
    layout.deckTriangles.push_back({{0, 0, -5}, {10, 3.95f, -5}, {10, 3.95f, 5}, 0.3f});
    layout.deckTriangles.push_back({{0, 0, -5}, {10, 3.95f, 5}, {0, 0, 5}, 0.3f});
    // The flat deck joins the foot of the ramp at x = 0, so the run also crosses the crease, where
    // the ground begins to rise under him.
    testing::addDeckSquare(layout, -10.0f, 0.0f, -5.0f, 5.0f, 0.0f);
    buildDeckGrid(layout);
    game.position = {-1.0f, 0.0f, 0.0f};
    game.yaw = 1.5707964f;
    int airborne = 0;
    for (int i = 0; i < 120; ++i) {
        // Sprinting at 9.4 m/s for one second from x = -1 ends before x = 8.4, so he cannot run
        // off the top at x = 10.
        moveTraveller(game, substep, {1, 0, 1, 0, 0}, before());
        airborne += game.grounded ? 0 : 1;
    }
    EXPECT_EQ(airborne, 0);
    EXPECT_GT(game.position.y, 1.0f);
}

TEST(LandingDip, RisesThenFalls)
{
    GameState game;
    game.landStrength = 1.0f;
    game.landTime = 0.0f;
    EXPECT_FLOAT_EQ(landingDip(game), 0.0f);
    game.landTime = 0.073f;
    EXPECT_NEAR(landingDip(game), 1.0f, 1e-5f);
    // 0.278 is 0.073 + 0.205, the end of the fall after the rise.
    game.landTime = 0.278f;
    EXPECT_NEAR(landingDip(game), 0.0f, 1e-5f);
}

} // namespace
} // namespace talq
