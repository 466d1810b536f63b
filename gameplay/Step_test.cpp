/*
 * Drives stepTraveller substep by substep in plain 100 m Worlds and reads back the game state, the
 * recorded sounds and the outgoing messages. The fixture resets the definitions, the state and the
 * sound log together, so a test with several cases calls SetUp again between them. Several tests
 * preset a timer or item just before the moment of interest, then step across it.
 */
#include "gameplay/Step.h"

#include "gameplay/Items.h"
#include "gameplay/TestWorlds.h"

#include <gtest/gtest.h>

namespace talq {
namespace {

constexpr float substep = 1.0f / 120.0f;

class StepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The definitions live in shared tables, so a hall added by one test would otherwise stay
        // for the next.
        testing::installPlainWorlds();
        game = GameState{};
        log.sounds.clear();
        // Must follow the assignment of a fresh GameState, which replaces the playSound callback
        // too.
        log.attach(game);
        game.world = World::Timberfall;
        game.shield = 100.0f;
    }
    void press(int substeps)
    {
        for (int i = 0; i < substeps; ++i) {
            stepTraveller(game, substep, {0, 0, 0, 0, 1});
        }
    }
    GameState game;
    testing::SoundLog log;
};

TEST_F(StepTest, DefaultGameStateStandsStillWithoutAnyWindow)
{
    // Uses its own state instead of the fixture's, so no sound recorder is attached and no World
    // is chosen. 120 substeps add up to 1 s, with the tolerance taking up float rounding.
    GameState fresh;
    for (int i = 0; i < 120; ++i) {
        stepTraveller(fresh, substep, {});
    }
    EXPECT_EQ(fresh.position, Vec3{});
    EXPECT_TRUE(fresh.grounded);
    EXPECT_NEAR(fresh.totalTime, 1.0f, 1e-4f);
}

TEST_F(StepTest, PopupsLeaveAtPointEightNine)
{
    // The first step takes the age to 0.885, still below 0.89, and the second to 0.895, which
    // removes the popup.
    game.voxPopups.push_back({{}, 0.88f});
    stepTraveller(game, 0.005f, {});
    ASSERT_EQ(game.voxPopups.size(), 1u);
    stepTraveller(game, 0.01f, {});
    EXPECT_TRUE(game.voxPopups.empty());
}

TEST_F(StepTest, ParticlesFromTheGenerator)
{
    emitParticles(game, {}, 0xFFFFFF, 1);
    ASSERT_EQ(game.particles.size(), 1u);
    const Particle& p = game.particles[0];
    // These values depend on the generator's starting state and on the order of the draws, so an
    // added or reordered draw in emitParticles changes them.
    EXPECT_NEAR(p.velocity.x, -0.44309f, 1e-4f);
    EXPECT_NEAR(p.velocity.y, -0.69566f, 1e-4f);
    EXPECT_NEAR(p.velocity.z, -0.83683f, 1e-4f);
    EXPECT_NEAR(p.size, 0.026289f, 1e-5f);
    EXPECT_NEAR(p.life, 0.569919f, 1e-5f);
    EXPECT_EQ(game.rng, 2322935056u);
}

TEST_F(StepTest, ItemUseTable)
{
    struct Case {
        std::int32_t item;
        float cooldown;
        float energyAfter;
        float recover;
        Sound sound;
    };
    // From 100 energy a shot takes 2 and a swing takes 12. The cooldowns are compared in full
    // after one substep, so the substep that starts a use must not already count it down.
    const Case cases[] = {
        {16, 0.31f, 98.0f, 0.16f, Sound::Shot}, {17, 0.15f, 98.0f, 0.16f, Sound::Shot},
        {21, 0.48f, 98.0f, 0.16f, Sound::Shot}, {24, 0.43f, 88.0f, 0.52f, Sound::Step},
        {25, 0.62f, 88.0f, 0.52f, Sound::Step}, {0, 0.54f, 88.0f, 0.52f, Sound::Step},
    };
    for (const Case& c : cases) {
        SetUp();
        if (isWeapon(c.item)) {
            game.wallet.weapons = weaponBit(c.item);
            // Cells of all four kinds keep the shot from being refused, whichever kind the weapon
            // draws on.
            game.wallet.cells = {3, 3, 3, 3};
        }
        game.wallet.equipped = c.item;
        // Shown and equipped item agree, so no lowering and raising delays the use.
        game.shownItem = c.item;
        stepTraveller(game, substep, {0, 0, 0, 0, 1});
        EXPECT_NEAR(game.itemCooldown, c.cooldown, 1e-6f) << c.item;
        EXPECT_NEAR(game.energy, c.energyAfter, 1e-4f) << c.item;
        EXPECT_NEAR(game.useRecover, c.recover, 1e-6f) << c.item;
        EXPECT_EQ(log.count(c.sound), 1) << c.item;
        EXPECT_FLOAT_EQ(game.energyRegenDelay, 0.68f);
    }
}

TEST_F(StepTest, RangedShotSpendsACellOfflineAndSendsFireOnline)
{
    game.wallet.weapons = weaponBit(20);
    game.wallet.cells[1] = 2;
    game.wallet.equipped = game.shownItem = 20;
    press(1);
    EXPECT_EQ(game.wallet.cells[1], 1);
    EXPECT_EQ(game.wallet.saveCount, 1);
    EXPECT_FLOAT_EQ(game.muzzleTimer, 0.14f);

    // Same shot online: the cell count stays at 2 and only the message goes out, where offline the
    // step spent the cell and saved the wallet itself.
    SetUp();
    game.online = true;
    game.wallet.weapons = weaponBit(20);
    game.wallet.cells[1] = 2;
    game.wallet.equipped = game.shownItem = 20;
    press(1);
    EXPECT_EQ(game.wallet.cells[1], 2);
    ASSERT_EQ(game.outbox.size(), 1u);
    EXPECT_EQ(game.outbox[0], "FIRE 20");
}

