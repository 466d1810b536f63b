#pragma once
// Timing curves of held-item use shared by the third-person arms and the first-person hands.

#include "gameplay/GameState.h"

#include <cstdint>

namespace talq {

// The axe (0), the pickaxe (11) and the two edge weapons (24, 25).
bool isSwungItem(std::int32_t code);

// Phase weights of a swing, each 0..1.
struct SwingPhases {
    float windUp = 0.0f;
    float strike = 0.0f;
    float recover = 0.0f;
    float arc = 0.0f;
    float summonRaise = 0.0f;
    float summonHold = 0.0f;
    float grip = 0.0f;
};

// The phases timeOffset seconds before now; all zero without a state.
SwingPhases swingPhases(const GameState* state, float timeOffset);
// t: swing time left (0.52 at the start). Returns (progress, wind-up weight, follow-through weight).
Vec3 swingEnvelope(float t);
// The arm kick of a shot of item at muzzle time t (0.14 right after the shot).
float recoilKick(std::int32_t item, float t);

} // namespace talq
