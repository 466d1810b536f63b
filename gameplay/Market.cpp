/*
 * Runs the Big Market: buying from shops, riding lifts, voting at the boards and limiting where
 * Portals may go. The rest of the game reaches most of it through the bigMarketRules table at the
 * end, where findMarketTarget picks what is aimed at and completeMarketHold acts on it. A purchase
 * goes through confirmPurchase and ends in purchaseResult, whether the answer arrives later or the
 * offline save supplies it at once. A liftCar of 0 or more marks a ride, which blocks other market
 * actions until tickMarketLevelTravel sets it back to -1.
 */
#include "gameplay/Market.h"

#include "constructs/Tables.h"
#include "gameplay/Glove.h"
#include "constructs/SpatialQueries.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/GameplayInternal.h"
#include "gameplay/Step.h"
#include "gameplay/WalletFile.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace talq {

namespace {

const MarketHall& hall() { return definitionOf(World::BigMarket).hall; }

// The counterpart of isWeapon: bit 1 picks the last two codes of each four, such as 18, 19, 22 and
// 23.
bool isCellPack(std::int32_t code) { return code >= 16 && code <= 31 && (code & 2) != 0; }

// What a bought offer adds to a Wallet; the price is taken separately.
void applyPurchase(Wallet& wallet, std::int32_t offer, std::int32_t quantity)
{
    // The offer must not be negative here, as it would be used as a shift count; confirmPurchase
    // has ruled that out.
    if (offer < moduleCount) {
        wallet.ownedModules |= 1u << offer;
    } else if (offer == inventoryPlusOne) {
        wallet.palmCapacity += 1;
    } else if (offer >= 8 && offer <= 15) {
        wallet.vehicles |= 1u << (offer - 8);
    } else if (offer == starterToolsKit) {
        // Setting both bits also completes a kit of which one tool was already owned.
        wallet.starterTools = starterAxeBit | starterPickaxeBit;
    } else if (isWeapon(offer)) {
        wallet.weapons |= weaponBit(offer);
    } else if (isCellPack(offer)) {
        // The weapon class names the reserve to fill: pack 22 gives (22 - 16) / 4 = 1, so cells[1]
        // grows.
        wallet.cells[static_cast<std::size_t>(weaponClass(offer))] += quantity;
    }
}

bool busy(const GameState& game)
{
    return game.openPanel != OpenPanel::None || game.shatterTimer > 0.0f || game.summoning;
}

} // namespace

bool inBigMarket(const GameState& game) { return game.world == World::BigMarket && hall().present; }

bool marketLiftMoving(const GameState& game) { return game.market.liftCar >= 0; }

float marketLevelHeight(std::int32_t level)
{
    return hall().levels[static_cast<std::size_t>(std::clamp(level, 0, 3))].height;
}

std::int32_t currentMarketLevel(float y)
{
    // The nearest of levels 0 to 2 wins. A height exactly between 0 and 1 counts as 1, while level
    // 2 must be strictly nearer to replace the choice. Level 3 is not considered.
    std::int32_t level = std::fabs(y - marketLevelHeight(0)) < std::fabs(y - marketLevelHeight(1)) ? 0 : 1;
    if (std::fabs(y - marketLevelHeight(2)) < std::fabs(y - marketLevelHeight(level))) {
        level = 2;
    }
    return level;
}

std::int32_t marketLiftAt(const GameState& game)
{
    // A moving lift gives -1 as well, so this finds a car that is ready to leave, not one being
    // ridden.
    if (!inBigMarket(game) || !game.grounded || game.market.liftCar >= 0) {
        return -1;
    }
    for (std::int32_t car = 0; car < 2; ++car) {
        const MarketLift& lift = hall().lifts[static_cast<std::size_t>(car)];
        // The traveller must stand clear of the rim: a car of radius 1.5 accepts distances below
        // 1.18.
        if (horizontalDistance(game.position, lift.position) < lift.radius - 0.32f) {
            return car;
        }
    }
    return -1;
}

std::int32_t offerPrice(std::int32_t offer)
{
    // The checked at() covers offers that have not been range-tested; a negative one turns into a
    // huge index.
    return definitionOf(World::BigMarket).offers.at(static_cast<std::size_t>(offer)).price;
}

