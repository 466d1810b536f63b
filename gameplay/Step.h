#pragma once
// The gameplay step: one substep of at most 1/120 s of the own Traveller, in its fixed order.

#include "gameplay/GameState.h"
#include "gameplay/StepInput.h"

#include <cstdint>

namespace talq {

// One substep. The Player calls it max(1, ceil(120 dt)) times per frame, not while the
// materialise timer runs; the input may be cleared by the step's gates.
void stepTraveller(GameState& game, float dt, StepInput input);
// Appends a burst of particles drawn from the game state's generator.
void emitParticles(GameState& game, Vec3 point, std::uint32_t colour, std::int32_t count);
// The Traveller is free to start an interaction.
bool canInteract(const GameState& game);
float materialiseFade(const GameState& game);
// Weight with which the own figure is drawn for a camera.
float ownFigureFade(const GameState& game, const Camera& camera);
// Stops the Traveller: velocity, knock-back and the walking values.
void haltTraveller(GameState& game);
// Cooldown after a use of a hand item.
float itemUseCooldown(std::int32_t item);

} // namespace talq
