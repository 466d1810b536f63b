#pragma once
// The empty hand as a gravity glove, and the per-substep hand update around it: the interaction
// hold, loose objects, sprint drain, energy regain, the offline shield refill and the five hand
// blends that the first-person hands read.

#include "gameplay/GameState.h"
#include "gameplay/StepInput.h"

namespace talq {

inline constexpr float baseEnergy = 100.0f;
inline constexpr float packEnergy = 140.0f; // Energy pack fitted
inline constexpr float baseShield = 100.0f;
inline constexpr float coilShield = 125.0f;      // Shield coil fitted
inline constexpr float energyRegainHold = 0.68f; // seconds after energy was spent

// A primary press that nothing else took: arms the glove and takes the loose object nearest
// the aim within the World's glove reach.
void gloveGrab(GameState& game);

// Once per substep from the gameplay step; may clear the input's sprint flag.
void updateGlove(GameState& game, float dt, StepInput& input);

// Drops the interaction hold, the relay lever pull and the glove: what a panel, a shatter or
// empty energy does to the hand. Keeps the target, so the hand retracts from it.
void dropHold(GameState& game);

} // namespace talq
