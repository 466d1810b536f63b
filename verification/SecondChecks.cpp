// The second Traveller, shield and window sizes stage of the general client checks: a Male
// Traveller created on a fresh profile inside the run's folder has its own empty inventory, the
// shield waits at zero energy and draws energy when it recharges, the client survives a compact
// resize with the palm inventory open and a wide one after it, and first person stays on across
// a portal.

#include "verification/ClientChecks.h"

#include "gameplay/Items.h"
#include "gameplay/Portals.h"
#include "gameplay/Step.h"
#include "overlay/Overlay.h"
#include "shell/Player.h"
#include "traveller/TravellerRecords.h"
#include "verification/RunFrame.h"

namespace talq {

void runSecondChecks(ClientRun& run)
{
    Player& player = run.player;
    GameState& game = player.gameState;
    std::ostream& report = run.report;

    run.profile /= "second";
    TravellerProfile blank;
    blank.travellerNumber.clear();
    blank.traveller = Traveller{};
    blank.adopted = 0;
    player.profile = std::move(blank);
    moveWallet(game.wallet, Wallet{});
    player.useProfileDirectory(run.profile);

    player.setUiMode(UiMode::IdCard);
    player.handleIdCardInput(21);
    simulate(player, 1.36f);
    writeCheck(report, decodeAppearance(player.editedAvatar.traveller.appearanceCode).model == 1, "Male Traveller");
    captureNamed(player, "male");
    checkTexturedModel(run, 1);
    player.handleIdCardInput(1);
    confirmIdentity(run, "Nova");
    writeCheck(report,
               game.wallet.vox == 0 && game.wallet.ownedModules == 0 && ownsHoldable(game.wallet, axeItem) &&
                   ownsHoldable(game.wallet, pickaxeItem),
               "Second Traveller starts with independent inventory");

    game.energy = 0.0f;
    game.shield = 11.0f;
    game.energyRegenDelay = 0.7f;
    simulate(player, 0.2f);
    writeCheck(report, game.shield == 11.0f, "Shield pauses at zero energy");
    game.energy = 30.0f;
    game.energyRegenDelay = 0.6f;
    simulate(player, 0.1f);
    writeCheck(report, game.shield > 11.0f && game.energy < 30.0f, "Shield recharge uses energy");

    enterWorld(game, World::Schematic);
    holdKey(player, VK_TAB, 0.45f);
    simulate(player, 0.4f);
    player.pendingWidth = 1024;
    player.pendingHeight = 768;
    captureNamed(player, "compact");
    writeCheck(report,
               player.graphics.clientWidth == 1024 && player.graphics.clientHeight == 768 &&
                   player.overlay.uiMode == UiMode::Palm,
               "Resize with open inventory");
    clickControl(player, pickaxeControl);
    simulate(player, 0.83f);
    turnWheel(player, 120);
    captureNamed(player, "compact-pickaxe");
    holdButton(player, false, 0.196f);
    captureNamed(player, "compact-pickaxe-strike");
    simulate(player, 0.41f);
    holdButton(player, true, 0.05f);
    simulate(player, 0.42f);
    player.render();
    clickControl(player, emptyHandControl);
    simulate(player, 0.72f);
    turnWheel(player, -120);

    player.pendingWidth = 1440;
    player.pendingHeight = 720;
    player.render();
    writeCheck(report, player.graphics.clientWidth == 1440 && player.graphics.clientHeight == 720,
               "Wide window and HUD");

    enterWorld(game, World::Schematic);
    turnWheel(player, 120);
    summonPortalTo(run, World::Timberfall);
    sendWindowMessage(player, WM_KEYDOWN, 'W', 0);
    simulate(player, 1.16f);
    sendWindowMessage(player, WM_KEYUP, 'W', 0);
    simulate(player, 0.2f);
    writeCheck(report,
               game.world == World::Timberfall && materialiseFade(game) == 0.0f && game.glove.gloveObjects.empty(),
               "First person persists across a portal with no hidden pickup");
    turnWheel(player, -120);
    enterWorld(game, World::Schematic);
}

} // namespace talq
