#pragma once
// Damage to the own Traveller and shattering.

#include "gameplay/GameState.h"

#include <cstdint>

namespace talq {

// A hit: offline, in a dangerous World, while not shattered. The shield takes it first; the
// rest is x0.8 (rounded up) with the Shell armour; the Survey visor takes 0.7 when it applies.
void applyDamage(GameState& game, std::int32_t amount, bool visorApplies);
// The Traveller shatters (force: also in a safe World). Offline every possession is dropped at
// the spot and the Wallet reset.
void shatter(GameState& game, bool force);
// Appends a drop, or, with the list full, merges it into a drop of the same kind so that the
// list never passes what the wallet file accepts.
void appendShatterDrop(Wallet& wallet, Drop drop);

} // namespace talq
