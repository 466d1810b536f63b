/*
 * Checks harvesting in Timberfall on a tiny forest of two trees and one ore. The first tests call
 * harvestTarget, harvestHit and clearOfTrees directly, without any step, so timers stand still and
 * particles pile up. The last one goes through stepTraveller to see a swing start, land and be
 * followed by another. Since a nearer ore hides a tree, tests that need the axe to strike clear
 * the ore list first.
 */
#include "gameplay/Timberfall.h"

#include "constructs/Tables.h"
#include "gameplay/Portals.h"
#include "gameplay/Step.h"

#include "gameplay/TestWorlds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace talq;
using namespace talq::testing;

namespace {

// Tree 0 straight ahead at 3 m, tree 1 behind, ore 0 at 2 m ahead and a little aside.
ConstructDefinition forestFixture()
{
    ConstructDefinition def;
    def.bounds = 200;
    // Three hits spend a node, which then drops 1 to 3 VOX.
    def.harvestInts = {3, 1, 3};
    // Regrow time 14 s, reach 3.28 m, trunk radius 0.38 m: the trees at 3 m are just within reach.
    def.harvestFloats = {14.0f, 3.28f, 0.38f};
    def.trees = {{0.0f, 0.0f, 3.0f, 0.5f}, {0.0f, 0.0f, -3.0f, 0.2f}};
    def.deposits = {{0.3f, 0.0f, 2.0f, 0.7f}};
    return def;
}

struct TimberfallTest : ::testing::Test {
    // Built before SetUp runs, so enterWorld already finds the forest, and the former definition
    // returns when the test ends.
    InstalledWorld installed{World::Timberfall, forestFixture()};
    GameState game;
    std::vector<Sound> sounds;

    void SetUp() override
    {
        enterWorld(game, World::Timberfall); // fills the nodes from the templates
        // The expected distances are measured from the origin, so the position is set after
        // entering.
        game.position = {};
        game.playSound = [this](Sound s) { sounds.push_back(s); };
    }
};

TEST_F(TimberfallTest, NodesComeFromTheTemplates)
{
    ASSERT_EQ(game.treeNodes.size(), 2u);
    ASSERT_EQ(game.oreNodes.size(), 1u);
    EXPECT_EQ(game.treeNodes[0].position, (Vec3{0.0f, 0.0f, 3.0f}));
    EXPECT_FLOAT_EQ(game.oreNodes[0].size, 0.7f);
}

TEST_F(TimberfallTest, ANearerOreHidesTheTreeFromTheAxe)
{
    // The ore is about 2.02 m away and the tree 3 m, so the ore is nearest and the axe gets
    // nothing.
    EXPECT_EQ(harvestTarget(game, 0), -1);
    EXPECT_EQ(harvestTarget(game, 11), 2); // wire index: two trees, then ore 0
    game.oreNodes[0].regrowTimer = 1.0f;   // spent ore is no target and hides nothing
    EXPECT_EQ(harvestTarget(game, 0), 0);
    EXPECT_EQ(harvestTarget(game, 11), -1);
}

TEST_F(TimberfallTest, TargetsNeedToBeInFrontAndInTheHeightWindow)
{
    game.oreNodes.clear();
    struct Case {
        const char* name;
        float yaw;
        float pitch;
        Vec3 position;
        std::int32_t expected;
    };
    // The trunk's near surface is 2.62 m ahead. Pitch -0.75 lowers the line of sight by about 2.44
    // m there, under the base, and -0.55 by only 1.61 m. At yaw 1.2 the tree is 1.09 m along the
    // heading, short of the 0.63 * 3 = 1.89 needed.
    const Case cases[] = {
        {"straight ahead", 0.0f, 0.0f, {}, 0},
        {"looking away", 1.2f, 0.0f, {}, -1},
        {"aside by more than 0.77", 0.0f, 0.0f, {0.8f, 0.0f, 0.0f}, -1},
        {"beyond the reach", 0.0f, 0.0f, {0.0f, 0.0f, -0.5f}, -1},
        {"too high", 0.0f, 1.2f, {}, -1},
        {"below the base", 0.0f, -0.75f, {}, -1},
        {"low but on the trunk", 0.0f, -0.55f, {}, 0},
    };
    for (const Case& c : cases) {
        game.yaw = c.yaw;
        game.pitch = c.pitch;
        game.position = c.position;
        EXPECT_EQ(harvestTarget(game, 0), c.expected) << c.name;
    }
}

TEST_F(TimberfallTest, TheThirdOfflineHitFellsTheTreeAndDropsVox)
{
    game.wallet.equipped = 0;
    game.oreNodes.clear();
    harvestHit(game);
    harvestHit(game);
    EXPECT_EQ(game.treeNodes[0].hits, 2);
    EXPECT_FLOAT_EQ(game.treeNodes[0].shakeTimer, 0.23f);
    EXPECT_TRUE(game.wallet.drops.empty());
    harvestHit(game);
    EXPECT_EQ(game.treeNodes[0].hits, 0);
    EXPECT_FLOAT_EQ(game.treeNodes[0].regrowTimer, 14.0f);
    ASSERT_EQ(game.wallet.drops.size(), 1u);
    // The drop counter advanced one generator step from 0: 1013904223, u = 0.236..., 1 + 0 VOX.
    EXPECT_EQ(static_cast<std::uint32_t>(game.dropCounter), 1013904223u + 1u);
    EXPECT_EQ(game.wallet.drops[0].amount, 1);
    EXPECT_EQ(sounds.back(), Sound::Shatter);
    // Three strikes of 13 particles and the final burst of 29.
    EXPECT_EQ(game.particles.size(), 13u * 3u + 29u);

    // Felled: no target, but it still blocks.
    EXPECT_EQ(harvestTarget(game, 0), -1);
    // The two radii add up to 0.7 m: this point is 0.6 m from the trunk's centre, the next one 0.8
    // m.
    EXPECT_FALSE(clearOfTrees(game, {0.0f, 0.0f, 2.4f}, 0.32f));
    EXPECT_TRUE(clearOfTrees(game, {0.0f, 0.0f, 2.2f}, 0.32f));
    harvestHit(game);
    EXPECT_EQ(game.treeNodes[0].hits, 0);
}

TEST_F(TimberfallTest, DropsFollowTheGenerator)
{
    game.wallet.equipped = 11;
    game.dropCounter = 5;
    // A separate copy of the generator state, advanced alongside the game's to predict each
    // amount.
    std::uint32_t x = 5;
    for (int round = 0; round < 4; ++round) {
        // Makes the ore a target again without waiting out its 14 s.
        game.oreNodes[0].regrowTimer = 0.0f;
        for (int hit = 0; hit < 3; ++hit) {
            harvestHit(game);
        }
        x = x * 1664525u + 1013904223u;
        // The top 24 bits over 2^24 give a value from 0 to just below 1. The first round gives
        // about 0.238, so 1 + floor(0.714) = 1 VOX.
        const float u = static_cast<float>(x >> 8) / 16777216.0f;
        const std::int64_t expected = 1 + static_cast<std::int64_t>(std::floor(u * 3.0f));
        ASSERT_EQ(game.wallet.drops.size(), static_cast<std::size_t>(round + 1));
        EXPECT_EQ(game.wallet.drops.back().amount, expected);
        EXPECT_GE(expected, 1);
        EXPECT_LE(expected, 3);
        x += 1; // addDrop counts the seed up
    }
}

TEST_F(TimberfallTest, OnlineHitsReportTheWireIndex)
{
    game.online = true;
    game.wallet.equipped = 11;
    harvestHit(game);
    // Two trees come first in the numbering, so ore 0 is sent as 2.
    EXPECT_EQ(game.outbox, std::vector<std::string>{"H 2"});
    EXPECT_EQ(game.oreNodes[0].hits, 0);
    game.oreNodes.clear();
    game.wallet.equipped = 0;
    harvestHit(game);
    EXPECT_EQ(game.outbox.back(), "H 0");
    EXPECT_EQ(game.treeNodes[0].hits, 0);
}

TEST_F(TimberfallTest, TreesBlockOnlyInTimberfall)
{
    EXPECT_FALSE(clearOfTrees(game, {0.0f, 0.0f, -2.5f}, 0.2f));
    // Only the World changes and the tree list stays filled, so the same point, 0.5 m from tree 1,
    // is now clear because of the World check.
    game.world = World::OrbitPier;
    EXPECT_TRUE(clearOfTrees(game, {0.0f, 0.0f, -2.5f}, 0.2f));
}

} // namespace

