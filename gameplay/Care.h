#pragma once
// Zirivivide Vuverada: the care stations, their doors and the care camera shots.

#include "constructs/ConstructDef.h"
#include "gameplay/GameState.h"

#include <cstdint>
#include <vector>

namespace talq {

InteractionTarget careStationTarget(std::int32_t station);
// The station targets offered at the current care stage.
std::vector<InteractionTarget> careTargets(const GameState& game);
std::int32_t rapidCarePrice(const GameState& game);
bool atCareStation(const GameState& game, std::int32_t station);
void useCareStation(GameState& game, std::int32_t station);
// Once per substep in Bounceback; true when the Traveller left through a return door.
bool updateCare(GameState& game, float dt);
Vec3 treatmentSpot(const GameState& game);
bool hospitalDoorOpen(const GameState& game, std::int32_t door);
bool hospitalDoorClear(const GameState& game, Vec3 point, float radius);
std::int32_t careBand(const CareRules& rules, std::int32_t health, std::int32_t maximum);
// Bounceback care stage 3 or 5, or seated on a waiting bench: the care camera owns the view.
bool careSceneRunning(const GameState& game);
Camera careCamera(const GameState& game);
Camera lookAtCamera(Vec3 eye, Vec3 target, float viewAngle);

} // namespace talq
