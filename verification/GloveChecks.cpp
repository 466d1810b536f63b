// The portal countdown, Timberfall and gravity glove stage of the general client checks: a
// portal to a free World costs nothing and closes after 30 s, Escape cancels a pending logout,
// arriving in Timberfall releases another World's uploaded geometry, and the empty hand lifts,
// drops and streams objects and coins only when aimed, crediting a pickup once. Also the two
// portal steps that later stages share.

#include "verification/ClientChecks.h"

#include "constructs/SpatialQueries.h"
#include "constructs/Tables.h"
#include "gameplay/CameraPose.h"
#include "gameplay/Portals.h"
#include "gameplay/Step.h"
#include "overlay/Overlay.h"
#include "shell/Player.h"
#include "verification/RunFrame.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace talq {
namespace {

// Drives the player with window messages and simulated time, then reports on the game state that
// results. summonPortalTo has to come before walkThroughPortal, which relies on an open portal
// straight ahead and simply holds W. runGloveChecks works on one GameState in a fixed order: the
// walk into Timberfall supplies the world for the object and coin steps, and the coin steps use a
// temporary wallet that is swapped out again at the end. openingValue turns the portal's open time
// into a build-up from 0 to 1, while lookAt and addTestVoxDrop set up aim and targets.
float openingValue(const GameState& game)
{
    return game.portal.open ? smoothstep01(std::clamp(game.portalOpenTime / 0.82f, 0.0f, 1.0f)) : 0.0f;
}

// One settled VOX coin of 1 lying in Timberfall at the point.
void addTestVoxDrop(GameState& game, Vec3 point)
{
    Drop drop;
    drop.constructId = constructIds[worldIndex(World::Timberfall)];
    drop.kind = -1;
    drop.serverId = 0;
    drop.amount = 1;
    drop.position = {point.x, 0.0f, point.z};
    Coin coin;
    coin.position = point;
    coin.value = 1;
    coin.age = 2.12f;
    coin.spinAngle = 0.0f;
    coin.spinSpeed = 0.0f;
    coin.seed = 54;
    coin.pull = 0.0f;
    drop.coins.push_back(coin);
    // Appending keeps call order, so the first coin placed is drops.front() and the last is
    // drops.back(); the pull checks depend on that.
    game.wallet.drops.push_back(std::move(drop));
}

// Turns the view from the camera's eye onto a point.
void lookAt(GameState& game, Vec3 point, bool keepYaw)
{
    const Vec3 d = point - cameraPose(game).eye;
    // The floor keeps the division below finite when the point coincides with the eye.
    const float length = std::max(vectorLength(d), 0.00001f);
    if (!keepYaw)
        game.yaw = std::atan2(d.x, d.z);
    // Positive pitch looks up. For d = (0, -1.5, 4) the length is about 4.27, giving yaw 0 and
    // pitch asin(-0.351), about -0.36 rad. The clamp keeps rounding from pushing asin out of its
    // domain.
    game.pitch = std::asin(std::clamp(d.y / length, -1.0f, 1.0f));
}

} // namespace

// Holds Tab briefly, clicks the world's card, then watches the portal build up. On return the
// portal should be open and fully formed, with the view left as it was, so a caller can walk
// straight in.
void summonPortalTo(ClientRun& run, World world)
{
    Player& player = run.player;
    GameState& game = player.gameState;
    sendWindowMessage(player, WM_KEYDOWN, VK_TAB, 0);
    simulate(player, 0.04f);
    sendWindowMessage(player, WM_KEYUP, VK_TAB, 0);
    simulate(player, 0.48f);
    player.render();
    clickControl(player, worldCardControl(world));
    player.render();
    awaitWorldBatch(run, world);
    simulate(player, 0.41f);
    const bool timberfall = world == World::Timberfall;
    if (timberfall)
        captureNamed(player, "first-cast");
    // Sampled before the build-up loop: the hand must already be offered while the portal is still
    // wholly unopened.
    writeCheck(run.report, game.summoning && portalOpenFade(game) == 0.0f && game.hands.offerBlend > 0.97f,
               "Palm charges before construction");
    // The 27 samples of 45 ms cover 1.215 s. The value may rest at 0 until the portal opens, but
    // any fall throws instead of writing a report line. Ending at exactly 1 needs an open time of
    // at least 0.82, so a portal timed in seconds must open within about the first 0.39 s.
    float last = 0.0f;
    for (int sample = 0; sample <= 26; ++sample) {
        for (const float dt : {0.016f, 0.016f, 0.013f})
            player.update(dt);
        const float value = openingValue(game);
        if (value < last)
            throw std::runtime_error("Portal build reversed");
        last = value;
        if (timberfall && sample == 13)
            captureNamed(player, "first-forming");
        if (timberfall && (sample == 3 || sample == 7 || sample == 17 || sample == 20))
            captureNamed(player, "first-cast-" + std::to_string(sample));
    }
    writeCheck(run.report, game.portal.open && game.portal.destination == world && last == 1.0f,
               "Open " + definitionOf(world).title);
}

