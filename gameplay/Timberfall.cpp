/*
 * Finds the tree or ore node a swing strikes and carries out the result. harvestHit asks
 * harvestTarget for the node, gives shake, particles and sound at once, then either reports the
 * hit online or counts it offline until the node is spent and leaves a drop. clearOfTrees uses the
 * same nodes as obstacles. Both are handed out through the rules table at the end, and the tuning
 * numbers come from the World's definition.
 */
#include "gameplay/Timberfall.h"

#include "constructs/Tables.h"
#include "gameplay/CameraPose.h"
#include "gameplay/Drops.h"
#include "gameplay/Items.h"
#include "gameplay/GameplayInternal.h"
#include "gameplay/Step.h"
#include "geometry/Random.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

constexpr float oreRadius = 0.66f;

} // namespace

HarvestRules harvestRules()
{
    // The values are matched to HarvestRules by position, so the order here and in the struct must
    // change together.
    const ConstructDefinition& def = definitionOf(World::Timberfall);
    return {def.harvestInts[0],   def.harvestInts[1],   def.harvestInts[2],
            def.harvestFloats[0], def.harvestFloats[1], def.harvestFloats[2]};
}

HarvestNode& harvestNode(GameState& game, std::int32_t wireIndex)
{
    const auto trees = static_cast<std::int32_t>(game.treeNodes.size());
    // With two trees, index 1 is the second tree and index 2 the first ore.
    return wireIndex < trees ? game.treeNodes[static_cast<std::size_t>(wireIndex)]
                             : game.oreNodes[static_cast<std::size_t>(wireIndex - trees)];
}

std::int32_t harvestTarget(const GameState& game, std::int32_t tool, Vec3* hitPoint)
{
    if (game.world != World::Timberfall) {
        return -1;
    }
    const HarvestRules rules = harvestRules();
    // At yaw 0 forward is +z and right is +x. Both stay horizontal; pitch enters only through the
    // slope below.
    const Vec3 forward{std::sin(game.yaw), 0.0f, std::cos(game.yaw)};
    const Vec3 right{std::cos(game.yaw), 0.0f, -std::sin(game.yaw)};
    const float eyeY = cameraPose(game).eye.y;
    const float slope = std::tan(game.pitch);

    // Starts at the reach and shrinks to the nearest accepted node, so a node exactly at the reach
    // is missed.
    float best = rules.reach;
    std::int32_t bestIndex = -1;
    bool bestIsOre = false;
    Vec3 bestHit;
    const auto trees = static_cast<std::int32_t>(game.treeNodes.size());
    const auto total = trees + static_cast<std::int32_t>(game.oreNodes.size());
    for (std::int32_t i = 0; i < total; ++i) {
        const bool ore = i >= trees;
        const HarvestNode& node =
            ore ? game.oreNodes[static_cast<std::size_t>(i - trees)] : game.treeNodes[static_cast<std::size_t>(i)];
        if (node.regrowTimer > 0.0f) {
            continue;
        }
        const Vec3 d{node.position.x - game.position.x, 0.0f, node.position.z - game.position.z};
        const float h = vectorLength(d);
        if (!(h < best)) {
            continue;
        }
        const float along = dot(d, forward);
        const float across = dot(d, right);
        // Keeps nodes within about 51 degrees of the heading and at most 0.77 m to the side.
        if (along < 0.63f * h || std::fabs(across) > 0.77f) {
            continue;
        }
        const float r = ore ? oreRadius : rules.trunkRadius;
        // Treats the node as an upright cylinder: c is how far its near surface lies before the
        // centre at side offset a. With r 0.38 and across 0.3, c is about 0.23. The clamp lets a
        // swing that passes just beside the cylinder strike its edge.
        const float a = std::clamp(across, -0.93f * r, 0.93f * r);
        const float c = std::sqrt(std::max(0.0f, r * r - a * a));
        // Height above the node's base at which the line of sight meets that near surface.
        const float height = (along - c) * slope + eyeY - node.position.y;
        if (height < -0.07f || height > (ore ? 2.35f : 5.0f)) {
            continue;
        }
        best = h;
        bestIndex = i;
        bestIsOre = ore;
        bestHit = node.position - right * a - forward * c + Vec3{0.0f, std::max(height, 0.08f), 0.0f};
    }
    // The kind is checked only after the nearest node is known; checking it inside the loop would
    // let the tool reach through a nearer node of the other kind.
    const bool matches = bestIndex >= 0 && (tool == 11 ? bestIsOre : (tool == 0 && !bestIsOre));
    if (!matches) {
        return -1;
    }
    if (hitPoint != nullptr) {
        *hitPoint = bestHit;
    }
    return bestIndex;
}

void harvestHit(GameState& game)
{
    Vec3 hitPoint;
    const std::int32_t index = harvestTarget(game, game.wallet.equipped, &hitPoint);
    if (index < 0) {
        return;
    }
    const bool ore = index >= static_cast<std::int32_t>(game.treeNodes.size());
    HarvestNode& node = harvestNode(game, index);
    game.swingHit = true;
    node.shakeTimer = 0.23f;
    node.hitYaw = game.yaw;
    game.strikeCooldown = 0.12f;
    emitParticles(game, hitPoint, ore ? 0xFFDF77u : 0xFFBD68u, 13);
    emitSound(game, ore ? Sound::Clink : Sound::Hit);
    // Online the hit count, regrow timer and drop are left untouched here.
    if (game.online) {
        sendAction(game, "H", index);
        return;
    }
    const HarvestRules rules = harvestRules();
    node.hits += 1;
    if (node.hits < rules.hitsPerNode) {
        return;
    }
    node.regrowTimer = rules.regrowSeconds;
    node.hits = 0;
    // The drop counter doubles as the generator's state, so equal counters give equal drops.
    const auto state = lcgNext(static_cast<std::uint32_t>(game.dropCounter));
    game.dropCounter = static_cast<std::int32_t>(state);
    const float u = lcgUnit(state);
    // u is below 1, so both ends are included: for 1 to 3 VOX, u = 0.236 gives 1 + floor(0.708) =
    // 1.
    const std::int64_t amount =
        rules.leastVox +
        static_cast<std::int64_t>(std::floor(u * static_cast<float>(rules.mostVox - rules.leastVox + 1)));
    Vec3 spot = node.position;
    if (ore) {
        const Vec3 toTraveller =
            normalise(Vec3{game.position.x - node.position.x, 0.0f, game.position.z - node.position.z});
        // 0.83 is more than the ore radius of 0.66, so the drop lies outside the rock on the
        // Traveller's side.
        spot = node.position + toTraveller * 0.83f;
    }
    const Vec3 burst = node.position + Vec3{0.0f, ore ? 0.83f : 2.08f, 0.0f};
    addDrop(game, spot, amount);
    emitSound(game, Sound::Shatter);
    emitParticles(game, burst, ore ? 0xFF9328u : 0xFFAD50u, 29);
}

bool clearOfTrees(const GameState& game, Vec3 point, float radius)
{
    if (game.world != World::Timberfall || game.treeNodes.empty()) {
        return true;
    }
    const float reach = radius + harvestRules().trunkRadius;
    const float reachSquared = reach * reach;
    for (const HarvestNode& tree : game.treeNodes) {
        const float dx = point.x - tree.position.x;
        const float dz = point.z - tree.position.z;
        if (dx * dx + dz * dz < reachSquared) {
            return false;
        }
    }
    return true;
}

// A const object at namespace scope is local to its source file unless declared extern.
extern const WorldRules timberfallRules{
    .propsClear = clearOfTrees,
    .toolLands = harvestHit,
};

} // namespace talq
