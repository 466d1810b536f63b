/*
 * Turns hits into lost shield and health, and a shattered Traveller into drops on the ground.
 * applyDamage calls shatter when health runs out; shatter clears the running interactions, starts
 * shatterTimer and, offline, passes the possessions one by one to appendShatterDrop before it
 * empties and saves the Wallet. A running shatterTimer makes both functions return at once, so
 * nobody shatters twice. The drop list stays within maxDrops because a full list is merged first.
 */
#include "gameplay/Damage.h"

#include "constructs/Tables.h"
#include "gameplay/Drops.h"
#include "gameplay/Items.h"
#include "constructs/SpatialQueries.h"
#include "gameplay/WalletFile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace talq {

namespace {

// The sum is capped at maxVox, so a merge at the limit gives up the excess.
std::int64_t mergedAmount(std::int64_t a, std::int64_t b) { return std::min(maxVox, a + b); }

float distanceSquared(Vec3 a, Vec3 b)
{
    const Vec3 d = a - b;
    return dot(d, d);
}

// Merges the nearest two drops of one kind (preferring one Construct) to free a place. With
// more drops than kinds there is always such a pair.
bool mergeNearestPair(Wallet& wallet)
{
    auto& drops = wallet.drops;
    std::size_t bestA = drops.size();
    std::size_t bestB = drops.size();
    bool bestSameConstruct = false;
    float bestDistance = std::numeric_limits<float>::max();
    for (std::size_t a = 0; a < drops.size(); ++a) {
        for (std::size_t b = a + 1; b < drops.size(); ++b) {
            // Drops with a serverId are left out, so only drops made locally are joined.
            if (drops[a].kind != drops[b].kind || drops[a].serverId != 0 || drops[b].serverId != 0) {
                continue;
            }
            const bool same = drops[a].constructId == drops[b].constructId;
            const float d = distanceSquared(drops[a].position, drops[b].position);
            // A pair within one Construct beats any pair across two, however near; distance
            // decides only between pairs of equal standing.
            if ((same && !bestSameConstruct) || (same == bestSameConstruct && d < bestDistance)) {
                bestA = a;
                bestB = b;
                bestSameConstruct = same;
                bestDistance = d;
            }
        }
    }
    if (bestA == drops.size()) {
        return false;
    }
    drops[bestA].amount = mergedAmount(drops[bestA].amount, drops[bestB].amount);
    // Without coins the drop gets a fresh burst from updateDrops, which then shares out the merged
    // amount.
    drops[bestA].coins.clear();
    // bestB is always the later index, so removing it leaves bestA in place.
    drops.erase(drops.begin() + static_cast<std::ptrdiff_t>(bestB));
    return true;
}

} // namespace

void appendShatterDrop(Wallet& wallet, Drop drop)
{
    if (wallet.drops.size() < maxDrops) {
        wallet.drops.push_back(std::move(drop));
        return;
    }
    // Full: join a drop of the same kind lying in the same Construct, else make room.
    for (Drop& d : wallet.drops) {
        if (d.kind == drop.kind && d.constructId == drop.constructId && d.serverId == 0) {
            d.amount = mergedAmount(d.amount, drop.amount);
            d.coins.clear();
            return;
        }
    }
    // A merge removes exactly one entry, so the new drop brings the list back to maxDrops and no
    // further.
    if (mergeNearestPair(wallet)) {
        wallet.drops.push_back(std::move(drop));
    }
}

// Reductions apply in the order visor, shield, armour, each rounded up. A hit of 25 becomes 18
// with the visor; a shield of 10 leaves 8, and the armour turns that into 7.
void applyDamage(GameState& game, std::int32_t amount, bool visorApplies)
{
    if (game.online || inSafeWorld(game) || game.shatterTimer > 0.0f) {
        return;
    }
    // The delay restarts even when the shield absorbs the whole hit.
    game.shieldRegenDelay = 3.0f;
    float hit = static_cast<float>(amount);
    if (visorApplies && isUpgradeInstalled(game.wallet, surveyVisor)) {
        hit = std::ceil(hit * 0.7f);
    }
    const float taken = std::min(game.shield, hit);
    game.shield -= taken;
    float rest = hit - taken;
    if (isUpgradeInstalled(game.wallet, shellArmour)) {
        rest = std::ceil(rest * 0.8f);
    }
    game.health -= static_cast<std::int32_t>(rest);
    if (game.health <= 0) {
        game.health = 0;
        shatter(game, false);
    }
}

