/*
 * Runs the hold-to-use cycle on tilted plates in the world. A press stores the plate found under
 * the crosshair as game.target; from then on each update finds and checks it again, brings the
 * reach to 1, fills the hold progress and finally runs the World's completion hook or starts the
 * shuttle. A target index below zero means no target. When a hold is dropped, the target stays set
 * until the reach is back at zero, because the camera lean still needs it. The builder functions
 * compute plate poses from the World definitions, so the press, the check during the hold and the
 * retraction agree on where a plate is.
 */
#include "gameplay/Interaction.h"

#include "constructs/Tables.h"
#include "gameplay/CameraPose.h"
#include "gameplay/Items.h"
#include "constructs/SpatialQueries.h"
#include "gameplay/Step.h"
#include "gameplay/GameplayInternal.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

// Tips the horizontal facing upward by the tilt. With a unit facing the result stays a unit
// vector: tilt 0.52 gives about 0.87 of the facing and 0.50 up.
Vec3 plateNormal(const InteractionTarget& t)
{
    return t.facing * std::cos(t.tilt) + Vec3{0.0f, std::sin(t.tilt), 0.0f};
}

// The shuttle stop whose deck height is within 0.2 m of y, or -1.
std::int32_t shuttleStopAt(float y)
{
    const DeckLayout& layout = definitionOf(World::Schematic).deckLayout;
    for (std::int32_t stop = 0; stop < 3; ++stop) {
        // The deck heights of the stops lie three entries apart, so this reads entries 0, 3 and 6.
        if (std::fabs(layout.heights[static_cast<std::size_t>(3 * stop)] - y) <= 0.2f) {
            return stop;
        }
    }
    return -1;
}

// The row of the World whose grabbed part is being pulled, or nullptr.
const WorldRules* pullingRules(const GameState& game)
{
    // Worlds are asked in enumeration order and the first one that reports a pull wins; a row
    // without the hook is skipped.
    for (std::size_t w = 0; w < worldCount; ++w) {
        const WorldRules& rules = worldRules(static_cast<World>(w));
        if (rules.pulling != nullptr && rules.pulling(game)) {
            return &rules;
        }
    }
    return nullptr;
}

// Runs while a target is set but no longer held. The purchase delay runs out first, then the
// result delay, and only then does the reach fall, from 1 to 0 in 0.34 s.
void retractHand(GameState& game, float dt)
{
    // While a lift car is set, the plate is placed again at the Traveller's current height, so the
    // hand retracts from a button that travels along.
    if (game.market.liftCar >= 0 && game.target.kind == TargetKind::LiftButton) {
        game.target = liftButtonTarget(TargetKind::LiftButton, game.market.liftCar, game.position.y, game.target.index);
    }
    if (game.holdOffAfterPurchase > 0.0f) {
        game.holdOffAfterPurchase = std::max(0.0f, game.holdOffAfterPurchase - dt);
    } else if (game.holdOffAfterResult > 0.0f) {
        game.holdOffAfterResult = std::max(0.0f, game.holdOffAfterResult - dt);
    } else {
        game.reach -= dt / 0.34f;
        // The target is forgotten only at zero reach. Clearing it earlier would make the leaning
        // camera jump back, since reachWeight is 0 without a target.
        if (game.reach <= 0.0f) {
            game.reach = 0.0f;
            game.target = InteractionTarget{};
        }
    }
}

} // namespace

void startShuttle(GameState& game, std::int32_t stop)
{
    const DeckLayout& layout = definitionOf(World::Schematic).deckLayout;
    // Between decks shuttleStopAt gives -1, which counts as stop 0 here: from y = 5 to stop 1 is
    // charged as one stop.
    const std::int32_t current = std::max(0, shuttleStopAt(game.position.y));
    game.shuttle.stopFrom = game.position.y;
    game.shuttle.stopTime = 0.0f;
    game.shuttle.stopTarget = stop;
    // The time grows with the square root of the stops crossed: one stop takes the line's base
    // time, two take 1.41 times as long.
    game.shuttle.stopDuration = std::sqrt(static_cast<float>(std::abs(stop - current))) * layout.shuttleSizes[2];
    haltTraveller(game);
    game.portal = Portal{};
    game.summoning = false;
    game.summonHand = false;
    emitSound(game, Sound::Boost);
}

