// The Crown Foundry as the server runs it: the gameplay library's bots against Travellers that
// stand where their presence lines put them.
#include "server/Rules.h"

#include "gameplay/Foundry.h"
#include "gameplay/Items.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace talq {
namespace {

constexpr std::int64_t schematic = 0, foundry = 1008;

// GoogleTest builds a new fixture for each test, so a woken bot, a drop or a spent wallet in one
// test never reaches the next.
struct ServerFoundryTest : ::testing::Test {
    GameRules rules{GameRules::builtInDefinitions(), 7};
    // Visitors carry pointers to these members, so damage done in a tick shows up directly in
    // a.health, a.shield and a.deaths.
    ServerTraveller a = named("000000000001");
    ServerTraveller b = named("000000000002");
    double now = 0.0;

    static ServerTraveller named(const std::string& card)
    {
        ServerTraveller t;
        t.cardId = card;
        t.wallet.starterTools = starterAxeBit;
        return t;
    }

    const FoundryBot& bot(std::size_t i) const { return rules.foundry().state().bots[i]; }

    // In front of the deck's heavy bot, well away from the spawn.
    static Vec3 deckSpot()
    {
        // Four metres short of post 1 along z, so yaw 0, which looks along +z, faces the post.
        return GameRules::builtInDefinitions()[worldIndex(World::CrownFoundry)].foundry.posts[1].position +
               Vec3{0, 0, -4};
    }

    // Yaw is measured from +z towards +x: a target straight ahead in z gives 0, one straight along
    // +x gives about 1.57.
    static float yawTowards(Vec3 from, Vec3 to) { return std::atan2(to.x - from.x, to.z - from.z); }
    static Vec3 horizontalDirection(Vec3 v)
    {
        // Height is left out, so the result stays level. Two points one above the other give
        // length 0, and the fixed -z direction then avoids a division by zero.
        const float l = std::hypot(v.x, v.z);
        return l > 0.0f ? Vec3{v.x / l, 0.0f, v.z / l} : Vec3{0.0f, 0.0f, -1.0f};
    }

