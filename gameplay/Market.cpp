#include "gameplay/Market.h"

#include "constructs/Tables.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/Step.h"
#include "gameplay/WalletFile.h"

#include <cmath>
#include <stdexcept>

namespace talq {

namespace {

const MarketHall& hall() { return definitionOf(World::BigMarket).hall; }

// Ends the hold on an offer or button (the hand stays where it is).
void endHold(GameState& game)
{
    game.holding = false;
    game.holdProgress = 0.0f;
    game.selectedOffer = -1;
    game.foundry.leverShown = -1;
    game.foundry.leverShownProgress = 0.0f;
    game.gloveArmed = false;
    game.gloveHolding = false;
}

} // namespace

bool inBigMarket(const GameState& game) { return game.world == World::BigMarket && hall().present; }

bool marketLiftMoving(const GameState& game) { return game.liftCar >= 0; }

std::int32_t marketLiftAt(const GameState& game)
{
    if (!inBigMarket(game) || !game.grounded || game.liftCar >= 0) {
        return -1;
    }
    for (std::int32_t car = 0; car < 2; ++car) {
        const MarketLift& lift = hall().lifts[static_cast<std::size_t>(car)];
        const float dx = game.position.x - lift.position.x;
        const float dz = game.position.z - lift.position.z;
        const float r = lift.radius - 0.32f;
        if (r > 0.0f && dx * dx + dz * dz < r * r) {
            return car;
        }
    }
    return -1;
}

float marketLevelHeight(std::int32_t level)
{
    return hall().levels[static_cast<std::size_t>(level & 3)].height;
}

std::int32_t currentMarketLevel(float y)
{
    const std::int32_t nearer =
        std::fabs(y - marketLevelHeight(1)) <= std::fabs(y - marketLevelHeight(0)) ? 1 : 0;
    return std::fabs(y - marketLevelHeight(2)) < std::fabs(y - marketLevelHeight(nearer)) ? 2 : nearer;
}

std::int32_t offerPrice(std::int32_t offer)
{
    if (offer < 0 || offer >= static_cast<std::int32_t>(offerCount)) {
        throw std::out_of_range("offer");
    }
    return definitionOf(World::BigMarket).offers[static_cast<std::size_t>(offer)].price;
}

std::string purchaseRefusal(const GameState& game, std::int32_t n)
{
    const Wallet& w = game.wallet;
    const std::int32_t limit = hall().present ? static_cast<std::int32_t>(offerCount) : 8;
    if (n < 0 || n >= limit || owns(w, n)) {
        return n == inventoryPlusOne ? "Palm at maximum" : "Already owned";
    }
    if (offerPrice(n) > w.vox) {
        return "Not enough VOX";
    }
    const bool needsCell = n < moduleCount || isWeapon(n) ||
                           (n == starterToolsKit && (w.starterTools & (starterAxeBit | starterPickaxeBit)) == 0);
    if (needsCell && usedSlots(w) >= w.palmCapacity) {
        return "Palm full - fit a module";
    }
    if (n >= 16 && n <= 31 && n != starterToolsKit && (n & 2) != 0) {
        const auto& offer = definitionOf(World::BigMarket).offers[static_cast<std::size_t>(n)];
        if (w.cells[static_cast<std::size_t>(weaponClass(n))] + offer.quantity > maxCells) {
            return "Cell reserve full";
        }
    }
    return {};
}

void confirmPurchase(GameState& game)
{
    const std::int32_t n = game.selectedOffer;
    endHold(game);
    if (n < 0 || game.purchasePending) {
        return;
    }
    const InteractionTarget aimed = findTarget(game);
    if (aimed.kind != TargetKind::ShopOffer || aimed.index != n) {
        return;
    }
    const std::string refusal = purchaseRefusal(game, n);
    if (!refusal.empty()) {
        deny(game);
        showNotice(game, refusal, 2.5f);
        return;
    }
    if (game.online) {
        if (!sendActionText(game, "BUY " + std::to_string(n))) {
            deny(game);
            return;
        }
        game.purchasePending = true;
        game.pendingOffer = n;
        game.holdOffAfterPurchase = 0.23f;
        return;
    }
    Wallet copy = copyWallet(game.wallet);
    const auto& offer = definitionOf(World::BigMarket).offers[static_cast<std::size_t>(n)];
    if (n < moduleCount) {
        copy.ownedModules |= 1u << n;
    } else if (n == inventoryPlusOne) {
        copy.palmCapacity += 1;
    } else if (n >= 8 && n <= 15) {
        copy.vehicles |= 1u << (n - 8);
    } else if (n == starterToolsKit) {
        copy.starterTools = starterAxeBit | starterPickaxeBit;
    } else if (isWeapon(n)) {
        copy.weapons |= weaponBit(n);
    } else {
        copy.cells[static_cast<std::size_t>(weaponClass(n))] += offer.quantity;
    }
    copy.vox -= offer.price;
    // The copy is what gets saved; the live Wallet changes only when the save succeeded.
    saveWalletFile(copy);
    if (copy.saveFailed) {
        game.wallet.saveFailed = true;
        game.wallet.saveCount = copy.saveCount;
        deny(game);
        showNotice(game, "Save failed. No VOX spent.", 2.5f);
        return;
    }
    moveWallet(game.wallet, std::move(copy));
    game.purchasePending = true;
    game.pendingOffer = n;
    purchaseResult(game, true);
}

void purchaseResult(GameState& game, bool success)
{
    if (!game.purchasePending) {
        return;
    }
    const std::int32_t n = game.pendingOffer;
    game.pendingOffer = -1;
    game.purchasePending = false;
    game.holdOffAfterPurchase = 0.0f;
    if (!inBigMarket(game) || n < 0 || n >= static_cast<std::int32_t>(offerCount)) {
        return;
    }
    if (!success) {
        deny(game);
        return;
    }
    emitSound(game, Sound::Deposit);
    emitSound(game, Sound::Chime);
    const Vec3 display = definitionOf(World::BigMarket).offers[static_cast<std::size_t>(n)].displayPosition;
    if (vectorLength(game.position - display) > 4.5f) {
        return;
    }
    game.lastBoughtOffer = n;
    game.lastBoughtPosition = display;
    game.pickUpTimer = 0.72f;
    if (game.target.kind == TargetKind::ShopOffer && game.target.index == n) {
        game.holdOffAfterResult = 0.17f;
    }
    emitParticles(game, display, 0x64EAFF, 14);
}

bool callMarketLift(GameState& game, std::int32_t level)
{
    const std::int32_t car = marketLiftAt(game);
    if (car < 0 || !canInteract(game) || game.summoning || game.selectedOffer >= 0 || game.reach > 0.0f) {
        return false;
    }
    if (level > 3 || level < 0 || !hall().levels[static_cast<std::size_t>(level)].open) {
        showNotice(game, level > 2 ? "02   /   Under construction" : "B1   /   Lowest stop", 2.5f);
        emitSound(game, Sound::Tap);
        return false;
    }
    const std::int32_t from = currentMarketLevel(game.position.y);
    if (from == level) {
        return false;
    }
    game.liftFromLevel = from;
    game.liftToLevel = level;
    game.liftCar = car;
    game.liftElapsed = 0.0f;
    game.liftDuration = std::sqrt(static_cast<float>(std::abs(from - level))) *
                        hall().lifts[static_cast<std::size_t>(car)].size2;
    haltTraveller(game);
    game.portal = Portal{};
    game.noticeTimer = 0.0f;
    endHold(game);
    emitSound(game, Sound::Boost);
    return true;
}

void tickMarketLevelTravel(GameState& game, float dt)
{
    game.liftElapsed = std::min(game.liftElapsed + dt, game.liftDuration);
    const float k = game.liftDuration > 0.0f ? smoothstep01(game.liftElapsed / game.liftDuration) : 0.0f;
    game.position.y = (1.0f - k) * marketLevelHeight(game.liftFromLevel) + k * marketLevelHeight(game.liftToLevel);
    game.walkBlend = std::max(0.0f, game.walkBlend - 5.0f * dt);
    game.sprintBlend = std::max(0.0f, game.sprintBlend - 5.0f * dt);
    game.grounded = true;
    if (game.liftElapsed >= game.liftDuration) {
        game.position.y = marketLevelHeight(game.liftToLevel);
        game.liftCar = -1;
        emitSound(game, Sound::Chime);
        const MarketLevel& to = hall().levels[static_cast<std::size_t>(game.liftToLevel & 3)];
        showNotice(game, to.code + "   /   " + to.label, 1.6f);
    }
}

bool canVote(const GameState& game, std::int32_t board)
{
    return game.world == World::BigMarket && board >= 0 && board <= 2 &&
           game.ballot.boardWorlds[static_cast<std::size_t>(board)] >= 0 && game.ballot.ownVote < 0 &&
           !game.ballot.votePending && game.wallet.vox >= 1;
}

void voteResult(GameState& game, bool success)
{
    game.ballot.votePending = false;
    if (!success) {
        deny(game);
        return;
    }
    emitSound(game, Sound::Chime);
    const Vec3 p = game.position + Vec3{std::sin(game.yaw), 1.0f, std::cos(game.yaw)};
    emitParticles(game, p, 0xFFCE6F, 20);
}

} // namespace talq