// An empty result means that the offer can be bought. The range test must come first because the
// later steps index the offers and shift by the code. The texts are literals, so the returned view
// stays valid.
std::string_view purchaseRefusal(const GameState& game, std::int32_t offer)
{
    const Wallet& wallet = game.wallet;
    if (offer < 0 || offer >= static_cast<std::int32_t>(offerCount) || (offer >= 8 && !hall().present) ||
        owns(wallet, offer)) {
        return offer == inventoryPlusOne ? "Palm at maximum" : "Already owned";
    }
    const ShopOffer& shopOffer = definitionOf(World::BigMarket).offers[static_cast<std::size_t>(offer)];
    if (shopOffer.price > wallet.vox) {
        return "Not enough VOX";
    }
    // A bought module arrives stowed and therefore needs a cell. The kit needs one only when no
    // tool is owned, because usedSlots counts one tool or two as the same cell.
    const bool takesCell =
        offer < moduleCount || isWeapon(offer) || (offer == starterToolsKit && wallet.starterTools == 0);
    if (takesCell && usedSlots(wallet) >= wallet.palmCapacity) {
        return "Palm full - fit a module";
    }
    // A pack is taken whole or not at all; one that fills the reserve exactly to maxCells is still
    // allowed.
    if (isCellPack(offer) &&
        wallet.cells[static_cast<std::size_t>(weaponClass(offer))] + shopOffer.quantity > maxCells) {
        return "Cell reserve full";
    }
    return {};
}

void confirmPurchase(GameState& game)
{
    // The local copy keeps the choice for the steps that follow dropHold.
    const std::int32_t offer = game.market.selectedOffer;
    dropHold(game);
    if (offer < 0 || game.purchasePending) {
        return;
    }
    // The aim is looked up afresh, so turning away or moving to another offer before the hold ends
    // cancels the purchase without a notice.
    const InteractionTarget aimed = findTarget(game);
    if (aimed.kind != TargetKind::ShopOffer || aimed.index != offer) {
        return;
    }
    const std::string_view refusal = purchaseRefusal(game, offer);
    if (!refusal.empty()) {
        deny(game);
        showNotice(game, std::string(refusal), 2.5f);
        return;
    }
    if (game.online) {
        // The purchase becomes pending only if the text was queued; otherwise no answer would come
        // to clear the flag and later purchases would be blocked. Goods and VOX are not changed
        // here.
        if (!sendActionText(game, "BUY " + std::to_string(offer))) {
            deny(game);
            return;
        }
        game.purchasePending = true;
        game.pendingOffer = offer;
        game.holdOffAfterPurchase = 0.23f;
        return;
    }
    // Offline: buy into a copy and keep it only once it is saved, so a failed save leaves the
    // Wallet, its file time and the VOX exactly as they were.
    const ShopOffer& shopOffer = definitionOf(World::BigMarket).offers[static_cast<std::size_t>(offer)];
    Wallet copy = copyWallet(game.wallet);
    applyPurchase(copy, offer, shopOffer.quantity);
    // Goods and price change in the same copy, so a single save records both or neither.
    copy.vox -= shopOffer.price;
    saveWalletFile(copy);
    if (copy.saveFailed) {
        // The live Wallet takes over just the failure flag and the save count from the discarded
        // copy.
        game.wallet.saveFailed = true;
        game.wallet.saveCount = copy.saveCount;
        deny(game);
        showNotice(game, "Save failed. No VOX spent.", 2.5f);
        return;
    }
    moveWallet(game.wallet, std::move(copy));
    // purchaseResult ignores calls with nothing pending, so the offline path sets the same state
    // that an online request would leave behind.
    game.purchasePending = true;
    game.pendingOffer = offer;
    purchaseResult(game, true);
}

void purchaseResult(GameState& game, bool success)
{
    // A repeated or unexpected answer stops here and gives no second round of feedback.
    if (!game.purchasePending) {
        return;
    }
    const std::int32_t offer = game.pendingOffer;
    // The pending state is cleared before the early returns below, so that leaving the market or
    // being refused does not block the next purchase.
    game.pendingOffer = -1;
    game.purchasePending = false;
    game.holdOffAfterPurchase = 0.0f;
    if (!inBigMarket(game) || offer < 0 || offer >= static_cast<std::int32_t>(offerCount)) {
        return;
    }
    if (!success) {
        deny(game);
        return;
    }
    emitSound(game, Sound::Deposit);
    emitSound(game, Sound::Chime);
    const Vec3 display = definitionOf(World::BigMarket).offers[static_cast<std::size_t>(offer)].displayPosition;
    // From farther than 4.5 away the buyer hears the sounds but gets no pick-up or particles at
    // the display.
    if (vectorLength(game.position - display) > 4.5f) {
        return;
    }
    game.market.lastBoughtOffer = offer;
    game.market.lastBoughtPosition = display;
    game.pickUpTimer = 0.72f;
    // The extra pause applies only while the same offer is still targeted, when a continued hold
    // could act on it again.
    if (game.target.kind == TargetKind::ShopOffer && game.target.index == offer) {
        game.holdOffAfterResult = 0.17f;
    }
    emitParticles(game, display, 0x64EAFFu, 14);
}

