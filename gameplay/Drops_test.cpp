/*
 * Tests the life of a Drop's coins by driving the public functions with small fixed steps: how an
 * amount is split into a burst, how coins fly, settle and hop, and how pickup, claims, the glove
 * and the award change the game. Most tests place Drops straight into the Wallet, call updateDrops
 * and then read the Wallet, the recorded sounds or the outbox. The burst tests and the fall test
 * call single functions directly, so a failure there points at one step rather than the whole
 * update.
 */
#include "gameplay/Drops.h"

#include "constructs/Tables.h"
#include "gameplay/Items.h"

#include "gameplay/TestWorlds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace talq;
using namespace talq::testing;

namespace {

// An open Timberfall field without trees: the glove reaches 6 m and drains 13 per second.
ConstructDefinition fieldFixture()
{
    ConstructDefinition def;
    def.bounds = 200;
    def.gravity = {6.0f, 2.25f, 13.0f};
    def.harvestInts = {3, 1, 3};
    def.harvestFloats = {14.0f, 3.28f, 0.38f};
    return def;
}

// The framework builds a new fixture for every test, so Wallet, sounds and outbox start fresh each
// time. The sound hook captures this fixture, and replacing game with a new GameState also
// discards that hook.
struct DropsTest : ::testing::Test {
    InstalledWorld installed{World::Timberfall, fieldFixture()};
    GameState game;
    std::vector<Sound> sounds;

    void SetUp() override
    {
        game.world = World::Timberfall;
        game.playSound = [this](Sound s) { sounds.push_back(s); };
    }

