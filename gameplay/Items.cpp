/*
 * Answers what a Wallet owns, can hold and has room for, and changes it by equipping, fitting,
 * sorting and spending VOX. One item code selects the bit or cell to read, but code 0 is a module
 * to owns and the axe to ownsHoldable, so callers must pick the right query. A local change edits
 * game.wallet first and then saves it; spending, equipping and fitting take the edit back when
 * saveFailed is set. Messages for online play pass through sendAction into one bounded outbox.
 */
#include "gameplay/Items.h"

#include "constructs/Tables.h"
#include "gameplay/WalletFile.h"
#include "gameplay/GameplayInternal.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace talq {

// The description of module m sits at 8 + m, so energyPack (5) reads index 13, "40 more energy".
// The order must follow PalmModule, and the amounts quoted for armour, energy and shield match
// those added in toggleModule.
const std::array<std::string_view, 15> moduleTexts = {
    "Survey visor",
    "Shell armour",
    "Portal relay",
    "Item sorter",
    "Stride drive",
    "Energy pack",
    "Shield coil",
    "Inventory +1",
    "Detect loose VOX and reduce head damage",
    "25 more health and 20% less unshielded damage",
    "30% faster portal summon",
    "Sort palm items by name",
    "20% higher jumps",
    "40 more energy",
    "25 more shield",
};

// Each group of four codes holds two weapons and then two cell packs, hence the test on the low
// two bits. This accepts 16, 17, 20, 21, 24, 25 and 29; 28 would pass the bit test but is the
// tools kit.
bool isWeapon(std::int32_t code) { return code >= 16 && code <= 31 && code != starterToolsKit && (code & 3) < 2; }

// Codes 24 and 25 are the whole of weapon class 2, the class without range.
bool isRangedWeapon(std::int32_t code) { return isWeapon(code) && code != 24 && code != 25; }

bool isHoldable(std::int32_t code) { return code == axeItem || code == pickaxeItem || isWeapon(code); }

bool owns(const Wallet& wallet, std::int32_t code)
{
    if (code >= 0 && code < moduleCount) {
        return (wallet.ownedModules >> code & 1u) != 0;
    }
    // Bought again and again, this offer counts as owned only once the capacity has reached 16.
    if (code == inventoryPlusOne) {
        return wallet.palmCapacity > 15;
    }
    if (code >= 8 && code <= 15) {
        return (wallet.vehicles >> (code - 8) & 1u) != 0;
    }
    // Both tools are needed: with the axe alone the kit is not owned and can still be bought.
    if (code == starterToolsKit) {
        return wallet.starterTools == (starterAxeBit | starterPickaxeBit);
    }
    if (isWeapon(code)) {
        return (wallet.weapons & weaponBit(code)) != 0;
    }
    return false;
}

bool ownsHoldable(const Wallet& wallet, std::int32_t code)
{
    if (isWeapon(code)) {
        return owns(wallet, code);
    }
    if (code == axeItem || code == pickaxeItem) {
        // The item code is itself the bit position in starterTools: 0 for the axe, 11 for the
        // pickaxe.
        return (wallet.starterTools >> code & 1u) != 0;
    }
    return false;
}

