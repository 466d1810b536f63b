#include "gameplay/Harvest.h"

#include "constructs/Tables.h"

namespace talq {

bool clearOfTrees(const GameState& game, Vec3 p, float radius)
{
    if (game.world != World::Timberfall || game.treeNodes.empty()) {
        return true;
    }
    const float reach = radius + definitionOf(World::Timberfall).harvestFloats[2];
    for (const HarvestNode& tree : game.treeNodes) {
        const float dx = p.x - tree.position.x;
        const float dz = p.z - tree.position.z;
        if (dx * dx + dz * dz < reach * reach) {
            return false;
        }
    }
    return true;
}

// Felling and mining land with the harvest rules; until then a swing only strikes the air.
void harvestHit(GameState& game) { game.swingHit = false; }

} // namespace talq
