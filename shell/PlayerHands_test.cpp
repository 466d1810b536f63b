#include "shell/Player.h"

#include "constructs/SpatialQueries.h"
#include "gameplay/Items.h"
#include "gameplay/Portals.h"
#include "traveller/HandPose.h"
#include "traveller/Skeleton.h"

#include <gtest/gtest.h>

using namespace talq;

namespace {

constexpr float aspect = 16.0f / 9.0f;

struct PlayerHands : ::testing::Test {
    Player player;
    void SetUp() override
    {
        player.create(true);
        player.active = 1;
        player.gameState.materialiseTimer = 0.0f;
    }
    void click()
    {
        player.handleMessage(WM_LBUTTONDOWN, MK_LBUTTON, makeLParam(640, 360));
        player.handleMessage(WM_LBUTTONUP, 0, makeLParam(640, 360));
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            player.update(1.0f / 60.0f);
    }
};

} // namespace

// A shot fired through the Player's input kicks the first-person aim back and the third-person
// arm up; both read timers that the gameplay step runs.
TEST_F(PlayerHands, AShotKicksTheHandsThroughTheStepsTimers)
{
    GameState& game = player.gameState;
    game.wallet.weapons = weaponBit(16);
    game.wallet.cells = {3, 3, 3, 3};
    game.wallet.equipped = game.shownItem = 16;
    game.itemRaise = 1.0f;
    frames(1);
    const HandPose steady = handPose(game, 1, aspect, 0.6f);
    ASSERT_FLOAT_EQ(game.shotTimer, 0.0f);

    click();
    frames(3);
    EXPECT_NEAR(game.shotTimer, 0.52f - 5.0f / 120.0f, 1e-4f); // fired in the first substep
    EXPECT_GT(game.muzzleTimer, 0.0f);
    const HandPose kicked = handPose(game, 1, aspect, 0.6f);
    EXPECT_LT(kicked.offset.z, steady.offset.z - 0.01f); // the recoil pulls the hand in

    TravellerAvatar avatar;
    avatar.heldItem = 16;
    frames(15);
    const float lift = heldItemPose(avatar, &game).handAxes.rows[1].y;
    EXPECT_LT(lift, -0.4f); // the muzzle kicks up half-way through the shot timer

    frames(25);
    EXPECT_FLOAT_EQ(game.shotTimer, 0.0f);
    EXPECT_NEAR(handPose(game, 1, aspect, 0.6f).offset.z, steady.offset.z, 1e-4f);
}

TEST_F(PlayerHands, EachSwingClearsTheSwingHitValueTheHandReads)
{
    GameState& game = player.gameState;
    game.wallet.equipped = game.shownItem = axeItem;
    game.itemRaise = 1.0f;
    game.swingHitValue = 1.0f;
    frames(1);
    click();
    frames(1);
    EXPECT_FLOAT_EQ(game.swingHitValue, 0.0f);
    EXPECT_GT(game.useRecover, 0.4f);
    // Mid-swing the right hand has left its guard.
    GameState guard = game;
    guard.useRecover = 0.0f;
    frames(12);
    const HandPose swinging = handPose(game, 1, aspect, 0.6f);
    const HandPose resting = handPose(guard, 1, aspect, 0.6f);
    EXPECT_GT(vectorLength(swinging.offset - resting.offset), 0.02f);
}

// A coin walked over with the empty hand flows into the right hand: its palm opens and glows
// while the coin is caught, the left palm stays down, and both settle once it is absorbed.
TEST_F(PlayerHands, ACollectedCoinFlowsIntoTheOpenRightHand)
{
    GameState& game = player.gameState;
    enterWorld(game, World::Timberfall);
    game.materialiseTimer = 0.0f;
    game.position = spawnPoint(World::Timberfall);
    Drop drop;
    drop.constructId = constructIds[worldIndex(World::Timberfall)];
    drop.amount = 1;
    drop.position = game.position + Vec3{0.0f, 0.0f, 0.6f};
    Coin coin;
    coin.position = drop.position + Vec3{0.0f, 0.055f, 0.0f};
    coin.value = 1;
    coin.age = 2.12f;
    coin.seed = 54;
    drop.coins.push_back(coin);
    game.wallet.drops.push_back(drop);
    const std::int64_t vox = game.wallet.vox;

    frames(1);
    ASSERT_EQ(game.wallet.vox, vox + 1);
    frames(35); // the catch of the pickup
    EXPECT_GT(handPose(game, 1, aspect, 0.6f).palmGlow, 0.99f);
    EXPECT_FLOAT_EQ(handPose(game, 0, aspect, 0.6f).palmGlow, 0.0f);
    frames(60);
    EXPECT_TRUE(game.voxPopups.empty());
    EXPECT_FLOAT_EQ(game.hands.gloveReadyBlend, 0.0f);
    EXPECT_FLOAT_EQ(handPose(game, 1, aspect, 0.6f).palmGlow, 0.0f);
}
