/*
 * Checks the Foundry simulation on a small arena built for the purpose, by putting bots, shots,
 * timers or the Traveller into a chosen state and then reading back what a few steps made of it.
 * The fixture installs the arena, resets the bots from it and records the sounds, so the tests
 * share one definition but start from fresh state. Most expected numbers follow from the arena's
 * tables, so a change there moves results in several tests. Single bots are stepped directly,
 * several Travellers go through the shared arena step, and lift rides use the whole Traveller
 * step.
 */
#include "gameplay/Foundry.h"

#include "constructs/Tables.h"
#include "gameplay/Step.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"

#include "gameplay/TestWorlds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace talq;
using namespace talq::testing;

namespace {

// The built-in combat numbers on a plain three-floor arena: the ground everywhere, the middle
// floor at 24 and the top at 56 over z >= 0.
ConstructDefinition arenaFixture()
{
    ConstructDefinition def;
    def.danger = true;
    def.bounds = 100;
    def.spawn = {0.0f, 0.0f, -40.0f};
    FoundryRules& f = def.foundry;
    // The first number is the health and the second the VOX reward; the fourth is the radius,
    // which the strike tests add to a weapon's reach. The posts below pick their type by index
    // into this list.
    f.types = {EnemyType{50, 1, 4.0f, 0.43f, 1.9f}, EnemyType{125, 2, 2.6f, 1.05f, 1.75f},
               EnemyType{600, 6, 3.2f, 1.5f, 6.6f}};
    // Indexed by attack kind, so the empty entry holds place 0 and the order must follow
    // FoundryAttack. The volley's entry reads as 8 damage, a 0.8 s windup, 18 m of range and a 1.6
    // s cooldown afterwards.
    f.attacks = {EnemyAttack{},
                 EnemyAttack{8, 0.8f, 18.0f, 1.6f},
                 EnemyAttack{10, 0.55f, 2.2f, 1.1f},
                 EnemyAttack{22, 1.1f, 10.0f, 1.3f},
                 EnemyAttack{16, 0.85f, 3.2f, 1.5f},
                 EnemyAttack{26, 1.0f, 6.0f, 1.8f},
                 EnemyAttack{30, 1.2f, 16.0f, 1.8f},
                 EnemyAttack{24, 1.0f, 12.0f, 1.8f}};
    // The order fixes the roles: bots 0 to 2 hold the ground, 3 and 4 the middle floor, 5 and 6
    // guard the top, and the last must stay at index wardenBot.
    f.posts = {FoundryPost{{-5.0f, 0.0f, -20.0f}, 0, 0.0f}, FoundryPost{{5.0f, 0.0f, -22.0f}, 1, 0.0f},
               FoundryPost{{0.0f, 0.0f, -25.0f}, 0, 0.0f},  FoundryPost{{-30.0f, 24.0f, 5.0f}, 1, 0.0f},
               FoundryPost{{30.0f, 24.0f, 5.0f}, 1, 0.0f},  FoundryPost{{-8.0f, 56.0f, 5.0f}, 0, 0.0f},
               FoundryPost{{8.0f, 56.0f, 5.0f}, 0, 0.0f},   FoundryPost{{0.0f, 56.0f, 10.0f}, 2, 3.14159f}};
    f.floors = {FoundryFloor{-48.0f, -48.0f, 48.0f, 48.0f, 0.0f, 0.0f, 0},
                FoundryFloor{-48.0f, 0.0f, 48.0f, 48.0f, 24.0f, 0.0f, 0},
                FoundryFloor{-48.0f, 0.0f, 48.0f, 48.0f, 56.0f, 0.0f, 0}};
    // Place 0 is the coolant pump and place 1 the first relay, both reached through their levers;
    // place 3 stands in the cage shaft and place 4 at the gold gate.
    f.sitePositions = {Vec3{-10.0f, 0.0f, -30.0f}, Vec3{-30.0f, 24.0f, 10.0f}, Vec3{30.0f, 24.0f, 10.0f},
                       Vec3{28.0f, 0.0f, -17.0f},  Vec3{0.0f, 56.0f, 30.0f},   Vec3{0.0f, 56.0f, 10.0f}};
    f.combatRange = 19.0f;
    f.combatSecond = 0.6f;
    f.axeReach = 2.4f;
    // The first value is the damage of a plain axe strike, seen below with items -1 and 0.
    f.axeValues = {25, 12, 50};
    return def;
}

struct FoundryTest : ::testing::Test {
    // Declared before the game state, so the arena is in place before that state is built and is
    // still there when it is destroyed.
    InstalledWorld installed{World::CrownFoundry, arenaFixture()};
    GameState game;
    std::vector<Sound> sounds;

