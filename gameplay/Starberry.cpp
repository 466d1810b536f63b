/*
 * Works one order at a time through the stations and moves the Traveller on the goods lift, with
 * all progress kept in game.starberry. An aimed hold ends in useStation, which sets the order
 * stage and, for timed work, stageTimer; tickStarberryShift runs that timer down, ends the stage
 * and finally pays out. starberryRules hands these functions to the step. During a lift ride the
 * travel rule ends the step before the tick, so a running stage waits until the ride is over.
 */
#include "gameplay/Starberry.h"

#include "constructs/SpatialQueries.h"
#include "constructs/Tables.h"
#include "gameplay/Drops.h"
#include "gameplay/Glove.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/Portals.h"
#include "gameplay/GameplayInternal.h"
#include "gameplay/Step.h"
#include "gameplay/WalletFile.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace talq {

namespace {

// Indexed by the ingredient, which is the number of the hopper station 0..2, so the order must
// match the first three sites.
constexpr std::array<std::uint32_t, 3> ingredientColours = {0x29E7DB, 0xEF245D, 0xFFAC1B}; // Mint, Berry, Honey

const ConstructDefinition& works() { return definitionOf(World::StarberryWorks); }

// A definition with too few sites yields the origin instead of an index past the end.
Vec3 siteOf(std::size_t index)
{
    const auto& sites = works().sites;
    return index < sites.size() ? sites[index].position : Vec3{};
}

// The payout of a packed order; false while it still waits for room in the outbox.
bool payOut(GameState& game)
{
    const Vec3 packing = siteOf(6) + Vec3{0.0f, 1.35f, 0.0f};
    // Online the wallet is left alone and "WORK 7" reports the packed order. Number 7 can't be
    // mistaken for a lift ride, because useStation returns for the lift before it sends anything.
    // When sending fails, nothing of the order has changed yet, so the same payout can be tried
    // again.
    if (game.online) {
        if (!sendAction(game, "WORK", 7)) {
            return false;
        }
    } else {
        const StarberryBatch& batch = works().batch;
        // The pay is cut to the room left in the wallet: a glazed order of 3 + 1 with 2 VOX of
        // room earns 2. With no room the award and the save are skipped, but the order still
        // counts as done.
        const std::int64_t earned =
            std::min<std::int64_t>(batch.recipe + (game.starberry.glazed ? batch.extra : 0), maxVox - game.wallet.vox);
        if (earned >= 1) {
            awardVox(game, earned, packing);
            saveWallet(game);
        }
    }
    game.starberry.orderStage = orderNone;
    game.starberry.ordersDone += 1;
    game.starberry.payoutFlash = 3.0f;
    emitParticles(game, packing, 0xFFDD68u, 48);
    emitSound(game, Sound::Deposit);
    // Cleared after the pay was worked out from it; left set, it would close the Glaze station to
    // the next order.
    game.starberry.glazed = false;
    game.starberry.ingredient = -1;
    return true;
}

} // namespace

bool starberryStationUsable(std::int32_t stage, bool glazed, std::int32_t station)
{
    switch (station) {
    case 0:
    case 1:
    // Holds at orderNone and orderPicked, so the ingredient can still be swapped until the Mixer
    // starts.
    case 2: return stage < orderMixing;
    case 3: return stage == orderPicked;
    case 4: return (stage == orderMixing || stage == orderMixed) && !glazed;
    case 5: return stage == orderMixed;
    case 6: return stage == orderStamped;
    case goodsLiftStation: return true;
    default: return false;
    }
}

bool starberryStationUsable(const GameState& game, std::int32_t station)
{
    return starberryStationUsable(game.starberry.orderStage, game.starberry.glazed, station);
}

// Expects a station that starberryStationUsable has accepted: the default treats any other number
// as a hopper. Glaze hands back the current stage with 0 seconds, so it can be added to an order
// that is still mixing.
StarberryStep starberryStationStep(const StarberryBatch& batch, std::int32_t stage, std::int32_t station)
{
    switch (station) {
    case 3: return {orderMixing, batch.cycles[0]};
    case 4: return {stage, 0.0f};
    case 5: return {orderStamping, batch.cycles[1]};
    case 6: return {orderPacking, batch.cycles[2]};
    default: return {orderPicked, 0.0f};
    }
}

// The tick asks this for mixing and stamping; packing goes through payOut instead, since it may
// have to wait.
std::int32_t starberryStageEnd(std::int32_t stage)
{
    switch (stage) {
    case orderMixing: return orderMixed;
    case orderStamping: return orderStamped;
    default: return orderNone;
    }
}

