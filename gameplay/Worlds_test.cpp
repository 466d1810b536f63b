// The World rules over the built-in packages: each World can be played through its own rules
// from the spots the Worlds are built around (buy an offer, fell a tree, ride each ride, work
// an order, finish a treatment, ride the cage).

#include "constructs/Install.h"
#include "constructs/SpatialQueries.h"
#include "constructs/Tables.h"
#include "gameplay/Bounceback.h"
#include "gameplay/Foundry.h"
#include "gameplay/Interaction.h"
#include "gameplay/Market.h"
#include "gameplay/OrbitPier.h"
#include "gameplay/Portals.h"
#include "gameplay/Starberry.h"
#include "gameplay/Step.h"
#include "gameplay/Timberfall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <string>

using namespace talq;

namespace {

// 120 steps make one second, so the loop counts below read as time: 300 steps are 2.5 seconds and
// 600 are 5.
constexpr float substep = 1.0f / 120.0f;

// Installs the seven built-in Worlds and puts the tables back afterwards, so that the tests
// that build their own small Worlds find them as they left them.
struct BuiltInWorlds : ::testing::Test {
    // These copies are taken while the fixture is constructed, which is before SetUp loads the
    // built-in Worlds over the tables. GoogleTest constructs a new fixture for each test.
    DefinitionTable definitions = definitionTable();
    ObstacleTable obstacles = obstacleTable();
    std::array<std::vector<Obstacle>, worldCount> trunks = trunkCircleTable();

    void SetUp() override
    {
        for (std::size_t i = 0; i < worldCount; ++i) {
            loadWorld(static_cast<World>(i));
        }
    }