namespace {

void stepSeconds(GameState& game, float seconds, std::uint8_t primary)
{
    // Rounds instead of truncating, as a float product just under a whole number would lose a
    // substep.
    const int substeps = static_cast<int>(std::lround(seconds * 120.0f));
    for (int i = 0; i < substeps; ++i)
        stepTraveller(game, 1.0f / 120.0f, {0, 0, 0, 0, primary});
}

} // namespace

// The hand pose reads whether the last swing struck: 0 from each use, 1 once it lands on a node.
TEST_F(TimberfallTest, TheSwingHitValueIsSetWhenTheSwingLandsAndClearedByTheNextUse)
{
    struct Case {
        bool treeAhead;
        float expected;
    };
    for (const Case c : {Case{true, 1.0f}, Case{false, 0.0f}}) {
        // Enters the World again, which refills the node lists cleared by the previous case.
        SetUp();
        game.oreNodes.clear();
        if (!c.treeAhead)
            game.treeNodes.clear();
        game.wallet.equipped = game.shownItem = 0;
        // A value that neither outcome produces, so the reset at the start of the swing shows.
        game.swingHitValue = 0.5f;
        stepSeconds(game, 1.0f / 120.0f, 1);
        EXPECT_FLOAT_EQ(game.swingHitValue, 0.0f) << "reset when the swing starts";
        EXPECT_GT(game.swingDelay, 0.0f);
        // The hit comes only after the swing delay, which runs out within this 0.25 s.
        stepSeconds(game, 0.25f, 0);
        EXPECT_FLOAT_EQ(game.swingHitValue, c.expected) << c.treeAhead;
        EXPECT_EQ(game.swingHit, c.treeAhead);
        // A later swing starts from 0 again.
        stepSeconds(game, 0.6f, 0);
        // The pause before this has outlasted the 0.54 s cooldown of item 0, so primary starts a
        // new swing.
        stepSeconds(game, 1.0f / 120.0f, 1);
        // After a miss the value is already 0, so only the case with a tree can show the reset.
        if (c.treeAhead) {
            EXPECT_FLOAT_EQ(game.swingHitValue, 0.0f);
        }
    }
}
