/*
 * Turns a grab and each substep's input into carried or falling objects, hand poses, and spent or
 * regained energy and shield. gloveGrab arms the glove or chooses an object, updateGlove then
 * carries it, and dropHold ends the hold; all three share game.glove. Order matters in
 * updateGlove: holds are dropped before interaction runs, the blends follow the resulting flags,
 * and the held object and sprint spend energy before the regain and the shield refill read it.
 */
#include "gameplay/Glove.h"

#include "constructs/SpatialQueries.h"
#include "constructs/Tables.h"
#include "gameplay/CameraPose.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/Portals.h"
#include "gameplay/GameplayInternal.h"
#include "gameplay/Vehicles.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

// Reach, hold distance and drain of the World's "gravity" line; zero where there is none.
struct GloveRules {
    float reach = 0.0f;
    float holdDistance = 0.0f;
    float drain = 0.0f;
};

GloveRules gloveRules(World world)
{
    // A World that is not built in gets zero reach, so gloveGrab can choose nothing there.
    if (!isBuiltInWorld(world)) {
        return {};
    }
    const auto& g = definitionOf(world).gravity;
    return {g[0], g[1], g[2]};
}

// The flag counts only inside Crown Foundry; elsewhere a leftover true value does not fill the
// hand.
bool temporaryAxeHeld(const GameState& game) { return game.world == World::CrownFoundry && game.foundry.temporaryAxe; }

// Moves a blend linearly and clamps it to 0..1. At a rise rate of 4.2 per second a full raise
// takes about 0.24 s; at a fall rate of 3.402 the way back takes about 0.29 s.
float moveBlend(float value, bool rising, float riseRate, float fallRate, float dt)
{
    return std::clamp(rising ? value + riseRate * dt : value - fallRate * dt, 0.0f, 1.0f);
}

} // namespace

// Also clears the market offer and the shown lever, because holds on those share the same hand.
// Calling it with nothing held is harmless, and updateGlove does so each substep while a panel is
// open.
void dropHold(GameState& game)
{
    game.holding = false;
    game.glove.gloveArmed = false;
    game.glove.gloveHolding = false;
    game.glove.gloveObject = -1;
    game.market.selectedOffer = -1;
    game.holdProgress = 0.0f;
    game.foundry.leverShown = -1;
    game.foundry.leverShownProgress = 0.0f;
}

void gloveGrab(GameState& game)
{
    if (temporaryAxeHeld(game) || game.wallet.equipped != -1 || game.openPanel != OpenPanel::None ||
        game.energy <= 0.0f || game.summoning || game.shatterTimer > 0.0f) {
        return;
    }
    // The glove arms even when no object is near.
    game.glove.gloveArmed = true;
    if (game.glove.gloveObjects.empty()) {
        return;
    }
    const GloveRules rules = gloveRules(game.world);
    const Camera camera = eyePose(game);
    const Vec3 eye = camera.eye;
    const Vec3 forward = cameraForward(camera);
    const Vec3 body = game.position + Vec3{0.0f, 1.57f, 0.0f};
    // An upper bound for the distance along the view: an object within reach of the body can be no
    // farther from the eye than the eye-to-body distance plus the reach.
    float best = vectorLength(eye - body) + rules.reach;
    std::int32_t chosen = -1;
    for (std::size_t i = 0; i < game.glove.gloveObjects.size(); ++i) {
        const Vec3 object = game.glove.gloveObjects[i].position;
        if (!(vectorLength(object - body) < rules.reach)) {
            continue;
        }
        const Vec3 v = object - eye;
        const float t = dot(v, forward);
        // The nearest object along the view wins, and on a tie the lower index stays. The allowed
        // miss widens with distance: at 4 m it is 0.28 + 0.18 = 0.46 m.
        if (t > 0.22f && t < best && vectorLength(v - forward * t) < 0.28f + 0.045f * t) {
            chosen = static_cast<std::int32_t>(i);
            best = t;
        }
    }
    if (chosen >= 0) {
        // This is an index into gloveObjects, so the vector must not be reordered or shortened
        // during a hold.
        game.glove.gloveObject = chosen;
        game.glove.gloveHolding = true;
        game.glove.gloveArmed = false; // the armed glove, not the holding one, pulls coins
        emitSound(game, Sound::Prime);
    }
}

