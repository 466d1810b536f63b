/*
 * Advances the Traveller by one step, with each stage able to end it early. A World's ride comes
 * first, then input gates, hands and the shown item, then lifts and shuttles, then the shattered
 * state; only after these do the portal, item use, movement, portal crossing and the World's tick
 * run. Helpers share GameState, and input is passed by reference through the gates, so whatever
 * they clear stays cleared for later stages. The order matters: work placed after an early return
 * stands still while that return applies.
 */
#include "gameplay/Step.h"

#include "constructs/Tables.h"
#include "gameplay/Damage.h"
#include "gameplay/Drops.h"
#include "gameplay/Glove.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/Movement.h"
#include "gameplay/Portals.h"
#include "gameplay/CameraPose.h"
#include "gameplay/WalletFile.h"
#include "gameplay/GameplayInternal.h"
#include "gameplay/Vehicles.h"
#include "geometry/ItemKinds.h"
#include "geometry/Random.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

// Stops at exactly 0, so a finished timer carries no overrun into its next use.
void countDown(float& timer, float dt) { timer = std::max(0.0f, timer - dt); }

// The item the hand should show (step order: rides, care, the hall, holds, panels, offers).
std::int32_t wantedItem(const GameState& game)
{
    // -1 is the empty hand. These cases come before the temporary axe, so a shown lever hides that
    // too.
    if (game.world == World::OrbitPier || game.world == World::Bounceback || inHall(game) || game.holding ||
        game.foundry.leverShown >= 0 || game.openPanel == OpenPanel::Hands || game.openPanel == OpenPanel::Palm ||
        game.market.selectedOffer >= 0) {
        return -1;
    }
    if (game.world == World::CrownFoundry && game.foundry.temporaryAxe) {
        return axeItem;
    }
    return game.wallet.equipped;
}

// Lift, cage and shuttle travel; true while one of them owns the step.
bool tickTravel(GameState& game, float dt)
{
    // The World's own rule goes first; the shuttle gets its turn when there is none or when it
    // declines the step.
    if (const auto travel = worldRules(game.world).travel; travel != nullptr && travel(game, dt)) {
        return true;
    }
    if (schematicDecks(game.world) && game.shuttle.stopTarget >= 0) {
        const DeckLayout& layout = definitionOf(World::Schematic).deckLayout;
        game.shuttle.stopTime = std::min(game.shuttle.stopTime + dt, game.shuttle.stopDuration);
        // A stop without duration counts as finished at once, which also avoids dividing by zero.
        const float k =
            game.shuttle.stopDuration > 0.0f ? smoothstep01(game.shuttle.stopTime / game.shuttle.stopDuration) : 1.0f;
        // Stops 0, 1 and 2 read heights 0, 3 and 6; the clamp keeps a larger target inside that
        // range.
        const float to = layout.heights[static_cast<std::size_t>(3 * std::clamp(game.shuttle.stopTarget, 0, 2))];
        game.position.y = game.shuttle.stopFrom + (to - game.shuttle.stopFrom) * k;
        if (game.shuttle.stopTime >= game.shuttle.stopDuration) {
            game.shuttle.stopTarget = -1;
            emitSound(game, Sound::Chime);
        }
        return true;
    }
    return false;
}