// Intersects the view ray with the plate's plane and tests whether the hit lies within the plate's
// rectangle. The reach is measured from the eye to the plate's centre, not to the hit.
bool isAimedAt(const InteractionTarget& t, const Camera& camera, float reach)
{
    const Vec3 n = plateNormal(t);
    const Vec3 f = cameraForward(camera);
    // The cosine between the view and the line straight into the plate. Below 0.22, about 77
    // degrees off, the plate is too edge-on; the test also keeps the division by s below away from
    // zero.
    const float s = -dot(f, n);
    if (s < 0.22f) {
        return false;
    }
    const Vec3 d = t.position - camera.eye;
    // The second test wants the eye more than 0.06 m in front of the plate along its facing, which
    // rules out use from behind.
    if (vectorLength(d) > reach || dot(d, t.facing) > -0.06f) {
        return false;
    }
    const float w = -dot(n, d) / s;
    // Written as a negated comparison so that a NaN distance is rejected too.
    if (!(w > 0.1f)) {
        return false;
    }
    // The offset from the plate's centre to the hit, split below along the plate's own axes. The
    // up axis leans back with the tilt and so stays perpendicular to the normal.
    const Vec3 h = f * w - d;
    const Vec3 right{-t.facing.z, 0.0f, t.facing.x};
    const Vec3 up = Vec3{0.0f, std::cos(t.tilt), 0.0f} - t.facing * std::sin(t.tilt);
    return std::fabs(dot(h, right)) < 0.377f && std::fabs(dot(h, up)) < 0.334f;
}

InteractionTarget liftButtonTarget(TargetKind kind, std::int32_t car, float h, std::int32_t button)
{
    InteractionTarget t;
    t.kind = kind;
    t.index = button;
    t.tilt = 0.52f;
    // Centres the row on button 1: buttons 0, 1 and 2 sit at -0.82, 0 and 0.82. The sign flips
    // with the facing below, so the numbers run along the plate's right axis as isAimedAt defines
    // it on both walls.
    const float s = static_cast<float>(button - 1) * 0.82f;
    if (kind == TargetKind::LiftButton) {
        const MarketLift& lift = definitionOf(World::BigMarket).hall.lifts[static_cast<std::size_t>(car & 1)];
        const float out = lift.radius - 0.43f;
        if (car == 0) {
            t.position = {lift.position.x - out, lift.position.y + h + 1.17f, lift.position.z + s};
            t.facing = {1.0f, 0.0f, 0.0f};
        } else {
            t.position = {lift.position.x + out, lift.position.y + h + 1.17f, lift.position.z - s};
            t.facing = {-1.0f, 0.0f, 0.0f};
        }
    } else if (kind == TargetKind::CageButton) {
        // Here and for the shuttle, h is used as the height itself; the lift branch adds it to the
        // lift's own y.
        const Vec3 shaft = definitionOf(World::CrownFoundry).foundry.sitePositions[3];
        t.position = {shaft.x - 3.41f, h + 1.17f, shaft.z - s};
        t.facing = {-1.0f, 0.0f, 0.0f};
    } else {
        const DeckLayout& layout = definitionOf(World::Schematic).deckLayout;
        t.position = {layout.shuttle.x + (layout.shuttleSizes[0] - 0.76f), h + 1.17f, layout.shuttle.z - s};
        t.facing = {-1.0f, 0.0f, 0.0f};
    }
    return t;
}

