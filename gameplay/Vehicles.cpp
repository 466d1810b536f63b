#include "gameplay/Vehicles.h"

#include "constructs/Tables.h"

namespace talq {

bool seatedOnRide(const GameState& game) { return game.world == World::OrbitPier && game.ride >= 0; }

bool heldByVehicle(const GameState& game)
{
    const bool shuttleDecks = game.world == World::Schematic && definitionOf(World::Schematic).deckLayout.present;
    return (game.world == World::StarberryWorks && game.ridingLift) ||
           (game.world == World::CrownFoundry && game.foundry.cageTarget >= 0) ||
           (shuttleDecks && game.stopTarget >= 0) || game.liftCar >= 0;
}

} // namespace talq
