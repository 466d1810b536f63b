/*
 * Plays orders, payouts, lift rides and exits against a small installed definition. Work is
 * started through useStation and time passes through tickStarberryShift, while the lift tests go
 * through stepTraveller, because the ride belongs to the travel rule and not to the tick. The
 * expected stages, VOX, outbox lines and sounds follow from the fixture's numbers, so a change to
 * those numbers changes the expectations too.
 */
#include "gameplay/Starberry.h"

#include "constructs/Tables.h"
#include "gameplay/Portals.h"
#include "gameplay/Step.h"

#include "gameplay/TestWorlds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace talq;
using namespace talq::testing;

namespace {

// The built-in batch line "batch 1 3 1 3.5 2.25 1.6 3.4" and the nine sites.
ConstructDefinition worksFixture()
{
    ConstructDefinition def;
    def.bounds = 80;
    def.batch.recipe = 3;
    def.batch.extra = 1;
    // In order: seconds of mixing, stamping, packing and one lift ride.
    def.batch.cycles = {3.5f, 2.25f, 1.6f, 3.4f};
    // A site's place in the list is its station number, and the entry after the lift is the exit.
    // The heights put work on floors at 0, 6 and 12 m.
    def.sites = {
        {"Mint", {-28.0f, 6.0f, -10.0f}},  {"Berry", {-28.0f, 6.0f, 0.0f}},  {"Honey", {-28.0f, 6.0f, 10.0f}},
        {"Mixer", {-10.0f, 12.0f, 18.0f}}, {"Glaze", {10.0f, 12.0f, 18.0f}}, {"Star press", {28.0f, 6.0f, 0.0f}},
        {"Packing", {0.0f, 0.0f, -18.0f}}, {"Lift", {14.0f, 0.0f, -12.0f}},  {"The Schematic", {0.0f, 0.0f, -24.0f}}};
    return def;
}

// GoogleTest builds a new fixture for each test, and the definition is installed as a member,
// before SetUp and the test body use it.
struct StarberryTest : ::testing::Test {
    InstalledWorld installed{World::StarberryWorks, worksFixture()};
    GameState game;
    std::vector<Sound> sounds;

    void SetUp() override
    {
        game.world = World::StarberryWorks;
        // Keeps the sounds in the order they were played, so a test can ask for the latest one.
        game.playSound = [this](Sound s) { sounds.push_back(s); };
    }

