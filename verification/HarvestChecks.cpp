// The harvest and mining stage of the general client checks: Timberfall's packaged harvest rules
// played through the real step. The axe fells a pine for a packaged yield, a pickup pulses once
// and rests, pine and ore regrow on the packaged timer, every deposit stands on rock, each tool
// keeps to its own node kind and reach, and the pickaxe removes parts without pay until the ore
// breaks and pays once.

#include "verification/ClientChecks.h"

#include "constructs/SpatialQueries.h"
#include "constructs/Tables.h"
#include "gameplay/Drops.h"
#include "gameplay/Items.h"
#include "gameplay/Timberfall.h"
#include "shell/Player.h"
#include "verification/RunFrame.h"

#include <cmath>
#include <numbers>

namespace talq {
namespace {

// VOX held plus VOX dropped but not yet collected.
std::int64_t totalVox(const Wallet& wallet)
{
    std::int64_t total = wallet.vox;
    for (const Drop& drop : wallet.drops)
        total += drop.amount;
    return total;
}

// Every ore node inside the room stands within an obstacle of its grid cell.
bool depositsOnRock(const std::vector<HarvestNode>& ores)
{
    const float half = static_cast<float>(definitionOf(World::Timberfall).bounds) * 0.5f - 0.32f;
    for (const HarvestNode& node : ores) {
        const Vec3 p = node.position;
        if (std::fabs(p.x) > half || std::fabs(p.z) > half)
            continue;
        bool onRock = false;
        for (const Obstacle& o : obstaclesAt(World::Timberfall, p))
            onRock = onRock || std::hypot(p.x - o.x, p.z - o.z) < o.radius + 0.32f;
        if (!onRock)
            return false;
    }
    return true;
}

void standAt(GameState& game, Vec3 point)
{
    game.position = point;
    game.velocity = {};
}

} // namespace

void runHarvestChecks(ClientRun& run)
{
    Player& player = run.player;
    GameState& game = player.gameState;
    std::ostream& report = run.report;
    const HarvestRules rules = harvestRules();
    constexpr float strikeSeconds = 0.65f;
    auto strike = [&] {
        holdButton(player, false, 0.05f);
        simulate(player, strikeSeconds - 0.05f);
    };
    // A regrowth timer set to the packaged time by the blow of a strike begun at struckAt, and run
    // down with the clock since: neither shorter nor longer.
    auto onHarvestTimer = [&](float timer, float struckAt) {
        const float sinceStrike = game.totalTime - struckAt;
        return timer + sinceStrike >= rules.regrowSeconds - 0.01f &&
               timer + sinceStrike <= rules.regrowSeconds + strikeSeconds + 0.01f;
    };

    game.position = game.treeNodes.at(0).position + Vec3{0.0f, 0.0f, 2.2f};
    game.yaw = pi;
    game.pitch = 0.0f;
    holdButton(player, true, 0.05f);
    simulate(player, 0.4f);
    player.render();
    clickControl(player, axeControl);
    simulate(player, 0.81f);
    // The felled pine's coins burst towards the Traveller, who may catch them before the checks
    // look; the yield is therefore read as the VOX held plus dropped that the felling added.
    const std::int64_t standing = totalVox(game.wallet);
    float treeStruckAt = 0.0f;
    for (std::int32_t i = 0; i < rules.hitsPerNode; ++i) {
        treeStruckAt = game.totalTime;
        strike();
    }
    const std::int64_t felled = totalVox(game.wallet) - standing;
    writeCheck(report, game.treeNodes[0].regrowTimer > 0.0f && felled > 0 && game.wallet.durability[axeItem] == 36,
               "Harvest with infinite axe");
    writeCheck(report, felled >= rules.leastVox && felled <= rules.mostVox, "Yield follows the packaged harvest rules");

    const Vec3 coin = game.wallet.drops.empty() || game.wallet.drops.front().coins.empty()
                          ? game.position
                          : game.wallet.drops.front().coins.front().position;
    game.position = {coin.x, 0.0f, coin.z};
    simulate(player, 0.72f);
    writeCheck(report, game.wallet.vox >= 1, "Collect happy VOX");

    const std::int64_t before = game.wallet.vox;
    awardVox(game, 1, game.position);
    awardVox(game, 1, game.position);
    simulate(player, 0.13f);
    captureNamed(player, "pickup");
    writeCheck(report, game.wallet.vox == before + 2 && voxPulse(game) > 0.1f && game.voxPulseCount >= 1,
               "Separate pulse for consecutive VOX");
    simulate(player, 2.0f);
    writeCheck(report, game.voxPulseCount == 0 && game.voxPulseTimer == 0.0f, "Balance comes to rest");

    const float regrow = game.treeNodes[0].regrowTimer;
    writeCheck(report, regrow > 0.0f && regrow < rules.regrowSeconds && onHarvestTimer(regrow, treeStruckAt),
               "Tree uses the packaged regrowth timer");
    simulate(player, regrow + 0.1f);
    writeCheck(report, game.treeNodes[0].regrowTimer == 0.0f, "Tree regrows after harvest");
    writeCheck(report,
               definitionOf(World::Timberfall).deposits.size() == game.oreNodes.size() && depositsOnRock(game.oreNodes),
               "All amber ore deposits have solid rock bases");

    const Vec3 ore = game.oreNodes.at(0).position;
    standAt(game, ore + Vec3{0.0f, 0.0f, 2.85f});
    game.yaw = pi;
    game.pitch = -0.24f;
    holdButton(player, false, 0.05f);
    simulate(player, 0.61f);
    writeCheck(report, game.oreNodes[0].hits == 0 && game.oreNodes[0].regrowTimer == 0.0f, "Axe cannot mine ore");

    holdKey(player, VK_TAB, 0.46f);
    simulate(player, 0.41f);
    player.render();
    clickControl(player, pickaxeControl);
    simulate(player, 0.85f);
    game.position = game.treeNodes[0].position + Vec3{0.0f, 0.0f, 2.2f};
    strike();
    writeCheck(report, game.wallet.equipped == pickaxeItem && game.treeNodes[0].hits == 0,
               "Pickaxe selected in palm cannot cut a tree");
    // Out of reach 0.2 m beyond it; the ore is the pickaxe's target 0.1 m within it.
    game.position = ore + Vec3{0.0f, 0.0f, rules.reach - 0.1f};
    const bool reachedWithin = harvestTarget(game, pickaxeItem) == static_cast<std::int32_t>(game.treeNodes.size());
    game.position = ore + Vec3{0.0f, 0.0f, rules.reach + 0.2f};
    strike();
    writeCheck(report, reachedWithin && game.oreNodes[0].hits == 0, "Pickaxe respects harvest reach");

    game.position = ore + Vec3{0.0f, 0.0f, 2.85f};
    turnWheel(player, 120);
    captureNamed(player, "mining");
    const std::int64_t voxBefore = game.wallet.vox;
    const std::int64_t t0 = totalVox(game.wallet);
    holdButton(player, false, 0.1f);
    writeCheck(report, game.oreNodes[0].hits == 0, "Pickaxe windup does not mine early");
    simulate(player, 0.118f);
    captureNamed(player, "mining-impact");
    simulate(player, 0.43f);
    writeCheck(report, game.oreNodes[0].hits == 1 && totalVox(game.wallet) == t0,
               "One pickaxe strike removes one part without payout");
    float oreStruckAt = 0.0f;
    for (std::int32_t i = 1; i < rules.hitsPerNode; ++i) {
        oreStruckAt = game.totalTime;
        strike();
    }
    const std::int64_t t1 = totalVox(game.wallet);
    writeCheck(report,
               game.oreNodes[0].regrowTimer > 0.0f && game.oreNodes[0].hits == 0 && t1 - t0 >= rules.leastVox &&
                   t1 - t0 <= rules.mostVox && game.wallet.durability[pickaxeItem] == 36,
               "Ore breaks once for the packaged VOX yield with no wear");
    captureNamed(player, "mined");
    holdButton(player, false, 0.7f);
    writeCheck(report, totalVox(game.wallet) == t1, "Depleted ore cannot pay twice");

    simulate(player, 1.25f);
    if (game.wallet.vox == voxBefore && !game.wallet.drops.empty() && !game.wallet.drops.back().coins.empty()) {
        const Vec3 last = game.wallet.drops.back().coins.front().position;
        game.position = {last.x, 0.0f, last.z};
        simulate(player, 0.12f);
    }
    writeCheck(report, game.wallet.vox > voxBefore && totalVox(game.wallet) == t1,
               "Mining drops enter the same VOX wallet");

    standAt(game, ore + Vec3{0.0f, 0.0f, 2.85f});
    const std::int32_t oreTarget = static_cast<std::int32_t>(game.treeNodes.size());
    const float due = game.oreNodes[0].regrowTimer;
    const bool timed = onHarvestTimer(due, oreStruckAt);
    // The same wait, looked at once shortly before the timer runs out as well.
    simulate(player, due - 0.2f);
    const bool depletedUntilDue = game.oreNodes[0].regrowTimer > 0.0f && harvestTarget(game, pickaxeItem) != oreTarget;
    simulate(player, 0.3f);
    writeCheck(report,
               timed && depletedUntilDue && game.oreNodes[0].regrowTimer == 0.0f &&
                   harvestTarget(game, pickaxeItem) == oreTarget,
               "The ore replenishes on the harvest timer");

    turnWheel(player, -120);
    standAt(game, spawnPoint(World::Timberfall));
    game.yaw = 0.0f;
    game.pitch = 0.0f;
    holdButton(player, true, 0.05f);
    simulate(player, 0.45f);
    player.render();
    clickControl(player, emptyHandControl);
    simulate(player, 0.54f);
}

} // namespace talq
