// The server's game rules against the built-in World definitions, and against the client's own
// purchase checks.
#include "server/Rules.h"

#include "constructs/Tables.h"
#include "gameplay/GameState.h"
#include "gameplay/Items.h"
#include "gameplay/Market.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

namespace talq {
namespace {

// Written out as numbers instead of taken from constructIds, so a changed id makes these tests
// fail.
constexpr std::int64_t schematic = 0, bigMarket = 4, timberfall = 5, foundry = 1008, starberry = 1012,
                       bounceback = 1010;

// The fixed seed makes the drop amounts the same on each run. GameRules cannot be copied;
// returning it works because the object is built directly in the caller's variable.
GameRules newRules() { return GameRules(GameRules::builtInDefinitions(), 7); }

// Everything but the VOX keeps its default, including both starter tools. The card id is the same
// each time, so a test with two Travellers must give the second its own card, or their votes would
// count as one.
ServerTraveller traveller(std::int64_t vox = 0)
{
    ServerTraveller t;
    t.cardId = "000000000001";
    t.wallet.vox = vox;
    return t;
}

// Follows the numbering of the "H" action, trees first and then deposits, and puts the Traveller
// right on the node.
Vec3 nodePosition(const GameRules& rules, std::size_t index)
{
    const ConstructDefinition& def = rules.definition(World::Timberfall);
    const TreeSpot& s = index < def.trees.size() ? def.trees[index] : def.deposits[index - def.trees.size()];
    return {s.x, s.y, s.z};
}

// The lines of a reply text that start with the tag.
std::vector<std::string> linesTagged(const std::string& text, const std::string& tag)
{
    std::vector<std::string> found;
    std::istringstream in(text);
    // Matching the tag with its space skips the empty line before the first line feed. A line that
    // is only a tag, such as "J", is not found either.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(tag + " ", 0) == 0)
            found.push_back(line);
    return found;
}

TEST(ServerRules, PurchaseDecisionsMatchTheClientsChecks)
{
    // Gives the client's table the same Big Market definition as the server rules use, so that a
    // difference in the results comes from the checks and not from the offers.
    definitionTable()[static_cast<std::size_t>(World::BigMarket)] = GameRules::builtInDefinitions()[1];
    Wallet full; // every cell taken by stowed modules and the tools
    full.vox = 100000;
    full.ownedModules = 0x7f;
    full.palmCapacity = 8;
    Wallet atCap;
    atCap.vox = 100000;
    // One class is at the limit, one a single cell below it, one empty and one seven below, so
    // that packs meet both answers.
    atCap.cells = {9999, 9998, 0, 9992};
    Wallet maxPalm;
    maxPalm.vox = 100000;
    maxPalm.palmCapacity = 16;
    Wallet noTools;
    noTools.vox = 100000;
    // Without tools the starter kit can be bought, and it then needs a palm cell of its own.
    noTools.starterTools = 0;
    const std::vector<Wallet> wallets = {Wallet{}, full, atCap, maxPalm, noTools};
    int bought = 0;
    for (std::size_t w = 0; w < wallets.size(); ++w) {
        // Runs one past each end of the offers, so both sides must also agree on numbers that are
        // no offer.
        for (std::int32_t offer = -1; offer <= 32; ++offer) {
            GameState game;
            game.world = World::BigMarket;
            game.wallet = wallets[w];
            const bool clientAllows = purchaseRefusal(game, offer).empty();
            // Fresh rules and a fresh Traveller for each offer keep one purchase from deciding the
            // next.
            GameRules rules = newRules();
            ServerTraveller t = traveller();
            t.wallet = wallets[w];
            const bool serverAllows = rules.apply(t, bigMarket, {}, "BUY " + std::to_string(offer), 0.0);
            EXPECT_EQ(serverAllows, clientAllows) << "wallet " << w << " offer " << offer;
            if (serverAllows) {
                ++bought;
                EXPECT_EQ(t.wallet.vox, wallets[w].vox - offerPrice(offer)) << "offer " << offer;
                // The extra palm cell and the cell packs raise a count and leave nothing to own,
                // so they are let through here; PurchaseEffects checks their results.
                EXPECT_TRUE(owns(t.wallet, offer) || offer == inventoryPlusOne || (offer >= 16 && (offer & 2)))
                    << "offer " << offer;
            } else {
                EXPECT_EQ(t.wallet.vox, wallets[w].vox);
            }
        }
    }
    // Two sides that refuse everything would agree as well, so a fair number of purchases must
    // really have gone through.
    EXPECT_GT(bought, 40);
}

TEST(ServerRules, PurchaseEffects)
{
    // Each row gives the expected value of all five fields, so an offer that also touches a field
    // of another kind fails.
    struct Case {
        std::int32_t offer;
        std::int32_t capacity, cells2;
        std::uint32_t owned, vehicles, weapons;
    };
    // A default Traveller starts with capacity 8 and nothing owned, so any other value in a row is
    // the work of that offer.
    const Case cases[] = {
        {6, 8, 0, 1u << 6, 0, 0},        // a module
        {7, 9, 0, 0, 0, 0},              // one more palm cell
        {10, 8, 0, 0, 1u << 2, 0},       // a vehicle
        {25, 8, 0, 0, 0, weaponBit(25)}, // a weapon
        {27, 8, 9, 0, 0, 0},             // nine cells of class 2
    };
    for (const Case& c : cases) {
        GameRules rules = newRules();
        ServerTraveller t = traveller(5000);
        ASSERT_TRUE(rules.apply(t, bigMarket, {}, "BUY " + std::to_string(c.offer), 0.0)) << c.offer;
        EXPECT_EQ(t.wallet.palmCapacity, c.capacity) << c.offer;
        EXPECT_EQ(t.wallet.cells[2], c.cells2) << c.offer;
        EXPECT_EQ(t.wallet.ownedModules, c.owned) << c.offer;
        EXPECT_EQ(t.wallet.vehicles, c.vehicles) << c.offer;
        EXPECT_EQ(t.wallet.weapons, c.weapons) << c.offer;
    }
}

TEST(ServerRules, CellPacksFillAClassUpToTheReserveLimit)
{
    struct Case {
        std::int32_t before;
        bool bought;
        std::int32_t after;
    };
    // Offer 27 holds nine cells of class 2.
    const Case cases[] = {{9990, true, 9999}, {9991, false, 9991}};
    // The two rows lie on either side of the limit: 9990 + 9 is exactly 9999, while 9991 + 9 is
    // 10000. The second is refused whole, with no cells added to fill the class.
    for (const Case& c : cases) {
        GameRules rules = newRules();
        ServerTraveller t = traveller(5000);
        t.wallet.cells[2] = c.before;
        EXPECT_EQ(rules.apply(t, bigMarket, {}, "BUY 27", 0.0), c.bought) << c.before;
        EXPECT_EQ(t.wallet.cells[2], c.after) << c.before;
    }
}

TEST(ServerRules, StyleTakesTheAppearancesTheClientAdopts)
{
    struct Case {
        const char* text;
        bool ok;
    };
    // Tests the limits from both sides: codes 4355 and 4356, 7235 and 7236, hair styles 5 and 6,
    // hair colours 7 and 8.
    const Case cases[] = {
        {"STYLE 4355 0 0|North", false}, {"STYLE 4356 0 0|North", true},  {"STYLE 7235 5 7|North", true},
        {"STYLE 7236 0 0|North", false}, {"STYLE 5868 6 0|North", false}, {"STYLE 5868 0 8|North", false},
    };
    for (const Case& c : cases) {
        GameRules rules = newRules();
        ServerTraveller t = traveller();
        EXPECT_EQ(rules.apply(t, schematic, {}, c.text, 0.0), c.ok) << c.text;
        // A refused text must leave the flag off, since the flag says that an appearance was
        // stored.
        EXPECT_EQ(t.styled, c.ok) << c.text;
        if (c.ok) {
            // The code starts after the six characters of "STYLE ", and stoi stops at the space
            // behind it.
            EXPECT_EQ(t.code, std::stoi(std::string(c.text).substr(6))) << c.text;
            EXPECT_EQ(t.alias, "North") << c.text;
        }
    }
}

TEST(ServerRules, ActionsOnlyCountInTheirWorld)
{
    struct Case {
        const char* text;
        std::int64_t where;
    };
    const Case cases[] = {
        {"BUY 6", bigMarket}, {"LEVER 0", foundry}, {"WORK 0", starberry}, {"CARE 0", bounceback}, {"H 0", timberfall},
    };
    for (const Case& c : cases) {
        // Covers a built-in World with other rules, no World at all, and an id that belongs to no
        // built-in World.
        for (const std::int64_t elsewhere : {schematic, static_cast<std::int64_t>(-1), static_cast<std::int64_t>(2)}) {
            GameRules rules = newRules();
            ServerTraveller t = traveller(5000);
            // With the axe in hand and the Traveller at the first tree, the World is the only
            // thing left that can refuse "H 0".
            t.wallet.equipped = axeItem;
            EXPECT_FALSE(rules.apply(t, elsewhere, nodePosition(rules, 0), c.text, 0.0))
                << c.text << " in " << elsewhere;
        }
        GameRules rules = newRules();
        ServerTraveller t = traveller(5000);
        t.wallet.equipped = axeItem;
        // The same text from the same kind of Traveller must pass in its own World; otherwise the
        // refusals above could have had another cause.
        EXPECT_TRUE(rules.apply(t, c.where, nodePosition(rules, 0), c.text, 0.0)) << c.text;
    }
}

TEST(ServerRules, MalformedAndUnknownActionsAreRefused)
{
    // Each text fails for its own reason. "DANCE 1" is well formed but unknown, the twenty nines
    // do not fit 64 bits, and "EQUIP -" has a sign without digits. The STYLE texts lack the bar,
    // have a code that is too low, an alias with a leading space, or a hair style out of range.
    for (const char* text : {"DANCE 1", "EQUIP", "EQUIP x", "EQUIP 1 2", "EQUIP 99999999999999999999", "EQUIP -", "",
                             "STYLE 5868 0 0", "STYLE 36 0 0|North", "STYLE 5868 0 0| North", "STYLE 5868 9 0|North"}) {
        GameRules rules = newRules();
        ServerTraveller t = traveller();
        const ServerTraveller before = t;
        EXPECT_FALSE(rules.apply(t, schematic, {}, text, 0.0)) << text;
        // The body prints the wallet's fields as one text, so a single comparison finds a change
        // in any of them.
        EXPECT_EQ(walletBody(t.wallet), walletBody(before.wallet)) << text;
        EXPECT_FALSE(t.styled) << text;
    }
}

TEST(ServerRules, HandItemsAndModules)
{
    struct Case {
        const char* text;
        bool ok;
        std::int32_t equipped, health;
        std::uint32_t fitted;
        bool sorted;
    };
    // The Traveller owns the Item sorter (3), the Shell armour (1) fitted and the Edge axe (25).
    const Case cases[] = {
        {"EQUIP 0", true, 0, 125, 0x2, false},   {"EQUIP 11", true, 11, 125, 0x2, false},
        {"EQUIP 25", true, 25, 125, 0x2, false}, {"EQUIP 24", false, -1, 125, 0x2, false},
        {"EQUIP -1", true, -1, 125, 0x2, false}, {"EQUIP 28", false, -1, 125, 0x2, false},
        {"FIT 3", true, -1, 125, 0xa, false},    {"FIT 1", true, -1, 100, 0x0, false},
        {"FIT 5", false, -1, 125, 0x2, false},   {"SORT 1", false, -1, 125, 0x2, false},
    };
    for (const Case& c : cases) {
        GameRules rules = newRules();
        ServerTraveller t = traveller();
        t.wallet.ownedModules = 0xa;
        t.wallet.fittedModules = 0x2;
        t.wallet.weapons = weaponBit(25);
        t.health = 125;
        EXPECT_EQ(rules.apply(t, schematic, {}, c.text, 0.0), c.ok) << c.text;
        EXPECT_EQ(t.wallet.equipped, c.equipped) << c.text;
        EXPECT_EQ(t.health, c.health) << c.text;
        EXPECT_EQ(t.wallet.fittedModules, c.fitted) << c.text;
        EXPECT_EQ(t.wallet.sortPalm, c.sorted) << c.text;
    }
    // Fitting the armour adds 25 health, up to its limit of 125.
    for (const auto& [before, after] : {std::pair{90, 115}, std::pair{100, 125}}) {
        GameRules rules = newRules();
        ServerTraveller t = traveller();
        t.wallet.ownedModules = 0x2;
        t.health = before;
        ASSERT_TRUE(rules.apply(t, schematic, {}, "FIT 1", 0.0));
        EXPECT_EQ(t.health, after) << before;
    }
    // The sorter sorts only once it is fitted.
    GameRules rules = newRules();
    // Starts with both modules stowed, so each step below depends on the one before it.
    ServerTraveller t = traveller();
    t.wallet.ownedModules = 0xa;
    t.health = 90;
    ASSERT_TRUE(rules.apply(t, schematic, {}, "FIT 1", 0.0));
    EXPECT_FALSE(rules.apply(t, schematic, {}, "SORT 1", 0.0));
    ASSERT_TRUE(rules.apply(t, schematic, {}, "FIT 3", 0.0));
    EXPECT_TRUE(rules.apply(t, schematic, {}, "SORT 1", 0.0));
    EXPECT_TRUE(t.wallet.sortPalm);
    // Stowing needs a free cell: with all eight used, the fitted sorter stays fitted.
    t.wallet.ownedModules = 0x7f;
    t.wallet.fittedModules = 0x08;
    t.wallet.weapons = weaponBit(16) | weaponBit(17);
    // Six stowed modules, two weapons and one cell for the two tools; the fitted sorter takes
    // none.
    EXPECT_EQ(usedSlots(t.wallet), 9);
    // Sets the capacity to exactly what is used, which is the fullest palm that is not over its
    // limit.
    t.wallet.palmCapacity = 9;
    EXPECT_FALSE(rules.apply(t, schematic, {}, "FIT 3", 0.0));
    EXPECT_EQ(t.wallet.fittedModules, 0x08u);
}

TEST(ServerRules, FiringSpendsOneCellOfTheHeldWeapon)
{
    GameRules rules = newRules();
    ServerTraveller t = traveller();
    t.wallet.weapons = weaponBit(16);
    // Two cells for weapon 16, in class 0. The five in class 1 are there to show that no other
    // class pays.
    t.wallet.cells = {2, 5, 0, 0};
    EXPECT_FALSE(rules.apply(t, foundry, {}, "FIRE 16", 0.0)); // not in the hand
    t.wallet.equipped = 16;
    EXPECT_TRUE(rules.apply(t, foundry, {}, "FIRE 16", 0.0));
    // A shot outside the Foundry strikes nothing on the server, yet it is accepted and costs the
    // second cell.
    EXPECT_TRUE(rules.apply(t, schematic, {}, "FIRE 16", 0.0));
    EXPECT_FALSE(rules.apply(t, foundry, {}, "FIRE 16", 0.0)); // no cells left
    EXPECT_EQ(t.wallet.cells, (std::array<std::int32_t, 4>{0, 5, 0, 0}));
    EXPECT_TRUE(rules.apply(t, foundry, {}, "FIRE 0", 0.0)); // the axe strikes without cells
    // Trees are struck with "H", so "FIRE" with a tool is refused in Timberfall.
    EXPECT_FALSE(rules.apply(t, timberfall, {}, "FIRE 0", 0.0));
}

TEST(ServerRules, ThirdHitFellsTheTreeForEveryoneAndDropsVox)
{
    GameRules rules = newRules();
    const ConstructDefinition& def = rules.definition(World::Timberfall);
    // With a single hit per node the loop below would not run, and a partly hit tree would never
    // be seen.
    ASSERT_GE(def.harvestInts[0], 2);
    const int hits = def.harvestInts[0];
    ServerTraveller a = traveller();
    ServerTraveller b = traveller();
    b.cardId = "000000000002";
    a.wallet.equipped = axeItem;
    const Vec3 beside = nodePosition(rules, 0) + Vec3{0.0f, 0.0f, -2.0f};
    for (int i = 1; i < hits; ++i) {
        ASSERT_TRUE(rules.apply(a, timberfall, beside, "H 0", 1.0));
        // Asks for b's reply although a did the swinging, which shows that the hits belong to the
        // World. The time is 0.000 because the tree still stands.
        EXPECT_EQ(linesTagged(rules.worldLines(b, timberfall, 1.0), "N")[0], "N 0 " + std::to_string(i) + " 0.000");
    }
    ASSERT_TRUE(rules.apply(a, timberfall, beside, "H 0", 1.0));
    const std::string seenByB = rules.worldLines(b, timberfall, 2.0);
    EXPECT_EQ(seenByB.substr(0, 5), "\nZ 5\n");
    const std::vector<std::string> nodes = linesTagged(seenByB, "N");
    ASSERT_EQ(nodes.size(), def.trees.size() + def.deposits.size());
    // "N 0 0 " is six characters, so the text from there on is the time left.
    const float left = std::stof(nodes[0].substr(6));
    // Felled at 1.0 and looked at from 2.0, so one second of the regrow time has gone.
    EXPECT_NEAR(left, def.harvestFloats[0] - 1.0f, 0.01f);
    EXPECT_LE(left, 14.1f);
    const std::vector<std::string> drops = linesTagged(seenByB, "D");
    ASSERT_EQ(drops.size(), 1u);
    std::istringstream drop(drops[0].substr(2));
    // Starts with values that differ from those expected below, so a line that ends too soon
    // cannot pass.
    std::int64_t id = 0, amount = 0;
    float x = 0, y = 0, z = 0;
    int kind = 0, locked = 1;
    drop >> id >> x >> y >> z >> kind >> amount >> locked;
    EXPECT_EQ(kind, -1);
    EXPECT_EQ(locked, 0);
    // Checks only the range, so the test does not depend on which number the seed yields.
    EXPECT_GE(amount, def.harvestInts[1]);
    EXPECT_LE(amount, def.harvestInts[2]);

    // Felled: refused until it has grown back, then standing with no hits.
    EXPECT_FALSE(rules.apply(a, timberfall, beside, "H 0", 2.0));
    // A hundredth past the regrow time keeps the comparison clear of rounding.
    const double regrown = 1.0 + def.harvestFloats[0] + 0.01;
    EXPECT_EQ(linesTagged(rules.worldLines(b, timberfall, regrown), "N")[0], "N 0 0 0.000");
    EXPECT_TRUE(rules.apply(a, timberfall, beside, "H 0", regrown));

    // The drop goes to whoever claims it first, once.
    EXPECT_EQ(b.wallet.vox, 0);
    // Thirty metres is far outside the claim distance. The refusal must leave the drop lying there
    // for the next claim.
    EXPECT_FALSE(rules.apply(b, timberfall, beside + Vec3{30.0f, 0.0f, 0.0f}, "CLAIM " + std::to_string(id), 3.0));
    EXPECT_TRUE(rules.apply(b, timberfall, beside, "CLAIM " + std::to_string(id), 3.0));
    EXPECT_EQ(b.wallet.vox, amount);
    EXPECT_FALSE(rules.apply(a, timberfall, beside, "CLAIM " + std::to_string(id), 3.0));
    // The swing after the regrowth was only a first hit, so it left no second drop.
    EXPECT_TRUE(linesTagged(rules.worldLines(a, timberfall, 3.0), "D").empty());
}

TEST(ServerRules, HarvestNeedsTheMatchingToolInReach)
{
    GameRules rules = newRules();
    // Deposits follow the trees, so the number of trees is the index of the first deposit.
    const std::size_t ore = rules.definition(World::Timberfall).trees.size();
    struct Case {
        std::int32_t equipped;
        std::size_t node;
        float away;
        bool ok;
    };
    // Pairs each tool with both kinds of node at two metres, then tries the right tool from
    // twelve. The two accepted swings land on different nodes, so the rows can share one set of
    // rules.
    const Case cases[] = {
        {axeItem, 0, 2.0f, true},       {pickaxeItem, 0, 2.0f, false}, {emptyHand, 0, 2.0f, false},
        {pickaxeItem, ore, 2.0f, true}, {axeItem, ore, 2.0f, false},   {axeItem, 0, 12.0f, false},
    };
    for (const Case& c : cases) {
        ServerTraveller t = traveller();
        t.wallet.equipped = c.equipped;
        EXPECT_EQ(rules.apply(t, timberfall, nodePosition(rules, c.node) + Vec3{c.away, 0.0f, 0.0f},
                              "H " + std::to_string(c.node), 0.0),
                  c.ok)
            << c.equipped << " " << c.node << " " << c.away;
    }
    ServerTraveller t = traveller();
    t.wallet.equipped = axeItem;
    // The index is checked before tool and distance, so the position does not matter here. The two
    // values lie just outside the list, at -1 and one past the last node.
    EXPECT_FALSE(rules.apply(t, timberfall, {}, "H -1", 0.0));
    EXPECT_FALSE(
        rules.apply(t, timberfall, {}, "H " + std::to_string(rules.world(World::Timberfall).nodes.size()), 0.0));
}

TEST(ServerRules, StarberryOrdersPayOnlyInOrder)
{
    const StarberryBatch& batch = GameRules::builtInDefinitions()[5].batch;
    struct Case {
        // Each step needs its own result, since the loop reads both lists with the same index.
        std::vector<const char*> steps;
        std::vector<bool> results;
        std::int64_t vox;
    };
    // The first three rows are complete orders: any hopper starts one, a second hopper may still
    // be used before mixing, and only the glaze adds the extra. The others skip or repeat a
    // station. In the last, "WORK 8" throws away a packed order, so the payout after it is
    // refused.
    const Case cases[] = {
        {{"WORK 1", "WORK 3", "WORK 5", "WORK 6", "WORK 7"}, {true, true, true, true, true}, batch.recipe},
        {{"WORK 0", "WORK 3", "WORK 4", "WORK 5", "WORK 6", "WORK 7"},
         {true, true, true, true, true, true},
         batch.recipe + batch.extra},
        {{"WORK 2", "WORK 0", "WORK 3", "WORK 5", "WORK 6", "WORK 7"},
         {true, true, true, true, true, true},
         batch.recipe},
        {{"WORK 7"}, {false}, 0},
        {{"WORK 1", "WORK 5"}, {true, false}, 0},
        {{"WORK 1", "WORK 3", "WORK 4", "WORK 4"}, {true, true, true, false}, 0},
        // A refused step starts the order again.
        {{"WORK 1", "WORK 3", "WORK 6", "WORK 5"}, {true, true, false, false}, 0},
        {{"WORK 1", "WORK 3", "WORK 5", "WORK 6", "WORK 8", "WORK 7"}, {true, true, true, true, false, false}, 0},
    };
    for (const Case& c : cases) {
        GameRules rules = newRules();
        ServerTraveller t = traveller();
        std::string trail;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            trail += std::string(c.steps[i]) + "; ";
            // Ten seconds apart: every running stage has ended.
            EXPECT_EQ(rules.apply(t, starberry, {}, c.steps[i], 10.0 * static_cast<double>(i)), c.results[i]) << trail;
        }
        EXPECT_EQ(t.wallet.vox, c.vox) << trail;
    }
}

TEST(ServerRules, StarberryStagesTakeTheBatchTimes)
{
    const StarberryBatch& batch = GameRules::builtInDefinitions()[5].batch;
    // End times when each station is used the moment the stage before it is over, counted from the
    // Mixer at 0.
    const double mixed = batch.cycles[0], stamped = mixed + batch.cycles[1], packed = stamped + batch.cycles[2];
    struct Step {
        const char* text;
        double at; // seconds
        bool result;
    };
    struct Case {
        std::vector<Step> steps;
        std::int64_t vox;
    };
    // In the second row the Mixer starts at 0.05, so the Star press at mixed comes 0.05 early,
    // inside the slack of 0.25. Packing 0.05 late and the payout at packed repeat this. Half a
    // second early is outside the slack; the step is refused, and the correct time no longer helps
    // because the order has been cleared.
    const Case cases[] = {
        // On the client's own times, with the glaze while mixing.
        {{{"WORK 0", 0.0, true},
          {"WORK 3", 0.0, true},
          {"WORK 4", 0.5, true},
          {"WORK 5", mixed, true},
          {"WORK 6", stamped, true},
          {"WORK 7", packed, true}},
         batch.recipe + batch.extra},
        // A send period late and early still counts.
        {{{"WORK 0", 0.0, true},
          {"WORK 3", 0.05, true},
          {"WORK 5", mixed, true},
          {"WORK 6", stamped + 0.05, true},
          {"WORK 7", packed, true}},
         batch.recipe},
        // Too early for the Star press, for Packing, for the payout; each refusal starts again.
        {{{"WORK 0", 0.0, true}, {"WORK 3", 0.0, true}, {"WORK 5", mixed - 0.5, false}, {"WORK 3", mixed, false}}, 0},
        {{{"WORK 0", 0.0, true},
          {"WORK 3", 0.0, true},
          {"WORK 5", mixed, true},
          {"WORK 6", stamped - 0.5, false},
          {"WORK 6", stamped + 1.0, false}},
         0},
        {{{"WORK 0", 0.0, true},
          {"WORK 3", 0.0, true},
          {"WORK 5", mixed, true},
          {"WORK 6", stamped, true},
          {"WORK 7", packed - 0.5, false},
          {"WORK 7", packed + 1.0, false}},
         0},
        // A hopper after mixing began is refused.
        {{{"WORK 0", 0.0, true}, {"WORK 3", 0.0, true}, {"WORK 1", mixed + 1.0, false}}, 0},
    };
    for (const Case& c : cases) {
        GameRules rules = newRules();
        ServerTraveller t = traveller();
        std::string trail;
        for (const Step& step : c.steps) {
            trail += std::string(step.text) + " at " + std::to_string(step.at) + "; ";
            EXPECT_EQ(rules.apply(t, starberry, {}, step.text, step.at), step.result) << trail;
        }
        EXPECT_EQ(t.wallet.vox, c.vox) << trail;
    }
}

TEST(ServerRules, LeaderboardListsTheEightRichestHighestFirst)
{
    std::map<std::string, ServerTraveller> travellers;
    // Ten of the eleven have VOX, so the two poorest fall off the list of eight as well as the one
    // with 0. The two with 900 test the order among equals.
    const std::int64_t vox[] = {5, 900, 0, 12, 900, 3, 77, 41, 8, 1, 2};
    for (std::size_t i = 0; i < std::size(vox); ++i) {
        // The ids 100 to 110 have the same length, so their order as text is also their order as
        // numbers.
        ServerTraveller& t = travellers[std::to_string(100 + i)];
        t.cardId = std::to_string(100 + i);
        t.alias = "Name " + std::to_string(i);
        t.wallet.vox = vox[i];
    }
    EXPECT_EQ(
        GameRules::leaderboardLines(travellers),
        "\nJ\nK 900 Name 1\nK 900 Name 4\nK 77 Name 6\nK 41 Name 7\nK 12 Name 3\nK 8 Name 8\nK 5 Name 0\nK 3 Name 5");
    // The "J" line is sent even when there is nobody to list.
    EXPECT_EQ(GameRules::leaderboardLines({}), "\nJ");
}

TEST(ServerRules, CareVisitRestoresHealthAndChargesThePod)
{
    struct Case {
        std::vector<const char*> steps;
        std::int64_t vox; // before
        bool finished;
        std::int64_t voxAfter;
        bool armour = false; // Shell armour fitted
    };
    // Beds share one treatment, so bed 7 with a pod costs the ward bed price: 5 - 2 = 3. In the
    // fourth row choosing the pod is itself the refused step, and no VOX is taken.
    const Case cases[] = {
        {{"CARE 0", "CARE 1", "CARE 3", "CARE 13"}, 0, true, 0},
        {{"CARE 0", "CARE 2", "CARE 7", "CARE 11", "CARE 13"}, 5, true, 3}, // ward bed pod: 2 VOX
        {{"CARE 0", "CARE 1", "CARE 4", "CARE 12", "CARE 13"}, 5, true, 2}, // surgery pod: 3 VOX
        {{"CARE 0", "CARE 1", "CARE 4", "CARE 12"}, 2, false, 2},           // too little for the pod
        {{"CARE 13"}, 9, false, 9},                                         // never checked in
        {{"CARE 0", "CARE 13"}, 9, false, 9},                               // no treatment chosen
        {{"CARE 0", "CARE 1", "CARE 3", "CARE 13"}, 0, true, 0, true},      // healed to the armour's 125
    };
    for (const Case& c : cases) {
        GameRules rules = newRules();
        ServerTraveller t = traveller(c.vox);
        // Owned and fitted get the same bit, as a module has to be owned before it can be fitted.
        t.wallet.ownedModules = t.wallet.fittedModules = c.armour ? 0x2u : 0u;
        t.health = 40;
        // Only the last step's answer is kept; the earlier steps show in the health and VOX
        // compared at the end.
        bool last = false;
        for (const char* step : c.steps)
            last = rules.apply(t, bounceback, {}, step, 0.0);
        EXPECT_EQ(last, c.finished) << c.steps.back();
        // A visit that was not finished must leave the health at the 40 it started with.
        EXPECT_EQ(t.health, c.finished ? (c.armour ? 125 : 100) : 40) << c.steps.back();
        EXPECT_EQ(t.wallet.vox, c.voxAfter) << c.steps.back();
    }
}

TEST(ServerRules, OneVotePerTravellerOnTheCurrentBallot)
{
    GameRules rules = newRules();
    // This time lies in week 2971, four days after it began.
    rules.setBallotWeek(1797206400);
    // A copy, because ballot() returns a reference to the ballot that the next setBallotWeek
    // changes, and the old doors are needed after that.
    const ServerBallot ballot = rules.ballot();
    EXPECT_EQ(ballot.closing % (7 * 86400), 0);
    EXPECT_GT(ballot.closing, 1797206400);
    ServerTraveller a = traveller();
    ServerTraveller b = traveller();
    b.cardId = "000000000002";
    const std::string vote = "VOTE " + std::to_string(ballot.id * 10 + 1);
    // Three refusals come first: last week's ballot, a fourth board, and the right vote in the
    // wrong World. The vote that is then accepted shows that none of them used it up.
    EXPECT_FALSE(rules.apply(a, bigMarket, {}, "VOTE " + std::to_string((ballot.id - 1) * 10 + 1), 0.0));
    EXPECT_FALSE(rules.apply(a, bigMarket, {}, "VOTE " + std::to_string(ballot.id * 10 + 3), 0.0));
    EXPECT_FALSE(rules.apply(a, timberfall, {}, vote, 0.0));
    EXPECT_TRUE(rules.apply(a, bigMarket, {}, vote, 0.0));
    // A vote cannot be moved to another board either.
    EXPECT_FALSE(rules.apply(a, bigMarket, {}, "VOTE " + std::to_string(ballot.id * 10 + 2), 0.0));
    EXPECT_TRUE(rules.apply(b, bigMarket, {}, vote, 0.0));
    const std::vector<std::string> seenByA = linesTagged(rules.worldLines(a, bigMarket, 0.0), "C");
    ASSERT_EQ(seenByA.size(), 1u);
    std::ostringstream expected;
    // After the closing time come a's own board 1 and -1, as no earlier week has chosen a featured
    // World. The line ends with the votes for each board, and both went to board 1.
    expected << "C " << ballot.id << " " << ballot.closing << " 1 -1 " << ballot.doors[0] << " " << ballot.doors[1]
             << " " << ballot.doors[2] << " -1 -1 -1 0 2 0";
    EXPECT_EQ(seenByA[0], expected.str());
    // The doors are World numbers; 0 is not among the destinations.
    for (const std::int32_t door : ballot.doors) {
        EXPECT_GE(door, 1);
        EXPECT_LE(door, 6);
    }
    // A new week: the winner is featured and everyone may vote again.
    rules.setBallotWeek(1797206400 + 7 * 86400);
    // Both votes were for board 1, so the World on that board of the old ballot wins.
    EXPECT_EQ(rules.ballot().featured, ballot.doors[1]);
    // The id times ten is a vote for board 0. It also shows that a's vote from the week before is
    // gone.
    EXPECT_TRUE(rules.apply(a, bigMarket, {}, "VOTE " + std::to_string(rules.ballot().id * 10), 0.0));
}

TEST(ServerRules, LeversAreSharedInTheFoundryUntilItEmpties)
{
    GameRules rules = newRules();
    ServerTraveller a = traveller();
    // The first number is the switch bits: 0 at the start, then 1 once lever 0 is pulled.
    EXPECT_EQ(linesTagged(rules.worldLines(a, foundry, 0.0), "F")[0], "F 0 -1 0 0");
    EXPECT_TRUE(rules.apply(a, foundry, {}, "LEVER 0", 0.0));
    // The Foundry has switch bits 0 to 2, so a lever numbered 3 is refused.
    EXPECT_FALSE(rules.apply(a, foundry, {}, "LEVER 3", 0.0));
    EXPECT_EQ(linesTagged(rules.worldLines(a, foundry, 0.0), "F"), std::vector<std::string>{"F 1 -1 0 0"});
    // Someone still stands in the Foundry, so the lever must stay; with only the Schematic
    // occupied, the next call puts it back.
    rules.resetEmptyWorlds({foundry});
    EXPECT_EQ(rules.world(World::CrownFoundry).switchBits, 1u);
    rules.resetEmptyWorlds({schematic});
    EXPECT_EQ(rules.world(World::CrownFoundry).switchBits, 0u);
    // A built-in World without shared things sends only its gate line; an id outside the built-in
    // Worlds sends nothing.
    EXPECT_EQ(rules.worldLines(a, schematic, 0.0), "\nZ 0");
    EXPECT_EQ(rules.worldLines(a, 2, 0.0), "");
}

TEST(ServerRules, WalletLineHasTheClientsBodyForm)
{
    ServerTraveller t = traveller();
    // -1 is the empty hand and 8 the palm capacity. The 2049 is 1 + 2048, the bits of items 0 and
    // 11, the two starter tools.
    EXPECT_EQ(GameRules::walletLine(t), "W 100 100 0 0 0 0 8 0 -1 0 0 2049 0 0 0 0 0");
    // Too large for 32 bits, so a narrower type anywhere on the way to the text would show.
    t.wallet.vox = 9999999999999;
    t.wallet.ownedModules = 0x42;
    t.wallet.fittedModules = 0x40;
    t.wallet.sortPalm = true;
    t.wallet.equipped = 11;
    t.wallet.cells = {1, 2, 3, 9999};
    t.shield = 112.5f;
    t.deaths = 3;
    // The module bits are printed in decimal, 0x42 as 66 and 0x40 as 64, and the shield keeps its
    // half point.
    EXPECT_EQ(GameRules::walletLine(t), "W 100 112.5 3 9999999999999 66 64 8 1 11 0 0 2049 1 2 3 9999 0");
}

} // namespace
} // namespace talq
