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
#include <optional>
#include <stdexcept>
#include <utility>

namespace talq {
namespace {

// Continues a client session already in progress, driving it with keys, clicks and drags and
// checking the game state after each step. Controls are found through the hit regions of the last
// rendered overlay, so a state change has to be rendered before the next lookup. runRevisitChecks
// goes from the market through the module slots, the sorter and the saved wallet to the logout
// portal, and each stage depends on the state left by the one before. It ends with the client
// marked as running again.
constexpr std::array<const char*, 7> slotNames = {"Head", "Body", "Left arm", "Right arm", "Legs", "Back", "Belt"};

void openLogoutPortal(Player& player)
{
    holdKey(player, VK_TAB, 0.04f);
    simulate(player, 0.46f);
    // Refreshes the hit regions so that the ID card button can be found.
    player.render();
    clickControl(player, idCardButton);
    // Time for the portal to open; both callers use it straight afterwards.
    simulate(player, 1.86f);
}

// Whether the last rendered palm shows the cell of item a left of the cell of item b; none while
// either is not shown.
std::optional<bool> shownLeftOf(const Player& player, std::int32_t a, std::int32_t b)
{
    const auto& regions = player.overlay.hitRegions;
    const auto cellOf = [&](std::int32_t item) {
        return std::find_if(regions.begin(), regions.end(),
                            [&](const HitRegion& r) { return r.id == itemControl(item); });
    };
    const auto first = cellOf(a);
    const auto second = cellOf(b);
    if (first == regions.end() || second == regions.end())
        return std::nullopt;
    // Only x is compared, which gives the order as long as both cells stand in one row.
    return first->x < second->x;
}

// Two weapons whose names sort against their codes, so that sorting by name swaps their cells.
std::pair<std::int32_t, std::int32_t> weaponsOutOfNameOrder()
{
    // Takes the first pair with a below b in code but after b by name. The caller relies on this
    // order: a comes first when sorted by code and second when sorted by name.
    for (std::int32_t a = 0; a < static_cast<std::int32_t>(offerCount); ++a)
        for (std::int32_t b = a + 1; b < static_cast<std::int32_t>(offerCount); ++b)
            if (isWeapon(a) && isWeapon(b) && palmNameBefore(b, a))
                return {a, b};
    throw std::runtime_error("No two weapons out of name order");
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
    // Several regions may carry the same id; lastMatch takes the one added last. The search from
    // the back cannot fail, because first was found above.
    const HitRegion& target = lastMatch ? *std::find_if(regions.rbegin(), regions.rend(), carries(targetId)) : *first;
    // Both points are worked out before any message is sent, since handling a message may change
    // the list that source and target refer to.
    const LPARAM from = controlPoint(player, *source);
    const LPARAM to = controlPoint(player, target);
    sendWindowMessage(player, WM_LBUTTONDOWN, MK_LBUTTON, from);
    sendWindowMessage(player, WM_MOUSEMOVE, MK_LBUTTON, to);
    sendWindowMessage(player, WM_LBUTTONUP, 0, to);
    // Brings the hit regions up to date for whatever the caller looks up next.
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

    // Puts the traveller back at the spawn point after the market sequence, for a known view in
    // the captures.
    game.position = marketSpawn;
    game.yaw = 0.0f;
    game.pitch = 0.0f;
    // Held for 0.53 s, against the 0.04 s tap that openLogoutPortal uses; the drags below need the
    // palm it brings up.
    holdKey(player, VK_TAB, 0.53f);
    simulate(player, 0.41f);
    captureNamed(player, "kit");
    dragControl(player, palmCellControl(surveyVisor), moduleSlotControl(shellArmour), false);
    // Tests the whole mask against zero, so no module may be fitted when this stage begins.
    writeCheck(report, game.wallet.fittedModules == 0, "Wrong slot refused");
    for (std::int32_t k = 0; k < moduleCount; ++k) {
        // The module code names the cell, the slot and the entry in slotNames, so that array must
        // keep the order of the codes.
        dragControl(player, palmCellControl(k), moduleSlotControl(k), true);
        writeCheck(report, isUpgradeInstalled(game.wallet, k),
                   std::string("Drag to ") + slotNames[static_cast<std::size_t>(k)]);
    }
    captureNamed(player, "equipped");
    // With every module fitted the palm holds only weapons: for the toggle, it holds two whose
    // cells the sort swaps.
    const auto [early, late] = weaponsOutOfNameOrder();
    const std::uint32_t weapons = game.wallet.weapons;
    // Replaces the owned weapons for the test only; the real set is put back before the inventory
    // is checked against the file.
    game.wallet.weapons = weaponBit(early) | weaponBit(late);
    player.render();
    // Has to be read before the toggle is clicked, as it shows the order by code.
    const std::optional<bool> byCode = shownLeftOf(player, early, late);
    clickControl(player, sortToggleControl);
    player.render();
    const std::optional<bool> byName = shownLeftOf(player, early, late);
    game.wallet.weapons = weapons;
    player.render();
    // Comparing the optionals with true and false also fails the check when either cell was not
    // shown.
    writeCheck(report, game.wallet.sortPalm && byCode == true && byName == false, "Sorter enabled");
    clickControl(player, moduleSlotControl(surveyVisor));
    writeCheck(report, !isUpgradeInstalled(game.wallet, surveyVisor), "Remove visor");
    player.render();
    // Fits the visor again, so that the saved wallet is expected to hold the full set.
    dragControl(player, palmCellControl(surveyVisor), moduleSlotControl(surveyVisor), false);
    // A fresh wallet, so the values checked come from loading the file and not from the live game.
    Wallet saved;
    loadWallet(saved, game.wallet.path);
    writeCheck(report,
               saved.palmCapacity == 9 && saved.ownedModules == 127 && saved.fittedModules == 127 &&
                   saved.vox == game.wallet.vox,
               "Inventory round trip");

    holdKey(player, VK_ESCAPE, 0.04f);
    // Position, speed and view are all reset, so the walk through the next portal starts from a
    // known place and at rest.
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
    // Escape must close the portal and leave play mode as it was, which is why the portal is
    // opened a second time below.
    holdKey(player, VK_ESCAPE, 0.04f);
    writeCheck(report, !game.portal.open && player.overlay.uiMode == UiMode::Play,
               "Dismiss a live exit without logging out");
    openLogoutPortal(player);
    sendWindowMessage(player, WM_KEYDOWN, 'W', 0);
    // Walks on for a fixed 1.25 s; the check then looks for the ID card, so the crossing has to
    // happen within that time.
    simulate(player, 1.25f);
    sendWindowMessage(player, WM_KEYUP, 'W', 0);
    writeCheck(report,
               player.overlay.uiMode == UiMode::IdCard && player.editedAvatar.profileSet && player.profile.adopted,
               "Cross the logout portal to return to Traveller ID");
    player.render();
    clickIdControl(run, cardQuit);
    writeCheck(report, player.running == 0 && player.profile.adopted, "Quit preserves saved ID");
    // Quitting cleared the flag; it is set again so that the client still counts as running when
    // this stage returns.
    player.running = 1;
}

} // namespace talq