void walkThroughPortal(ClientRun& run, World world)
{
    Player& player = run.player;
    sendWindowMessage(player, WM_KEYDOWN, 'W', 0);
    simulate(player, 1.16f);
    sendWindowMessage(player, WM_KEYUP, 'W', 0);
    simulate(player, 0.2f);
    const GameState& game = player.gameState;
    // The extra 0.2 s after W is released lets the arrival fade run out, since the check wants it
    // at exactly 0.
    writeCheck(run.report, game.world == world && !game.portal.open && materialiseFade(game) == 0.0f,
               "Walk through in first person to " + definitionOf(world).title);
}

void runGloveChecks(ClientRun& run)
{
    Player& player = run.player;
    GameState& game = player.gameState;
    std::ostream& report = run.report;

    enterWorld(game, World::Schematic);
    summonPortalTo(run, World::Timberfall);
    // Compares with 0 rather than an earlier reading, so this stage must be entered with an empty
    // balance.
    writeCheck(report, game.wallet.vox == 0, "Free destination preserves balance");
    captureNamed(player, "threshold");
    // The same 30.1 s, looked at once just before the portal's thirtieth second as well.
    const float beforeExpiry = 29.8f - game.portal.age;
    // With a portal age of 0.9 this runs 28.9 s to reach 29.8, and the second call runs the
    // remaining 1.2 s to pass 30. Sampling on both sides catches a portal that closes early as
    // well as one that stays open.
    simulate(player, beforeExpiry);
    const bool openUntilDue = game.portal.open && game.portal.age > 29.7f;
    simulate(player, 30.1f - beforeExpiry);
    writeCheck(report, openUntilDue && !game.portal.open && game.wallet.vox == 0, "30-second expiry");

    holdKey(player, VK_TAB, 0.04f);
    simulate(player, 0.41f);
    player.render();
    clickControl(player, idCardButton);
    simulate(player, 0.3f);
    holdKey(player, VK_ESCAPE, 0.04f);
    writeCheck(report, !game.summoning && !game.portal.open && player.overlay.uiMode == UiMode::Play,
               "Cancel a pending logout with Escape");

    // The Big Market's geometry is uploaded first, so that its release is what the check sees.
    const int market = prepareWorld(player, World::BigMarket);
    // Read before the walk, because the same count is expected to be 0 afterwards.
    const bool uploaded = market == 1 && player.graphics.batches[worldIndex(World::BigMarket)].count > 0;
    summonPortalTo(run, World::Timberfall);
    walkThroughPortal(run, World::Timberfall);
    captureNamed(player, "timberfall");
    writeCheck(report, uploaded && player.graphics.batches[worldIndex(World::BigMarket)].count == 0,
               "Discard inactive world geometry");

    // Returns to a known spot at rest, since the object and the coins below are placed relative to
    // this position.
    game.position = spawnPoint(World::Timberfall);
    game.velocity = {};
    writeCheck(report,
               definitionOf(World::Timberfall).bounds == 100 && game.treeNodes.size() == 48 &&
                   game.oreNodes.size() == 14,
               "Timberfall valley spans 100 m with 48 pines and 14 deposits");
    writeCheck(report, game.glove.gloveObjects.empty() && !game.glove.gloveHolding,
               "Timberfall has no hovering crystals or invisible targets");

    // Becomes index 0 below only because the list was empty, as just checked.
    game.glove.gloveObjects.push_back({game.position + Vec3{0.28f, 0.19f, 3.6f}, 0.0f});
    // Pressed while looking past the object the glove takes nothing; aimed at it, it lifts it.
    lookAt(game, game.glove.gloveObjects[0].position, false);
    // 0.6 rad is about 34 degrees, enough to turn the aim well off an object 3.6 ahead.
    game.yaw += 0.6f;
    sendWindowMessage(player, WM_LBUTTONDOWN, 0, 0);
    simulate(player, 0.1f);
    const bool tookUnaimed = game.glove.gloveHolding;
    sendWindowMessage(player, WM_LBUTTONUP, 0, 0);
    simulate(player, 0.1f);
    lookAt(game, game.glove.gloveObjects[0].position, false);
    const float energyBefore = game.energy;
    sendWindowMessage(player, WM_LBUTTONDOWN, 0, 0);
    simulate(player, 0.56f);
    captureNamed(player, "gravity-hold");
    writeCheck(report,
               !tookUnaimed && game.glove.gloveHolding && game.energy < 100.0f && game.energy < energyBefore &&
                   game.glove.gloveObjects[0].position.y > 0.4f,
               "Grab by aiming, energy spent");
    sendWindowMessage(player, WM_LBUTTONUP, 0, 0);
    // Taken before any more time is simulated, so it is the height the fall starts from.
    const Vec3 held = game.glove.gloveObjects[0].position;
    simulate(player, 0.9f);
    const Vec3 fallen = game.glove.gloveObjects[0].position;
    // A straight drop changes y alone and leaves the horizontal distance from the origin
    // identical, hence the exact comparison; sideways motion that alters that distance fails.
    writeCheck(report,
               !game.glove.gloveHolding && fallen.y < held.y &&
                   horizontalDistance(fallen, Vec3{}) == horizontalDistance(held, Vec3{}),
               "Release without throwing");
    game.glove.gloveObjects.clear();

    // Sets the run's wallet aside and starts an empty one with its own path but the same balance,
    // so the test drops and the credited coin stay out of the original.
    Wallet own = copyWallet(game.wallet);
    moveWallet(game.wallet, Wallet{});
    game.wallet.path = run.profile / "gravity.sav";
    game.wallet.vox = own.vox;
    const Vec3 p = game.position;
    // One coin lies 4 ahead along +z and its twin 4 behind. Only the first can be aimed at with
    // yaw 0, so the second shows whether unaimed coins stay put.
    addTestVoxDrop(game, {p.x, p.y + 0.055f, p.z + 4.0f});
    addTestVoxDrop(game, {p.x, p.y + 0.055f, p.z - 4.0f});

    game.yaw = 0.0f;
    // Yaw is kept at 0 and only pitch follows the coin, so a sideways offset of the eye cannot
    // turn the view.
    lookAt(game, game.wallet.drops.front().coins.front().position, true);
    sendWindowMessage(player, WM_LBUTTONDOWN, 0, 0);
    simulate(player, 0.225f);
    captureNamed(player, "gravity-pull");
    writeCheck(report,
               game.glove.gloveArmed && game.wallet.drops.front().coins.front().pull > 0.15f &&
                   game.wallet.drops.back().coins.front().pull == 0.0f && game.wallet.vox == own.vox,
               "Empty gravity hand lifts only aimed VOX without paying early");
    sendWindowMessage(player, WM_LBUTTONUP, 0, 0);
    simulate(player, 0.48f);
    writeCheck(report,
               !game.glove.gloveArmed && game.wallet.drops.front().coins.front().pull == 0.0f &&
                   game.wallet.vox == own.vox,
               "Letting go drops a distant cube");

    sendWindowMessage(player, WM_LBUTTONDOWN, 0, 0);
    simulate(player, 0.27f);
    captureNamed(player, "gravity-stream");
    // Waits up to 1.2 s more in 10 ms steps and stops at the first popup, so the button is
    // released right after the credit. If none appears, the balance check below fails.
    for (int i = 0; i < 120 && game.voxPopups.empty(); ++i)
        simulate(player, 0.01f);
    sendWindowMessage(player, WM_LBUTTONUP, 0, 0);
    simulate(player, 0.32f);
    captureNamed(player, "right-catch");
    simulate(player, 0.26f);
    captureNamed(player, "right-absorb");
    // One drop left means the aimed coin's drop was removed and the one behind was not collected.
    writeCheck(report,
               game.wallet.vox == own.vox + 1 && game.wallet.drops.size() == 1 && game.hands.gloveReadyBlend > 0.99f &&
                   game.hands.offerBlend == 0.0f,
               "One gravity pickup flows into the right hand");
    simulate(player, 1.14f);
    writeCheck(report,
               game.wallet.vox == own.vox + 1 && game.hands.gloveActiveBlend == 0.0f &&
                   game.hands.gloveReadyBlend == 0.0f && game.voxPopups.empty(),
               "Gravity releases and the pickup cannot be credited twice");
    // Puts the original wallet back, discarding the extra coin and the remaining test drop.
    moveWallet(game.wallet, std::move(own));
}

} // namespace talq
