// The pickaxe and energy stage of the general client checks: the pickaxe taken straight from
// the quick-select survives a save and load, swings on the primary button spending energy,
// never wears out and can be put away for the gravity hand; sprinting and jumping spend energy.

#include "verification/ClientChecks.h"

#include "constructs/SpatialQueries.h"
#include "gameplay/Items.h"
#include "gameplay/Step.h"
#include "gameplay/WalletFile.h"
#include "shell/Player.h"
#include "verification/RunFrame.h"

namespace talq {

// Drives one live player through a fixed input script and compares its game state after each
// stretch of simulated time. The steps share that state, so their order matters: the pickaxe must
// already be equipped and fully raised on entry, and later steps start from whatever position and
// energy the earlier ones left.
void runToolChecks(ClientRun& run)
{
    Player& player = run.player;
    GameState& game = player.gameState;
    std::ostream& report = run.report;

    writeCheck(report,
               game.wallet.equipped == pickaxeItem && game.shownItem == pickaxeItem && materialiseFade(game) == 0.0f &&
                   game.itemRaise == 1.0f,
               "Switch directly from axe to pickaxe");
    // Reads the wallet back from its own path into a separate object, so the comparison sees what
    // reached the file and not the copy in memory.
    Wallet saved;
    loadWallet(saved, game.wallet.path);
    writeCheck(report,
               saved.equipped == pickaxeItem && ownsHoldable(saved, axeItem) && saved.vox == game.wallet.vox &&
                   canEquip(saved, pickaxeItem) >= 0,
               "Pickaxe stays selected after saving and loading");

    turnWheel(player, 120);
    captureNamed(player, "first-pickaxe");
    float energy = game.energy;
    holdButton(player, false, 0.19f);
    captureNamed(player, "first-pickaxe-strike");
    writeCheck(report, game.useRecover > 0.0f && game.energy < energy, "Pickaxe swings on left mouse and uses energy");

    simulate(player, 0.46f);
    turnWheel(player, -120);
    holdButton(player, false, 0.17f);
    captureNamed(player, "pickaxe-swing");
    simulate(player, 0.46f);
    holdKey(player, VK_TAB, 0.45f);
    simulate(player, 0.32f);
    player.render();
    clickControl(player, pickaxeControl);
    simulate(player, 1.0f);
    writeCheck(report, game.wallet.equipped == pickaxeItem && game.itemRaise == 1.0f,
               "Selecting the same tool in the palm keeps it equipped");

    holdButton(player, false, 21.28f);
    simulate(player, 0.71f);
    // After the long hold, both the stored durability and the value from equippedDurability must
    // still be exactly 36, so a single point of wear fails the check.
    writeCheck(report,
               game.wallet.equipped == pickaxeItem && !cellsLow(game.wallet, pickaxeItem) &&
                   game.wallet.durability[pickaxeItem] == 36 && equippedDurability(game.wallet) == 36,
               "Sustained pickaxe swings never deplete durability");

    holdButton(player, true, 0.05f);
    simulate(player, 0.44f);
    player.render();
    clickControl(player, emptyHandControl);
    simulate(player, 0.85f);
    writeCheck(report, game.wallet.equipped == emptyHand, "Unload returns gravity");

    sendWindowMessage(player, WM_KEYDOWN, VK_SHIFT, 0);
    sendWindowMessage(player, WM_KEYDOWN, 'W', 0);
    simulate(player, 0.18f);
    sendWindowMessage(player, WM_KEYUP, 'W', 0);
    sendWindowMessage(player, WM_KEYUP, VK_SHIFT, 0);
    // Energy is held against a fixed 100 here, not an earlier sample; the z test makes sure the
    // keys really moved the player.
    writeCheck(report, game.energy < 100.0f && game.position.z > spawnPoint(World::Schematic).z + 1.0f,
               "Sprinting uses energy");

    // Sampled again because the sprint has already been paid for; with the older value the check
    // could pass without the jump costing anything.
    energy = game.energy;
    holdKey(player, VK_SPACE, 0.04f);
    simulate(player, 0.12f);
    writeCheck(report, game.energy < energy && game.position.y > 0.3f, "Jump uses energy");
}

} // namespace talq