    // Puts a settled Drop straight into the Wallet, bypassing addDrop, so neither saveCount nor
    // dropCounter moves and tests can count the saves of the code under test. The returned
    // reference points into the list; adding another Drop may move the elements, so finish with it
    // first.
    Drop& lyingDrop(std::int64_t amount, std::int32_t kind, Vec3 at)
    {
        Drop drop;
        drop.constructId = constructIds[worldIndex(World::Timberfall)];
        drop.position = at;
        drop.amount = amount;
        drop.kind = kind;
        // Settled coins start at the settle age, so a pickup test needs one update and no flight
        // time.
        spawnCoinBurst(drop, at, {}, 7, true);
        game.wallet.drops.push_back(drop);
        return game.wallet.drops.back();
    }
};

TEST(CoinBurst, SplitsTheAmountOverTheCoins)
{
    struct Case {
        std::int64_t amount;
        std::int32_t kind;
        std::uint64_t serverId;
        std::size_t coins;
        std::int64_t first;
        std::int64_t last;
    };
    // 100 VOX over 32 coins is 3 each with 4 left over, so the first four coins carry 4 and the
    // other 28 carry 3. With a server id the same 100 becomes ten coins of 10. An item Drop gets a
    // single coin that carries the whole count.
    const Case cases[] = {
        {100, -1, 0, 32, 4, 3},   {33, -1, 0, 32, 2, 1}, {5, -1, 0, 5, 1, 1},
        {100, -1, 9, 10, 10, 10}, {3, 22, 0, 1, 3, 3},
    };
    for (const Case& c : cases) {
        Drop drop;
        drop.amount = c.amount;
        drop.kind = c.kind;
        drop.serverId = c.serverId;
        spawnCoinBurst(drop, {}, {0.0f, 0.0f, 1.0f}, 5, false);
        ASSERT_EQ(drop.coins.size(), c.coins) << c.amount;
        EXPECT_EQ(drop.coins.front().value, c.first);
        EXPECT_EQ(drop.coins.back().value, c.last);
        std::int64_t sum = 0;
        for (const Coin& coin : drop.coins) {
            sum += coin.value;
        }
        // Coins are what gets picked up, so the split must not lose the remainder of the division.
        EXPECT_EQ(sum, c.amount);
    }
    Drop hundred;
    hundred.amount = 100;
    spawnCoinBurst(hundred, {}, {}, 5, false);
    // Indexes 3 and 4 straddle the point where the four leftover VOX run out.
    EXPECT_EQ(hundred.coins[3].value, 4);
    EXPECT_EQ(hundred.coins[4].value, 3);
}

TEST(CoinBurst, FlyingAndSettledBursts)
{
    Drop drop;
    drop.amount = 4;
    drop.position = {2.0f, 0.0f, 3.0f};
    spawnCoinBurst(drop, {2.0f, 0.0f, 3.0f}, {0.0f, 0.0f, 0.93f}, 11, false);
    for (const Coin& coin : drop.coins) {
        EXPECT_FLOAT_EQ(coin.age, 0.0f);
        EXPECT_GE(coin.position.y, 0.65f);
        EXPECT_LE(coin.position.y, 1.41f);
        EXPECT_GE(coin.spinSpeed, 5.4f);
        EXPECT_LE(coin.spinSpeed, 13.6f);
        EXPECT_GT(coin.velocity.y, 0.8f);
    }
    // Reuses the Drop that still holds flying coins, so this also shows that a burst replaces the
    // old ones.
    spawnCoinBurst(drop, drop.position, {}, 11, true);
    for (std::size_t i = 0; i < drop.coins.size(); ++i) {
        const Coin& coin = drop.coins[i];
        EXPECT_FLOAT_EQ(coin.age, coinSettleAge);
        EXPECT_FLOAT_EQ(coin.spinAngle, -3.14159265f / 2.0f);
        EXPECT_EQ(coin.velocity, (Vec3{}));
        EXPECT_FLOAT_EQ(coin.position.y, 0.055f);
        const float spiral = std::hypot(coin.position.x - 2.0f, coin.position.z - 3.0f);
        // The four coins lie at radii 0.13, 0.165, 0.2 and 0.235 m. The tolerance covers the
        // rounding from subtracting the Drop's position again.
        EXPECT_NEAR(spiral, 0.13f + 0.035f * static_cast<float>(i), 1e-5f);
    }
}

TEST_F(DropsTest, ACoinFallsSettlesAndLiesFlat)
{
    Drop& drop = lyingDrop(1, -1, {0.0f, 0.0f, 0.0f});
    spawnCoinBurst(drop, drop.position, {}, 3, false);
    Coin& coin = drop.coins.front();
    bool bounced = false;
    // 300 steps of 1/120 s are 2.5 s, enough to pass the settle age of 2.12 s; the age condition
    // ends the loop earlier.
    for (int i = 0; i < 300 && coin.age < coinSettleAge; ++i) {
        // stepCoin must stand left of the ||. The other way round, the first bounce would
        // short-circuit the call and the coin would stop moving.
        bounced = stepCoin(game, coin, drop.position, 1.0f / 120.0f) || bounced;
    }
    EXPECT_TRUE(bounced);
    EXPECT_GE(coin.age, coinSettleAge);
    EXPECT_FLOAT_EQ(coin.position.y, 0.055f);
    EXPECT_EQ(coin.velocity, (Vec3{}));
    // A coin at the settle age is no longer in flight, so a further step reports no bounce.
    EXPECT_FALSE(stepCoin(game, coin, drop.position, 0.01f));
}

TEST_F(DropsTest, ADropWithoutCoinsGetsASettledSpiral)
{
    // Placed far from the Traveller so that the new coins are not picked up in the same update.
    Drop& drop = lyingDrop(7, -1, {20.0f, 0.0f, 20.0f});
    drop.coins.clear();
    lyingDrop(7, -1, {20.0f, 0.0f, 20.0f}).constructId = 0; // in another World: left alone
    game.wallet.drops.back().coins.clear();
    updateDrops(game, 0.01f);
    ASSERT_EQ(game.wallet.drops[0].coins.size(), 7u);
    EXPECT_GE(game.wallet.drops[0].coins[0].age, coinSettleAge);
    EXPECT_TRUE(game.wallet.drops[1].coins.empty());
}

TEST_F(DropsTest, OfflinePickupTakesVoxUpToTheLimit)
{
    game.wallet.vox = maxVox - 9;
    Drop& drop = lyingDrop(20, -1, {0.5f, 0.0f, 0.0f});
    // Merges the value into one coin, so coin values still add up to the amount. Only 9 VOX fit
    // below the limit, so 11 of the 20 must remain in both the coin and the Drop.
    drop.coins.resize(1);
    drop.coins[0].value = 20;
    updateDrops(game, 0.01f);
    EXPECT_EQ(game.wallet.vox, maxVox);
    ASSERT_EQ(game.wallet.drops.size(), 1u);
    EXPECT_EQ(game.wallet.drops[0].amount, 11);
    EXPECT_EQ(game.wallet.drops[0].coins[0].value, 11);
    EXPECT_EQ(game.wallet.saveCount, 1);
    EXPECT_EQ(sounds, std::vector<Sound>{Sound::Vox});
}

TEST_F(DropsTest, YoungAndFarCoinsAreNotPickedUp)
{
    // Each of the three Drops fails one condition: this one lies within reach but its coins are
    // too young, the next is too far away and the last is too high.
    Drop& young = lyingDrop(2, -1, {0.2f, 0.0f, 0.0f});
    for (Coin& coin : young.coins) {
        coin.age = 0.2f;
        coin.velocity = {};
    }
    lyingDrop(2, -1, {1.5f, 0.0f, 0.0f}); // the spiral stays beyond 1.35 m
    lyingDrop(2, -1, {0.0f, 1.5f, 0.0f}); // above the reach in height
    updateDrops(game, 0.01f);
    EXPECT_EQ(game.wallet.vox, 0);
    EXPECT_EQ(game.wallet.drops.size(), 3u);
    EXPECT_EQ(game.wallet.saveCount, 0);
}

TEST_F(DropsTest, OfflineItemPickupRules)
{
    struct Case {
        const char* name;
        void (*prepare)(Wallet&);
        std::int32_t kind;
        std::int64_t amount;
        bool taken;
        bool (*check)(const Wallet&);
    };
    // A refused item stays lying whole. 9994 cells plus 5 reach exactly 9999 and are taken, while
    // 9995 plus 5 would make 10000 and the entire pack is refused, unlike VOX, which is taken in
    // part. The value 0xBF sets seven weapon bits and leaves no room for a module, yet a vehicle
    // is still accepted.
    const Case cases[] = {
        {"kit without tools", [](Wallet& w) { w.starterTools = 0; }, 28, 1, true,
         [](const Wallet& w) { return w.starterTools == 0x801u; }},
        {"kit with a tool", [](Wallet& w) { w.starterTools = starterAxeBit; }, 28, 1, false, nullptr},
        {"inventory below 16", [](Wallet&) {}, 7, 1, true, [](const Wallet& w) { return w.palmCapacity == 9; }},
        {"inventory at 16", [](Wallet& w) { w.palmCapacity = 16; }, 7, 1, false, nullptr},
        {"cell pack", [](Wallet& w) { w.cells[1] = 10; }, 22, 5, true,
         [](const Wallet& w) { return w.cells[1] == 15; }},
        {"cell pack to exactly 9999", [](Wallet& w) { w.cells[1] = 9994; }, 22, 5, true,
         [](const Wallet& w) { return w.cells[1] == 9999; }},
        {"cell pack past 9999", [](Wallet& w) { w.cells[1] = 9995; }, 22, 5, false, nullptr},
        {"owned vehicle", [](Wallet& w) { w.vehicles = 1u << 2; }, 10, 1, false, nullptr},
        {"vehicle with a full palm", [](Wallet& w) { w.weapons = 0xBF; }, 10, 1, true,
         [](const Wallet& w) { return w.vehicles == 1u << 2; }},
        {"module", [](Wallet&) {}, 4, 1, true, [](const Wallet& w) { return w.ownedModules == 1u << 4; }},
        {"module with a full palm", [](Wallet& w) { w.weapons = 0xBF; }, 4, 1, false, nullptr},
        {"weapon", [](Wallet&) {}, 21, 1, true, [](const Wallet& w) { return w.weapons == 1u << 3; }},
    };
    for (const Case& c : cases) {
        // Clears what the previous case owned or left lying; the World has to be set again
        // afterwards.
        game = GameState{};
        game.world = World::Timberfall;
        c.prepare(game.wallet);
        lyingDrop(c.amount, c.kind, {0.3f, 0.0f, 0.0f});
        updateDrops(game, 0.01f);
        EXPECT_EQ(game.wallet.drops.empty(), c.taken) << c.name;
        if (c.check != nullptr) {
            EXPECT_TRUE(c.check(game.wallet)) << c.name;
        }
    }
}

TEST_F(DropsTest, OnlineCoinsAreClaimedAtMostEveryCooldown)
{
    game.online = true;
    Drop& drop = lyingDrop(3, -1, {0.3f, 0.0f, 0.0f});
    drop.serverId = 77;
    updateDrops(game, 0.01f);
    // Three coins are in reach, but the claim names the Drop, so one message is sent.
    EXPECT_EQ(game.outbox, std::vector<std::string>{"CLAIM 77"});
    for (int i = 0; i < 50; ++i) { // 0.5 s: still cooling down
        updateDrops(game, 0.01f);
    }
    EXPECT_EQ(game.outbox.size(), 1u);
    // Ten more steps bring the time since the first claim to 0.6 s, past the 0.58 s cooldown.
    for (int i = 0; i < 10; ++i) {
        updateDrops(game, 0.01f);
    }
    EXPECT_EQ(game.outbox.size(), 2u);
    // Sending a claim changes neither the Wallet's VOX nor the Drop's amount.
    EXPECT_EQ(game.wallet.vox, 0);
    EXPECT_EQ(game.wallet.drops.front().amount, 3);
}

TEST_F(DropsTest, OnlineCoinsStayNearTheirDrop)
{
    game.online = true;
    // Keeps the Traveller far away, so no claim or pull interferes with the flight.
    game.position = {40.0f, 0.0f, 40.0f};
    Drop& drop = lyingDrop(6, -1, {0.0f, 0.0f, 0.0f});
    drop.serverId = 5;
    spawnCoinBurst(drop, drop.position, {0.0f, 0.0f, 6.0f}, 5, false); // thrown hard along +z
    // 240 steps are 2 s, less than the settle age, so the limit is checked while the coins are
    // still flying.
    for (int i = 0; i < 240; ++i) {
        updateDrops(game, 1.0f / 120.0f);
        for (const Coin& coin : game.wallet.drops.front().coins) {
            ASSERT_LE(std::hypot(coin.position.x, coin.position.z), 1.52f + 1e-4f);
        }
    }
}

TEST_F(DropsTest, AFullListMergesOnlyDropsOfOneKind)
{
    for (std::size_t i = 0; i < maxDrops; ++i) {
        Drop drop;
        drop.constructId = constructIds[worldIndex(World::Timberfall)];
        drop.amount = 1;
        drop.kind = static_cast<std::int32_t>(i % 2 == 0 ? -1 : 22); // alternating kinds never merge
        game.wallet.drops.push_back(drop);
    }
    EXPECT_FALSE(addDrop(game, {1.0f, 0.0f, 1.0f}, 5));
    EXPECT_EQ(game.wallet.drops.size(), maxDrops);
    EXPECT_EQ(game.wallet.saveCount, 0);

    // The last index is odd and held kind 22, which relies on maxDrops being even. The merge turns
    // the last two into one Drop of 1 + 1 = 2 and frees the slot for the new 5.
    game.wallet.drops[maxDrops - 1].kind = -1; // now the last two are VOX
    EXPECT_TRUE(addDrop(game, {1.0f, 0.0f, 1.0f}, 5));
    EXPECT_EQ(game.wallet.drops.size(), maxDrops);
    EXPECT_EQ(game.wallet.drops[maxDrops - 2].amount, 2);
    EXPECT_EQ(game.wallet.drops.back().amount, 5);
    EXPECT_EQ(game.wallet.saveCount, 1);
}

TEST_F(DropsTest, ADropLiesOnTheFloorWithAFreshBurst)
{
    game.position = {0.0f, 0.0f, -5.0f};
    ASSERT_TRUE(addDrop(game, {0.0f, 0.4f, 0.0f}, 100));
    const Drop& drop = game.wallet.drops.back();
    EXPECT_EQ(drop.constructId, 5u);
    EXPECT_EQ(drop.position, (Vec3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(drop.kind, -1);
    EXPECT_EQ(drop.coins.size(), 32u);
    EXPECT_EQ(game.dropCounter, 1);
    // Thrown towards the Traveller (along -z).
    float vz = 0.0f;
    // Single coins scatter, so only the sum of their velocities shows the direction of the throw.
    for (const Coin& coin : drop.coins) {
        vz += coin.velocity.z;
    }
    EXPECT_LT(vz, 0.0f);
}

TEST_F(DropsTest, AwardVoxStreaksPopupsAndPulse)
{
    awardVox(game, 3, {});
    EXPECT_EQ(game.voxPopupTotal, 3);
    EXPECT_FLOAT_EQ(game.voxPulseTimer, 0.34f);
    // An award sets the popup timer to 1.35 s. The second award restarts it, so the next
    // subtraction also counts from 1.35 s, and the two cases enclose the streak limit between 0.91
    // and 0.93 s.
    game.voxPopupTimer -= 0.42f; // as the step counts it: 0.93 s left, still a streak
    awardVox(game, 2, {});
    EXPECT_EQ(game.voxPopupTotal, 5);
    EXPECT_EQ(game.voxPulseCount, 1);
    game.voxPopupTimer -= 0.44f; // 0.91 s left: a new total
    awardVox(game, 4, {});
    EXPECT_EQ(game.voxPopupTotal, 4);
    EXPECT_EQ(game.wallet.vox, 9);

    for (int i = 0; i < 30; ++i) {
        awardVox(game, 1, {});
    }
    EXPECT_EQ(game.voxPopups.size(), maxVoxPopups);

    game.wallet.vox = maxVox - 1;
    awardVox(game, 50, {});
    EXPECT_EQ(game.wallet.vox, maxVox); // never past what the wallet file accepts
}

TEST_F(DropsTest, TheArmedGlovePullsACoinAndDrainsEnergy)
{
    game.glove.gloveArmed = true;
    game.hands.gloveActiveBlend = 1.0f;
    Drop& drop = lyingDrop(1, -1, {0.0f, 0.0f, 4.0f});
    // The eye is 1.57 m up and a settled coin lies at 0.055 m, so the aim points down by about
    // 0.36 rad. The coin is some 4.3 m away, inside the 6 m reach but beyond pickup.
    game.pitch = std::atan2(0.055f - 1.57f, 4.0f); // aim at the coin
    const Vec3 before = drop.coins[0].position;
    updateDrops(game, 0.01f);
    const Coin& coin = game.wallet.drops.front().coins[0];
    EXPECT_GT(coin.pull, 0.0f);
    EXPECT_LT(std::hypot(coin.position.x, coin.position.z), std::hypot(before.x, before.z));
    // The pull takes the coin out of its settled state by setting an age below the settle age.
    EXPECT_FLOAT_EQ(coin.age, 0.52f);
    // A drain of 13 per second over 0.01 s costs 0.13 energy.
    EXPECT_NEAR(game.energy, 100.0f - 0.13f, 1e-4f);
    EXPECT_FLOAT_EQ(game.energyRegenDelay, 0.68f);
}

} // namespace

TEST_F(DropsTest, HopClockFollowsTheCoinsAgeAndTurnsOncePerCycle)
{
    Drop& drop = lyingDrop(1, -1, {0.0f, 0.0f, 0.0f});
    Coin coin = drop.coins[0];
    coin.phase = 0.3f;
    const float dt = 1.0f / 120.0f;
    int turns = 0;
    std::uint32_t seed = coin.seed;
    for (int i = 0; i < 120 * 60; ++i) { // one minute of hopping
        hopCoin(game, coin, dt);
        // The seed changes when a hop cycle ends, so a changed seed counts as one turn.
        turns += coin.seed != seed ? 1 : 0;
        seed = coin.seed;
        ASSERT_GE(coin.hop, 0.0f);
        ASSERT_LT(coin.hop, coinHopCycle);
    }
    // The age itself rounds at every step, so the two agree only to a few milliseconds.
    const float fromAge = std::fmod(coin.age - coinSettleAge + coinHopCycle - coin.phase, coinHopCycle);
    EXPECT_NEAR(hopCycleTime(coin), fromAge, 0.02f);
    EXPECT_EQ(turns, 28); // the first cycle ends after 0.3 s, then one every 2.18 s
}

TEST_F(DropsTest, FarRestingDropsHopInBatchesThatKeepTheirTime)
{
    struct Case {
        float distance;
        int updatesIn32;
    };
    // The expected counts mean an update every substep at 4 m, every 8th at 20 m and every 32nd at
    // 60 m.
    const Case cases[] = {{4.0f, 32}, {20.0f, 4}, {60.0f, 1}};
    for (const Case& c : cases) {
        game.wallet.drops.clear();
        // Restarts the batch counter so that every distance begins at the same point of its batch.
        game.dropTick = 0;
        Drop& drop = lyingDrop(3, -1, {c.distance, 0.0f, 0.0f});
        const float dt = 1.0f / 120.0f;
        updateDrops(game, dt); // learns that every coin rests
        ASSERT_TRUE(game.wallet.drops[0].resting);
        const float start = drop.coins[0].age + drop.idleBacklog;
        int updates = 0;
        for (int i = 0; i < 32; ++i) {
            const float before = drop.coins[0].age;
            updateDrops(game, dt);
            updates += drop.coins[0].age != before ? 1 : 0;
        }
        EXPECT_EQ(updates, c.updatesIn32) << c.distance;
        // Time not yet given to the coins waits in idleBacklog, so age plus backlog must advance
        // by the full 32 steps even when the coins were updated once.
        EXPECT_NEAR(drop.coins[0].age + drop.idleBacklog, start + 32 * dt, 1e-4f) << c.distance;
    }
}

TEST_F(DropsTest, FlyingCoinsOfFarDropsMoveEverySubstep)
{
    Drop drop;
    drop.constructId = constructIds[worldIndex(World::Timberfall)];
    // At this distance resting coins are updated once in 32 substeps; coins in flight must not be
    // batched, or their fall would visibly jerk.
    drop.position = {60.0f, 0.0f, 0.0f};
    drop.amount = 5;
    spawnCoinBurst(drop, drop.position, {0.0f, 0.0f, 1.0f}, 3, false);
    game.wallet.drops.push_back(drop);
    for (int i = 0; i < 8; ++i) {
        const Vec3 before = game.wallet.drops[0].coins[0].position;
        updateDrops(game, 1.0f / 120.0f);
        EXPECT_NE(game.wallet.drops[0].coins[0].position.y, before.y) << i;
    }
}
