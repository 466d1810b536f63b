/*
 * Works out where the frame is seen from. cameraPose takes the first source that applies: the
 * override, the World's own camera hook, the first-person eye, or the boom behind a shattered
 * Traveller. eyePose starts from that pose, pulls the eye up and back while materialiseFade is
 * non-zero, and finishes with leanToTarget unless a scene camera or a ride decides the view. Both
 * pull-backs march outwards in small steps and keep the last clear point, so the eye stops in
 * front of an obstacle. arrivalOffset stands apart and picks a free spot beside the spawn.
 */
#include "gameplay/CameraPose.h"

#include "constructs/Tables.h"
#include "gameplay/Interaction.h"
#include "gameplay/Movement.h"
#include "constructs/SpatialQueries.h"
#include "gameplay/Step.h"
#include "gameplay/GameplayInternal.h"
#include "gameplay/Vehicles.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

constexpr float eyeHeight = 1.57f;

float probeFloor(World world, Vec3 p)
{
    return schematicDecks(world) ? schematicFloorHeight(p, 0.32f) : floorHeight(world, p);
}

} // namespace

Vec3 cameraForward(const Camera& c)
{
    // A unit vector has squared length 1 and an unset one 0, so 0.5 tells them apart without an
    // exact float comparison.
    if (dot(c.forward, c.forward) > 0.5f) {
        return c.forward;
    }
    const float cp = std::cos(c.pitch);
    return {std::sin(c.yaw) * cp, std::sin(c.pitch), std::cos(c.yaw) * cp};
}

Vec3 cameraRight(const Camera& c)
{
    if (dot(c.right, c.right) > 0.5f) {
        return c.right;
    }
    return {std::cos(c.yaw), 0.0f, -std::sin(c.yaw)};
}

// The operand order matters: (0,0,1) x (1,0,0) gives (0,1,0), and swapping the two would turn the
// view upside down.
Vec3 cameraUp(const Camera& c) { return cross(cameraForward(c), cameraRight(c)); }

Camera cameraPose(const GameState& game)
{
    if (game.cameraOverride) {
        return game.overrideCamera;
    }
    if (const auto seat = worldRules(game.world).camera) {
        if (const std::optional<Camera> c = seat(game)) {
            return *c;
        }
    }
    const Vec3 p = game.position;
    Camera c;
    if (!(game.shatterTimer > 0.0f)) {
        float bob = 0.0f;
        if (game.bobEnabled) {
            // The cosine runs at twice stepPhase, so the head dips twice per phase cycle; at phase
            // 0 and full walkBlend the eye is 0.012 lower.
            bob = -0.012f * game.walkBlend * std::cos(2.0f * game.stepPhase) - 0.04f * landingDip(game);
        }
        c.eye = {p.x, p.y + eyeHeight + bob, p.z};
        c.yaw = game.yaw;
        c.pitch = game.pitch;
        c.viewAngle = 1.19f + 0.085f * game.sprintBlend - 0.42f * game.zoomBlend;
        return c;
    }
    // The boom is fully out once shatterTimer reaches 0.38.
    const float b = smoothstep01(game.shatterTimer / 0.38f);
    const Vec3 base{p.x, p.y + eyeHeight, p.z};
    const float cy = std::cos(game.yaw);
    const float sy = std::sin(game.yaw);
    // This is 0.46 along the right vector, 0.76 up and 3.55 backwards, turned by yaw alone, so
    // looking up or down does not swing the boom.
    const Vec3 boom{0.46f * cy - 3.55f * sy, 0.76f, -0.46f * sy - 3.55f * cy};
    Vec3 eye = base;
    // The boom is about 3.66 long, so a full one is probed roughly every 0.1. If the first probe
    // is blocked, the eye stays at head height.
    for (int r = 1; r <= 36; ++r) {
        const Vec3 probe = base + boom * (static_cast<float>(r) * b / 36.0f);
        if (!isSpotFree(game.world, probe, 0.14f) || !propsClear(game, probe, 0.18f)) {
            break;
        }
        eye = probe;
    }
    c.eye = eye;
    c.yaw = game.yaw - 0.12f * b;
    c.pitch = game.pitch + (-0.391f - game.pitch) * b;
    c.viewAngle = 1.19f;
    return c;
}