// The order of the buttons does not matter: they are 0.82 m apart and an aim area is 0.754 m wide,
// so two of them cannot be hit at once.
InteractionTarget buttonPanelTarget(const Camera& camera, TargetKind kind, std::int32_t car, float h)
{
    for (std::int32_t b = 0; b < 3; ++b) {
        const InteractionTarget t = liftButtonTarget(kind, car, h, b);
        if (isAimedAt(t, camera, 3.65f)) {
            return t;
        }
    }
    return {};
}

InteractionTarget shopTarget(std::int32_t offer)
{
    const ConstructDefinition& market = definitionOf(World::BigMarket);
    if (offer < 0 || offer >= static_cast<std::int32_t>(offerCount)) {
        return {};
    }
    const ShopOffer& o = market.offers[static_cast<std::size_t>(offer)];
    if (o.shop < 0 || o.shop >= static_cast<std::int32_t>(market.hall.shops.size())) {
        return {};
    }
    const Vec3 pad = market.hall.shops[static_cast<std::size_t>(o.shop)].position;
    // A shop at positive z faces -z and the others face +z, toward the middle of the hall. A pad
    // at z = 10 puts the plate at 10 - 0.432 = 9.568.
    const float side = pad.z > 0.0f ? 1.0f : -1.0f;
    InteractionTarget t;
    t.kind = TargetKind::ShopOffer;
    t.index = offer;
    // Only x comes from the offer; height and depth come from the shop's pad, which lines up the
    // offers of one shop.
    t.position = {o.displayPosition.x, pad.y + 1.08f, pad.z - side * 0.432f};
    t.facing = {0.0f, 0.0f, -side};
    t.tilt = 0.85f;
    return t;
}

InteractionTarget leverTarget(std::int32_t lever)
{
    // The upper bound matters: the fourth site position is the cage shaft that liftButtonTarget
    // uses, not a lever.
    if (lever < 0 || lever > 2) {
        return {};
    }
    const Vec3 site = definitionOf(World::CrownFoundry).foundry.sitePositions[static_cast<std::size_t>(lever)];
    InteractionTarget t;
    t.kind = TargetKind::RelayLever;
    t.index = lever;
    t.facing = lever == 0 ? Vec3{-1.0f, 0.0f, 0.0f} : Vec3{0.0f, 0.0f, -1.0f};
    t.position = site + t.facing * (lever == 0 ? 1.28f : 0.91f) + Vec3{0.0f, 1.24f, 0.0f};
    t.tilt = 0.32f;
    return t;
}

InteractionTarget starberryStationTarget(std::int32_t station, float height)
{
    const auto& sites = definitionOf(World::StarberryWorks).sites;
    if (station < 0 || station > 7 || static_cast<std::size_t>(station) >= sites.size()) {
        return {};
    }
    const Vec3 site = sites[static_cast<std::size_t>(station)].position;
    InteractionTarget t;
    t.kind = TargetKind::StarberryStation;
    t.index = station;
    // Station 7 alone follows the height passed in. Leaving here also keeps the index into the
    // seven facings below within 0..6.
    if (station == 7) {
        t.position = {site.x, site.y + height + 1.36f, site.z + 1.55f};
        t.facing = {0.0f, 0.0f, -1.0f};
        t.tilt = 0.29f;
        return t;
    }
    static constexpr Vec3 facings[7] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, -1}, {-1, 0, 0}, {0, 0, 1}};
    t.facing = facings[station];
    t.position = site + t.facing * 0.774f + Vec3{0.0f, 1.08f, 0.0f};
    t.tilt = 0.33f;
    return t;
}

// The boards stand at fixed places 2.55 m apart, centred on board 1. The index is not checked, so
// the caller must pass a real board.
InteractionTarget ballotBoardTarget(std::int32_t board)
{
    InteractionTarget t;
    t.kind = TargetKind::BallotBoard;
    t.index = board;
    t.position = {static_cast<float>(board - 1) * 2.55f, 8.12f, 16.0f};
    t.facing = {0.0f, 0.0f, -1.0f};
    t.tilt = 0.45f;
    return t;
}