void useStation(GameState& game, std::int32_t station)
{
    // The range check also protects the colour lookup below, where a hopper's number becomes an
    // array index.
    if (game.world != World::StarberryWorks || game.starberry.ridingLift || station < 0 || station > goodsLiftStation ||
        !starberryStationUsable(game, station)) {
        return;
    }
    if (station == goodsLiftStation) {
        const Vec3 lift = siteOf(7);
        // From here goodsLiftTravel owns the step until the ride ends. The start height is saved
        // before the position is replaced, because the direction of travel is worked out from it.
        game.starberry.ridingLift = true;
        game.starberry.liftRideElapsed = 0.0f;
        game.starberry.liftStartY = game.position.y;
        game.starberry.liftHeight = game.position.y;
        game.position = {lift.x, game.position.y + lift.y, lift.z};
        haltTraveller(game);
        game.useRecover = 0.0f;
        // Item use is skipped during the ride, so a swing still waiting would otherwise land after
        // arrival.
        game.swingDelay = 0.0f;
        dropHold(game);
        game.yaw = pi;
        game.pitch = -0.07f;
        emitSound(game, Sound::Boost);
        return;
    }
    sendAction(game, "WORK", station);
    const StarberryStep step = starberryStationStep(works().batch, game.starberry.orderStage, station);
    game.starberry.orderStage = step.stage;
    // A zero must leave the timer alone: glazing with 2 s of mixing left would otherwise cut the
    // mixing short or restart it.
    if (step.seconds > 0.0f)
        game.starberry.stageTimer = step.seconds;
    switch (station) {
    case 3: emitSound(game, Sound::Prime); break;
    case 4:
        game.starberry.glazed = true;
        emitSound(game, Sound::Chime);
        break;
    case 5: emitSound(game, Sound::Kick); break;
    case 6: emitSound(game, Sound::Snap); break;
    default:
        game.starberry.ingredient = station;
        emitSound(game, Sound::Clink);
        break;
    }
    // Read after the switch, so a hopper's particles already have the colour of the ingredient
    // just picked.
    const std::uint32_t colour = game.starberry.ingredient >= 0
                                     ? ingredientColours[static_cast<std::size_t>(game.starberry.ingredient)]
                                     : ingredientColours[0];
    emitParticles(game, siteOf(static_cast<std::size_t>(station)) + Vec3{0.0f, 1.32f, 0.0f}, colour, 20);
}

bool tickStarberryShift(GameState& game, float dt, Vec3 previousPosition)
{
    const Vec3 exit = siteOf(8);
    const float line = exit.z + 0.35f;
    // Leaving takes a crossing towards lower z within one substep, at ground level and inside the
    // door's width. With the exit at z = -24 the line is -23.65: going from -23.6 to -23.7 leaves,
    // while standing beyond it or walking back in does not.
    if (game.position.y < 2.0f && std::fabs(game.position.x - exit.x) < 1.78f && previousPosition.z > line &&
        game.position.z <= line) {
        enterWorld(game, World::Schematic);
        emitSound(game, Sound::Cross);
        return true;
    }
    const Vec3 lift = siteOf(7);
    // The car waits at the floor where the Traveller stands near it, which lets the lift be aimed
    // at from either end. The exact comparison leaves out heights in between, such as a gallery at
    // 6 m.
    if (game.grounded && horizontalDistance(game.position, lift) <= 4.7f &&
        (game.position.y == 0.0f || game.position.y == goodsLiftTop)) {
        game.starberry.liftHeight = game.position.y;
    }
    game.starberry.payoutFlash = std::max(0.0f, game.starberry.payoutFlash - dt);
    if (game.starberry.stageTimer > 0.0f) {
        game.starberry.stageTimer = std::max(0.0f, game.starberry.stageTimer - dt);
        // Reached once per timed stage, in the substep that uses up the timer. Mixed and stamped
        // have no time of their own and wait for the next station.
        if (game.starberry.stageTimer <= 0.0f) {
            if (game.starberry.orderStage == orderPacking) {
                payOut(game);
            } else if (game.starberry.orderStage == orderMixing || game.starberry.orderStage == orderStamping) {
                game.starberry.orderStage = starberryStageEnd(game.starberry.orderStage);
                emitSound(game, Sound::Chime);
            }
        }
    } else if (game.starberry.orderStage == orderPacking) {
        payOut(game); // an online payout that found the outbox full tries again
    }
    return false;
}

// Clears the order as a whole, so the next one begins at a hopper and can be glazed again.
void starberryWorkFailed(GameState& game)
{
    game.starberry.ingredient = -1;
    game.starberry.orderStage = orderNone;
    game.starberry.glazed = false;
    game.starberry.stageTimer = 0.0f;
    game.starberry.payoutFlash = 0.0f; // no payout came of it
}

