// The second stage of the general client checks: right after the arrival in The Schematic, the
// fresh Traveller's kit, the arrival ease and its skip inputs, first person at every pitch, the
// HUD cube, Escape in play, occupancy, retired destinations, the three panels and the first
// equip and swing of the axe. Ends with the pickaxe chosen from the quick-select.

#include "verification/ClientChecks.h"

#include "gameplay/CameraPose.h"
#include "gameplay/Items.h"
#include "gameplay/Portals.h"
#include "gameplay/Step.h"
#include "overlay/Overlay.h"
#include "shell/Player.h"
#include "verification/RunFrame.h"

#include <cmath>

namespace talq {
namespace {

// The comparison is exact, so a fade that is merely close to zero counts as not yet being at the
// eyes.
bool atTheEyes(const GameState& game) { return ownFigureFade(game, eyePose(game)) == 0.0f; }

// Needs a wallet nothing has been earned into or equipped from, so it has to run before the other
// steps here. It writes the arrival timer and the view angles straight into the game state, and
// leaves the view level at yaw 0.
void kitAndArrival(ClientRun& run)
{
    Player& player = run.player;
    GameState& game = player.gameState;
    const Wallet& w = game.wallet;
    // A negative equipped value means an empty hand. Owning two tools while using one slot is what
    // shows that they share it.
    writeCheck(run.report,
               w.ownedModules == 0 && w.fittedModules == 0 && w.vox == 0 && w.equipped < 0 &&
                   ownsHoldable(w, axeItem) && ownsHoldable(w, pickaxeItem) && usedSlots(w) == 1,
               "Both starter tools share one slot, with no unearned VOX");
    captureNamed(player, "home");

    // Each pass rewinds the timer to an unfinished arrival, so Space, Escape and the left button
    // are tested separately and none profits from an earlier skip.
    for (int key = 0; key < 3; ++key) {
        game.materialiseTimer = 0.48f;
        writeCheck(run.report, std::fabs(materialiseFade(game) - 0.5f) <= 0.001f,
                   "Ease through the final second of arrival");
        if (key == 0)
            holdKey(player, VK_SPACE, 0.04f);
        else if (key == 1)
            holdKey(player, VK_ESCAPE, 0.04f);
        else {
            // No simulate call follows the two messages, so the check below reads the state they
            // leave behind themselves.
            sendWindowMessage(player, WM_LBUTTONDOWN, 0, 0);
            sendWindowMessage(player, WM_LBUTTONUP, 0, 0);
        }
        // The timer and the fade must be exactly zero, not just small. The primaryHeld term makes
        // sure the click that skipped the arrival does not stay behind as a held hand button.
        writeCheck(run.report,
                   game.materialiseTimer == 0.0f && materialiseFade(game) == 0.0f && atTheEyes(game) &&
                       player.primaryHeld == 0,
                   "Skipping arrival locks straight to eye level");
    }

    turnWheel(player, 120);
    captureNamed(player, "first-person");
    writeCheck(run.report,
               materialiseFade(game) == 0.0f && vectorLength(eyePose(game).eye - cameraPose(game).eye) < 0.001f,
               "Wheel up preserves first person");

    // Four yaws by five pitches give 20 views. One mismatch in any of them turns aligned false for
    // good, so the single check at the end covers the whole sweep.
    turnWheel(player, -120);
    bool aligned = materialiseFade(game) == 0.0f;
    for (const float yaw : {0.0f, 1.28f, -2.15f, 3.05f}) {
        for (const float pitch : {-1.46f, -0.42f, 0.0f, 0.85f, 1.46f}) {
            // The angles are set directly and both poses are computed at once, with no simulated
            // time in which one could catch up with the other.
            game.yaw = yaw;
            game.pitch = pitch;
            const Camera eye = eyePose(game);
            aligned = aligned && vectorLength(eye.eye - cameraPose(game).eye) <= 0.0001f &&
                      std::fabs(eye.yaw - yaw) <= 0.0001f && std::fabs(eye.pitch - pitch) <= 0.0001f &&
                      ownFigureFade(game, eye) == 0.0f;
        }
    }
    game.yaw = 0.0f;
    game.pitch = 0.0f;
    writeCheck(run.report, aligned, "Wheel down keeps the eyes and aim aligned at every pitch");
}

void hudAndWorld(ClientRun& run)
{
    Player& player = run.player;
    GameState& game = player.gameState;
    // Placed from the middle of the UI width so that it follows the window: at a uiWidth of 1160
    // its first value is 580 + 27 = 607.
    const HitRegion cube{player.graphics.uiWidth * 0.5f + 27.0f, 57.0f, 26.0f, 26.0f, 0};
    sendWindowMessage(player, WM_LBUTTONDOWN, MK_LBUTTON, controlPoint(player, cube));
    sendWindowMessage(player, WM_LBUTTONUP, 0, 0);
    simulate(player, 0.16f);
    // The timer must still be above 0.4 after 0.16 s, which shows that the click started it, while
    // primaryHeld at 0 shows that the press did not reach the hand.
    writeCheck(run.report, player.overlay.emblemTimer > 0.4f && player.primaryHeld == 0,
               "HUD cube responds without using the hand");

    simulate(player, 0.68f);
    // Turns to a fixed view and holds the left button for 0.32 s. Energy must be exactly 100
    // afterwards, so even a grab that failed but cost something would be noticed.
    game.yaw = 0.0776f;
    game.pitch = -0.365f;
    holdButton(player, false, 0.32f);
    writeCheck(run.report, game.glove.gloveObjects.empty() && !game.glove.gloveHolding && game.energy == 100.0f,
               "No gravity props or hidden grab targets in The Schematic");
    game.yaw = 0.0f;
    game.pitch = 0.0f;

    // With no panel open, Escape must neither change the UI mode nor ask to go home.
    holdKey(player, VK_ESCAPE, 0.04f);
    writeCheck(run.report, player.overlay.uiMode == UiMode::Play && !game.goHomeRequested, "Escape stays in the world");
    writeCheck(run.report,
               constructOccupancy(game, World::Schematic) == 1 && constructOccupancy(game, World::Timberfall) == 0 &&
                   placesPerConstruct(World::Schematic) == 2 && placesPerConstruct(World::BigMarket) == 2,
               "Population and capacity are distinct");
    // World 7 is tried again after 8, so a repeated request must be refused as well. The chain
    // stops at the first portal that is accepted.
    const bool retired = !placePortal(game, static_cast<World>(7), false) &&
                         !placePortal(game, static_cast<World>(8), false) &&
                         !placePortal(game, static_cast<World>(7), false);
    writeCheck(run.report, retired, "Retired destinations cannot be summoned");
}

// Escape closes each panel before the next input, so every panel is opened from play. The last
// one, the quick-select, is left open because axe() clicks in it.
void panels(ClientRun& run)
{
    Player& player = run.player;
    GameState& game = player.gameState;
    // The same opening is captured twice, at 0.235 s and at 0.235 + 0.225 = 0.46 s after the tap.
    holdKey(player, VK_TAB, 0.04f);
    simulate(player, 0.235f);
    captureNamed(player, "portal-fan");
    simulate(player, 0.225f);
    captureNamed(player, "portals");
    writeCheck(run.report, player.overlay.uiMode == UiMode::Destinations && listsEveryDestination(player),
               "All worlds and a logout portal");
    turnWheel(player, 120);
    writeCheck(run.report, materialiseFade(game) == 0.0f, "Scrolling a projection preserves the selected view");

    holdKey(player, VK_ESCAPE, 0.04f);
    // The length of the press picks the panel: 0.04 s on Tab gave the destinations above, 0.43 s
    // has to give the palm.
    holdKey(player, VK_TAB, 0.43f);
    simulate(player, 0.46f);
    captureNamed(player, "empty");
    writeCheck(run.report, player.overlay.uiMode == UiMode::Palm, "Hold Tab opens Traveller");

    holdKey(player, VK_ESCAPE, 0.04f);
    holdButton(player, true, 0.46f);
    simulate(player, 0.33f);
    player.render();
    writeCheck(run.report,
               player.overlay.uiMode == UiMode::Hands &&
                   panelListsExactly(player, {emptyHandControl, axeControl, pickaxeControl}),
               "Holding right offers both tools and an empty hand");

    holdKey(player, VK_ESCAPE, 0.04f);
    // Unlike Tab, the right button leads to the same Hands mode whether it is held for 0.46 s or
    // tapped for 0.05 s.
    holdButton(player, true, 0.05f);
    simulate(player, 0.47f);
    captureNamed(player, "weapons");
    writeCheck(run.report, player.overlay.uiMode == UiMode::Hands, "Tap right opens quick select");
}

void axe(ClientRun& run)
{
    Player& player = run.player;
    clickControl(player, axeControl);
    simulate(player, 0.214f);
    captureNamed(player, "forming-grip");
    simulate(player, 0.187f);
    captureNamed(player, "forming-axe");
    simulate(player, 0.449f);
    captureNamed(player, "axe");
    writeCheck(run.report, player.gameState.wallet.equipped == axeItem, "Default axe loaded");

    // One notch up and one down cancel out before the swing begins.
    turnWheel(player, 120);
    captureNamed(player, "first-axe");
    turnWheel(player, -120);
    // The swing is sampled at 0.103, 0.17, 0.21 and 0.33 s from the press, and the last wait
    // carries it to 0.70 s before the next input.
    holdButton(player, false, 0.103f);
    captureNamed(player, "windup");
    simulate(player, 0.067f);
    captureNamed(player, "swing");
    simulate(player, 0.04f);
    captureNamed(player, "contact");
    simulate(player, 0.12f);
    captureNamed(player, "recover");
    simulate(player, 0.37f);

    // A tap opens the quick-select again for the pickaxe, which then gets the same 0.85 s in total
    // as the axe had.
    holdButton(player, true, 0.05f);
    simulate(player, 0.44f);
    player.render();
    clickControl(player, pickaxeControl);
    simulate(player, 0.85f);
}

} // namespace

// The order matters: the kit check wants an untouched wallet, and axe() wants the panel that
// panels() leaves open.
void runArrivalChecks(ClientRun& run)
{
    kitAndArrival(run);
    hudAndWorld(run);
    panels(run);
    axe(run);
}

} // namespace talq