bool callMarketLift(GameState& game, std::int32_t level)
{
    const std::int32_t car = marketLiftAt(game);
    // marketLiftAt already excludes a moving lift, so a second call during a ride ends here.
    if (car < 0 || busy(game) || game.market.selectedOffer >= 0 || game.reach > 0.0f) {
        return false;
    }
    // The range tests stand before the open flag, so a level outside 0 to 3 is not used as an
    // index.
    if (level > 3 || level < 0 || !hall().levels[static_cast<std::size_t>(level)].open) {
        showNotice(game, level > 2 ? "02   /   Under construction" : "B1   /   Lowest stop", 2.5f);
        emitSound(game, Sound::Tap);
        return false;
    }
    const std::int32_t from = currentMarketLevel(game.position.y);
    if (from == level) {
        return false;
    }
    game.market.liftFromLevel = from;
    game.market.liftToLevel = level;
    game.market.liftCar = car;
    game.market.liftElapsed = 0.0f;
    // Time grows with the square root of the distance: one level takes size2 seconds and two
    // levels about 1.41 times that, not double.
    game.market.liftDuration =
        std::sqrt(static_cast<float>(std::abs(from - level))) * hall().lifts[static_cast<std::size_t>(car)].size2;
    haltTraveller(game);
    // A fresh Portal replaces whatever was in place before the ride.
    game.portal = Portal{};
    game.noticeTimer = 0.0f;
    game.useRecover = 0.0f;
    game.swingDelay = 0.0f;
    dropHold(game);
    emitSound(game, Sound::Boost);
    return true;
}

void tickMarketLevelTravel(GameState& game, float dt)
{
    if (game.market.liftCar < 0) {
        return;
    }
    // Capping the elapsed time keeps a long step from carrying the traveller past the stop.
    game.market.liftElapsed = std::min(game.market.liftElapsed + dt, game.market.liftDuration);
    // A duration of 0 avoids the division and gives 0; the arrival test below then holds at once
    // and sets the final height.
    const float k =
        game.market.liftDuration > 0.0f ? smoothstep01(game.market.liftElapsed / game.market.liftDuration) : 0.0f;
    game.position.y =
        (1.0f - k) * marketLevelHeight(game.market.liftFromLevel) + k * marketLevelHeight(game.market.liftToLevel);
    // At 5 per second a full walk or sprint blend fades out in 0.2 seconds.
    game.walkBlend = std::max(0.0f, game.walkBlend - 5.0f * dt);
    game.sprintBlend = std::max(0.0f, game.sprintBlend - 5.0f * dt);
    game.grounded = true;
    if (game.market.liftElapsed >= game.market.liftDuration) {
        // The height is set exactly, so that later comparisons with shop and level heights do not
        // depend on rounding.
        game.position.y = marketLevelHeight(game.market.liftToLevel);
        game.market.liftCar = -1;
        emitSound(game, Sound::Chime);
        const MarketLevel& arrived = hall().levels[static_cast<std::size_t>(game.market.liftToLevel)];
        showNotice(game, arrived.code + "   /   " + arrived.label, 1.6f);
    }
}

bool canVote(const GameState& game, std::int32_t board)
{
    // The board range is tested before it indexes boardWorlds, where a negative entry means there
    // is nothing to vote for.
    return game.world == World::BigMarket && board >= 0 && board <= 2 &&
           game.ballot.boardWorlds[static_cast<std::size_t>(board)] >= 0 && game.ballot.ownVote < 0 &&
           !game.ballot.votePending && game.wallet.vox >= 1;
}

