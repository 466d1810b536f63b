// The Big Market sequence of the client checks: the covered hall, both glass lifts, the four
// stairways, portals on two floors, and every offer bought through the hand pads, with the
// refusals, cancellations, an online checkout that waits for the server and a refused save.

#include "verification/ClientChecks.h"

#include "constructs/Tables.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/Market.h"
#include "gameplay/Portals.h"
#include "gameplay/WalletFile.h"
#include "geometry/ItemKinds.h"
#include "overlay/Overlay.h"
#include "shell/Player.h"
#include "verification/RunFrame.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

namespace talq {
namespace {

// Plays the market scene with simulated keys, mouse and frames, and compares the game state with
// expected values after each step. The two phases about the building need only the hall itself,
// while those about trading build on each other: cancellations() leaves 40 VOX and no modules,
// modules() spends from that, everyOffer() works on a separate wallet, and serverAndSaves() counts
// on exactly the goods bought there. All of them act on the player's one live GameState, so
// whatever a phase leaves behind is the starting point of the next.
struct MarketRun {
    ClientRun& run;
    // Only run is passed in. The other references are bound from it in declaration order, so
    // player has to stay above game, which is reached through it.
    Player& player = run.player;
    std::ostream& report = run.report;
    GameState& game = player.gameState;
    const ConstructDefinition& market = definitionOf(World::BigMarket);

    void check(bool result, const std::string& text) { writeCheck(report, result, text); }
    void wait(float seconds) { simulate(player, seconds); }
    void press() { pressPrimary(player); }
    void release() { releasePrimary(player); }

    const MarketLevel& level(std::size_t n) const { return market.hall.levels.at(n); }
    Vec3 liftPosition(std::size_t n) const { return market.hall.lifts.at(n).position; }
    const std::string& offerName(std::int32_t n) const { return market.offers.at(static_cast<std::size_t>(n)).name; }

    void view(Vec3 point, float yaw, float pitch, const char* name)
    {
        placeTraveller(player, point, yaw, pitch);
        captureNamed(player, name);
    }

    // The characters go in as virtual key codes. Digits and capital letters have the same values
    // in both sets, so the strings must hold only those; a lower-case letter would press some
    // other key.
    void typeKeys(std::string_view keys)
    {
        for (const char key : keys)
            holdKey(player, static_cast<std::uint32_t>(key), 0.04f);
    }

    bool nothingBought(std::int64_t vox) const { return game.wallet.ownedModules == 0 && game.wallet.vox == vox; }

