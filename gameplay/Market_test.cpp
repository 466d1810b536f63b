/*
 * Checks shop purchases, lift trips, votes and shop pad reach against a small Big Market hall
 * built in code. The fixture installs that hall in the shared definition table, and each test then
 * sets up a GameState, calls the market functions and reads the effects back from the state and
 * from the recorded sounds. Purchase tests go through holdOffer first, because a purchase starts
 * from a finished hold on a shelf plate. Tests with a table of cases reset or overwrite whatever a
 * case depends on, so the rows do not rely on one another.
 */
#include "gameplay/Market.h"

#include "constructs/Tables.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"

#include "gameplay/TestWorlds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace talq;
using namespace talq::testing;

namespace {

// A small hall: four levels, one shop on the ground floor and two lift cars.
ConstructDefinition marketFixture()
{
    ConstructDefinition def;
    def.bounds = 120;
    MarketHall& hall = def.hall;
    hall.present = true;
    hall.levels[0] = {"B1", "Vehicles", -9.0f, 0, true};
    hall.levels[1] = {"G", "Items", 0.0f, 0, true};
    hall.levels[2] = {"01", "High Market", 7.0f, 0, true};
    // The last field marks the level as open. This one is closed, and callMarketLift answers a
    // call to it with its notice and a Tap instead of a trip.
    hall.levels[3] = {"02", "Under construction", 14.0f, 0, false};
    // The car's centre, its radius and the seconds for a trip of one level.
    hall.lifts[0] = {{-18.4f, 0.0f, 0.0f}, 2.45f, 1.56f};
    hall.lifts[1] = {{18.4f, 0.0f, 0.0f}, 2.45f, 1.56f};
    hall.shops[0].level = 1;
    hall.shops[0].position = {0.0f, 0.0f, 10.0f};
    // All offers cost 10 VOX and belong to shop 0, so a case differs from its neighbours by Wallet
    // contents and offer number alone.
    for (std::size_t i = 0; i < offerCount; ++i) {
        ShopOffer& offer = def.offers[i];
        offer.price = 10;
        offer.shop = 0;
        offer.displayPosition = {0.0f, 1.0f, 11.0f};
        // From 16 up, bit 1 selects a larger pack and bit 0 its size: 18 gives 3, 19 gives 9,
        // while 16, 17 and 28 give 1.
        offer.quantity = (i >= 16 && (i & 2) != 0) ? ((i & 1) != 0 ? 9 : 3) : 1;
    }
    def.offers[3].displayPosition = {0.0f, 1.0f, 16.0f}; // shown far from its shelf
    return def;
}

// Installs a definition for one test and puts the previous one back.
struct MarketTest : ::testing::Test {
    // Declared first, so the hall is installed before the GameState is constructed and is removed
    // after it is destroyed.
    InstalledWorld installed{World::BigMarket, marketFixture()};
    GameState game;
    std::vector<Sound> sounds;

    void SetUp() override
    {
        game.world = World::BigMarket;
        game.position = {0.0f, 0.0f, 9.0f};
        game.playSound = [this](Sound s) { sounds.push_back(s); };
        game.wallet.vox = 100;
    }