// Starts a use of the hand item when everything allows it.
void startItemUse(GameState& game, const StepInput& input, bool busy, bool& lands)
{
    const bool temporaryAxe = game.world == World::CrownFoundry && game.foundry.temporaryAxe;
    // The hand must show the wanted item fully raised, so nothing can be used halfway through a
    // change. No new press is asked for: holding primary repeats the use whenever the cooldown has
    // run out.
    if (game.world == World::Bounceback || game.target.index >= 0 || game.foundry.leverShown >= 0 ||
        reachWeight(game) > 0.0f || inHall(game) || game.market.selectedOffer != -1 || input.primary == 0 ||
        game.itemRaise < 0.999f || game.itemCooldown > 0.0f || busy || !isHoldable(game.shownItem) ||
        game.shownItem != wantedItem(game)) {
        return;
    }
    const std::int32_t u = temporaryAxe ? axeItem : game.wallet.equipped;
    if (u != axeItem && u != pickaxeItem && itemCount(game.wallet, u) < 1) {
        // Without this pause a held button would be denied again in each step. Axe and pickaxe
        // skip the count, so they work without stock.
        game.itemCooldown = 0.4f;
        deny(game);
        return;
    }
    const bool ranged = isRangedWeapon(u);
    if (ranged) {
        // A shot costs 2 energy and a swing 12. Too little energy doesn't stop the use: with 5
        // left a swing still starts and the energy ends at 0. Each use also restarts the wait
        // before energy returns.
        game.energy -= 2.0f;
    } else {
        if (game.energy <= 0.01f) {
            game.outOfEnergy = true;
        }
        game.energy -= 12.0f;
    }
    game.energy = std::max(0.0f, game.energy);
    game.energyRegenDelay = 0.68f;
    game.useRecover = ranged ? 0.16f : 0.52f;
    game.itemCooldown = itemUseCooldown(u);
    game.swingHitValue = 0.0f;
    if (ranged) {
        game.swingDelay = 0.0f;
        game.muzzleTimer = 0.14f;
        game.shotTimer = 0.52f;
        emitSound(game, Sound::Shot);
        // A shot takes effect in this same step through the caller's flag, whereas a swing sets
        // swingDelay and is landed by useItem 0.192 s later.
        lands = true;
    } else {
        game.swingDelay = 0.192f;
        emitSound(game, Sound::Step);
    }
}

void landItemUse(GameState& game)
{
    const bool temporaryAxe = game.world == World::CrownFoundry && game.foundry.temporaryAxe;
    // Read afresh at the moment of landing, so a delayed swing acts with what is equipped now.
    const std::int32_t u = temporaryAxe ? axeItem : game.wallet.equipped;
    const bool tool = u == axeItem || u == pickaxeItem;
    // Runs ahead of the weapon check and the online branch, so a World's tool work happens in both
    // modes. Past this point a tool goes on only in Crown Foundry, where it also strikes.
    if (const auto toolLands = worldRules(game.world).toolLands; tool && toolLands != nullptr) {
        toolLands(game);
    }
    if (!(isWeapon(u) || (tool && game.world == World::CrownFoundry))) {
        return;
    }
    // Online the use is reported and ends here: no cell is spent and the World's useLands rule is
    // not run.
    if (game.online) {
        sendAction(game, "FIRE", u);
        return;
    }
    if (isWeapon(u) && !temporaryAxe) {
        // The spent cell is saved at once and given back when the save fails.
        std::int32_t& cells = game.wallet.cells[static_cast<std::size_t>(weaponClass(u))];
        if (cells > 0) {
            --cells;
            saveWallet(game);
            if (game.wallet.saveFailed) {
                ++cells;
            }
        }
    }
    if (const auto useLands = worldRules(game.world).useLands) {
        useLands(game);
    }
}

// Input gates: the World's, the zoom, an open panel.
void gateInput(GameState& game, float dt, StepInput& input)
{
    if (const auto gate = worldRules(game.world).gateInput) {
        gate(game, input);
    }
    const bool shattered = game.shatterTimer > 0.0f;
    const float zoomTarget = game.zoom && game.openPanel == OpenPanel::None && !shattered ? 1.0f : 0.0f;
    // Moves at most 7 per second towards the target, so a full zoom takes about 0.14 s and can
    // turn back midway without a jump.
    game.zoomBlend += std::clamp(zoomTarget - game.zoomBlend, -7.0f * dt, 7.0f * dt);
    if (game.openPanel != OpenPanel::None) {
        // Empties the caller's input, so hands, item use and movement later in the step see no
        // buttons while a panel is open.
        input = StepInput{};
        game.panelClock += dt;
        game.hoverTime = std::min(1.0f, game.hoverTime + 6.0f * dt);
        if (game.pressedRow >= 0) {
            game.pressBlend = std::min(1.0f, game.pressBlend + 7.6f * dt);
        }
    }
    countDown(game.useRecover, dt);
    countDown(game.collapseTimer, dt);
    if (game.openPanel != OpenPanel::None) {
        // Opening a panel cancels a swing that has not landed.
        game.swingDelay = 0.0f;
    }
}

