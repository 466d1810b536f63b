// The Big Market revisit, palm inventory and logout stage of the general client checks: the Big
// Market sequence once more, module slots by dragging, the sorter and the visor, a reload of the
// wallet file, and the logout portal at home, dismissed and then crossed back to the ID card.

#include "verification/ClientChecks.h"

#include "constructs/Tables.h"
#include "gameplay/Items.h"
#include "gameplay/WalletFile.h"
#include "overlay/IdCard.h"
#include "overlay/Overlay.h"
#include "shell/Player.h"
#include "verification/RunFrame.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace talq {
namespace {

constexpr std::array<const char*, 7> slotNames = {"Head", "Body", "Left arm", "Right arm", "Legs", "Back", "Belt"};

void openLogoutPortal(Player& player)
{
    holdKey(player, VK_TAB, 0.04f);
    simulate(player, 0.46f);
    player.render();
    clickControl(player, idCardButton);
    simulate(player, 1.86f);
}

// The sorter orders the palm by name. With the Portal relay and the Survey visor stowed, whose
// order by position is visor first, the relay's cell must be drawn left of the visor's; both are
// fitted again afterwards.
bool palmSortedByName(Player& player)
{
    clickControl(player, moduleSlotControl(portalRelay));
    player.render();
    clickControl(player, moduleSlotControl(surveyVisor));
    player.render();
    const auto& regions = player.overlay.hitRegions;
    const auto cell = [&](std::int32_t module) {
        return std::find_if(regions.begin(), regions.end(),
                            [&](const HitRegion& r) { return r.id == palmCellControl(module); });
    };
    const auto relay = cell(portalRelay);
    const auto visor = cell(surveyVisor);
    const bool sorted = relay != regions.end() && visor != regions.end() && relay->x < visor->x;
    dragControl(player, palmCellControl(portalRelay), moduleSlotControl(portalRelay), true);
    dragControl(player, palmCellControl(surveyVisor), moduleSlotControl(surveyVisor), true);
    const Wallet& wallet = player.gameState.wallet;
    return sorted && isUpgradeInstalled(wallet, portalRelay) && isUpgradeInstalled(wallet, surveyVisor);
}

} // namespace

void dragControl(Player& player, int sourceId, int targetId, bool lastMatch)
{
    const auto& regions = player.overlay.hitRegions;
    const auto carries = [](int id) { return [id](const HitRegion& r) { return r.id == id; }; };
    const auto source = std::find_if(regions.begin(), regions.end(), carries(sourceId));
    if (source == regions.end())
        throw std::runtime_error("Missing projection " + std::to_string(sourceId));
    const auto first = std::find_if(regions.begin(), regions.end(), carries(targetId));
    if (first == regions.end())
        throw std::runtime_error("Missing projection " + std::to_string(targetId));
    const HitRegion& target = lastMatch ? *std::find_if(regions.rbegin(), regions.rend(), carries(targetId)) : *first;
    const LPARAM from = controlPoint(player, *source);
    const LPARAM to = controlPoint(player, target);
    sendWindowMessage(player, WM_LBUTTONDOWN, MK_LBUTTON, from);
    sendWindowMessage(player, WM_MOUSEMOVE, MK_LBUTTON, to);
    sendWindowMessage(player, WM_LBUTTONUP, 0, to);
    player.render();
}

void runRevisitChecks(ClientRun& run)
{
    Player& player = run.player;
    GameState& game = player.gameState;
    std::ostream& report = run.report;
    const Vec3 marketSpawn = definitionOf(World::BigMarket).spawn;

    summonPortalTo(run, World::BigMarket);
    walkThroughPortal(run, World::BigMarket);
    runMarketChecks(run);

    game.position = marketSpawn;
    game.yaw = 0.0f;
    game.pitch = 0.0f;
    holdKey(player, VK_TAB, 0.53f);
    simulate(player, 0.41f);
    captureNamed(player, "kit");
    dragControl(player, palmCellControl(surveyVisor), moduleSlotControl(shellArmour), false);
    writeCheck(report, game.wallet.fittedModules == 0, "Wrong slot refused");
    for (std::int32_t k = 0; k < moduleCount; ++k) {
        dragControl(player, palmCellControl(k), moduleSlotControl(k), true);
        writeCheck(report, isUpgradeInstalled(game.wallet, k),
                   std::string("Drag to ") + slotNames[static_cast<std::size_t>(k)]);
    }
    captureNamed(player, "equipped");
    clickControl(player, sortToggleControl);
    writeCheck(report, game.wallet.sortPalm && palmSortedByName(player), "Sorter enabled");
    clickControl(player, moduleSlotControl(surveyVisor));
    writeCheck(report, !isUpgradeInstalled(game.wallet, surveyVisor), "Remove visor");
    player.render();
    dragControl(player, palmCellControl(surveyVisor), moduleSlotControl(surveyVisor), false);
    Wallet saved;
    loadWallet(saved, game.wallet.path);
    writeCheck(report,
               saved.palmCapacity == 9 && saved.ownedModules == 127 && saved.fittedModules == 127 &&
                   saved.vox == game.wallet.vox,
               "Inventory round trip");

    holdKey(player, VK_ESCAPE, 0.04f);
    game.position = marketSpawn;
    game.velocity = {};
    game.yaw = 0.0f;
    game.pitch = 0.0f;
    summonPortalTo(run, World::Schematic);
    walkThroughPortal(run, World::Schematic);
    simulate(player, 0.8f);

    openLogoutPortal(player);
    captureNamed(player, "logout");
    writeCheck(report, game.portal.leadsHome && game.portal.open && player.overlay.uiMode == UiMode::Play,
               "Logout opens a physical exit even at home");
    holdKey(player, VK_ESCAPE, 0.04f);
    writeCheck(report, !game.portal.open && player.overlay.uiMode == UiMode::Play,
               "Dismiss a live exit without logging out");
    openLogoutPortal(player);
    sendWindowMessage(player, WM_KEYDOWN, 'W', 0);
    simulate(player, 1.25f);
    sendWindowMessage(player, WM_KEYUP, 'W', 0);
    writeCheck(report,
               player.overlay.uiMode == UiMode::IdCard && player.editedAvatar.profileSet && player.profile.adopted,
               "Cross the logout portal to return to Traveller ID");
    player.render();
    clickIdControl(run, cardQuit);
    writeCheck(report, player.running == 0 && player.profile.adopted, "Quit preserves saved ID");
    player.running = 1;
}

} // namespace talq
