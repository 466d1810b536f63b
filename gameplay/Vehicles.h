#pragma once
// What carries the Traveller: the vehicles that hold him while they travel, and the Orbit Pier
// ride seats. The input, the portal and the interaction gates all ask these two rules.

#include "gameplay/GameState.h"

namespace talq {

// Orbit Pier: the Traveller sits in a ride's seat; the ride owns him until it sets him down.
bool seatedOnRide(const GameState& game);

// A vehicle moves the Traveller and holds him until it arrives: the Starberry Works goods lift
// ride, the Crown Foundry cage travel, the Schematic shuttle (only where The Schematic has its
// decks) or a travelling Big Market lift car (`liftCar`, as marketLiftMoving).
bool heldByVehicle(const GameState& game);

} // namespace talq
