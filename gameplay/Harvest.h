#pragma once
// Timberfall: trees and ore deposits.

#include "gameplay/GameState.h"

namespace talq {

// False when the point lies within radius + the trunk radius of a tree (felled or not),
// horizontally; true outside Timberfall or without trees.
bool clearOfTrees(const GameState& game, Vec3 point, float radius);
// A swing of the equipped axe or pickaxe landed in Timberfall.
void harvestHit(GameState& game);

} // namespace talq