// Hands: the palm raise for a panel or a summon, then the glove; true while the hand is busy.
bool updateHands(GameState& game, float dt, StepInput& input)
{
    const bool busy = game.openPanel == OpenPanel::Destinations || game.summoning ||
                      (game.portal.open && game.portalOpenTime < 1.08f);
    const bool panelHand = game.openPanel != OpenPanel::None;
    // Once the palm has begun to rise it stays up for the summon even if summonHand is cleared;
    // with the palm down, summonHand is needed to start it.
    const bool summonRaise = (game.summoning || (game.portal.open && game.portalOpenTime < 1.11f)) &&
                             (game.summonHand || game.palmRaise > 0.0f);
    if (panelHand || summonRaise) {
        game.panelShown = panelHand ? game.openPanel : OpenPanel::None;
        // Raising takes about 0.22 s and lowering about 0.31 s. panelShown keeps its panel while
        // the palm sinks and is cleared at the bottom, so the panel doesn't vanish from a raised
        // hand.
        game.palmRaise += 4.65f * dt;
    } else {
        game.palmRaise -= 3.25f * dt;
    }
    game.palmRaise = saturate(game.palmRaise);
    if (game.palmRaise <= 0.0f) {
        game.panelShown = OpenPanel::None;
    }
    updateGlove(game, dt, input);
    return busy;
}

// The shown item follows the wanted one, lowering first.
void followWantedItem(GameState& game, float dt)
{
    const std::int32_t wanted = wantedItem(game);
    if (game.shownItem < 0) {
        // An empty hand has nothing to lower, so a newly wanted item is taken in this same step
        // and then raised over about 0.54 s. Changing from a fully raised item first costs about
        // 0.38 s of lowering.
        game.itemRaise = 0.0f;
    }
    if (wanted != game.shownItem) {
        game.itemRaise = std::max(0.0f, game.itemRaise - 2.65f * dt);
        if (game.itemRaise <= 0.0f) {
            game.shownItem = wanted;
        }
    } else if (wanted != -1) {
        game.itemRaise = std::min(1.0f, game.itemRaise + 1.85f * dt);
    }
}

// Harvest nodes regrow, VOX popups age, the clock runs.
void ageTimers(GameState& game, float dt)
{
    // Goes through both lists by address, so the nodes themselves are changed and not copies.
    for (auto* nodes : {&game.treeNodes, &game.oreNodes}) {
        for (HarvestNode& node : *nodes) {
            countDown(node.regrowTimer, dt);
            if (node.shakeTimer > 0.0f) {
                countDown(node.shakeTimer, dt);
            }
        }
    }
    for (VoxPopup& popup : game.voxPopups) {
        popup.age += dt;
    }
    std::erase_if(game.voxPopups, [](const VoxPopup& popup) { return popup.age >= 0.89f; });
    // Runs before the travel and shattered returns, so the clock and the regrowing go on during
    // both.
    game.totalTime += dt;
}

// Shattered: only the timer, a flash and the drops run, then The Schematic again.
void stepShattered(GameState& game, float dt)
{
    // Counts up, unlike the other timers: above 0 means shattered, and 2.42 s ends it.
    game.shatterTimer += dt;
    game.hurtFlash = std::max(0.0f, game.hurtFlash - 1.55f * dt);
    updateDrops(game, dt);
    if (game.shatterTimer >= 2.42f) {
        enterWorld(game, World::Schematic);
        game.materialiseTimer = 3.1f;
        game.itemRaise = 0.0f;
        // Added to the position as it stands after enterWorld, so it has to follow that call.
        game.position += arrivalOffset(game, World::Schematic);
        emitSound(game, Sound::Materialise);
    }
}

// The VOX pulse beats its count down.
void pulseVox(GameState& game, float dt)
{
    if (game.voxPulseTimer > 0.0f) {
        countDown(game.voxPulseTimer, dt);
        // A count of 2 restarts the timer twice, at 0.34 s each; with the count at 0 the next
        // expiry is the last.
        if (game.voxPulseTimer <= 0.0f && game.voxPulseCount > 0) {
            --game.voxPulseCount;
            game.voxPulseTimer = 0.34f;
        }
    }
}