void updateGlove(GameState& game, float dt, StepInput& input)
{
    const bool shattered = game.shatterTimer > 0.0f;
    const bool busy = game.openPanel != OpenPanel::None;
    if (shattered || busy) {
        dropHold(game);
    }
    updateInteraction(game, dt, input);
    game.pickUpTimer = std::max(0.0f, game.pickUpTimer - dt);
    game.denyFlash = std::max(0.0f, game.denyFlash - dt);

    const bool marketHall = inHall(game);
    if (temporaryAxeHeld(game) || game.wallet.equipped != -1 || game.energy <= 0.0f || game.summoning ||
        (game.world == World::CrownFoundry && game.foundry.cageTarget >= 0) || seatedOnRide(game) || marketHall) {
        game.glove.gloveArmed = false;
    }

    // Hand blends.
    const bool palmOpen = game.openPanel == OpenPanel::Palm;
    const bool offerShown = !marketHall && (game.market.selectedOffer >= 0 || game.pickUpTimer > 0.0f);
    const bool portalOpening = game.portal.open && portalOpenFade(game) <= 0.533f;
    game.hands.panelBlend = moveBlend(game.hands.panelBlend, palmOpen, 4.2f, 3.402f, dt);
    game.hands.offerBlend = moveBlend(game.hands.offerBlend,
                                      palmOpen || offerShown || game.summoning || portalOpening ||
                                          game.openPanel == OpenPanel::Destinations,
                                      4.2f, 3.402f, dt);
    const bool emptyHand = game.wallet.equipped == -1 && !temporaryAxeHeld(game);
    const bool looseReady = !game.glove.gloveObjects.empty() && emptyHand;
    // The empty right hand stays open while a collected coin flows into it (the pickup queue).
    const bool catching = !game.voxPopups.empty() && emptyHand;
    game.hands.gloveReadyBlend =
        moveBlend(game.hands.gloveReadyBlend,
                  palmOpen || offerShown || game.glove.gloveHolding || game.glove.gloveArmed || looseReady ||
                      catching || game.pickUpTimer > 0.0f || game.openPanel == OpenPanel::Hands,
                  4.2f, 3.402f, dt);
    game.hands.gloveActiveBlend =
        moveBlend(game.hands.gloveActiveBlend, game.glove.gloveHolding || game.glove.gloveArmed, 4.75f, 3.8475f, dt);
    // The portal relay shortens the summon from 0.65 s to 0.455 s, and the hand timing below
    // scales with it.
    const float summonSeconds = 0.65f * (isUpgradeInstalled(game.wallet, portalRelay) ? 0.7f : 1.0f);
    const bool opening = game.summoning || (game.portal.open && portalOpenFade(game) < 1.0f);
    // For the first 19% of a summon, about 0.12 s without the relay, the hand blend still falls
    // before it starts to rise.
    const bool earlySummon = game.summoning && game.summonTime <= 0.19f * summonSeconds;
    if (opening && !earlySummon) {
        game.hands.summonBlend = std::min(1.0f, game.hands.summonBlend + dt / (0.72f * summonSeconds));
    } else {
        game.hands.summonBlend = std::max(0.0f, game.hands.summonBlend - 3.4425f * dt);
    }

    // While shattered the blends above still settle, but objects, energy and shield stand still.
    if (shattered) {
        return;
    }

    // Loose objects.
    if (!game.glove.gloveObjects.empty()) {
        const GloveRules rules = gloveRules(game.world);
        // The exponential share makes the pull independent of the substep length; at 1/120 s it
        // covers about 9.5% of the remaining way.
        const float k = 1.0f - std::exp(-12.0f * dt);
        const Camera camera = eyePose(game);
        const Vec3 eye = camera.eye;
        const Vec3 forward = cameraForward(camera);
        const Vec3 body = game.position + Vec3{0.0f, 1.57f, 0.0f};
        for (std::size_t i = 0; i < game.glove.gloveObjects.size(); ++i) {
            GloveObject& object = game.glove.gloveObjects[i];
            if (game.glove.gloveHolding && static_cast<std::int32_t>(i) == game.glove.gloveObject) {
                // The hold distance counts from the body's projection on the view line, not from
                // the eye. With the eye 1 m behind the body and a hold distance of 2 m, the aim
                // lies 3 m ahead of the eye.
                const Vec3 aim = eye + forward * (dot(body - eye, forward) + rules.holdDistance);
                const Vec3 candidate = object.position + (aim - object.position) * k;
                // A blocked object stays where it was and tries again next substep, so it cannot
                // be dragged into walls or props. The drain continues meanwhile.
                if (isSpotFree(game.world, candidate, 0.2f) && propsClear(game, candidate, 0.18f)) {
                    object.position = candidate;
                }
                // A released object therefore starts its fall from rest.
                object.verticalSpeed = 0.0f;
                game.energyRegenDelay = energyRegainHold;
                game.energy = std::max(0.0f, game.energy - rules.drain * dt);
                if (game.energy <= 0.0f) {
                    dropHold(game);
                }
            } else {
                object.verticalSpeed -= 9.81f * dt;
                object.position.y += object.verticalSpeed * dt;
            }
            const float floor = floorHeight(game.world, object.position);
            // Held objects are kept above the floor too, with their centre at least 0.19 m over
            // it.
            if (object.position.y <= floor + 0.19f) {
                object.position.y = floor + 0.19f;
                object.verticalSpeed = 0.0f;
            }
        }
    }

    // Sprint drain.
    if (input.sprint != 0 && game.energy > 0.0f && (input.forward != 0.0f || input.strafe != 0.0f)) {
        game.energyRegenDelay = energyRegainHold;
        game.energy = std::max(0.0f, game.energy - 14.0f * dt);
    } else {
        input.sprint = 0;
    }

    // Regain and the offline shield refill.
    game.energyRegenDelay = std::max(0.0f, game.energyRegenDelay - dt);
    game.shieldRegenDelay = std::max(0.0f, game.shieldRegenDelay - dt);
    if (game.energyRegenDelay <= 0.0f) {
        const float cap = isUpgradeInstalled(game.wallet, energyPack) ? packEnergy : baseEnergy;
        // Energy already above the cap is left alone rather than cut down to it.
        if (game.energy < cap) {
            game.energy = std::min(cap, game.energy + 16.0f * dt);
        }
    }
    if (!game.online && game.shieldRegenDelay <= 0.0f && game.energy > 0.0f) {
        const float cap = isUpgradeInstalled(game.wallet, shieldCoil) ? coilShield : baseShield;
        if (game.shield < cap) {
            // Energy turns into shield one for one, limited by the rate, the energy left and the
            // missing shield. With dt 0.1, 0.4 energy and 5 shield missing, 0.4 moves and energy
            // ends at zero.
            const float moved = std::min({10.0f * dt, game.energy, cap - game.shield});
            game.shield += moved;
            game.energy -= moved;
        }
    }
}

} // namespace talq