    // Substeps of 1/120 s covering the seconds, and one more for the float sums.
    void run(float seconds, Vec3 previous)
    {
        // For 3.5 s this gives 421 substeps, one more than the exact 420; for a single 1/120 s it
        // gives 2. The same previous position goes to all of them, so with a Traveller who stands
        // still the exit line is not crossed.
        const int steps = static_cast<int>(seconds * 120.0f + 1.5f);
        for (int i = 0; i < steps; ++i) {
            tickStarberryShift(game, 1.0f / 120.0f, previous);
        }
    }
};

TEST_F(StarberryTest, StationsTakeWorkAtTheirStage)
{
    // Rows: order stage 0..6 (glazed for the second half of stage 2 and 3 checks).
    const bool expected[7][8] = {
        // 0     1     2     3      4      5      6      7
        {true, true, true, false, false, false, false, true},    // none
        {true, true, true, true, false, false, false, true},     // ingredient picked
        {false, false, false, false, true, false, false, true},  // mixing
        {false, false, false, false, true, true, false, true},   // mixed
        {false, false, false, false, false, false, false, true}, // stamping
        {false, false, false, false, false, false, true, true},  // stamped
        {false, false, false, false, false, false, false, true}, // packing
    };
    for (std::int32_t stage = 0; stage < 7; ++stage) {
        // The glaze stays off throughout the loop, which is why station 4 is open in both the
        // mixing and the mixed row.
        game.starberry.orderStage = stage;
        for (std::int32_t station = 0; station < 8; ++station) {
            EXPECT_EQ(starberryStationUsable(game, station), expected[stage][station]) << stage << " " << station;
        }
    }
    game.starberry.orderStage = orderMixed;
    game.starberry.glazed = true;
    EXPECT_FALSE(starberryStationUsable(game, 4)); // once per order
    EXPECT_FALSE(starberryStationUsable(game, 8));
}

TEST_F(StarberryTest, AGlazedOrderPaysTheBonusOffline)
{
    const Vec3 still = game.position;
    // Refused calls are mixed in along the way; after each the stage must be unchanged.
    useStation(game, 3); // refused before an ingredient
    EXPECT_EQ(game.starberry.orderStage, orderNone);
    useStation(game, 1);
    EXPECT_EQ(game.starberry.ingredient, 1);
    EXPECT_EQ(game.starberry.orderStage, orderPicked);
    useStation(game, 3);
    EXPECT_EQ(game.starberry.orderStage, orderMixing);
    EXPECT_FLOAT_EQ(game.starberry.stageTimer, 3.5f);
    useStation(game, 5); // refused while mixing
    EXPECT_EQ(game.starberry.orderStage, orderMixing);
    useStation(game, 4);
    EXPECT_TRUE(game.starberry.glazed);
    // The glaze was added during mixing and must not have touched the timer, so the plain 3.5 s
    // still finish the stage.
    run(3.5f, still);
    EXPECT_EQ(game.starberry.orderStage, orderMixed);
    useStation(game, 6); // refused before stamping
    EXPECT_EQ(game.starberry.orderStage, orderMixed);
    useStation(game, 5);
    run(2.25f, still);
    EXPECT_EQ(game.starberry.orderStage, orderStamped);
    useStation(game, 6);
    EXPECT_FLOAT_EQ(game.starberry.stageTimer, 1.6f);
    run(1.6f, still);
    EXPECT_EQ(game.starberry.orderStage, orderNone);
    // Recipe 3 plus extra 1, saved to the wallet once.
    EXPECT_EQ(game.wallet.vox, 4);
    EXPECT_EQ(game.wallet.saveCount, 1);
    EXPECT_EQ(game.starberry.ordersDone, 1);
    // A tick lowers the flash before it pays, so a payout in the last substep leaves the full 3 s.
    EXPECT_FLOAT_EQ(game.starberry.payoutFlash, 3.0f);
    EXPECT_FALSE(game.starberry.glazed);
    EXPECT_EQ(game.starberry.ingredient, -1);
    EXPECT_EQ(sounds.back(), Sound::Deposit);
    EXPECT_TRUE(game.outbox.empty());

    // The next order, unglazed, pays the plain 3.
    game.starberry.orderStage = orderStamped;
    // Starts at the stamped stage to skip the earlier stations; the glaze was cleared by the first
    // payout, so the wallet goes from 4 to 7.
    game.starberry.ingredient = 0;
    useStation(game, 6);
    run(1.6f, still);
    EXPECT_EQ(game.wallet.vox, 7);
}

TEST_F(StarberryTest, OnlineStationsReportWorkAndThePayout)
{
    game.online = true;
    game.starberry.orderStage = orderStamped;
    game.starberry.ingredient = 2;
    useStation(game, 6);
    run(1.6f, game.position);
    // Station 6 reports when packing starts, and the 7 follows when its 1.6 s are over. The wallet
    // stays at 0, as online orders are not paid on this side.
    EXPECT_EQ(game.outbox, (std::vector<std::string>{"WORK 6", "WORK 7"}));
    EXPECT_EQ(game.wallet.vox, 0);
    EXPECT_EQ(game.starberry.orderStage, orderNone);
}

TEST_F(StarberryTest, APayoutWaitsForRoomInTheOutbox)
{
    game.online = true;
    game.starberry.orderStage = orderPacking;
    // Shorter than one substep of about 0.0083 s, so the first tick already tries to pay and the
    // remaining ones try again.
    game.starberry.stageTimer = 0.005f;
    // Fills the outbox, so sending fails and the order has to stay at packing.
    game.outbox.assign(24, "WORK 0");
    run(0.1f, game.position);
    EXPECT_EQ(game.starberry.orderStage, orderPacking);
    game.outbox.clear();
    run(1.0f / 120.0f, game.position);
    // Two substeps ran, yet there is one report: the first payout sets the stage to orderNone, and
    // the second tick finds nothing to pay.
    EXPECT_EQ(game.outbox, std::vector<std::string>{"WORK 7"});
    EXPECT_EQ(game.starberry.orderStage, orderNone);
}

TEST_F(StarberryTest, AFailedWorkStartsTheOrderAgain)
{
    game.starberry.orderStage = orderMixing;
    game.starberry.ingredient = 1;
    game.starberry.glazed = true;
    game.starberry.stageTimer = 2.0f;
    // A ride and an order can be under way together, and the failure may end only the order.
    game.starberry.ridingLift = true;
    game.starberry.payoutFlash = 2.5f;
    starberryWorkFailed(game);
    EXPECT_FLOAT_EQ(game.starberry.payoutFlash, 0.0f);
    EXPECT_EQ(game.starberry.orderStage, orderNone);
    EXPECT_EQ(game.starberry.ingredient, -1);
    EXPECT_FALSE(game.starberry.glazed);
    EXPECT_FLOAT_EQ(game.starberry.stageTimer, 0.0f);
    EXPECT_TRUE(game.starberry.ridingLift); // a ride under way still ends at a floor
}

TEST_F(StarberryTest, TheGoodsLiftRidesBetweenTheFloors)
{
    game.position = {14.0f, 0.0f, -10.5f};
    useStation(game, goodsLiftStation);
    ASSERT_TRUE(game.starberry.ridingLift);
    // The rider is moved to the lift's centre at once, before any time has passed.
    EXPECT_EQ(game.position, (Vec3{14.0f, 0.0f, -12.0f}));
    EXPECT_FLOAT_EQ(game.pitch, -0.07f);
    useStation(game, goodsLiftStation); // not while riding
    EXPECT_FLOAT_EQ(game.starberry.liftRideElapsed, 0.0f);
    // Half of the 3.4 s ride; the eased curve passes through one half there, which puts the rider
    // at 6 of 12 m.
    stepTraveller(game, 1.7f, StepInput{});
    EXPECT_NEAR(game.position.y, 6.0f, 1e-4f);
    stepTraveller(game, 1.7f, StepInput{});
    EXPECT_FALSE(game.starberry.ridingLift);
    EXPECT_FLOAT_EQ(game.position.y, 12.0f);
    // The lift's z of -12 less the 2.02 m step out of the car.
    EXPECT_FLOAT_EQ(game.position.z, -14.02f);
    EXPECT_FLOAT_EQ(game.yaw, 3.14159265f);
    EXPECT_EQ(sounds.back(), Sound::Chime);

    // The rider stands 2.02 m from the lift at exactly 12 m, so the tick keeps the car at the
    // upper floor. The second ride then starts from 12 and ends at 0.
    tickStarberryShift(game, 0.01f, game.position);
    EXPECT_FLOAT_EQ(game.starberry.liftHeight, 12.0f);
    useStation(game, goodsLiftStation);
    stepTraveller(game, 3.4f, StepInput{});
    EXPECT_FLOAT_EQ(game.position.y, 0.0f);
}

TEST_F(StarberryTest, WalkingOutAcrossTheExitLineLeaves)
{
    // The line is at -24 + 0.35 = -23.65, between these two positions; x = 0.5 is inside the 1.78
    // m half width of the door and x = 2 below is not.
    const Vec3 before{0.5f, 0.0f, -23.6f};
    game.position = {0.5f, 0.0f, -23.7f};
    EXPECT_TRUE(tickStarberryShift(game, 0.01f, before));
    EXPECT_EQ(game.world, World::Schematic);
    EXPECT_EQ(sounds.back(), Sound::Cross);

    game.world = World::StarberryWorks;
    game.position = {2.0f, 0.0f, -23.7f}; // beside the door
    EXPECT_FALSE(tickStarberryShift(game, 0.01f, {2.0f, 0.0f, -23.6f}));
    game.position = {0.5f, 0.0f, -23.6f}; // walking in does nothing
    EXPECT_FALSE(tickStarberryShift(game, 0.01f, {0.5f, 0.0f, -23.7f}));
}

// Whichever way the Traveller comes in, a visit starts a new shift: no stale order and no
// orders counted from the last visit.
TEST_F(StarberryTest, EveryVisitStartsANewShift)
{
    // Both ways in begin from the same stale shift, set up again in each round because the visit
    // before has cleared it. The flag is printed with a failure to tell which way broke.
    for (bool byPortal : {false, true}) {
        game.world = World::Schematic;
        game.starberry.ingredient = 1;
        game.starberry.orderStage = 4;
        game.starberry.glazed = true;
        game.starberry.stageTimer = 1.2f;
        game.starberry.ordersDone = 3;
        game.starberry.ridingLift = true;
        game.starberry.liftRideElapsed = 0.5f;
        if (byPortal) {
            game.portal.open = true;
            game.portal.destination = World::StarberryWorks;
            carryThroughPortal(game);
        } else {
            enterWorld(game, World::StarberryWorks);
        }
        EXPECT_EQ(game.world, World::StarberryWorks) << byPortal;
        EXPECT_EQ(game.starberry.ingredient, -1) << byPortal;
        EXPECT_EQ(game.starberry.orderStage, 0) << byPortal;
        EXPECT_FALSE(game.starberry.glazed) << byPortal;
        EXPECT_EQ(game.starberry.stageTimer, 0.0f) << byPortal;
        EXPECT_EQ(game.starberry.ordersDone, 0) << byPortal;
        EXPECT_FALSE(game.starberry.ridingLift) << byPortal;
    }
}

} // namespace