InteractionTarget findTarget(const GameState& game)
{
    if (!game.grounded || !canInteract(game)) {
        return {};
    }
    const Camera camera = cameraPose(game);
    if (game.world == World::Schematic) {
        const Vec3 p = game.position;
        const DeckLayout& layout = definitionOf(World::Schematic).deckLayout;
        // The panel answers only at a deck: between stops shuttleStopAt gives -1 and there is no
        // target.
        if (layout.present && insideShuttleCircle(layout, p) && shuttleStopAt(p.y) >= 0) {
            return buttonPanelTarget(camera, TargetKind::ShuttleButton, 0, p.y);
        }
        return {};
    }
    const auto hook = worldRules(game.world).findTarget;
    return hook != nullptr ? hook(game, camera) : InteractionTarget{};
}

std::int32_t aimedOffer(const GameState& game)
{
    const InteractionTarget t = findTarget(game);
    return t.kind == TargetKind::ShopOffer ? t.index : -1;
}

bool canUseTarget(const GameState& game, const InteractionTarget& t)
{
    if (t.kind == TargetKind::ShuttleButton) {
        return t.index != shuttleStopAt(game.position.y);
    }
    const WorldRules* rules = targetRules(t.kind);
    return rules != nullptr && rules->targetUsable != nullptr && rules->targetUsable(game, t);
}

bool beginInteraction(GameState& game)
{
    // A hand that is still retracting, or a running pull, swallows the press without starting a
    // new hold.
    if (game.target.index >= 0 || pullingRules(game) != nullptr) {
        return true;
    }
    const InteractionTarget t = findTarget(game);
    if (t.index < 0) {
        return false;
    }
    // A refused plate still consumes the press, so it does not go on to arm the glove.
    if (!canUseTarget(game, t)) {
        deny(game);
        return true;
    }
    game.target = t;
    game.holdProgress = 0.0f;
    game.holding = true;
    game.foundry.leverShown = -1;
    game.foundry.leverShownProgress = 0.0f;
    // Holding a plate and using the glove exclude each other, so the glove lets go here.
    game.glove.gloveArmed = false;
    game.glove.gloveHolding = false;
    if (t.kind == TargetKind::ShopOffer) {
        game.market.selectedOffer = t.index;
    }
    // Only horizontal motion stops. Leftover speed could carry the Traveller off the aim, and the
    // check in updateInteraction would then drop the hold.
    game.velocity.x = 0.0f;
    game.velocity.z = 0.0f;
    game.noticeTimer = 0.0f;
    game.useRecover = 0.0f;
    game.swingDelay = 0.0f;
    emitSound(game, Sound::Prime);
    return true;
}

// Leaves the target and the reach alone, because retractHand needs both; releaseTarget clears them
// itself.
void clearHoldState(GameState& game)
{
    game.holding = false;
    game.holdProgress = 0.0f;
    game.market.selectedOffer = -1;
    game.foundry.leverShown = -1;
    game.foundry.leverShownProgress = 0.0f;
    game.glove.gloveArmed = false;
    game.glove.gloveHolding = false;
}

