/*
 * Checks the empty hand's grab and its per-substep update in small hand-built worlds, with exact
 * numbers for drains, refills and blends. The grab cases place loose objects, call gloveGrab and,
 * where the hold matters, drive updateGlove by hand with a chosen dt, so no other gameplay step
 * runs in between. The fixture's game and input persist between the calls of one test, which is
 * why some cases set a flag or the state again before the next call.
 */
#include "gameplay/Glove.h"

#include "constructs/Tables.h"
#include "gameplay/Items.h"

#include "gameplay/TestWorlds.h"

#include <gtest/gtest.h>

#include <vector>

using namespace talq;
using namespace talq::testing;

namespace {

// The two worlds differ only in the gravity line. Its 2.25 is the hold distance and its 13 the
// energy a hold costs per second: 13 x 0.05 s gives the 0.65 of the drain test.
ConstructDefinition openWorld(bool gravityLine)
{
    ConstructDefinition def;
    def.bounds = 200;
    if (gravityLine) {
        def.gravity = {6.0f, 2.25f, 13.0f};
    }
    // The third value, 0.38, is the trunk radius that clearOfTrees adds to the radius it is given.
    def.harvestFloats = {14.0f, 3.28f, 0.38f};
    return def;
}

struct GloveTest : ::testing::Test {
    InstalledWorld timberfall{World::Timberfall, openWorld(true)};
    InstalledWorld pier{World::OrbitPier, openWorld(false)};
    GameState game;
    StepInput input;

    void SetUp() override
    {
        game.world = World::Timberfall;
        game.shield = 100.0f; // full, so the shield refill takes no energy
    }

