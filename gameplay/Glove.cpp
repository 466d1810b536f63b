#include "gameplay/Glove.h"

#include "constructs/Tables.h"
#include "gameplay/CameraPose.h"
#include "gameplay/Harvest.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/Market.h"
#include "gameplay/Portals.h"
#include "constructs/SpatialQueries.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

const std::array<float, 3>& gloveRules(World world)
{
    static const std::array<float, 3> none{};
    return isBuiltInWorld(world) ? definitionOf(world).gravity : none;
}

bool temporaryAxeHeld(const GameState& game)
{
    return game.world == World::CrownFoundry && game.foundry.temporaryAxe;
}

void dropHoldAndGlove(GameState& game)
{
    game.holding = false;
    game.gloveArmed = false;
    game.gloveHolding = false;
    game.selectedOffer = -1;
    game.gloveObject = -1;
    game.holdProgress = 0.0f;
    game.foundry.leverShown = -1;
    game.foundry.leverShownProgress = 0.0f;
}

void moveBlend(float& blend, bool rise, float dt, float up = 4.2f, float down = 3.402f)
{
    blend = saturate(rise ? blend + up * dt : blend - down * dt);
}

} // namespace

void gloveGrab(GameState& game)
{
    if (temporaryAxeHeld(game) || game.wallet.equipped != -1 || game.openPanel != 0 || game.energy <= 0.0f ||
        game.summoning || game.shatterTimer > 0.0f) {
        return;
    }
    game.gloveArmed = true;
    if (game.gloveObjects.empty()) {
        return;
    }
    const float reach = gloveRules(game.world)[0];
    const Camera eye = eyePose(game);
    const Vec3 f = cameraForward(eye);
    const Vec3 body = game.position + Vec3{0.0f, 1.57f, 0.0f};
    float best = vectorLength(eye.eye - body) + reach;
    std::int32_t chosen = -1;
    for (std::size_t i = 0; i < game.gloveObjects.size(); ++i) {
        const Vec3 o = game.gloveObjects[i].position;
        if (!(vectorLength(o - body) < reach)) {
            continue;
        }
        const Vec3 v = o - eye.eye;
        const float t = dot(v, f);
        if (t > 0.22f && t < best && vectorLength(v - f * t) < 0.28f + 0.045f * t) {
            chosen = static_cast<std::int32_t>(i);
            best = t;
        }
    }
    if (chosen >= 0) {
        game.gloveObject = chosen;
        game.gloveHolding = true;
        game.gloveArmed = false;
        emitSound(game, Sound::Prime);
    }
}

void updateGlove(GameState& game, float dt, StepInput& input)
{
    const bool shattered = game.shatterTimer > 0.0f;
    if (shattered || game.openPanel != 0) {
        dropHoldAndGlove(game);
    }
    updateInteraction(game, dt, input);
    game.pickUpTimer = std::max(0.0f, game.pickUpTimer - dt);
    game.denyFlash = std::max(0.0f, game.denyFlash - dt);

    const bool hall = inBigMarket(game);
    if (temporaryAxeHeld(game) || game.wallet.equipped != -1 || !(game.energy > 0.0f) || game.summoning ||
        (game.world == World::CrownFoundry && game.foundry.cageTarget >= 0) ||
        (game.world == World::OrbitPier && game.ride >= 0) || hall) {
        game.gloveArmed = false;
    }

    const bool palm = game.openPanel == 3;
    const bool offerShown = !hall && (game.selectedOffer >= 0 || game.pickUpTimer > 0.0f);
    const bool portalRising = game.summoning || (game.portal.open && portalOpenFade(game) <= 0.533f);
    moveBlend(game.panelBlend, palm, dt);
    moveBlend(game.offerBlend, palm || offerShown || portalRising || game.openPanel == 1, dt);
    const bool looseShown = !game.gloveObjects.empty() && game.wallet.equipped == -1 && !temporaryAxeHeld(game);
    moveBlend(game.gloveReadyBlend,
              palm || offerShown || game.gloveHolding || game.gloveArmed || looseShown || game.pickUpTimer > 0.0f ||
                  game.openPanel == 2,
              dt);
    moveBlend(game.gloveActiveBlend, game.gloveHolding || game.gloveArmed, dt, 4.75f, 3.8475f);
    const float s = 0.65f * (isUpgradeInstalled(game.wallet, portalRelay) ? 0.7f : 1.0f);
    const bool opening = game.summoning || (game.portal.open && game.portalOpenTime < 0.82f);
    if (opening && !(game.summoning && game.summonTime <= 0.19f * s)) {
        moveBlend(game.summonBlend, true, dt, 1.0f / (0.72f * s));
    } else {
        moveBlend(game.summonBlend, false, dt, 0.0f, 3.4425f);
    }

    if (shattered) {
        return;
    }

    if (!game.gloveObjects.empty()) {
        const auto& rules = gloveRules(game.world);
        const float k = 1.0f - std::exp(-12.0f * dt);
        const Camera eye = eyePose(game);
        const Vec3 f = cameraForward(eye);
        const Vec3 body = game.position + Vec3{0.0f, 1.57f, 0.0f};
        const bool decks = game.world == World::Schematic && definitionOf(World::Schematic).deckLayout.present;
        for (std::size_t i = 0; i < game.gloveObjects.size(); ++i) {
            GloveObject& o = game.gloveObjects[i];
            if (game.gloveHolding && static_cast<std::int32_t>(i) == game.gloveObject) {
                const Vec3 aim = eye.eye + f * (dot(body - eye.eye, f) + rules[1]);
                const Vec3 candidate = o.position + (aim - o.position) * k;
                if (isSpotFree(game.world, candidate, 0.2f) && clearOfTrees(game, candidate, 0.18f)) {
                    o.position = candidate;
                }
                o.verticalSpeed = 0.0f;
                game.energyRegenDelay = 0.68f;
                game.energy = std::max(0.0f, game.energy - rules[2] * dt);
                if (game.energy <= 0.0f) {
                    dropHoldAndGlove(game);
                }
            } else {
                o.verticalSpeed -= 9.81f * dt;
                o.position.y += o.verticalSpeed * dt;
            }
            const float floor = decks ? groundHeightAt(definitionOf(World::Schematic).deckLayout, o.position, 0.32f)
                                      : floorHeight(game.world, o.position);
            if (o.position.y <= floor + 0.19f) {
                o.position.y = floor + 0.19f;
                o.verticalSpeed = 0.0f;
            }
        }
    }

    if (input.sprint != 0 && game.energy > 0.0f && (input.forward != 0.0f || input.strafe != 0.0f)) {
        game.energyRegenDelay = 0.68f;
        game.energy = std::max(0.0f, game.energy - 14.0f * dt);
    } else {
        input.sprint = 0;
    }

    game.energyRegenDelay = std::max(0.0f, game.energyRegenDelay - dt);
    game.shieldRegenDelay = std::max(0.0f, game.shieldRegenDelay - dt);
    if (game.energyRegenDelay <= 0.0f) {
        const float cap = isUpgradeInstalled(game.wallet, energyPack) ? 140.0f : 100.0f;
        if (game.energy < cap) {
            game.energy = std::min(cap, game.energy + 16.0f * dt);
        }
    }
    if (!game.online && game.shieldRegenDelay <= 0.0f && game.energy > 0.0f) {
        const float cap = isUpgradeInstalled(game.wallet, shieldCoil) ? 125.0f : 100.0f;
        if (game.shield < cap) {
            const float moved = std::min({10.0f * dt, game.energy, cap - game.shield});
            game.shield += moved;
            game.energy -= moved;
        }
    }
}

} // namespace talq