void updateInteraction(GameState& game, float dt, const StepInput& input)
{
    // A pull runs before the target check, since it can be active with no target set.
    if (const WorldRules* rules = pullingRules(game); rules != nullptr && rules->pull != nullptr) {
        rules->pull(game, dt);
    }
    if (game.target.index < 0) {
        return;
    }
    if (game.holding) {
        // The hold is checked afresh each substep. As findTarget needs a grounded Traveller and
        // the plate under the crosshair, looking away or losing the ground ends it, as does a
        // plate that stops being usable.
        const bool valid = input.jump == 0 && input.forward == 0.0f && input.strafe == 0.0f &&
                           sameTarget(findTarget(game), game.target) && canUseTarget(game, game.target);
        if (!valid) {
            clearHoldState(game);
        } else if (game.reach < 1.0f) {
            // The reach takes 0.38 s, 46 substeps at 1/120 s. The substep that completes it adds
            // no progress; the fill starts with the next one.
            game.reach = std::min(1.0f, game.reach + dt / 0.38f);
            if (game.reach >= 1.0f) {
                emitSound(game, Sound::Clink);
            }
        } else {
            const WorldRules* rules = targetRules(game.target.kind);
            const float duration =
                rules != nullptr && rules->holdSeconds != nullptr ? rules->holdSeconds(game.target) : 0.42f;
            game.holdProgress += dt / duration;
            if (game.target.kind == TargetKind::RelayLever) {
                game.foundry.leverShown = game.target.index;
                game.foundry.leverShownProgress = std::min(1.0f, game.holdProgress);
            }
            if (game.holdProgress >= 1.0f) {
                // A completion hook takes over the whole ending, the release included. Without one
                // the target is released first and the returned copy supplies the shuttle's stop.
                if (rules != nullptr && rules->completeHold != nullptr) {
                    rules->completeHold(game);
                } else {
                    const InteractionTarget done = releaseTarget(game);
                    if (done.kind == TargetKind::ShuttleButton) {
                        startShuttle(game, done.index);
                    }
                }
            }
        }
    }
    // Tested apart from the block above, so a hold dropped there starts to retract in the same
    // substep. After releaseTarget the index is negative and nothing is left to retract.
    if (!game.holding && game.target.index >= 0) {
        retractHand(game, dt);
    }
}

float reachWeight(const GameState& game) { return game.target.index < 0 ? 0.0f : smoothstep01(game.reach); }

Camera leanToTarget(const GameState& game, const Camera& camera)
{
    if (reachWeight(game) == 0.0f) {
        return camera;
    }
    const InteractionTarget& t = game.target;
    // The camera runs ahead of the hand: it is fully bent at a reach of about 0.85, since 1.18 x
    // 0.85 is just over 1.
    const float k = smoothstep01(std::min(1.0f, 1.18f * game.reach));
    Camera c = camera;
    const Vec3 goal = t.position + plateNormal(t) * 0.68f;
    c.eye = camera.eye + (goal - camera.eye) * k;
    const float targetYaw = std::atan2(-t.facing.x, -t.facing.z);
    // Wraps the turn into -pi..pi so the camera takes the short way round: from yaw 3.0 to -3.0 it
    // turns by +0.28, not by -6.
    float turn = std::remainder(targetYaw - camera.yaw, 2.0f * pi);
    c.yaw = camera.yaw + turn * k;
    c.pitch = camera.pitch + (-t.tilt - camera.pitch) * k;
    c.viewAngle = camera.viewAngle + (0.94f - camera.viewAngle) * k;
    // These belong to the yaw and pitch before the bend and would no longer match, so they are not
    // carried over.
    c.right = {};
    c.forward = {};
    return c;
}

InteractionTarget releaseTarget(GameState& game)
{
    const InteractionTarget done = game.target;
    clearHoldState(game);
    game.target = InteractionTarget{};
    game.reach = 0.0f;
    return done;
}

// The 1 cm limit makes a plate that has moved count as another one, which ends a hold on it.
bool sameTarget(const InteractionTarget& a, const InteractionTarget& b)
{
    return a.kind == b.kind && a.index == b.index && vectorLength(a.position - b.position) < 0.01f;
}

void clearInteraction(GameState& game)
{
    game.target = InteractionTarget{};
    game.holding = false;
    game.reach = 0.0f;
    game.holdProgress = 0.0f;
    game.holdOffAfterPurchase = 0.0f;
    game.holdOffAfterResult = 0.0f;
    game.market.selectedOffer = -1;
    game.market.liftCar = -1;
    game.foundry.leverShown = -1;
    game.foundry.leverShownProgress = 0.0f;
    game.glove.gloveArmed = false;
    game.glove.gloveHolding = false;
    // The index and the object list go together; an index kept past the clear would point at
    // nothing.
    game.glove.gloveObject = -1;
    game.glove.gloveObjects.clear();
}

} // namespace talq