    void addObject(Vec3 at) { game.glove.gloveObjects.push_back(GloveObject{at, 0.0f}); }
};

TEST_F(GloveTest, NoGravityLineMeansNothingIsTaken)
{
    game.world = World::OrbitPier;
    game.position = {40.0f, 0.0f, 0.0f};
    addObject({40.0f, 1.57f, 2.0f});
    gloveGrab(game);
    EXPECT_TRUE(game.glove.gloveArmed);
    EXPECT_FALSE(game.glove.gloveHolding);
    EXPECT_EQ(game.glove.gloveObject, -1);
}

TEST_F(GloveTest, TheNearestObjectAlongTheRayIsTaken)
{
    // The nearest object sits in the middle of the list, so taking the first or the last hit would
    // fail. Its 0.05 m offset is well inside the allowance at 2 m, 0.28 + 0.045 x 2 = 0.37 m.
    addObject({0.0f, 1.57f, 4.0f});
    addObject({0.05f, 1.57f, 2.0f});
    addObject({0.0f, 1.57f, 5.0f});
    std::vector<Sound> sounds;
    game.playSound = [&](Sound s) { sounds.push_back(s); };
    gloveGrab(game);
    EXPECT_EQ(game.glove.gloveObject, 1);
    EXPECT_TRUE(game.glove.gloveHolding);
    EXPECT_FALSE(game.glove.gloveArmed);
    EXPECT_EQ(sounds, std::vector<Sound>{Sound::Prime});
}

TEST_F(GloveTest, AnObjectOffTheRayIsNotTaken)
{
    // At 3 m along the ray the allowance is 0.28 + 0.045 x 3 = 0.415 m.
    const struct {
        float offset;
        bool taken;
    } cases[] = {{0.40f, true}, {0.43f, false}};
    for (const auto& c : cases) {
        // The reset drops the previous case's object together with the world from SetUp, so the
        // world has to be set again.
        game = GameState{};
        game.world = World::Timberfall;
        addObject({c.offset, 1.57f, 3.0f});
        gloveGrab(game);
        EXPECT_EQ(game.glove.gloveHolding, c.taken) << c.offset;
    }
}

TEST_F(GloveTest, NoGrabWithAnItemInHandOrWithoutEnergy)
{
    addObject({0.0f, 1.57f, 2.0f});
    // Index 0 already counts as an item in hand; -1 stands for the empty hand.
    game.wallet.equipped = 0;
    gloveGrab(game);
    EXPECT_FALSE(game.glove.gloveArmed);
    game.wallet.equipped = -1;
    game.energy = 0.0f;
    gloveGrab(game);
    EXPECT_FALSE(game.glove.gloveArmed);
}

TEST_F(GloveTest, HoldingDrainsEnergyAndEmptyEnergyDropsTheHold)
{
    addObject({0.0f, 1.57f, 2.0f});
    gloveGrab(game);
    // Two drains of 0.65 use up 1.3, so the first step leaves the hold running and the second must
    // end it.
    game.energy = 1.3f;
    updateGlove(game, 0.05f, input);
    EXPECT_NEAR(game.energy, 1.3f - 0.65f, 1e-5f);
    EXPECT_TRUE(game.glove.gloveHolding);
    // The held object moves toward the hold point 2.25 m ahead of the body's eye.
    EXPECT_GT(game.glove.gloveObjects[0].position.z, 2.0f);
    updateGlove(game, 0.05f, input);
    EXPECT_FLOAT_EQ(game.energy, 0.0f);
    EXPECT_FALSE(game.glove.gloveHolding);
    EXPECT_EQ(game.glove.gloveObject, -1);
}

TEST_F(GloveTest, AHeldObjectNeverMovesIntoATree)
{
    // The trunk covers z from 2.12 to 2.88, so the hold point at 2.25 is inside it, while the
    // object at 1.92 is 0.58 m from the centre.
    game.treeNodes.push_back(HarvestNode{{0.0f, 0.0f, 2.5f}, 1.0f});
    addObject({0.0f, 1.57f, 1.92f}); // just clear of the trunk; the hold point lies inside it
    gloveGrab(game);
    ASSERT_TRUE(game.glove.gloveHolding);
    const Vec3 before = game.glove.gloveObjects[0].position;
    updateGlove(game, 0.01f, input);
    EXPECT_FLOAT_EQ(game.glove.gloveObjects[0].position.z, before.z);
}

TEST_F(GloveTest, LooseObjectsFallToRestAboveTheFloor)
{
    addObject({3.0f, 2.0f, 3.0f});
    // Two simulated seconds let the 1.81 m fall end, so the checks see the resting state.
    for (int i = 0; i < 240; ++i) {
        updateGlove(game, 1.0f / 120.0f, input);
    }
    EXPECT_FLOAT_EQ(game.glove.gloveObjects[0].position.y, 0.19f);
    EXPECT_FLOAT_EQ(game.glove.gloveObjects[0].verticalSpeed, 0.0f);
}

TEST_F(GloveTest, SprintDrainsOnlyWhileMoving)
{
    input.sprint = 1;
    updateGlove(game, 0.1f, input);
    EXPECT_EQ(input.sprint, 0);
    EXPECT_FLOAT_EQ(game.energy, 100.0f);

    // The update above cleared the flag, so it is set again. Sprinting costs 14 per second, 1.4 in
    // this step; it also restarts the regain hold at 0.68 s, of which the same step uses up 0.1 s.
    input.sprint = 1;
    input.forward = 1.0f;
    updateGlove(game, 0.1f, input);
    EXPECT_EQ(input.sprint, 1);
    EXPECT_NEAR(game.energy, 98.6f, 1e-4f);
    EXPECT_NEAR(game.energyRegenDelay, 0.58f, 1e-5f);
}

TEST_F(GloveTest, EnergyRegainsAfterTheHoldAndCaps)
{
    game.shield = 100.0f;
    game.energy = 50.0f;
    game.energyRegenDelay = 0.68f;
    // Leaves 0.18 s of the hold, so nothing is regained yet.
    updateGlove(game, 0.5f, input);
    EXPECT_FLOAT_EQ(game.energy, 50.0f);
    updateGlove(game, 0.2f, input); // the hold runs out in this step
    // The whole 0.2 s counts at 16 per second, although the hold still covered 0.18 s of it.
    EXPECT_NEAR(game.energy, 53.2f, 1e-4f);
    for (int i = 0; i < 100; ++i) {
        updateGlove(game, 0.1f, input);
    }
    EXPECT_FLOAT_EQ(game.energy, 100.0f);
    game.wallet.ownedModules = game.wallet.fittedModules = 1u << energyPack;
    for (int i = 0; i < 100; ++i) {
        updateGlove(game, 0.1f, input);
    }
    EXPECT_FLOAT_EQ(game.energy, 140.0f);
}

TEST_F(GloveTest, OfflineTheShieldFillsFromEnergy)
{
    game.shield = 95.0f;
    game.energy = 100.0f;
    // The refill runs at 10 per second, so 0.1 s adds 1.
    updateGlove(game, 0.1f, input);
    EXPECT_NEAR(game.shield, 96.0f, 1e-4f);
    for (int i = 0; i < 20; ++i) {
        updateGlove(game, 0.1f, input);
    }
    EXPECT_FLOAT_EQ(game.shield, 100.0f);

    game.wallet.ownedModules = game.wallet.fittedModules = 1u << shieldCoil;
    game.shieldRegenDelay = 3.0f;
    updateGlove(game, 1.0f, input);
    EXPECT_FLOAT_EQ(game.shield, 100.0f); // waits for the regen delay
    // Six seconds cover the 2 s of delay left and the 25 missing points, 2.5 s at 10 per second.
    for (int i = 0; i < 60; ++i) {
        updateGlove(game, 0.1f, input);
    }
    EXPECT_FLOAT_EQ(game.shield, 125.0f);

    GameState online;
    online.world = World::Timberfall;
    online.online = true;
    // Below full, so only the online flag keeps the refill from running.
    online.shield = 50.0f;
    updateGlove(online, 0.5f, input);
    EXPECT_FLOAT_EQ(online.shield, 50.0f);
}

TEST_F(GloveTest, APanelDropsTheHoldAndTheBlendsFollow)
{
    addObject({0.0f, 1.57f, 2.0f});
    gloveGrab(game);
    updateGlove(game, 0.1f, input);
    EXPECT_NEAR(game.hands.gloveActiveBlend, 0.475f, 1e-5f);
    game.openPanel = OpenPanel::Palm;
    // The open panel ends the hold within this update, so the glove blend already falls here, by
    // 0.81 of its rising step: 0.475 x 0.81 = 0.38475.
    updateGlove(game, 0.1f, input);
    EXPECT_FALSE(game.glove.gloveHolding);
    EXPECT_NEAR(game.hands.panelBlend, 0.42f, 1e-5f);
    EXPECT_NEAR(game.hands.gloveActiveBlend, 0.475f - 0.38475f, 1e-5f);
}

} // namespace

