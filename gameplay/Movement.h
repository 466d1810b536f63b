#pragma once
// Walking, jumping and falling of the own Traveller: one stage of the gameplay step.

#include "gameplay/GameState.h"
#include "gameplay/StepInput.h"

namespace talq {

// What the step remembers before item use, for movement and the per-World rules.
struct StepBefore {
    Vec3 position;
    bool grounded = true;
    float verticalVelocity = 0.0f;
};

// The movement stage. Returns true when The Schematic's fall reset ended the step.
bool moveTraveller(GameState& game, float dt, const StepInput& input, const StepBefore& before);
// Whether the Traveller may stand at the point now.
bool canStandAt(const GameState& game, Vec3 point);
// The landing dip: rises over 0.073 s and falls over the next 0.205 s, scaled by the landing strength.
float landingDip(const GameState& game);
// (sin angle, 0, cos angle).
Vec3 headingVector(float angle);
// The Schematic with decks: back to the safe spot (or the spawn) with all motion cleared.
void fallReset(GameState& game);

} // namespace talq
