#pragma once
// Drops lying in the Worlds and their coins: adding Drops, the coin burst, coin physics, idle
// hops, the glove pull, offline pickup and online claims, and the VOX award with its popups.

#include "gameplay/GameState.h"

#include <cstdint>

namespace talq {

inline constexpr float coinSettleAge = 2.12f; // seconds
inline constexpr float claimCooldownSeconds = 0.58f;
inline constexpr float coinHopCycle = 2.18f; // seconds of one idle hop of a settled coin

// Adds a VOX Drop near a point of the current World and saves the Wallet. A full list merges
// one pair of neighbouring Drops of the same Construct and kind first; false when still full.
bool addDrop(GameState& game, Vec3 point, std::int64_t amount);

// Appends an item Drop (kind = item code) of count at the point, coins not settled; the caller
// saves. Under the same limit and merge as addDrop; false when nothing was added.
bool addItemDrop(GameState& game, Vec3 point, std::int32_t kind, std::int64_t count);

// Replaces the Drop's coins with a fresh burst from origin, thrown along direction; a settled
// burst lays them flat in a spiral around the Drop.
void spawnCoinBurst(Drop& drop, Vec3 origin, Vec3 direction, std::uint32_t seed, bool settled);

// One flight step of a coin younger than the settle age; true when it bounced hard.
bool stepCoin(const GameState& game, Coin& coin, Vec3 dropPosition, float dt);

// Seconds into a settled coin's idle hop cycle (0..coinHopCycle).
float hopCycleTime(const Coin& coin);

// The idle hop of a settled coin.
void hopCoin(const GameState& game, Coin& coin, float dt);

// Pulls one coin towards the armed glove when it lies in the aim; true while pulled.
bool coinInGloveAim(GameState& game, Coin& coin, float dt);

// Once per substep: coins of the current World's Drops, pickups and claims.
void updateDrops(GameState& game, float dt);

// Adds VOX to the Wallet (never past maxVox) with the popup, the pulse and the vox sound.
void awardVox(GameState& game, std::int64_t amount, Vec3 point);

} // namespace talq
