/*
 * Advances the Traveller by one time step and derives the walking, landing and step values from
 * the result. moveTraveller runs the stages in a fixed order: jump timers, velocity, horizontal
 * moves, floor and gravity, bounds, then the blends. They share the GameState, while StepBefore
 * keeps the position, ground flag and vertical speed from before the step for comparison.
 * canStandAt decides whether a horizontal move is accepted. The Schematic decks take their own
 * path for floors, undersides and falls, and a fall ends the step early.
 */
#include "gameplay/Movement.h"

#include "constructs/Tables.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/Portals.h"
#include "constructs/SpatialQueries.h"
#include "gameplay/GameplayInternal.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

// Lowest deck underside above the head room of the before position, 4096 when none.
float lowestUnderside(const DeckLayout& layout, Vec3 before)
{
    float lowest = 4096.0f;
    if (layout.deckGrid.empty()) {
        return lowest;
    }
    // The grid is stored row by row, x first, so just the triangles listed for the cell under the
    // old position are searched.
    const DeckCell& cell =
        layout.deckGrid[static_cast<std::size_t>(deckCell(before.x) + deckCell(before.z) * deckGridSide)];
    for (std::int32_t index : cell.triangles) {
        const DeckTriangle& t = layout.deckTriangles[static_cast<std::size_t>(index)];
        const float s = deckSurfaceAt(t, before);
        if (s == noGround) {
            continue;
        }
        // Undersides within 0.5 m above the old feet are passed over. With a surface at 3.0 and a
        // thickness of 0.2 the underside is 2.8, which counts for feet at 1.0.
        const float underside = s - t.thickness;
        if (underside > before.y + 0.5f && underside < lowest) {
            lowest = underside;
        }
    }
    return lowest;
}

} // namespace

// Angle 0 points along +z and a quarter turn along +x, the same convention that walkAndJump uses
// for yaw.
Vec3 headingVector(float angle) { return {std::sin(angle), 0.0f, std::cos(angle)}; }

// The dip grows to landStrength in the first 0.073 s after landing and is back to zero at 0.278 s.
float landingDip(const GameState& game)
{
    const float t = game.landTime;
    const float a = smoothstep01(t / 0.073f);
    const float b = smoothstep01((t - 0.073f) / 0.205f);
    return a * (1.0f - b) * game.landStrength;
}

bool canStandAt(const GameState& game, Vec3 p)
{
    // While a portal is being summoned or is still fading in, its doorway is solid. The offset is
    // turned into the portal's own axes, giving a box 1.27 m to either side and 0.52 m to front
    // and back. At yaw 0 an offset of (1, 0.4) is blocked and (1, 0.6) is not.
    if (game.summoning || (game.portal.open && portalOpenFade(game) < 1.0f)) {
        const float a = game.portal.yaw;
        const float dx = p.x - game.portal.position.x;
        const float dz = p.z - game.portal.position.z;
        if (std::fabs(dx * std::cos(a) - dz * std::sin(a)) < 1.27f &&
            std::fabs(dx * std::sin(a) + dz * std::cos(a)) < 0.52f) {
            return false;
        }
    }
    if (schematicDecks(game.world)) {
        // In the air, a floor more than 0.01 m above the feet blocks the sideways move, so a jump
        // cannot slide into the side of a deck. On the ground this is skipped, because ramps must
        // be walked up.
        if (!game.grounded && schematicFloorHeight(p, 0.32f) > p.y + 0.01f) {
            return false;
        }
        return schematicSpotFree(definitionOf(World::Schematic).deckLayout, p, 0.32f, 1.8f, game.position);
    }
    // The radius is 0.001 m less than the 0.32 m margin of moveAxes, so a Traveller clamped at the
    // room's edge keeps a sliver of room there.
    if (!propsClear(game, p, 0.32f) || !isSpotFree(game.world, p, 0.319f)) {
        return false;
    }
    // A World's own rule is asked last and can only refuse further; a null rule means there is
    // none.
    const auto rule = worldRules(game.world).standingRule;
    return rule == nullptr || rule(game, p);
}

// Puts the Traveller back on the last safe spot, or on the Schematic spawn point when none is
// known yet, and clears all motion that could carry over.
void fallReset(GameState& game)
{
    game.position = game.safeSpotKnown ? game.safeSpot : spawnPoint(World::Schematic);
    // moveAxes adds push to the velocity, so a leftover push would slide the Traveller off the
    // safe spot again.
    game.push = {};
    game.velocity = {};
    game.landStrength = 0.0f;
    game.airBlend = 0.0f;
    game.airTime = 0.0f;
    game.walkBlend = 0.0f;
    game.sprintBlend = 0.0f;
    game.coyoteTime = 0.0f;
    // The next step refills coyoteTime because grounded is set below, so a jump still buffered
    // from the fall would go off at once.
    game.jumpBuffer = 0.0f;
    game.barrierBits = 0;
    game.grounded = true;
    cancelPortalSummon(game);
    clearHoldState(game);
    game.useRecover = 0.0f;
    game.swingDelay = 0.0f;
    game.transitionFlash = 0.26f;
    emitSound(game, Sound::Cross);
}