    // Puts offer n alone on the shop's shelf and ends its hold with the crosshair on its plate,
    // which stands 1.08 m up and 0.432 m in front of the shop at (0, 0, 10).
    void holdOffer(std::int32_t n)
    {
        // This edits the installed definition in place. Googletest builds a new fixture object for
        // each test, so the changed shelf does not reach the next one.
        MarketShop& shop = definitionTable()[worldIndex(World::BigMarket)].hall.shops[0];
        shop.offerIds[0] = n;
        shop.offerCount = 1;
        game.yaw = 0.0f;
        // The eye is 1.57 m above the feet. From z = 9 the plate is 0.568 m ahead and 0.49 m
        // lower, which gives a pitch of about -0.71 rad. The position must therefore be set before
        // this call.
        game.pitch = std::atan2(1.08f - 1.57f, 9.568f - game.position.z);
        game.market.selectedOffer = n;
        game.holding = true;
        game.target = shopTarget(n);
    }
};

// Each row breaks one condition, or two when the order matters, and expects the text of the first
// check that fails. An empty text means the offer can be bought.
TEST_F(MarketTest, RefusalsComeInTheirOrder)
{
    struct Case {
        const char* name;
        void (*prepare)(Wallet&);
        std::int32_t offer;
        std::string_view expected;
    };
    const Case cases[] = {
        {"inventory at 16 cells", [](Wallet& w) { w.palmCapacity = 16; }, 7, "Palm at maximum"},
        {"owned module", [](Wallet& w) { w.ownedModules = 1u << 2; }, 2, "Already owned"},
        {"owned kit", [](Wallet&) {}, 28, "Already owned"},
        {"out of range", [](Wallet&) {}, 32, "Already owned"},
        {"price before palm",
         [](Wallet& w) {
             // Both the price (9 VOX against 10) and the palm would refuse here, so the expected
             // text proves that the price is checked first.
             w.vox = 9;
             // 0xBF sets the low eight bits except bit 6, and the palm already counts as full with
             // it.
             w.weapons = 0xBF;
         },
         0, "Not enough VOX"},
        {"full palm, module", [](Wallet& w) { w.weapons = 0xBF; }, 0, "Palm full - fit a module"},
        {"kit with no tools and a full palm",
         [](Wallet& w) {
             w.starterTools = 0;
             w.weapons = 0xBF;
             w.ownedModules = 1;
         },
         28, "Palm full - fit a module"},
        {"kit with one tool never waits for a cell",
         [](Wallet& w) {
             // One starter tool is already held, so the kit is not yet owned, and the full palm
             // does not hold it back as it does when no tool is held.
             w.starterTools = starterAxeBit;
             w.weapons = 0xBF;
         },
         28, ""},
        {"cell reserve", [](Wallet& w) { w.cells[0] = 9997; }, 18, "Cell reserve full"},
        {"cell reserve just fits", [](Wallet& w) { w.cells[0] = 9996; }, 18, ""},
        {"vehicle", [](Wallet&) {}, 9, ""},
    };
    for (const Case& c : cases) {
        // A new Wallet for each row keeps one row's owned items from causing the next row's
        // refusal.
        game.wallet = Wallet{};
        game.wallet.vox = 100;
        c.prepare(game.wallet);
        EXPECT_EQ(purchaseRefusal(game, c.offer), c.expected) << c.name;
    }
}

// Offer 18 costs 10 VOX and holds 3 cells. Its display is 2 m away along z, near enough for the
// pick-up timer and particles, and the finished purchase also clears the selection and the hold.
TEST_F(MarketTest, OfflinePurchaseBuysAndPicksUpNearTheDisplay)
{
    holdOffer(18);
    confirmPurchase(game);
    EXPECT_EQ(game.wallet.cells[0], 3);
    EXPECT_EQ(game.wallet.vox, 90);
    EXPECT_EQ(game.wallet.saveCount, 1);
    EXPECT_FALSE(game.purchasePending);
    EXPECT_EQ(game.pendingOffer, -1);
    EXPECT_EQ(sounds, (std::vector<Sound>{Sound::Deposit, Sound::Chime}));
    EXPECT_EQ(game.market.lastBoughtOffer, 18);
    EXPECT_FLOAT_EQ(game.pickUpTimer, 0.72f);
    EXPECT_FLOAT_EQ(game.holdOffAfterResult, 0.17f);
    EXPECT_EQ(game.particles.size(), 14u);
    EXPECT_EQ(game.market.selectedOffer, -1);
    EXPECT_FALSE(game.holding);
}

TEST_F(MarketTest, PurchaseFarFromTheDisplayOnlyPlaysTheSounds)
{
    holdOffer(3); // 7 m from its display
    confirmPurchase(game);
    // The module is still bought, as bit 3 for offer 3. Distance decides only about the pick-up
    // effects.
    EXPECT_EQ(game.wallet.ownedModules, 1u << 3);
    EXPECT_EQ(sounds, (std::vector<Sound>{Sound::Deposit, Sound::Chime}));
    EXPECT_EQ(game.market.lastBoughtOffer, -1);
    EXPECT_FLOAT_EQ(game.pickUpTimer, 0.0f);
    EXPECT_TRUE(game.particles.empty());
}

TEST_F(MarketTest, FailedSaveChangesNothing)
{
    const auto folder = std::filesystem::temp_directory_path() / "talq-market-test";
    std::filesystem::create_directories(folder);
    const auto blocker = folder / "not-a-folder";
    std::ofstream(blocker) << "x";
    // The parent of this path is an ordinary file, so the save cannot create anything there,
    // whatever rights the test runs with.
    game.wallet.path = blocker / "Profile.sav";
    holdOffer(5);
    confirmPurchase(game);
    EXPECT_EQ(game.wallet.vox, 100);
    EXPECT_EQ(game.wallet.ownedModules, 0u);
    EXPECT_TRUE(game.wallet.saveFailed);
    // The count is 1 although nothing was written, so it counts attempts and not successes.
    EXPECT_EQ(game.wallet.saveCount, 1);
    EXPECT_EQ(game.notice, "Save failed. No VOX spent.");
    EXPECT_FLOAT_EQ(game.noticeTimer, 2.5f);
    EXPECT_FLOAT_EQ(game.denyFlash, 0.48f);
    EXPECT_FALSE(game.purchasePending);
    // The checks above are EXPECTs, which let the test run on after a failure, so the folder is
    // still removed.
    std::filesystem::remove_all(folder);
}

TEST_F(MarketTest, RefusedPurchaseShowsItsText)
{
    game.wallet.vox = 3;
    holdOffer(4);
    confirmPurchase(game);
    EXPECT_EQ(game.notice, "Not enough VOX");
    EXPECT_FLOAT_EQ(game.noticeTimer, 2.5f);
    EXPECT_EQ(sounds, std::vector<Sound>{Sound::Tap});
    // The refusal comes before the Wallet is saved, so not even an attempt is counted.
    EXPECT_EQ(game.wallet.saveCount, 0);
}

TEST_F(MarketTest, OnlinePurchaseQueuesBuyAndWaits)
{
    game.online = true;
    holdOffer(29);
    confirmPurchase(game);
    EXPECT_EQ(game.outbox, std::vector<std::string>{"BUY 29"});
    EXPECT_TRUE(game.purchasePending);
    EXPECT_EQ(game.pendingOffer, 29);
    EXPECT_FLOAT_EQ(game.holdOffAfterPurchase, 0.23f);
    EXPECT_EQ(game.wallet.vox, 100); // the server's Wallet decides

    // The server's refusal ends the wait and flashes the denial. Until it arrives, purchasePending
    // stays set.
    purchaseResult(game, false);
    EXPECT_FALSE(game.purchasePending);
    EXPECT_FLOAT_EQ(game.denyFlash, 0.48f);
}

TEST_F(MarketTest, FullOutboxRefusesTheOnlinePurchase)
{
    game.online = true;
    // With the queue at its limit the BUY line cannot be added, so the purchase must not be left
    // pending for an answer that would not come.
    game.outbox.assign(maxOutbox, "FIRE 16");
    holdOffer(2);
    confirmPurchase(game);
    EXPECT_EQ(game.outbox.size(), maxOutbox);
    EXPECT_FALSE(game.purchasePending);
    EXPECT_FLOAT_EQ(game.denyFlash, 0.48f);
}

TEST_F(MarketTest, LiftTripsTakeTheSquareRootOfTheLevels)
{
    struct Case {
        float fromY;
        std::int32_t level;
        float duration;
    };
    // Time follows the number of levels, not metres: the 7 m up and the 9 m down both take 1.56 s,
    // and two levels take 1.56 * sqrt(2), about 2.21 s.
    const Case cases[] = {{0.0f, 2, 1.56f}, {0.0f, 0, 1.56f}, {-9.0f, 2, 1.56f * std::sqrt(2.0f)}};
    for (const Case& c : cases) {
        // This also drops the fixture's playSound, so this test records no sounds.
        game = GameState{};
        game.world = World::BigMarket;
        game.position = {-18.4f, c.fromY, 0.5f};
        // ASSERT stops the test here, since the travel checks below mean nothing when no car has
        // started.
        ASSERT_TRUE(callMarketLift(game, c.level));
        EXPECT_EQ(game.market.liftCar, 0);
        EXPECT_NEAR(game.market.liftDuration, c.duration, 1e-5f);
        const float from = c.fromY;
        const float to = marketFixture().hall.levels[static_cast<std::size_t>(c.level)].height;
        tickMarketLevelTravel(game, c.duration / 2.0f);
        EXPECT_NEAR(game.position.y, (from + to) / 2.0f, 1e-4f); // smoothstep is half way at half time
        tickMarketLevelTravel(game, c.duration / 2.0f);
        EXPECT_FLOAT_EQ(game.position.y, to);
        EXPECT_EQ(game.market.liftCar, -1);
        EXPECT_FLOAT_EQ(game.noticeTimer, 1.6f);
    }
    EXPECT_EQ(game.notice, "01   /   High Market");
}

TEST_F(MarketTest, LiftCallsThatGoNowhere)
{
    game.position = {18.4f, 0.0f, 0.0f};
    sounds.clear();
    EXPECT_FALSE(callMarketLift(game, 1)); // the current level: no sound
    EXPECT_TRUE(sounds.empty());
    EXPECT_FALSE(callMarketLift(game, 3));
    EXPECT_EQ(game.notice, "02   /   Under construction");
    EXPECT_EQ(sounds, std::vector<Sound>{Sound::Tap});
    // The middle of the hall is 18.4 m from both car centres, so even a call to an open level is
    // refused.
    game.position = {0.0f, 0.0f, 0.0f}; // outside both cars
    EXPECT_FALSE(callMarketLift(game, 0));
    EXPECT_EQ(game.market.liftCar, -1);
}

TEST_F(MarketTest, CarsAreFoundInsideTheirRadius)
{
    // The edge lies between 2.12 and 2.14 m, which agrees with the 2.45 m radius less 0.32 m for
    // the Traveller's body.
    game.position = {-18.4f + 2.12f, 0.0f, 0.0f};
    EXPECT_EQ(marketLiftAt(game), 0);
    game.position = {-18.4f + 2.14f, 0.0f, 0.0f};
    EXPECT_EQ(marketLiftAt(game), -1);
    // The car's own position has y = 0, yet it is found at 7 m: the match is horizontal.
    game.position = {18.4f, 7.0f, 0.0f};
    EXPECT_EQ(marketLiftAt(game), 1);
    game.grounded = false;
    EXPECT_EQ(marketLiftAt(game), -1);
}

TEST_F(MarketTest, CurrentLevelPrefersTheNearest)
{
    // At -4.5 levels 0 and 1 are equally far and level 1 wins. 12.0 is nearer to level 3 at 14 m,
    // but the answer stays 2.
    const std::pair<float, std::int32_t> cases[] = {{-4.5f, 1}, {-4.6f, 0}, {3.4f, 1}, {3.6f, 2}, {12.0f, 2}};
    for (const auto& [y, level] : cases) {
        EXPECT_EQ(currentMarketLevel(y), level) << y;
    }
}

TEST_F(MarketTest, VotingNeedsAShownWorldAndOneVox)
{
    game.ballot.boardWorlds = {2, -1, 4};
    EXPECT_TRUE(canVote(game, 0));
    EXPECT_FALSE(canVote(game, 1));
    // Board 3 lies past the three boards set above and is refused like the board without a World.
    EXPECT_FALSE(canVote(game, 3));
    game.wallet.vox = 0;
    EXPECT_FALSE(canVote(game, 2));
    game.wallet.vox = 1;
    // A vote that still waits for its result blocks another one, even with enough VOX, until
    // voteResult clears the flag.
    game.ballot.votePending = true;
    EXPECT_FALSE(canVote(game, 2));
    voteResult(game, true);
    EXPECT_FALSE(game.ballot.votePending);
    EXPECT_EQ(game.particles.size(), 20u);
    EXPECT_EQ(sounds, std::vector<Sound>{Sound::Chime});
}

TEST_F(MarketTest, ShopPadNeedsTheTravellerInFront)
{
    game.position = {0.0f, 0.0f, 9.0f};
    EXPECT_EQ(shopPadInReach(game, false), 0);
    game.yaw = 0.0f; // looking along +z, towards the pad
    EXPECT_EQ(shopPadInReach(game, true), 0);
    // Half a turn looks along -z, away from the pad. The position alone would still be in reach.
    game.yaw = 3.14159f;
    EXPECT_EQ(shopPadInReach(game, true), -1);
    game.position = {0.0f, 0.0f, 9.9f}; // less than 0.2 m in front
    EXPECT_EQ(shopPadInReach(game, false), -1);
}

} // namespace
