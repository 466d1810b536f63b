#pragma once
// Starberry Works: the order stations, the goods lift and the exit line.

#include "gameplay/GameState.h"

#include <cstdint>

namespace talq {

// Whether the station takes work at the current order stage (7, the goods lift, always).
bool starberryStationUsable(const GameState& game, std::int32_t station);
void useStation(GameState& game, std::int32_t station);
// Once per substep in Starberry Works; true when the Traveller left the World.
bool tickStarberryShift(GameState& game, float dt, Vec3 previousPosition);

} // namespace talq