std::int32_t canEquip(const Wallet& wallet, std::int32_t code)
{
    if (!ownsHoldable(wallet, code)) {
        return -1;
    }
    // An item that is owned but absent from palmOrder also ends in -1.
    for (std::size_t i = 0; i < wallet.palmOrder.size(); ++i) {
        if (wallet.palmOrder[i] == code) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

std::int32_t itemCount(const Wallet& wallet, std::int32_t code)
{
    if (code == axeItem || code == pickaxeItem) {
        return 36;
    }
    // Cells belong to the weapon class, so 16 and 17 both report cells[0].
    if (isWeapon(code)) {
        return wallet.cells[static_cast<std::size_t>(weaponClass(code))];
    }
    return 0;
}

std::int32_t equippedDurability(const Wallet& wallet) { return itemCount(wallet, wallet.equipped); }

bool cellsLow(const Wallet& wallet, std::int32_t code)
{
    return isWeapon(code) && wallet.cells[static_cast<std::size_t>(weaponClass(code))] <= 2;
}

std::int32_t usedSlots(const Wallet& wallet)
{
    // A fitted module takes no palm cell. With ownedModules 0x7f and fittedModules 0x03, five
    // modules are stowed.
    const std::uint32_t stowed = wallet.ownedModules & ~wallet.fittedModules & 0x7fu;
    std::int32_t used = static_cast<std::int32_t>(__builtin_popcount(stowed));
    used += static_cast<std::int32_t>(__builtin_popcount(wallet.weapons));
    // One tool or both take a single cell, which is why completing a partial kit needs no more
    // room.
    if ((wallet.starterTools & (starterAxeBit | starterPickaxeBit)) != 0) {
        ++used;
    }
    return used;
}

bool isUpgradeInstalled(const Wallet& wallet, std::int32_t module)
{
    // The range test comes first because shifting a 32-bit value by a negative count or by 32 and
    // more is undefined.
    return module >= 0 && module < 32 && (wallet.fittedModules >> module & 1u) != 0;
}

namespace {

std::string_view palmName(std::int32_t code)
{
    // Codes below moduleCount are named as modules here, later ones by their offer. A code outside
    // both ranges gets an empty name, which sorts before the others.
    if (code >= 0 && code < moduleCount) {
        return moduleTexts[static_cast<std::size_t>(code)];
    }
    if (code >= 0 && code < static_cast<std::int32_t>(offerCount)) {
        return definitionOf(World::BigMarket).offers[static_cast<std::size_t>(code)].name;
    }
    return {};
}

} // namespace

bool palmNameBefore(std::int32_t a, std::int32_t b) { return palmName(a) < palmName(b); }

std::int32_t currentItem(const GameState& game)
{
    // The temporary axe overrides the equipped item without being written to the Wallet, so the
    // earlier choice is still there afterwards.
    if (game.world == World::CrownFoundry && game.foundry.temporaryAxe) {
        return axeItem;
    }
    return game.wallet.equipped;
}

bool inSafeWorld(const GameState& game) { return !isBuiltInWorld(game.world) || !definitionOf(game.world).danger; }

std::int32_t worldFare(World world) { return isBuiltInWorld(world) ? definitionOf(world).fare : 0; }

std::int32_t placesPerConstruct(World world) { return isBuiltInWorld(world) ? 2 : 1; }

std::int32_t constructOccupancy(const GameState& game, World world)
{
    std::int32_t count = game.world == world ? 1 : 0;
    if (game.online) {
        for (const RemoteTraveller& r : game.remoteTravellers) {
            if (r.world == static_cast<std::int32_t>(world)) {
                ++count;
            }
        }
    }
    // The cap matches placesPerConstruct: the local traveller and two others in a built-in World
    // count as 2, not 3.
    return isBuiltInWorld(world) ? std::min(count, 2) : count;
}

float sharedLiftHeight(const GameState& game, std::int32_t kind, std::int32_t car, float fallback)
{
    // This must come before the aboard test below, because marketLiftAt answers -1 during a ride
    // and would report the rider as not aboard.
    if (kind == 1 && car == game.market.liftCar && game.market.liftCar >= 0) {
        return game.position.y;
    }
    for (const RemoteTraveller& r : game.remoteTravellers) {
        if (r.world != kind || r.transport != car) {
            continue;
        }
        if (static_cast<std::int32_t>(game.world) == kind) {
            // A local traveller standing in the same car keeps the fallback height rather than
            // following the remote one.
            const auto aboard = worldRules(game.world).aboardLift;
            if (aboard != nullptr && aboard(game, car)) {
                return fallback;
            }
        }
        return r.position.y;
    }
    return fallback;
}

// Half a sine wave: 0 when the timer is at 0.34 or at 0, and 1 halfway, at 0.17.
float voxPulse(const GameState& game) { return std::sin(pi * saturate(game.voxPulseTimer / 0.34f)); }

float foundryBotRadius(std::size_t bot) { return foundryBotRadius(definitionOf(World::CrownFoundry).foundry, bot); }

float foundryBotRadius(const FoundryRules& rules, std::size_t bot)
{
    // A bot number past the last post wraps round: with 5 posts, bot 7 uses post 2.
    const std::int32_t type = rules.posts[bot % rules.posts.size()].type;
    if (type == 2) {
        return 2.88f;
    }
    return rules.types[static_cast<std::size_t>(std::clamp(type, 0, 2))].radius + 0.26f;
}

bool sendAction(GameState& game, std::string_view word, std::int32_t n)
{
    std::string text(word);
    text += ' ';
    text += std::to_string(n);
    return sendActionText(game, std::move(text));
}

bool sendActionText(GameState& game, std::string text)
{
    // A full outbox refuses the new text and keeps the older ones in order.
    if (!game.online || game.outbox.size() >= maxOutbox) {
        return false;
    }
    game.outbox.push_back(std::move(text));
    return true;
}

bool spendVox(GameState& game, std::int64_t amount)
{
    if (amount < 1) {
        return amount == 0;
    }
    if (amount > game.wallet.vox) {
        return false;
    }
    // The debit has to precede the save so that the written balance is the new one; a failed save
    // adds the same amount back.
    game.wallet.vox -= amount;
    saveWallet(game);
    if (game.wallet.saveFailed) {
        game.wallet.vox += amount;
        return false;
    }
    return true;
}

bool equip(GameState& game, std::int32_t code)
{
    if (game.shatterTimer > 0.0f) {
        return false;
    }
    if (code != emptyHand && !ownsHoldable(game.wallet, code)) {
        return false;
    }
    // Choosing the axe while the temporary one is held succeeds without touching the Wallet. Any
    // other choice gives up the temporary axe, and this must happen before the equality test
    // below, which may return early.
    if (game.world == World::CrownFoundry && game.foundry.temporaryAxe) {
        if (code == axeItem) {
            return true;
        }
        game.foundry.temporaryAxe = false;
        game.useRecover = 0.0f;
        game.swingDelay = 0.0f;
    }
    if (code == game.wallet.equipped) {
        return true;
    }
    const std::int32_t previous = game.wallet.equipped;
    game.wallet.equipped = code;
    sendAction(game, "EQUIP", code);
    saveWallet(game);
    if (game.wallet.saveFailed) {
        game.wallet.equipped = previous;
        showNotice(game, "Could not save equipment", 2.5f);
        return false;
    }
    game.glove.gloveArmed = false;
    game.glove.gloveHolding = false;
    game.glove.gloveObject = -1;
    game.muzzleTimer = 0.0f;
    game.useRecover = 0.0f;
    game.swingDelay = 0.0f;
    if (code != emptyHand) {
        // A raised item stays in shownItem for now. With nothing raised, the new item is shown at
        // once, starting from raise 0.
        if (game.shownItem < 0 || !(game.itemRaise > 0.0f)) {
            game.shownItem = code;
            game.itemRaise = 0.0f;
        }
        emitSound(game, Sound::Materialise);
    } else {
        emitSound(game, Sound::Prime);
    }
    return true;
}

bool togglePalmSort(GameState& game)
{
    if (!isUpgradeInstalled(game.wallet, itemSorter)) {
        return false;
    }
    game.wallet.sortPalm = !game.wallet.sortPalm;
    sendAction(game, "SORT", game.wallet.sortPalm ? 1 : 0);
    saveWallet(game);
    return true;
}

bool toggleModule(GameState& game, std::int32_t m, std::int32_t slotModule, bool fitted)
{
    const auto stage = static_cast<std::int32_t>(game.care.careStage);
    // During these care stages the armour can be neither fitted nor stowed in Bounceback.
    if (game.world == World::Bounceback && m == shellArmour && stage >= 1 && stage <= 5) {
        deny(game);
        return false;
    }
    // The caller's fitted flag must agree with the Wallet, so a request based on an outdated panel
    // changes nothing.
    if (m != slotModule || m < 0 || m >= moduleCount || !owns(game.wallet, m) ||
        isUpgradeInstalled(game.wallet, m) != fitted) {
        return false;
    }
    // Stowing needs a free palm cell, while fitting frees one and skips this test.
    if (fitted && usedSlots(game.wallet) >= game.wallet.palmCapacity) {
        return false;
    }
    // Online this only queues the request; fittedModules and the vitals stay as they are here.
    if (game.online) {
        sendAction(game, "FIT", m);
        emitSound(game, fitted ? Sound::Tap : Sound::Chime);
        return true;
    }
    // Exclusive-or flips the bit either way, so applying it a second time restores the old state
    // after a failed save.
    const std::uint32_t bit = 1u << m;
    game.wallet.fittedModules ^= bit;
    saveWallet(game);
    if (game.wallet.saveFailed) {
        game.wallet.fittedModules ^= bit;
        return false;
    }
    const bool nowFitted = !fitted;
    const Wallet& w = game.wallet;
    if (nowFitted && m == shellArmour) {
        // The bonus is added before the limit is applied: 90 health becomes 115 on fitting, and
        // 125 falls to 100 on stowing.
        game.health += 25;
    }
    game.health = std::min(game.health, isUpgradeInstalled(w, shellArmour) ? 125 : 100);
    if (nowFitted && m == shieldCoil) {
        game.shield += 25.0f;
    }
    game.shield = std::min(game.shield, isUpgradeInstalled(w, shieldCoil) ? 125.0f : 100.0f);
    if (nowFitted && m == energyPack) {
        game.energy += 40.0f;
    }
    game.energy = std::min(game.energy, isUpgradeInstalled(w, energyPack) ? 140.0f : 100.0f);
    emitSound(game, nowFitted ? Sound::Chime : Sound::Tap);
    return true;
}

void deny(GameState& game)
{
    game.denyFlash = 0.48f;
    emitSound(game, Sound::Tap);
}

void showNotice(GameState& game, std::string text, float seconds)
{
    game.notice = std::move(text);
    game.noticeTimer = seconds;
}

void emitSound(GameState& game, Sound sound)
{
    // With no sound callback set, the request is silently dropped.
    if (game.playSound) {
        game.playSound(sound);
    }
}

} // namespace talq
