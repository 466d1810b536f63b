#pragma once
// Crown Foundry: the standing rule of the arena, the relay levers, the cage lift, falls and the
// Foundry's own hurt path.

#include "constructs/ConstructDef.h"
#include "gameplay/GameState.h"

#include <cstdint>

namespace talq {

// Every bot placed at its post, shots cleared, the cage, lever and ring at their defaults and
// the saved spot at the given point.
void resetFoundryActors(FoundryState& state, const ConstructDefinition& definition, Vec3 spawn);
// Whether the Traveller may stand at the point (side passages, the gold gate, ledges, bots).
bool foundryPlayerSpotValid(const GameState& game, Vec3 point);
// The grounded Traveller stands in the cage at a landing and the cage is not travelling.
bool inFoundryCage(const GameState& game);
// Both relays are restored.
bool foundryCageInService(const GameState& game);
bool isLeverUsable(const GameState& game, std::int32_t lever);
// A relay lever grabbed by a press is being pulled (not a hold on its plate).
bool leverBeingPulled(const GameState& game);
Vec3 leverHandlePosition(const GameState& game, std::int32_t lever);
// Sends the cage to level 0..2 (heights 0, 24, 56).
bool callFoundryLift(GameState& game, std::int32_t level);
void completeLeverPull(GameState& game, std::int32_t lever);
// One pull substep while a grabbed lever is being pulled.
void pullLever(GameState& game, float dt);
// The press-to-grab of a relay lever after the interaction declined the press.
bool grabRelayLever(GameState& game);
// The offline strike or shot of the equipped weapon.
void foundryAutoTarget(GameState& game);
void takeFoundryDamage(GameState& game, std::int32_t amount);
// Once per substep in the Crown Foundry; false unless the World changed.
bool tickFoundry(GameState& game, float dt, Vec3 previousPosition);

} // namespace talq