    void SetUp() override
    {
        game.world = World::CrownFoundry;
        game.position = {0.0f, 0.0f, -40.0f};
        // With no shield a hit comes straight off the health, so the tests can expect plain sums
        // such as 100 - 8 = 92.
        game.shield = 0.0f;
        // Needs the position set above, because the spawn passed here becomes the saved spot that
        // falls return to.
        resetFoundryActors(game.foundry, definitionOf(World::CrownFoundry), game.position);
        game.playSound = [this](Sound s) { sounds.push_back(s); };
    }

    // Skips the waking rules and the staggered first cooldown, so the bot can choose an attack on
    // its very next update.
    void activate(std::size_t bot)
    {
        game.foundry.bots[bot].active = true;
        game.foundry.bots[bot].cooldown = 0.0f;
    }
};

TEST_F(FoundryTest, ResetStaggersTheFirstCooldowns)
{
    // 0.48 s plus 0.26 s times the index modulo 3, so bots that wake together do not attack
    // together: bot 4 gets 0.48 + 0.26 = 0.74.
    const float expected[] = {0.48f, 0.74f, 1.0f, 0.48f, 0.74f, 1.0f, 0.48f, 0.74f};
    for (std::size_t i = 0; i < foundryBotCount; ++i) {
        EXPECT_NEAR(game.foundry.bots[i].cooldown, expected[i], 1e-6f) << i;
        EXPECT_FLOAT_EQ(game.foundry.bots[i].strafeSign, i % 2 == 1 ? 1.0f : -1.0f);
        EXPECT_FLOAT_EQ(game.foundry.bots[i].introTimer, 1.16f);
        EXPECT_EQ(game.foundry.bots[i].phase, 1);
    }
    EXPECT_EQ(game.foundry.bots[1].health, 125);
    EXPECT_EQ(game.foundry.bots[7].health, 600);
    EXPECT_EQ(game.foundry.savedSpot, (Vec3{0.0f, 0.0f, -40.0f}));
    // -1 marks idle both here and for the pulse: no ride under way, no wave spreading. 0 would be
    // a real landing or a wave just starting.
    EXPECT_EQ(game.foundry.cageTarget, -1);
    EXPECT_FLOAT_EQ(game.foundry.pulseRadius, -1.0f);
}

TEST_F(FoundryTest, DamageGoesThroughShieldAndArmourInFloat)
{
    struct Case {
        std::int32_t amount;
        float shield;
        bool armour;
        std::int32_t health;
        float shieldAfter;
    };
    // 0.8f lies slightly above 0.8, so 15 times it is about 12.0000002. Rounded to float that is
    // exactly 12, while a double product would be rounded up to 13. The shield's share is not
    // reduced by armour: 10 against 25 leaves 15. The fatal case stays last because the shatter
    // check after the loop reads its result.
    const Case cases[] = {
        {15, 0.0f, true, 88, 0.0f},                                // ceil(15 x 0.8f) is 12, not 13
        {15, 0.0f, false, 85, 0.0f},   {10, 3.0f, true, 94, 0.0f}, // ceil(7 x 0.8) = 6
        {10, 25.0f, true, 100, 15.0f}, {100, 0.0f, false, 0, 0.0f},
    };
    for (const Case& c : cases) {
        game.health = 100;
        game.shield = c.shield;
        game.shatterTimer = 0.0f;
        // Without this the cooldown left by the previous case would swallow the hit.
        game.foundry.hurtCooldown = 0.0f;
        game.wallet.ownedModules = game.wallet.fittedModules = c.armour ? 1u << shellArmour : 0u;
        takeFoundryDamage(game, c.amount);
        EXPECT_EQ(game.health, c.health) << c.amount << " " << c.shield;
        EXPECT_FLOAT_EQ(game.shield, c.shieldAfter);
        EXPECT_FLOAT_EQ(game.shieldRegenDelay, 3.0f);
        EXPECT_FLOAT_EQ(game.hurtFlash, 0.39f);
    }
    EXPECT_GT(game.shatterTimer, 0.0f);

    // The new state also drops the sound recorder and the reset bots, which the rest of this test
    // does not need.
    game = GameState{};
    game.world = World::CrownFoundry;
    takeFoundryDamage(game, 10);
    takeFoundryDamage(game, 10); // within the 0.13 s hurt cooldown
    EXPECT_EQ(game.health, 90);
    game.online = true;
    // Cleared first, so the 0.13 s found below must come from this call: online the hit leaves the
    // health alone but still starts the cooldown.
    game.foundry.hurtCooldown = 0.0f;
    takeFoundryDamage(game, 10);
    EXPECT_EQ(game.health, 90);
    EXPECT_FLOAT_EQ(game.foundry.hurtCooldown, 0.13f);
}

TEST_F(FoundryTest, BotsWakeByTheirRules)
{
    const float dt = 1.0f / 120.0f;
    tickFoundry(game, dt, game.position);
    EXPECT_FALSE(game.foundry.bots[0].active);
    // 4.1 m from the spawn, enough to count as having left the start.
    game.position = {0.0f, 0.0f, -35.9f};
    tickFoundry(game, dt, game.position);
    EXPECT_TRUE(game.foundry.leftStart);
    EXPECT_TRUE(game.foundry.bots[0].active);
    EXPECT_TRUE(game.foundry.bots[1].active);
    // Bot 2 is the nearest at 10.9 m, yet it sleeps while the first two stand; it wakes once one
    // of them is down. Nearness alone does not decide.
    EXPECT_FALSE(game.foundry.bots[2].active);
    game.foundry.bots[1].health = 0;
    tickFoundry(game, dt, game.position);
    EXPECT_TRUE(game.foundry.bots[2].active);
    EXPECT_FALSE(game.foundry.bots[3].active); // a floor away
}

TEST_F(FoundryTest, AScoutElbowsCloseAndVolleysFar)
{
    activate(0);
    // 2 m from the scout, inside the elbow's 2.2 m.
    game.position = {-5.0f, 0.0f, -22.0f};
    updateFoundryEnemy(game, 0, 0.001f);
    EXPECT_EQ(game.foundry.bots[0].attack, attackElbow);
    // Still the full value after a 0.001 s step, since the step that starts an attack does not
    // count its windup down.
    EXPECT_FLOAT_EQ(game.foundry.bots[0].windup, 0.55f);

    // Wipes the elbow in progress. A blank bot has none of its post's data, so position, health
    // and strafe sign are given by hand; the sign starts at -1 to make the flip after the volley
    // visible.
    game.foundry.bots[0] = FoundryBot{};
    game.foundry.bots[0].position = {-5.0f, 0.0f, -20.0f};
    game.foundry.bots[0].health = 50;
    game.foundry.bots[0].strafeSign = -1.0f;
    activate(0);
    // 15 m away: too far for the elbow, within the volley's 18 m.
    game.position = {-5.0f, 0.0f, -35.0f};
    updateFoundryEnemy(game, 0, 0.001f);
    ASSERT_EQ(game.foundry.bots[0].attack, attackVolley);
    EXPECT_EQ(sounds.back(), Sound::Prime);

    // Two shots, 0.24 s apart, at 24 m/s with 18 m of flight.
    float t = 0.0f;
    std::vector<float> shotTimes;
    std::size_t shots = 0;
    // Updating one bot does not move the shots, so the list just grows and its first entry keeps
    // its launch speed and full range. The 400 steps cap the wait at 2 s.
    for (int i = 0; i < 400 && game.foundry.bots[0].attack != 0; ++i) {
        updateFoundryEnemy(game, 0, 0.005f);
        t += 0.005f;
        if (game.foundry.shots.size() > shots) {
            shots = game.foundry.shots.size();
            shotTimes.push_back(t);
        }
    }
    ASSERT_EQ(shotTimes.size(), 2u);
    // The tolerance allows for two steps of 0.005 s, as a shot can be noticed no finer than that.
    EXPECT_NEAR(shotTimes[0], 0.8f, 0.011f);
    EXPECT_NEAR(shotTimes[1] - shotTimes[0], 0.24f, 0.011f);
    const FoundryShot& shot = game.foundry.shots.front();
    EXPECT_NEAR(vectorLength(shot.velocity), 24.0f, 1e-4f);
    EXPECT_FLOAT_EQ(shot.range, 18.0f);
    EXPECT_EQ(shot.damage, 8);
    // Exact because the loop stops on the step that ends the attack, before the new cooldown has
    // run down at all.
    EXPECT_FLOAT_EQ(game.foundry.bots[0].cooldown, 1.6f);
    EXPECT_FLOAT_EQ(game.foundry.bots[0].strafeSign, 1.0f);
}

// The shared simulation with several Travellers, as the server steps it.
struct ArenaRecord final : FoundryEvents {
    // Kept in order, so comparing the whole list also proves that nobody else was hurt.
    std::vector<std::pair<std::size_t, std::int32_t>> hurts;
    void hurt(std::size_t fighter, std::int32_t amount) override { hurts.emplace_back(fighter, amount); }
    void reward(Vec3, std::int64_t) override {}
};

TEST_F(FoundryTest, EachBotFightsTheNearestTravellerOnItsFloorAndShotsHitWhoeverTheyReach)
{
    ArenaRecord record;
    // A Traveller straight above the scout on the top floor, one far off on its own floor, and a
    // shattered one right before it.
    std::array<FoundryFighter, 3> fighters = {FoundryFighter{{-5.0f, 56.0f, -20.5f}},
                                              FoundryFighter{{-5.0f, 0.0f, -35.0f}},
                                              FoundryFighter{{-5.0f, 0.0f, -21.5f}, false}};
    FoundryArena arena{definitionOf(World::CrownFoundry), game.foundry, fighters, record};
    activate(0);
    stepFoundryArena(arena, 0.001f);
    EXPECT_EQ(game.foundry.bots[0].attack, attackVolley); // at the far one, not an elbow at the near
    EXPECT_NEAR(game.foundry.bots[0].attackDir.z, -1.0f, 1e-4f);

    // A shot ends on the first Traveller it reaches, and hurts only one that can be fought.
    game.foundry.shots = {FoundryShot{{-5.0f, 1.0f, -21.2f}, {0.0f, 0.0f, -24.0f}, 18.0f, 8}};
    // Keeps the scout from firing, so the planted shot is the one under test.
    game.foundry.bots[0].attack = 0;
    game.foundry.bots[0].cooldown = 9.0f;
    // The shot flies 24 / 60 = 0.4 m, from z -21.2 to -21.6, and so passes the shattered Traveller
    // at -21.5. The second shot crosses -35 in the same way.
    stepFoundryArena(arena, 1.0f / 60.0f);
    EXPECT_TRUE(game.foundry.shots.empty());
    EXPECT_TRUE(record.hurts.empty());
    game.foundry.shots = {FoundryShot{{-5.0f, 1.0f, -34.8f}, {0.0f, 0.0f, -24.0f}, 18.0f, 8}};
    stepFoundryArena(arena, 1.0f / 60.0f);
    EXPECT_EQ(record.hurts, (std::vector<std::pair<std::size_t, std::int32_t>>{{1, 8}}));
}

TEST_F(FoundryTest, ShotsHurtWhenTheyReachTheTraveller)
{
    game.foundry.shots.push_back(FoundryShot{{0.0f, 1.0f, -35.0f}, {0.0f, 0.0f, -24.0f}, 18.0f, 8});
    game.position = {0.0f, 0.0f, -36.0f};
    // 0.1 s, or 2.4 m of flight for a gap of 1 m. It is shorter than the bots' first cooldowns, so
    // the damage can come from nothing but the shot.
    for (int i = 0; i < 12; ++i) {
        tickFoundry(game, 1.0f / 120.0f, game.position);
    }
    EXPECT_TRUE(game.foundry.shots.empty());
    EXPECT_EQ(game.health, 92);
}

TEST_F(FoundryTest, AutoTargetDamageByItem)
{
    struct Case {
        std::int32_t item;
        float distance;
        bool hits;
        std::int32_t damage;
    };
    const Case cases[] = {
        {16, 26.0f, true, 34}, {16, 26.6f, false, 0}, {17, 20.0f, true, 19}, {20, 35.0f, true, 38},
        {21, 48.0f, true, 75}, {24, 3.85f, true, 53}, {25, 3.1f, true, 84},  {29, 14.0f, true, 100},
        {-1, 2.4f, true, 25},  {0, 2.4f, true, 25},   {-1, 3.0f, false, 0},
    };
    for (const Case& c : cases) {
        resetFoundryActors(game.foundry, definitionOf(World::CrownFoundry), {});
        // The other bots sleep and are passed over: bot 2 stands straight ahead at 15 m, yet the
        // 26.6 m case finds no target.
        FoundryBot& bot = game.foundry.bots[1];
        // Above the type's 125, so even the 100-damage strike leaves a remainder to measure.
        bot.health = 500;
        bot.active = true;
        // Reach is measured to the bot's near side: its centre goes one radius, 1.05 m, beyond the
        // distance, less 1 cm to stay clear of rounding at the limit.
        bot.position = {0.0f, 0.0f, -40.0f + c.distance + 1.05f - 0.01f};
        game.position = {0.0f, 0.0f, -40.0f};
        game.yaw = 0.0f;
        game.wallet.equipped = c.item;
        game.wallet.weapons = 0xBF;
        EXPECT_EQ(foundryAutoTarget(game), c.hits) << c.item << " at " << c.distance;
        EXPECT_EQ(bot.health, 500 - c.damage) << c.item;
    }
}

TEST_F(FoundryTest, RecoveringBotsTakeDoubleAndTheWardenChangesPhase)
{
    FoundryBot& warden = game.foundry.bots[wardenBot];
    warden.active = true;
    warden.position = {0.0f, 0.0f, -37.0f};
    game.wallet.equipped = 25; // 84 a strike
    game.wallet.weapons = 0xBF;
    // A recovering bot takes twice the 84. That leaves 432, still above the 400 that is two thirds
    // of 600, so the phase holds.
    warden.recovery = 1.0f;
    ASSERT_TRUE(foundryAutoTarget(game));
    EXPECT_EQ(warden.health, 600 - 168);
    EXPECT_EQ(warden.phase, 1);
    EXPECT_EQ(game.particles.size(), 22u);
    warden.recovery = 0.0f;
    foundryAutoTarget(game); // 348: below two thirds
    EXPECT_EQ(warden.phase, 2);
    EXPECT_TRUE(warden.pulseReady);
    // One above a third of 600, so the next strike is the one that crosses into phase 3.
    warden.health = 201;
    foundryAutoTarget(game); // 117: below one third
    EXPECT_EQ(warden.phase, 3);
    // Less than a strike, to show that health stops at 0 rather than going negative.
    warden.health = 50;
    foundryAutoTarget(game);
    EXPECT_EQ(warden.health, 0);
    EXPECT_TRUE(game.foundry.wardenDefeated);
    EXPECT_FALSE(warden.active);
    EXPECT_FLOAT_EQ(warden.deathTimer, 2.42f);
    ASSERT_EQ(game.wallet.drops.size(), 1u);
    EXPECT_EQ(game.wallet.drops[0].amount, 6);
    EXPECT_EQ(sounds.back(), Sound::Open);
}

TEST_F(FoundryTest, TheSecondTopGuardReleasesTheWarden)
{
    game.position = {0.0f, 56.0f, 2.0f};
    // One guard is already down, so the defeat of the other is what starts the release timer.
    game.foundry.bots[5].health = 0;
    FoundryBot& guard = game.foundry.bots[6];
    guard.active = true;
    guard.health = 10;
    guard.position = {0.0f, 56.0f, 4.0f};
    game.wallet.equipped = 16;
    game.wallet.weapons = 0xBF;
    ASSERT_TRUE(foundryAutoTarget(game));
    EXPECT_FLOAT_EQ(game.foundry.wardenReleaseTimer, 2.0f);
    // 239 steps come to 1.992 s, just short of the 2 s. The double step after them passes the end
    // with room for float rounding.
    for (int i = 0; i < 239; ++i) {
        tickFoundry(game, 1.0f / 120.0f, game.position);
    }
    EXPECT_FALSE(game.foundry.bots[wardenBot].active);
    tickFoundry(game, 2.0f / 120.0f, game.position);
    EXPECT_TRUE(game.foundry.bots[wardenBot].active);
    EXPECT_FLOAT_EQ(game.foundry.wardenReleaseTimer, -1.0f);
}

TEST_F(FoundryTest, ThePulseHitsOnceOnTheTopFloorRing)
{
    game.foundry.pulseRadius = 0.0f;
    game.foundry.pulseCentre = {0.0f, 56.0f, 10.0f};
    // 6 m from the centre, so the wave passes over on its way to 12 m. It costs 24 once, although
    // it needs many steps to go by; pulseHit remembers the hit.
    game.position = {0.0f, 56.0f, 16.0f};
    game.foundry.savedSpot = game.position;
    for (int i = 0; i < 360; ++i) {
        tickFoundry(game, 1.0f / 120.0f, game.position);
    }
    EXPECT_EQ(game.health, 76);
    EXPECT_TRUE(game.foundry.pulseHit);
    EXPECT_FLOAT_EQ(game.foundry.pulseRadius, -1.0f); // ended beyond 12 m

    // The copy carries the hit along, so health, radius and the hit flag are set back before the
    // second wave.
    GameState below = game;
    below.health = 100;
    below.foundry.pulseRadius = 0.0f;
    below.foundry.pulseHit = false;
    below.position = {0.0f, 24.0f, 16.0f};
    // Moved along with the Traveller: left on the top floor, 32 m higher, it would make this look
    // like a fall.
    below.foundry.savedSpot = below.position;
    for (int i = 0; i < 360; ++i) {
        tickFoundry(below, 1.0f / 120.0f, below.position);
    }
    EXPECT_EQ(below.health, 100);
}

TEST_F(FoundryTest, AFallCostsFifteenAndReturnsToSolidFooting)
{
    game.wallet.ownedModules = game.wallet.fittedModules = 1u << shellArmour;
    game.foundry.savedSpot = {0.0f, 24.0f, 10.0f};
    // 3.7 m below the saved spot and off the ground, which counts as a fall. The cost passes
    // through the armour like other damage: 15 x 0.8 = 12.
    game.position = {0.0f, 20.3f, 10.0f};
    game.grounded = false;
    tickFoundry(game, 1.0f / 120.0f, game.position);
    EXPECT_EQ(game.position, (Vec3{0.0f, 24.0f, 10.0f}));
    EXPECT_TRUE(game.grounded);
    EXPECT_EQ(game.health, 88);
}

TEST_F(FoundryTest, LeversOpenInTheirOrder)
{
    EXPECT_TRUE(isLeverUsable(game, 0));
    EXPECT_FALSE(isLeverUsable(game, 1)); // bot 3 guards it
    game.foundry.bots[3].health = 0;
    EXPECT_TRUE(isLeverUsable(game, 1));
    completeLeverPull(game, 1);
    // Lever 1 sets bit 0 of the relays and the coolant lever has no bit here, so both relays
    // restored make 3.
    EXPECT_EQ(game.foundry.relays, 1u);
    EXPECT_FALSE(isLeverUsable(game, 1));
    EXPECT_EQ(game.particles.size(), 36u);
    EXPECT_EQ(sounds.back(), Sound::Chime);

    game.online = true;
    completeLeverPull(game, 0);
    // Online a finished pull just queues a line for the server and leaves the local state as it
    // was.
    EXPECT_EQ(game.outbox, std::vector<std::string>{"LEVER 0"});
    EXPECT_FALSE(game.foundry.coolantOn); // the server decides

    const InteractionTarget lever = leverTarget(0);
    // The pump's site moved by -1.28 m in x and +1.24 m in y.
    EXPECT_EQ(lever.position, (Vec3{-11.28f, 1.24f, -30.0f}));
    EXPECT_FLOAT_EQ(lever.tilt, 0.32f);
    const Vec3 handle = leverHandlePosition(game, 1); // done: turned by 2.3 rad
    // The handle swings on a 0.75 m arm about a pivot 2.24 m above the floor. The cosine of 2.3 is
    // about -0.67, so the handle ends below the pivot, near y 25.74.
    EXPECT_NEAR(handle.y, 24.0f + 2.24f + 0.75f * std::cos(2.3f), 1e-4f);
}

TEST_F(FoundryTest, AGrabbedLeverIsPulledOverOneSecond)
{
    game.position = {-14.0f, 0.0f, -30.0f}; // 4 m west of the coolant pump, facing it
    game.yaw = 1.5707963f;
    const Vec3 handle = leverHandlePosition(game, 0);
    // Aims from the eyes, 1.57 m above the feet, over the level distance to the handle. At this
    // yaw that distance runs along x; for the relay below, at yaw 0, along z.
    game.pitch = std::atan2(handle.y - 1.57f, handle.x - game.position.x);
    ASSERT_TRUE(grabRelayLever(game));
    EXPECT_TRUE(leverBeingPulled(game));
    EXPECT_EQ(sounds.back(), Sound::Prime);
    for (int i = 0; i < 60; ++i) {
        pullLever(game, 1.0f / 120.0f);
    }
    EXPECT_NEAR(game.foundry.leverShownProgress, 0.5f, 1e-4f);
    EXPECT_NEAR(game.energy, 94.0f, 1e-3f);
    EXPECT_FALSE(game.foundry.coolantOn);
    // One step more than the half second left, so that float rounding cannot leave the pull just
    // short of its end.
    for (int i = 0; i < 61; ++i) {
        pullLever(game, 1.0f / 120.0f);
    }
    EXPECT_TRUE(game.foundry.coolantOn);
    EXPECT_FALSE(leverBeingPulled(game));
    EXPECT_EQ(game.foundry.leverShown, -1);

    game.foundry.bots[3].health = 125; // lever 1 still guarded: the grab is refused
    game.position = {-30.0f, 24.0f, 6.0f};
    game.yaw = 0.0f;
    const Vec3 relay = leverHandlePosition(game, 1);
    game.pitch = std::atan2(relay.y - 24.0f - 1.57f, relay.z - game.position.z);
    // True although the lever is refused: the press is used up either way, and the deny flash
    // tells the Traveller why nothing moves.
    EXPECT_TRUE(grabRelayLever(game));
    EXPECT_FALSE(leverBeingPulled(game));
    EXPECT_FLOAT_EQ(game.denyFlash, 0.48f);
}

TEST_F(FoundryTest, TheCageServesOnlyWithBothRelays)
{
    game.position = {24.0f, 0.0f, -17.0f};
    ASSERT_TRUE(inFoundryCage(game));
    EXPECT_FALSE(callFoundryLift(game, 1));
    game.foundry.relays = 3;
    EXPECT_FALSE(callFoundryLift(game, 0)); // already there
    ASSERT_TRUE(callFoundryLift(game, 1));
    EXPECT_NEAR(game.foundry.cageDuration, 24.0f / 9.0f + 1.15f, 1e-5f);
    // The ride takes the Traveller into the shaft at x 28 and turns them towards -x, the side on
    // which they step out at x 24.
    EXPECT_FLOAT_EQ(game.position.x, 28.0f);
    EXPECT_FLOAT_EQ(game.yaw, -3.14159265f / 2.0f);
    while (game.foundry.cageTarget >= 0) {
        stepTraveller(game, 1.0f / 120.0f, StepInput{});
    }
    EXPECT_EQ(game.position, (Vec3{24.0f, 24.0f, -17.0f}));
    // The saved spot rides along, so a later fall returns to this landing and not to the one left
    // below.
    EXPECT_EQ(game.foundry.savedSpot, game.position);
    EXPECT_FALSE(game.foundry.topReached);

    ASSERT_TRUE(callFoundryLift(game, 2));
    EXPECT_NEAR(game.foundry.cageDuration, 32.0f / 9.0f + 1.15f, 1e-5f);
    while (game.foundry.cageTarget >= 0) {
        stepTraveller(game, 1.0f / 120.0f, StepInput{});
    }
    EXPECT_TRUE(game.foundry.topReached);
    // Arriving at the top grants 1.5 s without damage, through the same cooldown that follows a
    // hit.
    EXPECT_FLOAT_EQ(game.foundry.hurtCooldown, 1.5f);
    EXPECT_FALSE(callFoundryLift(game, 0)); // not from the top before the Warden falls
    game.foundry.wardenDefeated = true;
    ASSERT_TRUE(callFoundryLift(game, 0));
    EXPECT_NEAR(game.foundry.cageDuration, 56.0f / 9.0f + 1.15f, 1e-5f);
}

TEST_F(FoundryTest, TheDeckSidePassagesOpenOnceItsBotsFall)
{
    // The ground floor reaches this spot, so the refusal comes from the bots still standing and
    // not from a lack of footing.
    const Vec3 passage{37.0f, 0.0f, -10.0f};
    EXPECT_FALSE(foundryPlayerSpotValid(game, passage));
    for (std::size_t i = 0; i < 3; ++i) {
        game.foundry.bots[i].health = 0;
    }
    EXPECT_TRUE(foundryPlayerSpotValid(game, passage));
    EXPECT_FALSE(foundryPlayerSpotValid(game, {0.0f, 56.0f, 30.0f})); // the gold gate, Warden standing
}

TEST_F(FoundryTest, SolidsBlockTheLineOfSight)
{
    // A copy, so the box added below does not end up in the installed arena.
    FoundryRules rules = definitionOf(World::CrownFoundry).foundry;
    EXPECT_TRUE(foundryLineOfSight(rules, {0.0f, 1.0f, -30.0f}, {0.0f, 1.0f, -10.0f}));
    rules.solids.push_back(FoundrySolid{-1.0f, -21.0f, 1.0f, -19.0f, 0.0f, 3.0f});
    EXPECT_FALSE(foundryLineOfSight(rules, {0.0f, 1.0f, -30.0f}, {0.0f, 1.0f, -10.0f}));
    EXPECT_TRUE(foundryLineOfSight(rules, {0.0f, 3.5f, -30.0f}, {0.0f, 3.5f, -10.0f}));    // over the box
    // The added box is far from this line, so the shaft around x 28, z -17 blocks it without being
    // listed among the solids.
    EXPECT_FALSE(foundryLineOfSight(rules, {20.0f, 1.0f, -17.0f}, {35.0f, 1.0f, -17.0f})); // the cage shaft
}

} // namespace