Camera eyePose(const GameState& game)
{
    // The override outranks a scene camera, and cameraPose then returns it.
    if (const auto scene = worldRules(game.world).sceneCamera; scene != nullptr && !game.cameraOverride) {
        if (const std::optional<Camera> c = scene(game)) {
            return *c;
        }
    }
    const Camera c = cameraPose(game);
    if (seatedOnRide(game)) {
        return c;
    }
    const float fade = materialiseFade(game);
    // Without any fade there is nothing to pull back; in a lift car or the foundry cage the
    // pull-back is left out even while the fade runs.
    if (fade == 0.0f || game.market.liftCar >= 0 ||
        (game.world == World::CrownFoundry && game.foundry.cageTarget >= 0)) {
        return leanToTarget(game, c);
    }
    const Vec3 p = game.position;
    const float v = smoothstep01(game.materialiseTimer / 3.1f);
    // As the fade grows, the start point slides from the current eye to the plain standing eye,
    // which takes the head bob out.
    const Vec3 p0 = c.eye + (Vec3{p.x, p.y + eyeHeight, p.z} - c.eye) * fade;
    const Vec3 forward = cameraForward(c);
    const Vec3 s = p0 + forward * 3.25f;
    Vec3 target = s;
    if (game.materialiseTimer > 0.0f) {
        // The gaze stays on the point ahead until 0.12 and rests on the body from 1.0.
        const float blend = smoothstep01((game.materialiseTimer - 0.12f) / 0.88f);
        target = s + (Vec3{p.x, p.y + 1.1f, p.z} - s) * blend;
    }
    const Vec3 offset = (cameraUp(c) * (std::cos(c.pitch) * (1.17f + 0.18f * v)) -
                         forward * (3.96f + 0.35f * v + 0.17f * game.sprintBlend)) *
                        fade;
    // Steps are at most 0.095 long: an offset of length 1 takes 11. The minimum of 1 avoids
    // dividing by zero when the offset vanishes.
    const int n = std::max(1, static_cast<int>(std::ceil(vectorLength(offset) / 0.095f)));
    float reached = 0.0f;
    for (int i = 1; i <= n; ++i) {
        const float fraction = static_cast<float>(i) / static_cast<float>(n);
        const Vec3 probe = p0 + offset * fraction;
        if (!doorsClear(game, probe, 0.15f)) {
            break;
        }
        if (!isSpotFree(game.world, probe, 0.15f) || !propsClear(game, probe, 0.17f) ||
            probe.y < probeFloor(game.world, probe) + 0.27f) {
            break;
        }
        reached = fraction;
    }
    Camera result;
    result.eye = p0 + offset * reached;
    result.yaw = game.yaw;
    const Vec3 look = target - result.eye;
    // The lower bound avoids dividing by zero when the eye sits on the target, and the clamp keeps
    // rounding from pushing asin out of its domain.
    const float length = std::max(vectorLength(look), 0.00001f);
    result.pitch = std::asin(std::clamp(look.y / length, -1.0f, 1.0f));
    result.viewAngle = c.viewAngle + (1.044f + 0.061f * game.sprintBlend - c.viewAngle) * fade;
    return leanToTarget(game, result);
}

Vec3 arrivalOffset(const GameState& game, World world)
{
    if (game.place == 0) {
        return {};
    }
    const Vec3 spawn = spawnPoint(world);
    const float a = world == World::OrbitPier ? 0.785398f : 0.0f;
    // Nearer spots are tried before farther ones, and the floor there must lie within 0.36 of the
    // spawn. If all four fail, the result is zero and the second place stands on the spawn itself.
    for (float v : {1.54f, -1.54f, 2.0f, -2.0f}) {
        const Vec3 offset{v * std::cos(a), 0.0f, -v * std::sin(a)};
        const Vec3 point = spawn + offset;
        if (isSpotFree(world, point, 0.32f) && std::fabs(probeFloor(world, point) - spawn.y) <= 0.36f) {
            return offset;
        }
    }
    return {};
}

} // namespace talq
