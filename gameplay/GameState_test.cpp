#include "gameplay/GameState.h"

#include <gtest/gtest.h>

#include <utility>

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
    EXPECT_FALSE(state.worldReady);
    EXPECT_FALSE(state.playSound);
    EXPECT_EQ(state.rng, 881u);
    EXPECT_TRUE(state.outbox.empty());
    EXPECT_TRUE(state.remoteTravellers.empty());
}

TEST(GameState, DefaultsThatOtherRulesReadAsSentinels)
{
    const GameState state;
    EXPECT_FLOAT_EQ(state.itemRaise, 1.0f);
    EXPECT_FLOAT_EQ(state.landTime, 1.0f);
    EXPECT_FLOAT_EQ(state.stepSign, 1.0f);
    EXPECT_TRUE(state.bobEnabled);
    EXPECT_EQ(state.hoverRow, -1);
    EXPECT_EQ(state.pressedRow, -1);
    EXPECT_FLOAT_EQ(state.viewWidth, 1440.0f);
    EXPECT_FLOAT_EQ(state.viewHeight, 810.0f);
    EXPECT_FLOAT_EQ(state.overrideCamera.viewAngle, 1.21f);
    EXPECT_EQ(state.pendingOffer, -1);
    EXPECT_EQ(state.selectedOffer, -1);
    EXPECT_EQ(state.lastBoughtOffer, -1);
    EXPECT_EQ(state.liftCar, -1);
    EXPECT_EQ(state.liftFromLevel, 1);
    EXPECT_EQ(state.liftToLevel, 1);
    EXPECT_EQ(state.stopTarget, -1);
    EXPECT_EQ(state.ride, -1);
    EXPECT_EQ(state.idleRideClocks, (std::array<float, 4>{19, 6, 4, 8}));
    EXPECT_EQ(state.target.kind, TargetKind::None);
    EXPECT_EQ(state.target.index, -1);
    EXPECT_FLOAT_EQ(state.target.tilt, 0.52f);
    EXPECT_EQ(state.gloveObject, -1);
    EXPECT_EQ(state.careStage, CareStage::None);
    EXPECT_EQ(state.bench, -1);
    EXPECT_EQ(state.treatment, 3);
    EXPECT_EQ(state.careReturnWorld, World::Schematic);
    EXPECT_EQ(state.ingredient, -1);
    EXPECT_EQ(state.ballot.ownVote, -1);
    EXPECT_EQ(state.ballot.featuredWorld, -1);
    EXPECT_EQ(state.ballot.boardWorlds, (std::array<std::int32_t, 3>{-1, -1, -1}));
    EXPECT_EQ(state.ballot.secondWorlds, (std::array<std::int32_t, 3>{-1, -1, -1}));
}

TEST(GameState, FreshFoundryState)
{
    const FoundryState foundry;
    for (const FoundryBot& bot : foundry.bots) {
        EXPECT_EQ(bot.phase, 1);
        EXPECT_FLOAT_EQ(bot.introTimer, 1.16f);
        EXPECT_EQ(bot.health, 0);
        EXPECT_FALSE(bot.active);
    }
    EXPECT_TRUE(foundry.shots.empty());
    EXPECT_EQ(foundry.relays, 0u);
    EXPECT_EQ(foundry.leverShown, -1);
    EXPECT_EQ(foundry.cageTarget, -1);
    EXPECT_FLOAT_EQ(foundry.cageStartY, 24.0f);
    EXPECT_FLOAT_EQ(foundry.cageFrom, 24.0f);
    EXPECT_FLOAT_EQ(foundry.wardenReleaseTimer, -1.0f);
    EXPECT_FLOAT_EQ(foundry.pulseRadius, -1.0f);
    EXPECT_FALSE(foundry.temporaryAxe);
    EXPECT_FALSE(foundry.wardenDefeated);
}

TEST(GameState, CopiesAreIndependentAndMovesTakeTheLists)
{
    GameState source;
    source.wallet.drops.resize(2);
    source.wallet.drops[1].coins.resize(4);
    source.outbox = {"BUY 18", "EQUIP 16"};
    source.ballot.leaderboard.push_back({"Tess", 42});
    source.ballot.text = "21 Dec  00:00 UTC";
    source.particles.resize(3);
    int played = 0;
    source.playSound = [&played](Sound) { ++played; };

    GameState copy = source;
    copy.wallet.drops[1].coins.clear();
    copy.outbox.pop_back();
    copy.ballot.leaderboard[0].name = "Other";
    EXPECT_EQ(source.wallet.drops[1].coins.size(), 4u);
    EXPECT_EQ(source.outbox.size(), 2u);
    EXPECT_EQ(source.ballot.leaderboard[0].name, "Tess");
    copy.playSound(Sound::Chime);
    EXPECT_EQ(played, 1);

    GameState moved = std::move(source);
    EXPECT_EQ(moved.wallet.drops.size(), 2u);
    EXPECT_EQ(moved.outbox.size(), 2u);
    EXPECT_EQ(moved.ballot.text, "21 Dec  00:00 UTC");
    EXPECT_EQ(moved.particles.size(), 3u);
}
