#include "shell/Player.h"

#include "gameplay/Items.h"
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
