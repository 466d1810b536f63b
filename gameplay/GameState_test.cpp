/*
 * Checks the default member initialisers of GameState and FoundryState by building each as a const
 * object and reading it back, with no step run in between. A changed default shows up here before
 * any gameplay code relies on it.
 */
#include "gameplay/GameState.h"

#include <gtest/gtest.h>

using namespace talq;

TEST(GameState, FreshStateStandsInTheSchematic)
{
    const GameState state;
    EXPECT_EQ(state.world, World::Schematic);
    EXPECT_EQ(state.position, (Vec3{0, 0, 0}));
    EXPECT_EQ(state.velocity, (Vec3{0, 0, 0}));
    EXPECT_TRUE(state.grounded);
    EXPECT_FLOAT_EQ(state.energy, 100.0f);
    EXPECT_EQ(state.health, 100);
    EXPECT_FLOAT_EQ(state.shield, 0.0f);
    EXPECT_EQ(state.wallet.equipped, -1);
    EXPECT_EQ(state.wallet.palmCapacity, 8);
    EXPECT_EQ(state.wallet.starterTools, starterAxeBit | starterPickaxeBit);
    EXPECT_FALSE(state.portal.open);
    EXPECT_FALSE(state.summoning);
    EXPECT_FALSE(state.online);
    // An empty std::function tests false, and calling it would throw, so a fresh state must report
    // both callbacks as absent.
    EXPECT_FALSE(state.worldReady);
    EXPECT_FALSE(state.playSound);
    EXPECT_EQ(state.rng, 881u);
    EXPECT_TRUE(state.outbox.empty());
    EXPECT_TRUE(state.remoteTravellers.empty());
}

TEST(GameState, FreshFoundryState)
{
    const FoundryState foundry;
    // The loop includes the Warden, bot 7, so all eight start at zero health and inactive.
    for (const FoundryBot& bot : foundry.bots) {
        EXPECT_EQ(bot.phase, 1);
        EXPECT_FLOAT_EQ(bot.introTimer, 1.16f);
        EXPECT_EQ(bot.health, 0);
        EXPECT_FALSE(bot.active);
    }
    EXPECT_TRUE(foundry.shots.empty());
    EXPECT_EQ(foundry.relays, 0u);
    // Zero is a real lever and a real cage height, so none has to be -1.
    EXPECT_EQ(foundry.leverShown, -1);
    EXPECT_EQ(foundry.cageTarget, -1);
    EXPECT_FLOAT_EQ(foundry.cageStartY, 24.0f);
    EXPECT_FLOAT_EQ(foundry.cageFrom, 24.0f);
    EXPECT_FLOAT_EQ(foundry.wardenReleaseTimer, -1.0f);
    EXPECT_FLOAT_EQ(foundry.pulseRadius, -1.0f);
    EXPECT_FALSE(foundry.temporaryAxe);
    EXPECT_FALSE(foundry.wardenDefeated);
}