namespace {

bool starberryGalleryRule(const GameState& game, Vec3 p)
{
    const auto& galleries = definitionOf(World::StarberryWorks).galleries;
    const float d = rampFloorHeight(galleries, p);
    const float e = rampFloorHeight(galleries, game.position);
    // Refuses a floor more than 0.54 below the present one or more than 0.47 above the body. From
    // a gallery at 6 m, open ground at 0 fails because 5.46 > 0, while a ramp at 5.7 passes.
    if (e - 0.54f > d || d > game.position.y + 0.47f) {
        return false;
    }
    // On the ground the floor 0.24 m to all four sides may lie at most 0.46 lower, which keeps the
    // body back from an edge. In the air this is not asked.
    if (game.grounded) {
        const Vec3 probes[4] = {{0.24f, 0, 0}, {-0.24f, 0, 0}, {0, 0, 0.24f}, {0, 0, -0.24f}};
        for (const Vec3& o : probes) {
            if (rampFloorHeight(galleries, p + o) < d - 0.46f) {
                return false;
            }
        }
    }
    return true;
}

bool aboardGoodsLift(const GameState& game, std::int32_t /*car*/)
{
    const auto& sites = definitionOf(World::StarberryWorks).sites;
    if (game.starberry.ridingLift) {
        return true;
    }
    if (sites.size() > 7) {
        const float dx = game.position.x - sites[7].position.x;
        const float dz = game.position.z - sites[7].position.z;
        // Compares squares of the distance in plan, with the same 4.7 m as the tick; height plays
        // no part.
        return dx * dx + dz * dz <= 4.7f * 4.7f;
    }
    return false;
}

InteractionTarget findStarberryTarget(const GameState& game, const Camera& camera)
{
    if (game.starberry.ridingLift) {
        return {};
    }
    const auto& sites = definitionOf(World::StarberryWorks).sites;
    for (std::int32_t i = 0; i < 8; ++i) {
        const auto site = static_cast<std::size_t>(i);
        // Stations count only within 0.29 m of the Traveller's height, which rules out those on
        // other floors. The lift is measured at its car's present height, not at its site. The
        // first station aimed at wins, in number order.
        const float height = i < 7 ? (site < sites.size() ? sites[site].position.y : 0.0f) : game.starberry.liftHeight;
        if (std::fabs(height - game.position.y) > 0.29f) {
            continue;
        }
        const InteractionTarget t = starberryStationTarget(i, height);
        if (t.index >= 0 && isAimedAt(t, camera, i == 7 ? 3.9f : 3.34f)) {
            return t;
        }
    }
    return {};
}

bool starberryTargetUsable(const GameState& game, const InteractionTarget& t)
{
    return t.kind == TargetKind::StarberryStation && game.world == World::StarberryWorks && !game.portal.open &&
           !game.starberry.ridingLift && starberryStationUsable(game, t.index);
}

void completeStarberryHold(GameState& game)
{
    // The target is taken before the station is used, since starting a lift ride drops the hold.
    const InteractionTarget done = releaseTarget(game);
    if (done.kind == TargetKind::StarberryStation) {
        useStation(game, done.index);
    }
}

// The goods lift carries the Traveller between the floors.
bool goodsLiftTravel(GameState& game, float dt)
{
    if (game.world == World::StarberryWorks && game.starberry.ridingLift) {
        const ConstructDefinition& works = definitionOf(World::StarberryWorks);
        game.starberry.liftRideElapsed += dt;
        const float u = saturate(game.starberry.liftRideElapsed / works.batch.cycles[3]);
        const float s = smoothstep01(u);
        // Runs from the start height to 12 minus that height, so one formula serves both ways:
        // from 0 it adds 12 x s, from 12 it takes 12 x s away. It relies on rides starting at 0 or
        // 12.
        game.position.y = game.starberry.liftStartY + (12.0f - 2.0f * game.starberry.liftStartY) * s;
        game.starberry.liftHeight = game.position.y;
        if (u >= 1.0f) {
            game.starberry.ridingLift = false;
            game.grounded = true;
            game.velocity = {};
            if (works.sites.size() > 7) {
                // Sets the rider down 2.02 m in front of the lift's centre, at z = -14.02 for a
                // lift at -12.
                game.position.z = works.sites[7].position.z - 2.02f;
            }
            game.yaw = pi;
            game.pitch = 0.0f;
            emitSound(game, Sound::Chime);
        }
        // Also true in the step that ends the ride, so walking resumes with the next one.
        return true;
    }
    return false;
}

bool starberryTick(GameState& game, float dt, Vec3 previousPosition)
{
    return tickStarberryShift(game, dt, previousPosition) || game.world != World::StarberryWorks;
}

} // namespace

// The extern is needed because a const at namespace scope is otherwise private to its source file
// and could not be linked from elsewhere.
extern const WorldRules starberryRules{
    .standingRule = starberryGalleryRule,
    .aboardLift = aboardGoodsLift,
    .findTarget = findStarberryTarget,
    .targetUsable = starberryTargetUsable,
    .completeHold = completeStarberryHold,
    .travel = goodsLiftTravel,
    .tick = starberryTick,
};

} // namespace talq
