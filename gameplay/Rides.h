#pragma once
// Orbit Pier rides: stations, gates, boarding and the seat camera.

#include "gameplay/GameState.h"
#include "gameplay/StepInput.h"

#include <cstdint>

namespace talq {

// The first station 0..3 within 2.7 m of the grounded Traveller in Orbit Pier, else -1.
std::int32_t pierStationAt(const GameState& game);
InteractionTarget rideGateTarget(std::int32_t station);
bool boardRide(GameState& game);
void leaveRide(GameState& game, bool playChime);
// First thing each substep in Orbit Pier; true while the ride owns the Traveller.
bool updateRide(GameState& game, float dt, StepInput& input);
Camera rideCamera(const GameState& game);

} // namespace talq