// The open portal ages, and opens further as the Traveller comes near its plane.
void ageOpenPortal(GameState& game, float dt)
{
    const float ageBefore = game.portal.age;
    if (game.portal.open) {
        game.portal.age += dt;
        const float a = game.portal.yaw;
        // Distance to the portal's plane, taken along its normal (sin yaw, cos yaw); moving
        // sideways along the plane leaves it unchanged.
        const float d = std::fabs((game.position.x - game.portal.position.x) * std::sin(a) +
                                  (game.position.z - game.portal.position.z) * std::cos(a));
        // Nearness can only hurry the opening. At 3.25 m or more it adds nothing, at 2.025 m the
        // time is at least 0.41 and from 0.8 m inwards at least 0.82; walking away doesn't close
        // it again.
        game.portalOpenTime = std::max(game.portalOpenTime + dt, 0.82f * saturate((3.25f - d) / 2.45f));
        if (game.portal.age >= 30.0f) {
            game.portal = Portal{};
            game.summonHand = false;
        }
    }
    if (game.summoning) {
        const float dx = game.position.x - game.portal.position.x;
        const float dz = game.position.z - game.portal.position.z;
        // A summon ends when the Traveller is more than 9 m away (81 is 9 squared) or more than
        // 0.5 along the portal's direction.
        if (dx * dx + dz * dz > 81.0f || portalLocal(game.portal, game.position).along > 0.5f) {
            cancelPortalSummon(game);
            showNotice(game, "Portal closed.", 2.5f);
        }
    }
    // Comparing the age before and after the step plays the sound once, in the step that passes
    // 0.16 s.
    if (game.portal.open && ageBefore < 0.16f && game.portal.age >= 0.16f) {
        emitSound(game, Sound::Boost);
    }
    countDown(game.arrivalFade, dt);
    openGatePortal(game);
    if (game.summoning) {
        game.summonTime += dt;
        updatePortalOpening(game);
        // Asked again because updatePortalOpening may just have ended the summon. The hand goes
        // down if no portal opened or if it is already well open.
        if (!game.summoning && (!game.portal.open || game.portalOpenTime > 0.44f)) {
            game.summonHand = false;
        }
    }
}

// The use, flash and notice timers, and the particles.
void countDownTimers(GameState& game, float dt)
{
    countDown(game.muzzleTimer, dt);
    countDown(game.shotTimer, dt);
    countDown(game.portalCooldown, dt);
    countDown(game.itemCooldown, dt);
    countDown(game.hurtFlash, dt);
    countDown(game.hitFlash, dt);
    countDown(game.transitionFlash, dt);
    countDown(game.voxPopupTimer, dt);
    countDown(game.noticeTimer, dt);
    countDown(game.entryTimer, dt);
    countDown(game.boostTimer, dt);
    countDown(game.jumpBuffer, dt);

    for (Particle& p : game.particles) {
        // Moves by the old velocity before gravity changes it; the dead are removed after the
        // loop, so nothing is erased while it is being walked.
        p.position += p.velocity * dt;
        p.velocity.y -= 6.0f * dt;
        p.life -= dt;
    }
    std::erase_if(game.particles, [](const Particle& p) { return p.life <= 0.0f; });
}

// Item use: a swing lands after its delay, a new use starts when everything allows it.
void useItem(GameState& game, const StepInput& input, bool busy, float dt)
{
    bool lands = false;
    // The delay is compared before it is counted down, so the landing falls in the one step that
    // uses it up. A pending swing is looked at before a new use can start and set the delay again.
    if (game.swingDelay > 0.0f) {
        if (dt >= game.swingDelay) {
            lands = true;
        }
        countDown(game.swingDelay, dt);
    }
    startItemUse(game, input, busy, lands);
    if (lands) {
        // Cleared first, so a hit found below belongs to this landing and not to an earlier one.
        game.swingHit = false;
        landItemUse(game);
        if (game.swingHit)
            game.swingHitValue = 1.0f;
    }
}

} // namespace

float itemUseCooldown(std::int32_t item)
{
    const WeaponFacts* weapon = weaponFacts(item);
    return weapon ? weapon->cooldown : 0.54f;
}

void haltTraveller(GameState& game)
{
    game.velocity = {};
    game.push = {};
    game.walkBlend = 0.0f;
    game.sprintBlend = 0.0f;
    // A jump still buffered would otherwise go off once the Traveller moves again.
    game.jumpBuffer = 0.0f;
}