    void TearDown() override
    {
        // The tables go back before the grids are rebuilt, so that the grids match the restored
        // obstacles and not the built-in ones. The assets are not saved beforehand; they are reset
        // to empty.
        definitionTable() = definitions;
        obstacleTable() = obstacles;
        trunkCircleTable() = trunks;
        for (std::size_t i = 0; i < worldCount; ++i) {
            assetTable()[i] = WorldAssets{};
            buildObstacleGrid(static_cast<World>(i));
        }
    }
};

// Turns the Traveller's view onto a point from its eye.
void lookAt(GameState& game, Vec3 point)
{
    // The eye is 1.57 above the feet. Yaw 0 looks along +z and a point straight along +x gives a
    // yaw of pi/2; pitch is positive upwards and 0 for a point at eye height. The position must be
    // final before this is called, as the angles are not updated when the Traveller moves.
    const Vec3 d = point - (game.position + Vec3{0.0f, 1.57f, 0.0f});
    game.yaw = std::atan2(d.x, d.z);
    game.pitch = std::atan2(d.y, std::hypot(d.x, d.z));
}

TEST_F(BuiltInWorlds, EveryOfferIsFoundAndBoughtFromItsInspectionSpot)
{
    const ConstructDefinition& market = definitionOf(World::BigMarket);
    for (std::int32_t n = 0; n < static_cast<std::int32_t>(offerCount); ++n) {
        const ShopOffer& offer = market.offers[static_cast<std::size_t>(n)];
        ASSERT_GE(offer.shop, 0) << n;
        const MarketShop& shop = market.hall.shops[static_cast<std::size_t>(offer.shop)];
        GameState game;
        arriveInWorld(game, World::BigMarket);
        game.wallet.vox = 100000;
        game.wallet.starterTools = 0;
        // Stands level with the offer in x, on the shop's side of the hall: a shop with z above 0
        // is viewed from z = 8.008, any other from -8.008.
        game.position = {offer.displayPosition.x, shop.position.y, shop.position.z > 0.0f ? 8.008f : -8.008f};
        lookAt(game, shopTarget(n).position);
        ASSERT_EQ(aimedOffer(game), n) << n;
        // The selection and the target are both set before confirmPurchase, which is given nothing
        // but the game state.
        game.market.selectedOffer = n;
        game.target = findTarget(game);
        confirmPurchase(game);
        EXPECT_EQ(game.wallet.vox, 100000 - offer.price) << n;
    }
}

TEST_F(BuiltInWorlds, TheFirstTreeFallsToThreeStrokes)
{
    GameState game;
    arriveInWorld(game, World::Timberfall);
    ASSERT_EQ(game.treeNodes.size(), 48u);
    ASSERT_EQ(game.oreNodes.size(), 14u);
    const Vec3 tree = game.treeNodes[0].position;
    // The Traveller stands 2.2 along +z from the trunk, so the yaw of pi below turns him back
    // towards it. The floor height is looked up after the shift, since it belongs to the new spot
    // and not to the tree's.
    game.position = tree + Vec3{0.0f, 0.0f, 2.2f};
    game.position.y = floorHeight(World::Timberfall, game.position);
    game.yaw = 3.14159265f;
    game.wallet.equipped = 0;
    // Checked before the strokes, so that a tree out of reach fails here and not later as a
    // missing drop.
    ASSERT_EQ(harvestTarget(game, 0), 0);
    for (int i = 0; i < 3; ++i) {
        harvestHit(game);
    }
    ASSERT_EQ(game.wallet.drops.size(), 1u);
    // Read now, because the drop leaves the list once it is collected.
    const std::int64_t amount = game.wallet.drops[0].amount;
    for (int i = 0; i < 300; ++i) { // the coins fly and settle
        stepTraveller(game, substep, StepInput{});
    }
    // Moves onto the drop after the coins have settled; the next 120 steps give one second for the
    // pickup.
    game.position = game.wallet.drops[0].position;
    for (int i = 0; i < 120; ++i) {
        stepTraveller(game, substep, StepInput{});
    }
    EXPECT_EQ(game.wallet.vox, amount);
    EXPECT_TRUE(game.wallet.drops.empty());
}

TEST_F(BuiltInWorlds, EachRideReturnsTheTravellerWhereHeBoarded)
{
    const ConstructDefinition& pier = definitionOf(World::OrbitPier);
    ASSERT_EQ(pier.sites.size(), 4u);
    for (std::int32_t s = 0; s < rideCount; ++s) {
        GameState game;
        arriveInWorld(game, World::OrbitPier);
        const Vec3 spot = pier.sites[static_cast<std::size_t>(s)].position;
        // Ride s is boarded at site s, so the first rideCount sites serve as boarding spots.
        game.position = spot;
        ASSERT_TRUE(boardRide(game)) << s;
        int steps = 0;
        // The limit of 14400 steps, or 120 seconds, turns a ride that never ends into a failed
        // length check instead of a hang.
        while (game.rides.ride >= 0 && steps < 120 * 120) {
            stepTraveller(game, substep, StepInput{});
            ++steps;
        }
        // A ride takes its own length plus 3 seconds. The tolerance of 0.02 allows for the step
        // size: it covers two steps of about 0.0083 but not three.
        EXPECT_NEAR(static_cast<float>(steps) * substep, rideLength(pier, s) + 3.0f, 0.02f) << s;
        EXPECT_EQ(game.position, spot) << s;
    }
}

TEST_F(BuiltInWorlds, AGlazedOrderPaysFour)
{
    const ConstructDefinition& works = definitionOf(World::StarberryWorks);
    ASSERT_EQ(works.sites.size(), 9u);
    GameState game;
    arriveInWorld(game, World::StarberryWorks);
    // The order of the stations matters, as each one works on what the earlier ones left in the
    // game state. The 600 ticks after each use give the work 5 seconds to finish before the next
    // station is tried.
    for (std::int32_t station : {0, 3, 4, 5, 6}) {
        const Vec3 site = works.sites[static_cast<std::size_t>(station)].position;
        const InteractionTarget pad = starberryStationTarget(station, site.y);
        // Steps 1.2 out from the pad along its facing, then puts the feet back on the site's
        // floor, as the pad's own height need not be floor level. The view is turned last because
        // it is measured from the final position.
        game.position = pad.position + pad.facing * 1.2f;
        game.position.y = site.y;
        lookAt(game, pad.position);
        ASSERT_TRUE(sameTarget(findTarget(game), pad)) << station;
        ASSERT_TRUE(canUseTarget(game, pad)) << station;
        useStation(game, station);
        for (int i = 0; i < 600; ++i) {
            tickStarberryShift(game, substep, game.position);
        }
    }
    EXPECT_EQ(game.starberry.orderStage, orderNone);
    EXPECT_EQ(game.wallet.vox, 4);
}

TEST_F(BuiltInWorlds, AWardBedVisitHealsAndLeavesThroughAReturnDoor)
{
    const ConstructDefinition& hospital = definitionOf(World::Bounceback);
    GameState game;
    arriveInWorld(game, World::Bounceback);
    // Below full health, so that the 100 expected at the end proves the treatment healed.
    game.health = 60;
    game.position = {0.0f, 0.0f, -26.0f};
    ASSERT_TRUE(atCareStation(game, 0));
    useCareStation(game, 0);
    for (int i = 0; i < 400; ++i) {
        updateCare(game, substep);
    }
    // The visit decides which room is called, so the site is worked out from the state: room 0 is
    // site 1 and also station 1, room 2 is site 3 and station 3.
    const auto room = static_cast<std::size_t>(1 + game.care.calledRoom);
    game.position = hospital.sites[room].position;
    ASSERT_TRUE(isSpotFree(World::Bounceback, game.position, 0.32f));
    ASSERT_TRUE(atCareStation(game, 1 + game.care.calledRoom));
    useCareStation(game, 1 + game.care.calledRoom);
    for (int i = 0; i < 600; ++i) {
        updateCare(game, substep);
    }
    // Confirmed before treatmentSpot and bedChoice are used. Bed stations are numbered from 5, so
    // bed choice 2 is station 7.
    ASSERT_EQ(game.care.treatment, 1);
    game.position = treatmentSpot(game);
    ASSERT_TRUE(isSpotFree(World::Bounceback, game.position, 0.32f));
    ASSERT_TRUE(atCareStation(game, 5 + game.care.bedChoice));
    useCareStation(game, 5 + game.care.bedChoice);
    // 1080 updates, or 9 seconds of treatment.
    for (int i = 0; i < 120 * 9; ++i) {
        updateCare(game, substep);
    }
    EXPECT_EQ(game.care.careStage, CareStage::Treated);
    EXPECT_EQ(game.health, 100);
    game.position = {0.0f, 0.0f, 33.6f};
    ASSERT_TRUE(isSpotFree(World::Bounceback, game.position, 0.32f));
    // One update at this spot is enough to leave: updateCare reports it by returning true, and the
    // World has already changed when it returns.
    EXPECT_TRUE(updateCare(game, substep));
    EXPECT_EQ(game.world, World::Schematic);
}

TEST_F(BuiltInWorlds, TheCageRidesFromTheDeckToTheTop)
{
    GameState game;
    arriveInWorld(game, World::CrownFoundry);
    game.position = {24.0f, 0.0f, -17.0f};
    ASSERT_TRUE(inFoundryCage(game));
    ASSERT_TRUE(foundryPlayerSpotValid(game, game.position));
    game.foundry.relays = 3;
    ASSERT_TRUE(callFoundryLift(game, 2));
    // cageTarget is zero or more while the cage is under way and negative once it has arrived.
    while (game.foundry.cageTarget >= 0) {
        stepTraveller(game, substep, StepInput{});
    }
    // The comparison is exact: the ride lifts the Traveller from 0 to 56 and must leave x and z as
    // they were.
    EXPECT_EQ(game.position, (Vec3{24.0f, 56.0f, -17.0f}));
    EXPECT_TRUE(game.foundry.topReached);
    EXPECT_TRUE(foundryPlayerSpotValid(game, game.position));
}

} // namespace