    // 50 ms of server time with the visitors standing still.
    void tick(std::vector<Visitor> visitors)
    {
        // 0.05 s is six simulation steps of 1/120 s and well under the longest gap of 0.25 s, so
        // none of the time is skipped.
        now += 0.05;
        rules.advance(now, visitors);
    }
};

TEST_F(ServerFoundryTest, BotsWakeAndHurtUntilTheTravellerShattersOnce)
{
    const Vec3 spot = deckSpot();
    EXPECT_FALSE(bot(1).active);
    bool hurt = false;
    // At most 1200 ticks, or 60 s of server time; the loop ends at the first death so that the
    // checks below see the moment just after it.
    for (int i = 0; i < 1200 && a.deaths == 0; ++i) {
        tick({{&a, foundry, spot, 0.0f, false}});
        // A hit may show in either value, and shattering restores both, so the flag has to be kept
        // from tick to tick.
        hurt = hurt || a.health < 100 || a.shield < 100.0f;
        EXPECT_GE(a.health, 0);
    }
    EXPECT_TRUE(bot(1).active);
    EXPECT_TRUE(hurt);
    ASSERT_EQ(a.deaths, 1);
    EXPECT_TRUE(a.unsaved);
    // Whole again at once, and left alone while it still shows in the Foundry.
    EXPECT_EQ(a.health, 100);
    EXPECT_EQ(a.shield, 100.0f);
    // Ten more seconds on the same spot: a second death here would mean that the Traveller was
    // fought again without having left.
    for (int i = 0; i < 200; ++i)
        tick({{&a, foundry, spot, 0.0f, false}});
    EXPECT_EQ(a.health, 100);
    EXPECT_EQ(a.deaths, 1);
    // Once it stood elsewhere it can be fought again (here alongside a second Traveller).
    tick({{&a, schematic, {}, 0.0f, false}, {&b, foundry, spot, 0.0f, false}});
    for (int i = 0; i < 1200 && a.health == 100 && a.shield == 100.0f; ++i)
        tick({{&a, foundry, spot, 0.0f, false}, {&b, foundry, spot + Vec3{1, 0, 0}, 0.0f, false}});
    EXPECT_TRUE(a.health < 100 || a.shield < 100.0f);
}

TEST_F(ServerFoundryTest, TheWardenIsReleasedPulsesAndFalls)
{
    // Up on the crown floor; each bot in turn is fought from 2 m before it, and a shattered
    // Traveller steps out and back in, whole again.
    const Vec3 top{0.0f, 56.0f, 2.0f};
    tick({{&a, foundry, top, 0.0f, false}});
    bool pulsed = false;
    bool wardenHurt = false;
    // The order matters: the Warden stays inactive until bots 5 and 6 have fallen, so it has to
    // come last.
    for (const std::size_t target : {std::size_t{5}, std::size_t{6}, wardenBot}) {
        for (int i = 0; i < 6000 && bot(target).health > 0; ++i) {
            // Taken before the tick, because the comparison below needs the vitals as they were.
            const std::int32_t deaths = a.deaths;
            const std::int32_t health = a.health;
            const float shield = a.shield;
            const Vec3 at = bot(target).position;
            // Worked out again for each tick, as the bot moves. With the bot at z = -6 and top at
            // z = 2, the Traveller stands at z = -4.
            const Vec3 from = at + horizontalDirection(top - at) * 2.0f;
            tick({{&a, foundry, from, yawTowards(from, at), false}});
            // A shattered Traveller is left alone until it has been seen elsewhere, so one tick in
            // another World lets the fight go on.
            if (a.deaths != deaths)
                tick({{&a, schematic, {}, 0.0f, false}});
            else if (target == wardenBot && (a.health < health || a.shield < shield))
                wardenHurt = true;
            pulsed = pulsed || rules.foundry().state().pulseRadius >= 0.0f;
            if (bot(target).active && i % 14 == 0) // a swing every 0.7 s, as the hand allows
                rules.apply(a, foundry, from, "FIRE 0", now);
        }
        // Stops the test at once, since the later targets cannot be reached while this bot stands.
        ASSERT_EQ(bot(target).health, 0) << target;
        if (target == 6) {
            EXPECT_FALSE(bot(wardenBot).active);
            // 50 ticks are 2.5 s, which leaves half a second over the 2 s delay.
            for (int i = 0; i < 50; ++i)
                tick({{&a, foundry, top, 0.0f, false}});
            EXPECT_TRUE(bot(wardenBot).active); // released 2 s after its guards fell
        }
    }
    EXPECT_TRUE(wardenHurt);
    EXPECT_TRUE(pulsed);
    EXPECT_TRUE(rules.foundry().state().wardenDefeated);
    // One drop for each of the three bots defeated above.
    EXPECT_EQ(rules.world(World::CrownFoundry).drops.size(), 3u);
}

TEST_F(ServerFoundryTest, AShatteringTravellerIsNotHurt)
{
    const Vec3 spot = deckSpot();
    // 30 s on the spot where the first test's Traveller is shattered; here the last field marks it
    // as already shattering.
    for (int i = 0; i < 600; ++i)
        tick({{&a, foundry, spot, 0.0f, true}});
    EXPECT_EQ(a.health, 100);
    EXPECT_EQ(a.shield, 100.0f);
    EXPECT_FALSE(a.unsaved);
}

TEST_F(ServerFoundryTest, StrikesDefeatABotThatDropsItsReward)
{
    const Vec3 spot = deckSpot();
    const ConstructDefinition& def = rules.definition(World::CrownFoundry);
    const std::int32_t full = def.foundry.types[1].health;
    bool struck = false;
    for (int i = 0; i < 1200 && bot(1).health > 0; ++i) {
        const float yaw = yawTowards(spot, bot(1).position);
        // A strike is judged from where the Traveller last stood, so this tick has to place and
        // turn it before FIRE is applied.
        tick({{&a, foundry, spot, yaw, false}});
        if (horizontalDistance(bot(1).position, spot) < 3.0f) {
            EXPECT_TRUE(rules.apply(a, foundry, spot, "FIRE 0", now));
            struck = struck || bot(1).health < full;
        }
    }
    EXPECT_TRUE(struck);
    ASSERT_EQ(bot(1).health, 0);
    const std::string lines = rules.worldLines(a, foundry, now);
    std::istringstream in(lines);
    std::vector<std::string> bots;
    std::vector<std::string> drops;
    for (std::string line; std::getline(in, line);) {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        if (line.rfind("B ", 0) == 0)
            bots.push_back(line);
        if (line.rfind("D ", 0) == 0)
            drops.push_back(line);
    }
    // Has to hold before bots[1] is read below.
    ASSERT_EQ(bots.size(), foundryBotCount);
    EXPECT_EQ(bots[1].rfind("B 1 0 0 ", 0), 0u) << bots[1];
    ASSERT_EQ(drops.size(), 1u);
    std::istringstream drop(drops[0]);
    std::string tag;
    std::int64_t id = 0, amount = 0;
    float x = 0, y = 0, z = 0;
    int kind = 0;
    drop >> tag >> id >> x >> y >> z >> kind >> amount;
    // Kind -1 marks VOX rather than an item, which is why the claim below raises wallet.vox.
    EXPECT_EQ(kind, -1);
    EXPECT_EQ(amount, def.foundry.types[1].second);
    // The position has been through text, so a centimetre of rounding is allowed.
    EXPECT_LT(horizontalDistance({x, y, z}, bot(1).position), 0.01f);
    // Claimed where it lies.
    EXPECT_TRUE(rules.apply(a, foundry, {x, y, z}, "CLAIM " + std::to_string(id), now));
    EXPECT_EQ(a.wallet.vox, amount);
}

TEST_F(ServerFoundryTest, AStrikeOutsideReachOrFacingAwayMisses)
{
    const Vec3 spot = deckSpot();
    // One second is enough to wake the bot, so that a miss cannot be put down to it being
    // inactive.
    for (int i = 0; i < 20; ++i)
        tick({{&a, foundry, spot, 0.0f, false}});
    ASSERT_TRUE(bot(1).active);
    const std::int32_t health = bot(1).health;
    const float away = yawTowards(spot, bot(1).position) + 3.14159f;
    const Vec3 far = spot + Vec3{0, 0, -12};
    // now is not moved on: the call gives the Traveller its new yaw without adding server time in
    // which the bot could walk.
    rules.advance(now, std::vector<Visitor>{{&a, foundry, spot, away, false}});
    // True means that the action was accepted, not that it hit; the unchanged health at the end
    // shows the miss.
    EXPECT_TRUE(rules.apply(a, foundry, spot, "FIRE 0", now));
    rules.advance(now, std::vector<Visitor>{{&a, foundry, far, yawTowards(far, bot(1).position), false}});
    EXPECT_TRUE(rules.apply(a, foundry, far, "FIRE 0", now));
    EXPECT_EQ(bot(1).health, health);
}

TEST_F(ServerFoundryTest, RelayLeversWaitForTheirGuardsAndPullOnce)
{
    EXPECT_FALSE(rules.apply(a, foundry, {}, "LEVER 1", 0.0)); // its guard stands
    EXPECT_FALSE(rules.apply(a, foundry, {}, "LEVER 2", 0.0));
    EXPECT_TRUE(rules.apply(a, foundry, {}, "LEVER 0", 0.0));
    EXPECT_FALSE(rules.apply(a, foundry, {}, "LEVER 0", 0.0)); // already pulled
    // Only lever 0's bit is set, so the refused pulls left nothing behind.
    EXPECT_EQ(rules.world(World::CrownFoundry).switchBits, 1u);
}

TEST_F(ServerFoundryTest, AnEmptiedFoundryStartsAgain)
{
    const Vec3 spot = deckSpot();
    for (int i = 0; i < 40; ++i)
        tick({{&a, foundry, spot, 0.0f, false}});
    ASSERT_TRUE(bot(1).active);
    // The list names schematic but not the Foundry, which therefore counts as empty and is reset,
    // even though a stood in it on the last tick.
    rules.resetEmptyWorlds({schematic});
    EXPECT_FALSE(bot(1).active);
    EXPECT_EQ(bot(1).position.z, rules.definition(World::CrownFoundry).foundry.posts[1].position.z);
}

} // namespace
} // namespace talq
