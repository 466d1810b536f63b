/*
 * Two tests that only read the game state, where a negative index means no ride, target or car.
 */
#include "gameplay/Vehicles.h"

#include "gameplay/GameplayInternal.h"

namespace talq {

bool seatedOnRide(const GameState& game) { return game.world == World::OrbitPier && game.rides.ride >= 0; }

bool heldByVehicle(const GameState& game)
{
    // liftCar counts in every world, unlike the other three.
    return (game.world == World::StarberryWorks && game.starberry.ridingLift) ||
           (game.world == World::CrownFoundry && game.foundry.cageTarget >= 0) ||
           (schematicDecks(game.world) && game.shuttle.stopTarget >= 0) || game.market.liftCar >= 0;
}

} // namespace talq