void emitParticles(GameState& game, Vec3 point, std::uint32_t colour, std::int32_t count)
{
    // Draws from a local copy and stores it back at the end, so equal states give equal particles.
    // Each particle takes five numbers in a fixed order; adding or moving a draw changes all
    // random results that follow. A count of 0 leaves the state untouched.
    std::uint32_t x = game.rng;
    const auto next = [&x]() {
        x = lcgNext(x);
        return lcgUnit(x);
    };
    for (std::int32_t i = 0; i < count; ++i) {
        const float angle = fullTurn * next();
        const float speed = 0.4f + 2.9f * next();
        const float vertical = -0.9f + 4.3f * next();
        const float size = 0.014f + 0.044f * next();
        const float life = 0.24f + 0.61f * next();
        game.particles.push_back(
            {point, {std::sin(angle) * speed, vertical, std::cos(angle) * speed}, size, life, colour});
    }
    game.rng = x;
}

bool canInteract(const GameState& game)
{
    if (game.openPanel != OpenPanel::None || game.shatterTimer > 0.0f || game.summoning) {
        return false;
    }
    if (seatedOnRide(game) || heldByVehicle(game)) {
        return false;
    }
    return game.materialiseTimer == 0.0f && !game.cameraOverride;
}

float materialiseFade(const GameState& game)
{
    // The ratio stays at 1 or more until the last 0.96 s, so an arrival set to 3.1 s holds the
    // full effect for 2.14 s before it fades.
    return game.cameraOverride ? 0.0f : smoothstep01(game.materialiseTimer / 0.96f);
}

float ownFigureFade(const GameState& game, const Camera& camera)
{
    // Tested first, so a shattered figure is shown even in cases that would hide it below.
    if (game.shatterTimer > 0.0f) {
        return 1.0f;
    }
    if (seatedOnRide(game) || reachWeight(game) > 0.001f || game.market.liftCar >= 0 || materialiseFade(game) <= 0.0f) {
        return 0.0f;
    }
    // Measured from the eye to a point 1.57 m above the feet. The figure is hidden up to 0.94 m,
    // half shown at 1.505 m and full from 2.07 m, so it doesn't fill a close camera.
    const float d = vectorLength(camera.eye - (game.position + Vec3{0.0f, 1.57f, 0.0f}));
    return smoothstep01((d - 0.94f) / 1.13f);
}

void stepTraveller(GameState& game, float dt, StepInput input)
{
    // Rides own the Traveller first.
    if (const auto ride = worldRules(game.world).ride; ride != nullptr && ride(game, dt, input)) {
        return;
    }
    // Has to come before the hands and item use, which read the input it may have emptied.
    gateInput(game, dt, input);
    const bool busy = updateHands(game, dt, input);
    // Checked after the hands, so panels and the glove still work in a seat while everything below
    // stands still.
    if (seatedOnRide(game)) {
        return;
    }
    followWantedItem(game, dt);
    ageTimers(game, dt);
    if (tickTravel(game, dt)) {
        return;
    }
    if (game.shatterTimer > 0.0f) {
        stepShattered(game, dt);
        return;
    }
    pulseVox(game, dt);
    ageOpenPortal(game, dt);
    countDownTimers(game, dt);

    // Taken before anything below can move the Traveller. The portal and the World's tick compare
    // this position with the new one to see whether a line was crossed, so taking it later would
    // hide the crossing.
    const StepBefore before{game.position, game.grounded, game.velocity.y};
    useItem(game, input, busy, dt);
    if (moveTraveller(game, dt, input, before)) {
        return;
    }
    if (crossPortal(game, before.position)) {
        // Stored on this way out too, so a button held through the portal is known as held in the
        // next step.
        game.primaryWasHeld = input.primary != 0;
        return;
    }
    const auto tick = worldRules(game.world).tick;
    // True ends the step, as when the tick has moved the Traveller to another World; the drops are
    // then left for the next step.
    if (tick != nullptr && tick(game, dt, before.position)) {
        return;
    }
    updateDrops(game, dt);
    game.primaryWasHeld = input.primary != 0;
}

} // namespace talq