namespace {

// Half the room's size of a built-in World, 0 for any other.
float roomHalf(World world)
{
    return isBuiltInWorld(world) ? static_cast<float>(definitionOf(world).bounds) / 2.0f : 0.0f;
}

// Jump request and grace.
void jumpGrace(GameState& game, float dt, const StepInput& input)
{
    if (input.jump != 0) {
        // The press is stored instead of acted on, so one made just before landing can still
        // become a jump once the ground is reached.
        game.jumpBuffer = 0.13f;
    }
    if (game.grounded) {
        // For 0.09 s after walking off an edge a jump is still allowed, about five steps at 60 per
        // second.
        game.coyoteTime = 0.09f;
    } else {
        game.coyoteTime = std::max(0.0f, game.coyoteTime - dt);
    }
}

// Walking, then the jump.
void walkAndJump(GameState& game, float dt, const StepInput& input)
{
    const float sy = std::sin(game.yaw);
    const float cy = std::cos(game.yaw);
    Vec3 dir{input.forward * sy + input.strafe * cy, 0.0f, input.forward * cy - input.strafe * sy};
    // Forward and strafe together have length 1.41, so dividing by the length keeps diagonals from
    // being faster. The small minimum keeps a zero input at zero instead of dividing by zero.
    dir = dir / std::max(vectorLength(dir), 0.00001f);
    float speed = input.sprint != 0 ? 9.4f : 5.2f;
    if (game.boostTimer > 0.0f) {
        speed *= 1.72f;
    }
    // An exponential approach gives nearly the same motion at different step lengths. At dt = 1/60
    // it closes about 42% of the gap to the wanted speed on the ground and 18% in the air.
    const float k = 1.0f - std::exp(-(game.grounded ? 33.0f : 12.0f) * dt);
    game.velocity.x += k * (speed * dir.x - game.velocity.x);
    game.velocity.z += k * (speed * dir.z - game.velocity.z);

    // Jump.
    if (game.jumpBuffer > 0.0f && game.coyoteTime > 0.0f && game.energy >= 8.0f) {
        game.energy = std::max(0.0f, game.energy - 8.0f);
        game.energyRegenDelay = 0.68f;
        // Height grows with the square of the speed, so the factor 1.09545 makes the jump about
        // 20% higher: from roughly 1.25 m to 1.5 m under the gravity in settle.
        game.velocity.y = 5.8f * (isUpgradeInstalled(game.wallet, strideDrive) ? 1.09545f : 1.0f);
        // With grounded still true, settle would put the Traveller straight back on the floor.
        game.grounded = false;
        // Both timers are used up, otherwise the grace time would allow a second jump in the air.
        game.coyoteTime = 0.0f;
        game.jumpBuffer = 0.0f;
        emitSound(game, Sound::Jump);
    }
}

// Horizontal moves, axis by axis.
void moveAxes(GameState& game, float dt, bool decks)
{
    const float half = roomHalf(game.world);
    const float limit = half - 0.32f;
    // Outside the built-in Worlds half is 0 and limit is -0.32, which would give std::clamp a low
    // bound above its high one, and that is undefined. The decks are left unclamped so that their
    // edge reaches the fall check in keepInBounds.
    const bool clamp = !decks && isBuiltInWorld(game.world);
    float x = game.position.x + dt * (game.push.x + game.velocity.x);
    if (clamp) {
        x = std::clamp(x, -limit, limit);
    }
    // x is tried with the old z, then z with the x just accepted. A diagonal move into a wall thus
    // loses one axis and slides along the other.
    if (canStandAt(game, {x, game.position.y, game.position.z})) {
        game.position.x = x;
    } else {
        game.velocity.x = 0.0f;
    }
    float z = game.position.z + dt * (game.push.z + game.velocity.z);
    if (clamp) {
        z = std::clamp(z, -limit, limit);
    }
    if (canStandAt(game, {game.position.x, game.position.y, z})) {
        game.position.z = z;
    } else {
        game.velocity.z = 0.0f;
    }
    // The push fades by half in about 0.12 s, whether or not the move was blocked.
    const float pushDecay = std::exp(-5.7f * dt);
    game.push.x *= pushDecay;
    game.push.z *= pushDecay;
}

// Floor, then ground or air. A grounded Traveller on the decks searches a little higher the
// farther it moved, so that it can follow a ramp up while staying grounded.
void settle(GameState& game, float dt, const StepBefore& before, bool decks)
{
    const float moved = std::hypot(game.position.x - before.position.x, game.position.z - before.position.z);
    float floor = 0.0f;
    if (decks) {
        // A walk of 5.2 m/s covers 0.087 m in 1/60 s and so searches about 0.05 m up. In the air
        // the reach is 0.32 m, the same as in canStandAt.
        floor = schematicFloorHeight(game.position, game.grounded ? 0.012f + 0.45f * moved : 0.32f);
    } else {
        floor = floorHeight(game.world, game.position);
    }

    // Ground or air.
    if (game.grounded && floor >= game.position.y - 0.85f) {
        // Floors down to 0.85 m below the feet are followed directly, so stairs and slopes do not
        // start a fall. A drop of 1 m takes the other branch.
        game.position.y = floor;
    } else {
        game.grounded = false;
        game.velocity.y -= 13.5f * dt;
        game.position.y += game.velocity.y * dt;
        if (decks && game.velocity.y > 0.0f) {
            // The search starts from the position before the step, so a fast rise cannot carry the
            // feet past the underside before it is tested.
            const float underside = lowestUnderside(definitionOf(World::Schematic).deckLayout, before.position);
            if (underside - 1.8f <= game.position.y) {
                // The body is 1.8 m tall: under an underside at 2.8 the feet stop at 1.0 and the
                // rise ends.
                game.position.y = underside - 1.8f;
                game.velocity.y = 0.0f;
            }
        }
        // Landing needs a velocity that is not upward, so a jump that has just begun is not caught
        // by the floor it leaves.
        if (floor >= game.position.y && game.velocity.y <= 0.0f) {
            game.grounded = true;
            game.position.y = floor;
            // 4 m/s corresponds to a fall of about 0.6 m, so small drops land without a sound.
            // This must be read before the velocity is cleared.
            if (game.velocity.y < -4.0f) {
                emitSound(game, Sound::Land);
            }
            game.velocity.y = 0.0f;
        }
    }
}

// Bounds; true when the Traveller fell off the decks and was put back.
bool keepInBounds(GameState& game, bool decks)
{
    const float half = roomHalf(game.world);
    const float limit = half - 0.32f;
    if (game.world == World::CrownFoundry) {
        game.barrierBits = 0;
    } else if (decks) {
        const DeckLayout& layout = definitionOf(World::Schematic).deckLayout;
        // Falling to the return plane and reaching the outer edge of the area count alike as
        // falling off the decks.
        if (game.position.y <= layout.returnPlane ||
            std::max(std::fabs(game.position.x), std::fabs(game.position.z)) >= half - 0.32f) {
            fallReset(game);
            return true;
        }
        // A new safe spot is taken while grounded on clear ground, and only after more than 0.65 m
        // from the last one, so fallReset returns to a place where the Traveller really stood.
        if (game.grounded && (!game.safeSpotKnown || vectorLength(game.position - game.safeSpot) > 0.65f) &&
            portalGroundClear(game.position)) {
            game.safeSpot = game.position;
            game.safeSpotKnown = true;
        }
        game.barrierBits = 0;
    } else if (isBuiltInWorld(game.world)) {
        std::uint32_t bits = 0;
        // moveAxes clamps to exactly this limit, so the comparison must include equality to notice
        // the contact.
        if (std::fabs(game.position.x) >= limit) {
            game.velocity.x = 0.0f;
            bits |= game.position.x < 0.0f ? 1u : 2u;
        }
        if (std::fabs(game.position.z) >= limit) {
            game.velocity.z = 0.0f;
            bits |= game.position.z < 0.0f ? 4u : 8u;
        }
        // The head is 1.8 m above the feet, so the feet stop that far below the ceiling. Only
        // upward speed is removed, and the Traveller can fall away again.
        if (game.position.y >= half - 1.8f) {
            game.position.y = half - 1.8f;
            game.velocity.y = std::min(game.velocity.y, 0.0f);
            bits |= 16u;
        }
        if (game.position.y <= -half) {
            game.position.y = -half;
            game.velocity.y = std::max(game.velocity.y, 0.0f);
            bits |= 32u;
        }
        // Only newly touched sides sound. Going from 1 to 5 adds side 4 and taps once; staying at
        // 5 is silent. The old bits must be compared before they are replaced below.
        if ((bits & ~game.barrierBits) != 0) {
            emitSound(game, Sound::Tap);
        }
        game.barrierBits = bits;
    }
    return false;
}

// Walking values.
void updateWalkingValues(GameState& game, float dt, const StepBefore& before)
{
    const float sy = std::sin(game.yaw);
    const float cy = std::cos(game.yaw);
    const float distance = std::hypot(game.position.x - before.position.x, game.position.z - before.position.z);
    // The speed comes from the distance really covered, not from the input, so walking against a
    // wall does not play as walking.
    const float s = distance / std::max(dt, 0.000001f);
    const float walkTarget = smoothstep01(s / 4.6f);
    // Sprinting starts to show at 5.25 m/s, just above the 5.2 of plain walking, and is complete
    // at 9.25, just below the 9.4 of a sprint.
    const float sprintTarget = smoothstep01((s - 5.25f) * 0.25f);
    game.sprintBlend += (sprintTarget - game.sprintBlend) * (1.0f - std::exp(-11.0f * dt));
    const float walkRate = walkTarget > game.walkBlend ? 17.0f : 13.0f;
    game.walkBlend += (walkTarget - game.walkBlend) * (1.0f - std::exp(-walkRate * dt));
    // Below this speed the last lean is kept. The test also guarantees a distance above zero for
    // the divisions.
    if (s > 0.27f) {
        const float dx = (game.position.x - before.position.x) / distance;
        const float dz = (game.position.z - before.position.z) / distance;
        // The direction is split along the view's forward and right axes, so lean describes motion
        // relative to where the Traveller looks.
        const float forwardPart = dx * sy + dz * cy;
        const float rightPart = dx * cy - dz * sy;
        const float f = 1.0f - std::exp(-23.0f * dt);
        game.lean[0] += (forwardPart - game.lean[0]) * f;
        game.lean[1] += (rightPart - game.lean[1]) * f;
    }
}

// Landing and take-off, then the step cycle.
void updateLandingAndSteps(GameState& game, float dt, const StepBefore& before)
{
    const float distance = std::hypot(game.position.x - before.position.x, game.position.z - before.position.z);
    const float s = distance / std::max(dt, 0.000001f);
    const bool landed = !before.grounded && game.grounded;
    if (landed) {
        game.landTime = 0.0f;
        // settle has already cleared the current vertical speed, so the value from before the step
        // is used. Falling at 3.2 m/s gives 0.5, and 5.4 m/s or more gives 1.
        game.landStrength = saturate((-1.0f - before.verticalVelocity) / 4.4f);
    } else if (before.grounded && !game.grounded) {
        game.airTime = 0.0f;
        // Remembers which half of the step cycle the take-off happened in, so that a landing can
        // resume on the matching side.
        game.stepSign = std::cos(game.stepPhase) >= 0.0f ? 1.0f : -1.0f;
    }
    game.landTime += dt;
    if (!game.grounded) {
        game.airTime += dt;
    }
    // The blend takes about 0.14 s to reach full air and about 0.11 s to return to the ground.
    game.airBlend = saturate(game.grounded ? game.airBlend - 8.8f * dt : game.airBlend + 7.0f * dt);

    // Step cycle.
    if (game.grounded) {
        if (landed && game.airBlend > 0.9f) {
            game.stepPhase = (game.stepSign > 0.0f ? fullTurn : pi) - 0.44f;
        }
        const float old = game.stepPhase;
        // A full cycle holds two steps and covers 2.62 m when walking and 4.40 m at full sprint,
        // so a step is 1.31 m or 2.20 m long.
        game.stepPhase = std::fmod(old + fullTurn * distance / (1.78f * game.sprintBlend + 2.62f), fullTurn);
        const float next = old + fullTurn * distance / (1.78f * game.sprintBlend + 2.62f);
        // The sine rises through zero twice per cycle, at phases of about 2.26 and 5.40, and a
        // step sounds at each. The landing step itself is excluded, as is creeping at 1 m/s or
        // less.
        if (before.grounded && s > 1.0f && std::sin(2.0f * (old + 0.88f)) < 0.0f &&
            std::sin(2.0f * (next + 0.88f)) >= 0.0f) {
            emitSound(game, Sound::Step);
        }
    }
}

} // namespace

// Returns true when a fall put the Traveller back. The blends are then skipped, since the jump to
// the safe spot would be read as a huge walking speed and a long stride.
bool moveTraveller(GameState& game, float dt, const StepInput& input, const StepBefore& before)
{
    const bool decks = schematicDecks(game.world);
    jumpGrace(game, dt, input);
    walkAndJump(game, dt, input);
    moveAxes(game, dt, decks);
    settle(game, dt, before, decks);
    if (keepInBounds(game, decks)) {
        return true;
    }
    updateWalkingValues(game, dt, before);
    updateLandingAndSteps(game, dt, before);
    return false;
}

} // namespace talq