void voteResult(GameState& game, bool success)
{
    // Cleared for both outcomes, so a refused vote can be tried again.
    game.ballot.votePending = false;
    if (!success) {
        deny(game);
        return;
    }
    emitSound(game, Sound::Chime);
    // A point one unit ahead of the traveller and one unit up; yaw 0 looks along positive z.
    const Vec3 front{game.position.x + std::sin(game.yaw), game.position.y + 1.0f,
                     game.position.z + std::cos(game.yaw)};
    emitParticles(game, front, 0xFFCE6Fu, 20);
}

// Returns the first matching shop in index order, not the nearest, or -1. With needFacing false,
// standing in front is enough; otherwise the view direction and pitch must fit too.
std::int32_t shopPadInReach(const GameState& game, bool needFacing)
{
    if (!inBigMarket(game) || game.market.liftCar >= 0 || !game.grounded || game.openPanel != OpenPanel::None ||
        game.shatterTimer > 0.0f || game.summoning) {
        return -1;
    }
    const Vec3 view{std::sin(game.yaw), 0.0f, std::cos(game.yaw)};
    for (std::int32_t i = 0; i < 12; ++i) {
        const MarketShop& shop = hall().shops[static_cast<std::size_t>(i)];
        if (shop.level < 0 || std::fabs(game.position.y - shop.position.y) > 0.2f) {
            continue;
        }
        // Shops face the middle of the hall, so the sign of z gives the front. For a shop at z 10
        // and a traveller at z 8, the product with this direction is 2, which is in front.
        const Vec3 n = shop.position.z > 0.0f ? Vec3{0.0f, 0.0f, -1.0f} : Vec3{0.0f, 0.0f, 1.0f};
        const Vec3 fromPad = game.position - shop.position;
        const float distance = horizontalDistance(game.position, shop.position);
        if (dot(fromPad, n) < 0.2f || distance > 2.75f) {
            continue;
        }
        if (!needFacing) {
            return i;
        }
        const Vec3 toPad = normalise(Vec3{-fromPad.x, 0.0f, -fromPad.z});
        // 0.71 is close to the cosine of 45 degrees, so the pad may lie that far to either side of
        // the view.
        if (dot(toPad, view) >= 0.71f && game.pitch >= -1.39f && game.pitch <= 0.48f) {
            return i;
        }
    }
    return -1;
}