// The arm kick after a shot runs 0.52 s; melee swings leave it alone.
TEST_F(StepTest, ARangedShotStartsTheShotTimerThatTheStepRunsDown)
{
    struct Case {
        std::int32_t item;
        float afterUse;
    };
    for (const Case c : {Case{20, 0.52f}, Case{16, 0.52f}, Case{0, 0.0f}, Case{24, 0.0f}}) {
        SetUp();
        if (isWeapon(c.item)) {
            game.wallet.weapons = weaponBit(c.item);
            game.wallet.cells = {3, 3, 3, 3};
        }
        game.wallet.equipped = game.shownItem = c.item;
        press(1);
        EXPECT_FLOAT_EQ(game.shotTimer, c.afterUse) << c.item;
        // 30 substeps are 0.25 s, so a shot timer of 0.52 reaches 0.27, while a swing's stays at
        // 0.
        for (int i = 0; i < 30; ++i)
            stepTraveller(game, substep, {});
        EXPECT_NEAR(game.shotTimer, std::max(0.0f, c.afterUse - 30.0f * substep), 1e-5f) << c.item;
        // 60 more make 0.75 s in all, past 0.52, so this also checks that the timer stops at 0.
        for (int i = 0; i < 60; ++i)
            stepTraveller(game, substep, {});
        EXPECT_FLOAT_EQ(game.shotTimer, 0.0f) << c.item;
    }
}

TEST_F(StepTest, EmptyWeaponOnlyRefuses)
{
    game.wallet.weapons = weaponBit(16);
    game.wallet.equipped = game.shownItem = 16;
    press(1);
    EXPECT_FLOAT_EQ(game.itemCooldown, 0.4f);
    EXPECT_FLOAT_EQ(game.denyFlash, 0.48f);
    EXPECT_EQ(log.count(Sound::Tap), 1);
    EXPECT_FLOAT_EQ(game.energy, 100.0f);
}

TEST_F(StepTest, SwingAtNoEnergyStillSwings)
{
    game.wallet.equipped = game.shownItem = 0;
    game.energy = 0.0f;
    // Holds regeneration back, so the energy is still exactly 0 after the substep.
    game.energyRegenDelay = 1.0f;
    press(1);
    EXPECT_TRUE(game.outOfEnergy);
    EXPECT_FLOAT_EQ(game.energy, 0.0f);
    EXPECT_EQ(log.count(Sound::Step), 1);
    EXPECT_GT(game.swingDelay, 0.18f);
}

TEST_F(StepTest, MarketHallKeepsTheHandEmpty)
{
    game.world = World::BigMarket;
    testing::definitionFor(World::BigMarket).hall.present = true;
    auto& hall = testing::definitionFor(World::BigMarket).hall;
    hall.halfWidth = hall.halfDepth = 40.0f;
    game.wallet.equipped = game.shownItem = 0;
    // Half a second is longer than the roughly 0.38 s an item takes to lower, and primary is held
    // throughout to show that no swing gets in.
    press(60);
    EXPECT_EQ(game.shownItem, -1);
    EXPECT_EQ(log.count(Sound::Step), 0);
}

TEST_F(StepTest, ShatterRecoveryReentersTheSchematic)
{
    // Close enough to the end of the shatter that a single substep completes the recovery.
    game.shatterTimer = 2.415f;
    stepTraveller(game, substep, {});
    EXPECT_EQ(game.world, World::Schematic);
    EXPECT_FLOAT_EQ(game.materialiseTimer, 3.1f);
    EXPECT_FLOAT_EQ(game.shatterTimer, 0.0f);
    EXPECT_EQ(log.count(Sound::Materialise), 1);
}

TEST_F(StepTest, ShownItemSwitchLowersThenRaises)
{
    game.wallet.equipped = 11;
    game.shownItem = 0;
    game.itemRaise = 1.0f;
    int lowering = 0;
    // The raise falls from 1 at 2.65 per second, about 46 substeps. The limit of 200 ends the loop
    // if the switch never happens.
    while (game.shownItem != 11 && lowering < 200) {
        stepTraveller(game, substep, {});
        ++lowering;
    }
    EXPECT_NEAR(lowering * substep, 1.0f / 2.65f, 2 * substep);
    for (int i = 0; i < 70; ++i) {
        stepTraveller(game, substep, {});
    }
    EXPECT_FLOAT_EQ(game.itemRaise, 1.0f);
}

TEST(CanInteract, GatesAndFades)
{
    GameState game;
    EXPECT_TRUE(canInteract(game));
    game.materialiseTimer = 0.5f;
    EXPECT_FALSE(canInteract(game));
    EXPECT_NEAR(materialiseFade(game), smoothstep01(0.5f / 0.96f), 1e-6f);
    // The materialise timer is still 0.5 here, so the camera override alone brings the fade to 0.
    game.cameraOverride = true;
    EXPECT_FLOAT_EQ(materialiseFade(game), 0.0f);
    game.shatterTimer = 1.0f;
    EXPECT_FLOAT_EQ(ownFigureFade(game, Camera{}), 1.0f);
}

} // namespace
} // namespace talq
