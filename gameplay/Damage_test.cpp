/*
 * Exercises hits and shattering on plain Worlds, with CrownFoundry as the dangerous one and
 * Timberfall as the one where damage is ignored. The cases cover rounding, the exact lethal hit,
 * online play, the order of the drops and a full drop list. Tests that need a second clean start
 * call SetUp themselves.
 */
#include "gameplay/Damage.h"

#include "gameplay/Items.h"
#include "gameplay/TestWorlds.h"

#include <gtest/gtest.h>

namespace talq {
namespace {

class DamageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::installPlainWorlds();
        game = GameState{};
        game.world = World::CrownFoundry;
        // The default shield is removed so that a test which does not set one sees hits go
        // straight to health.
        game.shield = 0.0f;
    }
    GameState game;
};

TEST_F(DamageTest, ShieldFirstThenArmourRoundedUp)
{
    struct Case {
        std::int32_t amount;
        bool visorApplies;
        std::uint32_t fitted;
        float shield;
        std::int32_t health;
        float shieldAfter;
        std::int32_t healthAfter;
    };
    const std::uint32_t visor = 1u << surveyVisor;
    const std::uint32_t armour = 1u << shellArmour;
    // The row with 15 also pins the arithmetic to float: 0.8f lies slightly above 0.8, so in
    // double the product would be 12.0000002 and round up to 13.
    const Case cases[] = {
        {10, true, visor | armour, 3.0f, 100, 0.0f, 96},  // ceil(7) = 7, shield 3, ceil(3.2) = 4
        {10, false, visor | armour, 3.0f, 100, 0.0f, 94}, // no visor: ceil(5.6) = 6
        {15, false, armour, 0.0f, 100, 0.0f, 88},         // ceil(12) = 12, not 13
        {20, false, 0, 25.0f, 100, 5.0f, 100},
        {30, false, 0, 10.0f, 100, 0.0f, 80},
    };
    for (const Case& c : cases) {
        // Without a fresh state, a row would inherit health, shield and modules from the one
        // before.
        SetUp();
        game.wallet.ownedModules = game.wallet.fittedModules = c.fitted;
        game.shield = c.shield;
        game.health = c.health;
        applyDamage(game, c.amount, c.visorApplies);
        EXPECT_FLOAT_EQ(game.shield, c.shieldAfter) << c.amount;
        EXPECT_EQ(game.health, c.healthAfter) << c.amount;
        EXPECT_FLOAT_EQ(game.shieldRegenDelay, 3.0f);
    }
}

// 25 is exactly 5 shield plus 20 health, which checks that reaching zero is enough.
TEST_F(DamageTest, DamageEqualToShieldAndHealthShatters)
{
    game.shield = 5.0f;
    game.health = 20;
    applyDamage(game, 25, false);
    EXPECT_EQ(game.health, 0);
    EXPECT_GT(game.shatterTimer, 0.0f);
}

TEST_F(DamageTest, NothingOnlineOrInASafeWorld)
{
    game.online = true;
    applyDamage(game, 50, false);
    EXPECT_EQ(game.health, 100);
    SetUp();
    game.world = World::Timberfall;
    applyDamage(game, 50, false);
    EXPECT_EQ(game.health, 100);
    shatter(game, false);
    EXPECT_FLOAT_EQ(game.shatterTimer, 0.0f);
    // force overrides the World's protection, which the call before respected.
    shatter(game, true);
    EXPECT_GT(game.shatterTimer, 0.0f);
}

TEST_F(DamageTest, OfflineShatterDropsEverythingInOrder)
{
    Wallet& w = game.wallet;
    w.vox = 250;
    w.palmCapacity = 10;
    w.cells[1] = 5;
    shatter(game, false);
    ASSERT_EQ(w.drops.size(), 5u);
    // VOX comes first, then two cells above the capacity of 8, then the pack for class 1 (18 + 4 =
    // 22), and last the starter tools a new Wallet holds.
    const std::int32_t kinds[] = {-1, 7, 7, 22, 28};
    const std::int64_t amounts[] = {250, 1, 1, 5, 1};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(w.drops[i].kind, kinds[i]) << i;
        EXPECT_EQ(w.drops[i].amount, amounts[i]) << i;
        EXPECT_EQ(w.drops[i].constructId, 1008u);
        EXPECT_FALSE(w.drops[i].coins.empty());
    }
    // 250 VOX are spread over the most coins a local burst may have.
    EXPECT_EQ(w.drops[0].coins.size(), 32u);
    EXPECT_EQ(w.vox, 0);
    EXPECT_EQ(w.palmCapacity, 8);
    EXPECT_EQ(w.starterTools, 0u);
    EXPECT_EQ(w.cells[1], 0);
    EXPECT_EQ(w.saveCount, 1);
    // The seed moves on once per drop.
    EXPECT_EQ(game.rng, initialRng + 5);
    EXPECT_EQ(game.voxAtDeath, 250);

    shatter(game, false); // already shattered
    EXPECT_EQ(w.drops.size(), 5u);
    EXPECT_EQ(w.saveCount, 1);
}

TEST_F(DamageTest, OnlineShatterLeavesTheWallet)
{
    game.online = true;
    game.wallet.vox = 40;
    shatter(game, true);
    EXPECT_GT(game.shatterTimer, 0.0f);
    EXPECT_EQ(game.wallet.vox, 40);
    EXPECT_TRUE(game.wallet.drops.empty());
}

TEST_F(DamageTest, FullDropListStaysLoadableAndKindsNeverMix)
{
    Wallet& w = game.wallet;
    for (std::size_t i = 0; i < maxDrops; ++i) {
        Drop d;
        // The entry with i = 8 carries id 1008 and kind -1, so it lies in the Construct where the
        // Traveller shatters and takes the 10 VOX directly. The coil and the starter tools find no
        // partner and need a merge each.
        d.constructId = 1000 + i; // no two in one Construct
        d.amount = 3;
        d.kind = i % 2 == 0 ? -1 : 22;
        w.drops.push_back(d);
    }
    w.vox = 10;
    w.ownedModules = 1u << shieldCoil;
    shatter(game, false);
    EXPECT_EQ(w.drops.size(), maxDrops);
    std::int64_t vox = 0;
    std::int64_t cellPacks = 0;
    bool coil = false;
    for (const Drop& d : w.drops) {
        vox += d.kind == -1 ? d.amount : 0;
        cellPacks += d.kind == 22 ? d.amount : 0;
        coil = coil || d.kind == shieldCoil;
    }
    // Half of the 256 entries are VOX, so the total shows that merging lost nothing and mixed no
    // kinds.
    EXPECT_EQ(vox, 128 * 3 + 10);
    EXPECT_EQ(cellPacks, 128 * 3);
    EXPECT_TRUE(coil);
}

} // namespace
} // namespace talq
