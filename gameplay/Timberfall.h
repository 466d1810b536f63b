#pragma once
// Timberfall: trees cut with the axe and ore mined with the pickaxe. Nodes are numbered on the
// wire as their place in treeNodes, then the tree count plus their place in oreNodes.

#include "gameplay/GameState.h"

#include <cstdint>

namespace talq {

// The "harvest" line of the Timberfall definition.
struct HarvestRules {
    std::int32_t hitsPerNode = 0;
    std::int32_t leastVox = 0;
    std::int32_t mostVox = 0;
    float regrowSeconds = 0.0f;
    float reach = 0.0f;       // metres
    float trunkRadius = 0.0f; // metres
};

HarvestRules harvestRules();

// Wire index of the node in front of the Traveller for the tool (0 axe: trees, 11 pickaxe: ore),
// -1 for none; a nearer node of the other kind hides a farther matching one. Only in Timberfall.
// hitPoint, when given, receives where the swing strikes.
std::int32_t harvestTarget(const GameState& game, std::int32_t tool, Vec3* hitPoint = nullptr);

// The node of a wire index; the caller checks the index against both lists.
HarvestNode& harvestNode(GameState& game, std::int32_t wireIndex);

// A landed swing of the equipped axe or pickaxe in Timberfall.
void harvestHit(GameState& game);

// False when the point lies within radius + trunk radius of a tree (felled or not), measured
// horizontally; true outside Timberfall.
bool clearOfTrees(const GameState& game, Vec3 point, float radius);

} // namespace talq
