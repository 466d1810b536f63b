/*
 * Checks the two hold rules with tables of small game states: a row gets a fresh GameState, sets
 * its world and at most one field, and compares the answer with the expected flag. The first table
 * also changes the Schematic definition, which lives outside the GameState, and compares
 * canInteract with both rules together.
 */
#include "gameplay/Vehicles.h"

#include "gameplay/Step.h"
#include "gameplay/TestWorlds.h"

#include <gtest/gtest.h>

#include <functional>

namespace talq {
namespace {

TEST(Vehicles, HeldByAVehicleOnlyWhereThatVehicleRuns)
{
    testing::installPlainWorlds();
    struct Case {
        const char* what;
        World world;
        bool decks;
        std::function<void(GameState&)> set;
        // Expected result of heldByVehicle alone: the ride seat row is false here, yet it still
        // blocks interaction through seatedOnRide.
        bool held;
    } cases[] = {
        {"at rest", World::Schematic, true, [](GameState&) {}, false},
        {"goods lift ride", World::StarberryWorks, false, [](GameState& g) { g.starberry.ridingLift = true; }, true},
        {"goods lift flag elsewhere", World::Timberfall, false, [](GameState& g) { g.starberry.ridingLift = true; },
         false},
        {"cage travel", World::CrownFoundry, false, [](GameState& g) { g.foundry.cageTarget = 24; }, true},
        {"cage target elsewhere", World::StarberryWorks, false, [](GameState& g) { g.foundry.cageTarget = 24; }, false},
        {"shuttle on the decks", World::Schematic, true, [](GameState& g) { g.shuttle.stopTarget = 1; }, true},
        // Without its decks The Schematic has no shuttle: a stop target left over holds nothing.
        {"stop target without decks", World::Schematic, false, [](GameState& g) { g.shuttle.stopTarget = 1; }, false},
        {"market lift car", World::BigMarket, false, [](GameState& g) { g.market.liftCar = 0; }, true},
        {"ride seat", World::OrbitPier, false, [](GameState& g) { g.rides.ride = 2; }, false},
    };
    for (const Case& c : cases) {
        // A new GameState does not reset this flag, so the row has to set it before the rule is
        // asked.
        testing::definitionFor(World::Schematic).deckLayout.present = c.decks;
        GameState game;
        game.world = c.world;
        c.set(game);
        EXPECT_EQ(heldByVehicle(game), c.held) << c.what;
        // Nothing starts an interaction while a vehicle or a ride seat holds the Traveller.
        EXPECT_EQ(canInteract(game), !c.held && !seatedOnRide(game)) << c.what;
    }
    // Leaves the flag false whatever the last row set, because the definition outlives this test.
    testing::definitionFor(World::Schematic).deckLayout.present = false;
}

// The boundary lies between -1 and 0, as index 0 is a real ride, and index 1 in Timberfall seats
// nobody.
TEST(Vehicles, SeatedOnlyOnAnOrbitPierRide)
{
    struct Case {
        World world;
        std::int32_t ride;
        bool seated;
    } cases[] = {
        {World::OrbitPier, -1, false},
        {World::OrbitPier, 0, true},
        {World::OrbitPier, 3, true},
        {World::Timberfall, 1, false},
    };
    for (const Case& c : cases) {
        GameState game;
        game.world = c.world;
        game.rides.ride = c.ride;
        EXPECT_EQ(seatedOnRide(game), c.seated) << static_cast<int>(c.world) << " " << c.ride;
    }
}

} // namespace
} // namespace talq