namespace {

bool onMarketStairs(Vec3 p)
{
    const auto& s = hall().stairs;
    // Taking the absolute x lets one test cover both mirrored stairs: s[0] is the centre, s[2] the
    // half width and s[1] the half length.
    return std::fabs(std::fabs(p.x) - s[0]) < s[2] && std::fabs(p.z) < s[1];
}

// Repeats the conditions of canVote because they may have changed during the hold. The text joins
// ballot and board in one number: ballot 12 and board 2 give 122, which stays unambiguous as
// boards end at 2.
void castVote(GameState& game, std::int32_t board)
{
    if (game.world != World::BigMarket || board < 0 || board > 2 ||
        game.ballot.boardWorlds[static_cast<std::size_t>(board)] < 0 || game.ballot.ownVote >= 0) {
        return;
    }
    if (game.ballot.votePending || game.wallet.vox < 1) {
        return;
    }
    // Pending only once the text is really queued, so a full outbox cannot leave it stuck.
    if (sendActionText(game, "VOTE " + std::to_string(game.ballot.ballotId * 10 + board))) {
        game.ballot.votePending = true;
    }
}

bool marketStandingRule(const GameState& game, Vec3 p)
{
    if (inBigMarket(game)) {
        // Floors are compared, not body heights, so a step of 0.3 is allowed and one of 0.5 is
        // not.
        return std::fabs(floorHeight(game.world, p) - floorHeight(game.world, game.position)) < 0.42f;
    }
    return true;
}

// A null result means that the market has no objection.
const char* marketPortalRefusal(const GameState& game)
{
    if (inBigMarket(game) && (game.market.liftCar >= 0 || marketLiftAt(game) >= 0 || game.target.index >= 0 ||
                              onMarketStairs(game.position))) {
        return "Step onto the concourse to place a Portal.";
    }
    return nullptr;
}

bool marketPortalPathClear(const GameState& game, Vec3 probe)
{
    if (!inBigMarket(game)) {
        return true;
    }
    bool clear = true;
    if (onMarketStairs(probe)) {
        clear = false;
    }
    for (const MarketLift& lift : hall().lifts) {
        const float dx = probe.x - lift.position.x;
        const float dz = probe.z - lift.position.z;
        // The margin keeps the path off the rim too: a lift of radius 1.5 blocks probes up to 1.75
        // from its centre.
        if (std::sqrt(dx * dx + dz * dz) <= lift.radius + 0.25f) {
            clear = false;
        }
    }
    return clear;
}

bool aboardMarketLift(const GameState& game, std::int32_t car) { return marketLiftAt(game) == car; }

InteractionTarget findMarketTarget(const GameState& game, const Camera& camera)
{
    if (!inBigMarket(game)) {
        return {};
    }
    const Vec3 p = game.position;
    // The boards are tried only near height 7 and beyond z 12, and before lifts and shops.
    if (std::fabs(p.y - 7.0f) < 0.35f && p.z > 12.0f) {
        for (std::int32_t i = 0; i < 3; ++i) {
            const InteractionTarget t = ballotBoardTarget(i);
            if (isAimedAt(t, camera, 2.8f)) {
                return t;
            }
        }
    }
    const std::int32_t car = marketLiftAt(game);
    // Inside a car the button panel is the answer whatever the aim, so shops are not searched from
    // there.
    if (car >= 0) {
        return buttonPanelTarget(camera, TargetKind::LiftButton, car, marketLevelHeight(currentMarketLevel(p.y)));
    }
    for (const MarketShop& shop : hall().shops) {
        if (std::fabs(shop.position.y - p.y) > 0.2f || vectorLength(shop.position - p) > 5.0f) {
            continue;
        }
        // The clamp keeps a wrong offerCount from reading past the end of offerIds.
        const std::int32_t count = std::clamp(shop.offerCount, 0, static_cast<std::int32_t>(shop.offerIds.size()));
        for (std::int32_t i = 0; i < count; ++i) {
            const InteractionTarget t = shopTarget(shop.offerIds[static_cast<std::size_t>(i)]);
            if (t.index >= 0 && isAimedAt(t, camera, 2.75f)) {
                return t;
            }
        }
    }
    return {};
}

bool marketTargetUsable(const GameState& game, const InteractionTarget& t)
{
    switch (t.kind) {
    case TargetKind::ShopOffer:
        // Asking purchaseRefusal here applies the same rules to the prompt as to the purchase
        // itself.
        return !game.purchasePending && purchaseRefusal(game, t.index).empty() && game.pickUpTimer <= 0.0f;
    // The index of a lift button is its level, and the button for the present level does nothing.
    case TargetKind::LiftButton: return t.index != currentMarketLevel(game.position.y);
    case TargetKind::BallotBoard: return canVote(game, t.index);
    default: return false;
    }
}

float marketHoldSeconds(const InteractionTarget& t) { return t.kind == TargetKind::ShopOffer ? 0.85f : 0.42f; }

void completeMarketHold(GameState& game)
{
    // confirmPurchase drops the hold itself and needs selectedOffer, so this branch comes before
    // releaseTarget.
    if (game.target.kind == TargetKind::ShopOffer) {
        confirmPurchase(game);
        return;
    }
    // The release must precede the lift call, because callMarketLift refuses while reach is above
    // 0 or an offer is selected.
    const InteractionTarget done = releaseTarget(game);
    switch (done.kind) {
    case TargetKind::LiftButton:
        if (callMarketLift(game, done.index)) {
            // Restored after the call, since callMarketLift drops the hold; the hand then stays on
            // the pressed button.
            game.target = done;
            game.reach = 1.0f;
        }
        break;
    case TargetKind::BallotBoard: castVote(game, done.index); break;
    default: break;
    }
}

bool marketTravel(GameState& game, float dt)
{
    // Tested before the tick, so the step in which the lift arrives still returns true.
    if (game.market.liftCar >= 0) {
        tickMarketLevelTravel(game, dt);
        return true;
    }
    return false;
}

} // namespace

// The extern is needed because a const object at namespace scope is otherwise local to its source
// file. Designated initialisers must keep the order in which WorldRules declares its members.
extern const WorldRules bigMarketRules{
    .standingRule = marketStandingRule,
    .inHall = inBigMarket,
    .portalRefusal = marketPortalRefusal,
    .portalPathClear = marketPortalPathClear,
    .aboardLift = aboardMarketLift,
    .findTarget = findMarketTarget,
    .targetUsable = marketTargetUsable,
    .holdSeconds = marketHoldSeconds,
    .completeHold = completeMarketHold,
    .travel = marketTravel,
};

} // namespace talq