    void hallAndLifts();
    void stairsAndPortals();
    void cancellations();
    void modules();
    void everyOffer();
    void serverAndSaves();
};

void MarketRun::hallAndLifts()
{
    captureNamed(player, "market");
    check(inBigMarket(game) && !market.hall.hallVolumes.empty() && !level(3).open && game.wallet.vox >= 0,
          "Covered hall loaded from Big Market");
    check(market.bounds == 100 && level(2).label == "High Market" && offerPrice(starterToolsKit) == 0 &&
              !isWeapon(starterToolsKit) && isWeapon(29),
          "High Market carries free tools and the Scattergun");

    placeTraveller(player, market.spawn, 0.0f, 0.0f);
    // The walk is blind: four timed legs, each followed by 0.19 s without a key, have to end on
    // the lift pad. A change to walking speed, spawn or walls can therefore make the check below
    // fail.
    for (const auto& [key, seconds] : {std::pair{'W', 1.69f}, {'D', 1.09f}, {'W', 1.58f}, {'D', 1.72f}}) {
        holdKey(player, static_cast<std::uint32_t>(key), seconds);
        wait(0.19f);
    }
    check(marketLiftAt(game) == 1, "Walk from the entry to the east glass lift");

    for (std::int32_t lift = 0; lift < 2; ++lift) {
        for (std::int32_t lv = 0; lv < 3; ++lv) {
            placeTraveller(player, liftPosition(static_cast<std::size_t>(lift)) + Vec3{0.0f, level(lv).height, 0.0f},
                           0.0f, 0.0f);
            // The Traveller is placed once for both facings, so the second walk starts wherever
            // the first return ended. Holding S for as long as W brings it back onto the pad.
            for (std::int32_t facing = 0; facing < 2; ++facing) {
                game.yaw = facing == 0 ? 0.0f : pi;
                holdKey(player, 'W', 1.565f);
                wait(0.19f);
                // Shops are numbered by level, then facing, then lift. Lift 1, facing 1, level 2
                // gives 1 + 2 + 8 = 11, the last of the twelve visited here.
                const std::int32_t shop = lift + 2 * facing + 4 * lv;
                check(shopPadInReach(game, true) == shop,
                      "Walk up to " + market.hall.shops.at(static_cast<std::size_t>(shop)).name);
                holdKey(player, 'S', 1.565f);
                wait(0.19f);
                check(marketLiftAt(game) == lift, "Return from counter to lift");
            }
        }
    }

    placeTraveller(player, market.spawn, -0.201f, 0.192f);
    game.totalTime = 2.173f;
    captureNamed(player, "market-court");
    view({-8.9f, 0.0f, -5.73f}, -0.871f, 0.143f, "market-arcade");
    view(liftPosition(0), pi / 2.0f, 0.154f, "market-lift");

    // Nothing the keys could reach changes: no lift, height, mode, item, panel, portal or wallet.
    const Vec3 standing = game.position;
    const std::int32_t equipped = game.wallet.equipped;
    const std::int32_t shown = game.shownItem;
    const std::int64_t voxBefore = game.wallet.vox;
    typeKeys("12QEBGM");
    const bool unchanged = horizontalDistance(game.position, standing) < 0.001f && game.wallet.equipped == equipped &&
                           game.shownItem == shown && game.wallet.vox == voxBefore &&
                           game.openPanel == OpenPanel::None && !game.summoning && !game.portal.open;
    check(!marketLiftMoving(game) && game.position.y == 0.0f && player.overlay.uiMode == UiMode::Play && unchanged,
          "Market shortcuts have no effect");

    pressLiftButton(run, 0);
    wait(0.626f);
    // Both bounds are strict so as to catch the car between floors: a jump straight to B1 would
    // fail, and so would a lift that has not left yet.
    check(marketLiftMoving(game) && game.position.y < -0.5f && game.position.y > level(0).height,
          "West lift physically descends");
    wait(2.61f);
    check(marketLiftAt(game) == 0 && std::fabs(game.position.y - level(0).height) <= 0.001f, "Arrive on B1");

    placeTraveller(player, {3.8f, -9.0f, -13.36f}, -0.264f, 0.087f);
    game.totalTime = 2.61f;
    captureNamed(player, "vehicle-gallery");

    placeTraveller(player, liftPosition(1) - Vec3{0.0f, 9.0f, 0.0f}, -pi / 2.0f, 0.02f);
    pressLiftButton(run, 2);
    wait(2.55f);
    check(marketLiftAt(game) == 1 && game.position.y == 7.0f, "East lift travels directly from B1 to 01");
    holdKey(player, 'E', 0.04f);
    check(!marketLiftMoving(game) && game.position.y == 7.0f, "No public stop above 01");
    pressLiftButton(run, 1);
    wait(1.9f);
    check(!marketLiftMoving(game) && game.position.y == 0.0f, "Ground-floor lift return");
}

void MarketRun::stairsAndPortals()
{
    const float stairsX = market.hall.stairs[0];
    const float stairsZ = market.hall.stairs[1];
    const float lane = market.hall.stairs[2];
    for (const float sx : {-1.0f, 1.0f}) {
        for (const float sz : {-1.0f, 1.0f}) {
            // With sz = -1 the start is at stairsX - lane / 2 and the flight leads down to level
            // 0; with sz = 1 it is at stairsX + lane / 2 and leads up to level 2. sx mirrors both
            // to the other side of the hall.
            placeTraveller(player, {(sz * lane * 0.5f + stairsX) * sx, 0.0f, stairsZ + 0.87f}, pi, 0.0f);
            holdKey(player, 'W', 3.36f);
            wait(0.14f);
            const MarketLevel& reached = level(static_cast<std::size_t>(sz + 1.0f));
            check(std::fabs(game.position.y - reached.height) <= 0.01f && game.position.z < -stairsZ,
                  "Stairs reach " + reached.code);
            holdKey(player, 'S', 3.36f);
            wait(0.14f);
            check(std::fabs(game.position.y) <= 0.01f && game.position.z > stairsZ, "Stairs return to G");
        }
    }

    view({5.48f, 7.0f, -11.9f}, -0.449f, 0.248f, "market-closed");
    view({0.0f, 7.0f, -8.73f}, 0.0f, 1.216f, "market-clock");
    view({-12.53f, 7.0f, 0.384f}, -0.623f, 0.111f, "weapons-gallery");
    view({23.0f, 0.0f, -6.0f}, -1.9477875f, 0.11f, "market-east");
    view({-29.22f, 0.0f, 11.642f}, -2.682f, -0.14f, "market-stairs");

    for (const std::size_t lv : {std::size_t{0}, std::size_t{2}}) {
        const float floor = level(lv).height;
        placeTraveller(player, {3.8f, floor, -17.0f}, 0.0f, 0.0f);
        game.portalCooldown = 0.0f;
        const bool placed = placePortal(game, World::Schematic, false);
        check(placed && game.portal.position.y == floor, "Portal on " + level(lv).code);
        // The summoning is undone by hand instead of being played out. Otherwise the second floor
        // would be tried with the first portal still there, and the purchases that follow would
        // begin in the middle of a summoning.
        game.summoning = false;
        game.summonTime = 0.0f;
        game.portal = Portal{};
        game.voxPulseTimer = 0.0f;
        game.voxPulseCount = 0;
        game.portalCooldown = 0.0f;
    }
}

void MarketRun::cancellations()
{
    inspectOffer(run, 0);
    // Refused with nothing and with one VOX short of the price; bought at exactly the price, which
    // is then undone so that the sequence goes on with nothing owned.
    const std::int32_t price = offerPrice(0);
    bool refused = true;
    // price - 1 probes the boundary: with a price of 25 the wallet would hold 0, then 24, then
    // exactly 25.
    for (const std::int32_t vox : {0, price - 1}) {
        game.wallet.vox = vox;
        holdButton(player, false, 1.48f);
        refused = refused && game.wallet.vox == vox && game.wallet.ownedModules == 0 && game.market.selectedOffer < 0;
    }
    game.wallet.vox = price;
    holdButton(player, false, 1.48f);
    const bool boughtAtPrice = game.wallet.vox == 0 && game.wallet.ownedModules == 1u << surveyVisor;
    wait(0.87f);
    game.wallet.ownedModules = 0;
    game.wallet.vox = 0;
    check(price > 0 && refused && boughtAtPrice, "Reject an unaffordable item");

    game.wallet.vox = 40;
    saveWallet(game);
    holdButton(player, false, 0.3f);
    wait(0.48f);
    check(nothingBought(40), "Release before contact");

    press();
    wait(0.59f);
    game.yaw = 0.0f; // away from the shelf, which faces +z from its shop on the -z side
    // The button stays down for 0.59 + 0.86 = 1.45 s in all, longer than the 1.31 s that buys a
    // module in modules(), so a purchase would go through here if looking away did not stop it.
    wait(0.86f);
    release();
    aimAtTarget(run, shopTarget(0));
    check(nothingBought(40), "Look away to cancel a purchase");

    press();
    wait(0.64f);
    // WM_ACTIVATEAPP with 0 takes the focus away and with 1 gives it back. The button is released
    // only afterwards, so a hold that carried on, or resumed on return, could still complete and
    // fail the check.
    sendWindowMessage(player, WM_ACTIVATEAPP, 0, 0);
    wait(0.24f);
    sendWindowMessage(player, WM_ACTIVATEAPP, 1, 0);
    wait(0.65f);
    release();
    check(nothingBought(40) && game.target.index < 0, "Focus loss cancels contact");

    press();
    wait(0.73f);
    holdKey(player, VK_ESCAPE, 0.04f);
    wait(0.8f);
    release();
    check(nothingBought(40) && game.target.index < 0, "Escape before commit");

    press();
    wait(0.74f);
    holdKey(player, 'S', 0.18f);
    release();
    wait(0.9f);
    check(nothingBought(40) && game.target.index < 0, "Walking off the pad cancels contact");
}

void MarketRun::modules()
{
    // The upgrade comes last because it needs the others: they fill the palm, and the upgrade must
    // still go through when no slot is free.
    for (std::int32_t n = 0; n <= inventoryPlusOne; ++n) {
        inspectOffer(run, n);
        const std::int64_t before = game.wallet.vox;
        if (n == inventoryPlusOne)
            check(usedSlots(game.wallet) == game.wallet.palmCapacity, "Upgrade with a full inventory");
        press();
        wait(0.29f);
        // A hold has two stages, reach and then charge. At 0.29 s the reach has begun and
        // holdProgress is still exactly 0; at 0.29 + 0.57 = 0.86 s the reach is complete and the
        // charge is past 0.47, yet nothing is debited.
        check(game.holdProgress == 0.0f && game.reach > 0.0f, "Common glove reach with no charge before contact");
        wait(0.57f);
        if (n == 0)
            captureNamed(player, "shop");
        check(game.reach == 1.0f && game.holdProgress > 0.47f && game.wallet.vox == before, "Hand holds on the glass");
        wait(0.45f);
        release();
        if (n == 0)
            captureNamed(player, "absorb");
        wait(0.87f);
        const bool delivered =
            n == inventoryPlusOne ? game.wallet.palmCapacity == 9 : (game.wallet.ownedModules & (1u << n)) != 0;
        check(game.wallet.vox == before - offerPrice(n) && delivered,
              "Absorb " + std::string(moduleTexts.at(static_cast<std::size_t>(n))));
    }
}

void MarketRun::everyOffer()
{
    for (std::int32_t n = 8; n < static_cast<std::int32_t>(offerCount); ++n) {
        inspectOffer(run, n);
        std::int64_t vox = game.wallet.vox;
        bool pressed = false;
        if (n == 8)
            captureNamed(player, "market-bike");
        if (n == 16) {
            game.wallet.palmCapacity = 8;
            // 0x7F sets seven module bits, which with a capacity of 8 must leave no room for a
            // weapon. Both values are changed again afterwards so that the same offer can be
            // bought further down.
            game.wallet.ownedModules = 0x7F;
            holdButton(player, false, 1.54f);
            check(game.wallet.vox == vox && game.wallet.weapons == 0, "Full palm refuses weapon without debit");
            game.wallet.ownedModules = 0;
            game.wallet.palmCapacity = 16;
        }
        if (n == 18) {
            typeKeys("QEM1234");
            check(aimedOffer(game) == 18, "Aim alone selects the Pulse cells");
            captureNamed(player, "market-sidearms");
            // 0.91 s is past contact, as the hand is already on the glass at 0.86 s, but short of
            // the commit. The release therefore cancels a charge that is under way.
            holdButton(player, false, 0.91f);
            wait(0.68f);
            check(game.wallet.cells[0] == 0 && game.market.selectedOffer < 0,
                  "Early release after contact cancels the pack");
            vox = game.wallet.vox;
            press();
            wait(0.255f);
            captureNamed(player, "market-reach");
            wait(0.694f);
            captureNamed(player, "market-contact");
            pressed = true;
        }
        if (n == starterToolsKit) {
            game.wallet.starterTools = 0;
            saveWallet(game);
            check(!ownsHoldable(game.wallet, axeItem) && !ownsHoldable(game.wallet, pickaxeItem) &&
                      canUseTarget(game, shopTarget(starterToolsKit)),
                  "A fallen Traveller can reclaim both tools");
        }
        if (n == 29)
            captureNamed(player, "market-quartermaster");
        // For offer 18 the balance was read before the press. That hold has now lasted 0.255 +
        // 0.694 = 0.949 s, and a fresh reading could already include the debit.
        if (n != 18)
            vox = game.wallet.vox;
        if (!pressed)
            press();
        wait(2.62f);
        release();
        bool delivered = owns(game.wallet, n);
        if (isUpperTierKind(n)) {
            // Each group of four offers shares one reserve: 18 gives (18 - 16) / 4 = 0 and 22
            // gives 1. The 3 and 12 are reserves after the purchase, not pack sizes, so they hold
            // only when the offers are bought in order from empty reserves.
            const std::int32_t cells = game.wallet.cells.at(static_cast<std::size_t>((n - 16) / 4));
            delivered = cells == (n % 4 == 2 ? 3 : 12);
        }
        check(game.wallet.vox == vox - offerPrice(n) && delivered, "Single debit and delivery for " + offerName(n));
        if (n == starterToolsKit) {
            Wallet reloaded;
            loadWallet(reloaded, game.wallet.path);
            check(ownsHoldable(reloaded, axeItem) && ownsHoldable(reloaded, pickaxeItem) && reloaded.vox == vox,
                  "Free tools survive a restart");
        }
    }
}

void MarketRun::serverAndSaves()
{
    inspectOffer(run, 16);
    const std::int64_t vox = game.wallet.vox;
    holdButton(player, false, 1.56f);
    check(game.wallet.vox == vox && game.wallet.weapons == 191, "Seven weapons, with no duplicate charge");

    inspectOffer(run, 18);
    holdButton(player, false, 1.59f);
    wait(0.96f);
    Wallet saved;
    loadWallet(saved, game.wallet.path);
    // Reserve 0 holds 15 because a second Pulse pack adds 3 to the 12 left by everyOffer(). The
    // 191 is 10111111 in binary, seven weapons with bit 6 clear.
    check(saved.weapons == 191 && saved.vehicles == 255 && saved.cells == std::array<std::int32_t, 4>{15, 12, 12, 12} &&
              saved.vox + offerPrice(18) == vox && usedSlots(saved) == 8,
          "Keys, parts, weapons and four independent cell reserves survive restart");

    game.online = true;
    const std::size_t queued = game.outbox.size();
    holdButton(player, false, 2.17f);
    const bool unchanged = game.wallet.vox == saved.vox && game.wallet.cells == saved.cells && game.pickUpTimer == 0.0f;
    check(game.purchasePending && game.pendingOffer == 18 && game.outbox.size() == queued + 1 &&
              game.outbox.back() == "BUY 18" && unchanged,
          "Checkout queues one order and waits for the server");
    holdButton(player, false, 1.5f);
    check(game.outbox.size() == queued + 1, "An outstanding order blocks a second debit");
    // The order of the two calls matters. The refusal clears the pending offer, so the receipt
    // that follows has nothing to match and must change nothing.
    purchaseResult(game, false);
    purchaseResult(game, true);
    check(!game.purchasePending && game.pendingOffer == -1 && game.wallet.vox == saved.vox &&
              game.wallet.cells == saved.cells && game.pickUpTimer == 0.0f,
          "A declined order does not grant goods even if a stale receipt arrives");
    const auto order = std::find(game.outbox.begin(), game.outbox.end(), "BUY 18");
    if (order != game.outbox.end())
        game.outbox.erase(order);
    game.online = false;

    // A recorded write time that matches no file: the save must be refused.
    Wallet stale = copyWallet(game.wallet);
    stale.vox = 300;
    stale.fileTime = std::uint64_t{1} << 63;
    stale.fileTimeKnown = true;
    assignWallet(game.wallet, stale);
    holdButton(player, false, 1.55f);
    wait(0.8f);
    // The refused save has to undo both halves: the balance returns to 300 and reserve 0 to 15,
    // where a kept delivery would show 18.
    check(game.wallet.saveFailed && game.wallet.vox == 300 && game.wallet.cells[0] == 15,
          "Stale save revision rolls back debit and delivery");
}

} // namespace

void runMarketChecks(ClientRun& run)
{
    MarketRun market{run};
    market.hallAndLifts();
    market.stairsAndPortals();
    market.cancellations();
    market.modules();

    GameState& game = run.player.gameState;
    // Copied before loadWallet() replaces the wallet with the one from market.sav, so that the 500
    // VOX and the goods bought with it do not stay in the profile's own wallet.
    const Wallet profileWallet = copyWallet(game.wallet);
    loadWallet(game.wallet, run.profile / "market.sav");
    game.wallet.palmCapacity = 16;
    game.wallet.vox = 500;
    saveWallet(game);
    market.everyOffer();
    market.serverAndSaves();

    assignWallet(game.wallet, profileWallet);
    placeTraveller(run.player, market.market.spawn, 0.0f, 0.0f);
}

} // namespace talq
