// "--verify", "--smoke" and "--verify-market FILE": the client played in test mode through its
// story, stage by stage. This file holds the run's opening, its order of stages and the steps
// that several stages share.

#include "verification/ClientChecks.h"

#include "constructs/SpatialQueries.h"
#include "constructs/Tables.h"
#include "gameplay/Interaction.h"
#include "gameplay/Market.h"
#include "gameplay/Portals.h"
#include "shell/Player.h"
#include "verification/RunFrame.h"
#include "verification/Verification.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace talq {
namespace {

constexpr float eyeHeight = 1.57f;

} // namespace

void awaitWorldBatch(ClientRun& run, World world)
{
    const int result = prepareWorld(run.player, world);
    writeCheck(run.report, result == 1, "Loaded " + definitionOf(world).title);
}

void aimAtTarget(ClientRun& run, const InteractionTarget& target)
{
    GameState& game = run.player.gameState;
    const Vec3 eye = game.position + Vec3{0.0f, eyeHeight, 0.0f};
    const Vec3 d = target.position - eye;
    // The floor avoids a division by zero when the target is at the eye; both angles then come out
    // as 0.
    const float length = std::max(vectorLength(d), 0.00001f);
    // Yaw 0 looks along +z and grows towards +x, hence x before z: a target straight along +x
    // gives a quarter turn.
    game.yaw = std::atan2(d.x / length, d.z / length);
    // Rounding can push the ratio just past 1, where asin would return NaN.
    game.pitch = std::asin(std::clamp(d.y / length, -1.0f, 1.0f));
    const InteractionTarget found = findTarget(game);
    writeCheck(run.report,
               found.kind == target.kind && found.index == target.index &&
                   vectorLength(found.position - target.position) <= 0.01f,
               "Target the reader on the glass");
}

void pressPrimary(Player& player) { sendWindowMessage(player, WM_LBUTTONDOWN, 0, 0); }
void releasePrimary(Player& player) { sendWindowMessage(player, WM_LBUTTONUP, 0, 0); }

void pressLiftButton(ClientRun& run, std::int32_t button)
{
    GameState& game = run.player.gameState;
    const std::int32_t car = marketLiftAt(game);
    // Outside a lift car there is nothing to press, so the step is recorded as failed under the
    // aiming check's text and no button goes down.
    if (car < 0) {
        writeCheck(run.report, false, "Target the reader on the glass");
        return;
    }
    // The target is built from the Traveller's present height, so this works wherever the car has
    // stopped.
    aimAtTarget(run, liftButtonTarget(TargetKind::LiftButton, car, game.position.y, button));
    pressPrimary(run.player);
    simulate(run.player, 0.85f);
    releasePrimary(run.player);
}

void inspectOffer(ClientRun& run, std::int32_t offer)
{
    const ConstructDefinition& market = definitionOf(World::BigMarket);
    // An offer or shop index out of range throws here, before the Traveller is moved.
    const ShopOffer& item = market.offers.at(static_cast<std::size_t>(offer));
    const MarketShop& shop = market.hall.shops.at(static_cast<std::size_t>(item.shop));
    const InteractionTarget target = shopTarget(offer);
    // The side of the hall decides where to stand and which way to face: a target at z = 10 is
    // viewed from 8.64 at yaw 0, one at z = -10 from -8.64 at yaw pi.
    const bool plusZ = shop.position.z > 0.0f;
    // With the feet 1.08 below the target, the eye is 1.57 - 1.08 = 0.49 above it, so the aim
    // tilts slightly down.
    const Vec3 spot{target.position.x, target.position.y - 1.08f, target.position.z + (plusZ ? -1.36f : 1.36f)};
    placeTraveller(run.player, spot, plusZ ? 0.0f : pi, 0.0f);
    // Must follow the placement, because the angles are computed from the new position.
    aimAtTarget(run, target);
    const GameState& game = run.player.gameState;
    const InteractionTarget found = findTarget(game);
    writeCheck(run.report,
               found.kind == TargetKind::ShopOffer && found.index == offer &&
                   isSpotFree(World::BigMarket, game.position, 0.32f),
               "Inspect " + item.name + " at " + shop.name);
}

// Mode 1 runs the Big Market sequence alone; other values run the whole story. Both begin with the
// hand checks.
void runClientChecks(Player& player, int mode)
{
    const bool marketMode = mode == 1;
    createFolder("captures");
    std::ofstream report =
        openReport(marketMode ? "build/market-verified.md" : "build/verified.md", "# TALQ client checks\n\n");
    // Holds references to the player and to the local report stream, so it must not be kept beyond
    // this call.
    ClientRun run{player, report, profileFolder("test-%lu-%llu", "build"), marketMode};
    player.create(true);
    player.active = 1;

    // A separate state, so the hand checks do not start from the player's own game.
    GameState handState;
    enterWorld(handState, World::Schematic);
    handState.shownItem = -1;
    handState.itemRaise = 0.0f;
    runHandChecks(run, handState);

    if (marketMode) {
        // The profile folder is chosen before the arrival, and the World's geometry is awaited
        // before any time is simulated.
        player.useProfileDirectory(run.profile);
        arriveInWorld(player.gameState, World::BigMarket);
        player.setUiMode(UiMode::Play);
        awaitWorldBatch(run, World::BigMarket);
        simulate(player, 0.46f);
        runMarketChecks(run);
        return;
    }

    // The stages share one player and start from what the stage before left behind, such as the
    // pickaxe chosen at the end of the arrival checks, so they cannot be reordered freely.
    runStartChecks(run);
    runArrivalChecks(run);
    runToolChecks(run);
    runGloveChecks(run);
    runHarvestChecks(run);
    runRevisitChecks(run);
    runSecondChecks(run);
    runLimbChecks(run);
    runTraversalChecks(run);
    writeReportText(report, "\nCompleted\n");
}

} // namespace talq