// A collected coin flows into the open right hand: while the pickup queue holds it the empty
// hand's palm stays up, the left palm stays down, and a hand holding an item is left alone.
TEST_F(GloveTest, TheEmptyRightHandStaysOpenWhileAPickupFlowsIntoIt)
{
    game.voxPopups.push_back({{0.0f, 1.0f, 1.0f}, 0.0f});
    for (int i = 0; i < 30; ++i)
        updateGlove(game, 0.01f, input);
    EXPECT_FLOAT_EQ(game.hands.gloveReadyBlend, 1.0f);
    EXPECT_FLOAT_EQ(game.hands.offerBlend, 0.0f);
    EXPECT_FLOAT_EQ(game.hands.gloveActiveBlend, 0.0f);

    game.voxPopups.clear();
    // With the queue empty the blend falls by 0.42 x 0.81 = 0.3402 in 0.1 s.
    updateGlove(game, 0.1f, input);
    EXPECT_NEAR(game.hands.gloveReadyBlend, 1.0f - 0.3402f, 1e-5f);

    GameState armed;
    armed.world = World::Timberfall;
    armed.wallet.equipped = armed.shownItem = axeItem;
    armed.voxPopups.push_back({{0.0f, 1.0f, 1.0f}, 0.0f});
    updateGlove(armed, 0.1f, input);
    EXPECT_FLOAT_EQ(armed.hands.gloveReadyBlend, 0.0f);
}