void shatter(GameState& game, bool force)
{
    if (game.shatterTimer > 0.0f || (!force && inSafeWorld(game))) {
        return;
    }
    // Taken before the Wallet is emptied, because the VOX drop below is made from this value.
    game.voxAtDeath = game.wallet.vox;
    game.voxPopups.clear();
    game.portal = Portal{};
    game.summonHand = false;
    game.summoning = false;
    game.holding = false;
    game.target = InteractionTarget{};
    game.reach = 0.0f;
    game.holdProgress = 0.0f;
    game.holdOffAfterPurchase = 0.0f;
    game.holdOffAfterResult = 0.0f;
    game.market.selectedOffer = -1;
    game.foundry.leverShown = -1;
    game.foundry.leverShownProgress = 0.0f;
    game.palmRaise = 0.0f;
    game.openPanel = OpenPanel::None;
    game.push = {};
    game.velocity = {};
    game.useRecover = 0.0f;
    game.swingDelay = 0.0f;
    // A tiny positive value marks the Traveller as shattered from this moment, before the clock
    // has advanced.
    game.shatterTimer = 0.001f;
    emitSound(game, Sound::Shatter);
    if (game.online) {
        return;
    }

    // Possessions are read from this copy while new drops go into the live Wallet.
    const Wallet held = copyWallet(game.wallet);
    const Vec3 spot = canStandInWorld(game.world, game.position)
                          ? game.position
                          : findStandingSpot(game.world, game.position, -game.velocity);
    const std::uint64_t construct = isBuiltInWorld(game.world) ? constructIds[worldIndex(game.world)] : 0;
    const auto drop = [&](std::int32_t kind, std::int64_t amount) {
        Drop d;
        d.constructId = construct;
        d.position = spot;
        d.amount = amount;
        d.kind = kind;
        spawnCoinBurst(d, spot, Vec3{}, game.rng, false);
        // A new seed per drop keeps bursts at the same spot from looking alike.
        ++game.rng;
        appendShatterDrop(game.wallet, std::move(d));
    };
    if (game.voxAtDeath != 0) {
        drop(-1, game.voxAtDeath);
    }
    for (std::int32_t code = 0; code <= 31; ++code) {
        // These two kinds are handled separately below, since one is counted by capacity and the
        // other by tool bits.
        if (code != inventoryPlusOne && code != starterToolsKit && owns(held, code)) {
            drop(code, 1);
        }
    }
    // One drop per cell above the minimum: a capacity of 10 with a minimum of 8 makes two.
    for (std::int32_t cell = minPalmCapacity; cell < held.palmCapacity; ++cell) {
        drop(inventoryPlusOne, 1);
    }
    for (std::int32_t c = 0; c < 4; ++c) {
        if (held.cells[static_cast<std::size_t>(c)] > 0) {
            // The pack kinds are 18, 22, 26 and 30, which takeItem recognises as cell packs by
            // their set bit 1.
            drop(18 + 4 * c, held.cells[static_cast<std::size_t>(c)]);
        }
    }
    if ((held.starterTools & (starterAxeBit | starterPickaxeBit)) != 0) {
        drop(starterToolsKit, 1);
    }

    // The possessions are cleared only after they have become drops, and the single save at the
    // end writes both changes together.
    Wallet& w = game.wallet;
    w.ownedModules = 0;
    w.fittedModules = 0;
    w.vehicles = 0;
    w.weapons = 0;
    w.starterTools = 0;
    w.vox = 0;
    w.cells = {};
    w.palmCapacity = minPalmCapacity;
    w.equipped = -1;
    saveWallet(game);
}

} // namespace talq
