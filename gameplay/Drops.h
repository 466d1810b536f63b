#pragma once
// Drops and their coins, and the VOX award.

#include "gameplay/GameState.h"

#include <cstdint>

namespace talq {

// Replaces a drop's coins with a fresh burst from the origin (or a settled spiral).
void spawnCoinBurst(Drop& drop, Vec3 origin, Vec3 direction, std::uint32_t seed, bool settled);
// Adds VOX to the Wallet with the popup, the pulse and the vox sound.
void awardVox(GameState& game, std::int64_t amount, Vec3 point);
// Once per substep: the drops of the current World.
void updateDrops(GameState& game, float dt);

} // namespace talq
