/*
 * Turns the coins of one World's drops into triangles appended to the caller's vertex list.
 * buildConstructActors filters drops by Construct and coins by distance and view direction, takes
 * a pose from actorHopCurve, then draws either a small gold solid with a face or, for item drops,
 * a banded box. addOrientedSolid folds yaw, pitch, scale and squash into three half-extent
 * vectors, and all the detail is placed in terms of those, so it follows the body through every
 * pose. Nothing is stored between calls.
 */
#include "scenery/Scenery.h"

#include "constructs/Tables.h"
#include "gameplay/Drops.h"
#include "scenery/SceneryInternal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace talq {

namespace {

constexpr float border = 0.882f; // inset of the plates, bevels and caps

// Two triangles (c - A - B, c + A - B, c + A + B) and (c - A - B, c + A + B, c - A + B).
void addQuad(VertexList& list, Vec3 c, Vec3 a, Vec3 b, std::uint32_t colour, std::int32_t material)
{
    addTriangle(list, c - a - b, c + a - b, c + a + b, colour, material);
    addTriangle(list, c - a - b, c + a + b, c - a + b, colour, material);
}

// The quad p0 p1 p2 p3 as (p0, p1, p2) and (p0, p2, p3).
void addCorners(VertexList& list, Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, std::uint32_t colour, std::int32_t material)
{
    addTriangle(list, p0, p1, p2, colour, material);
    addTriangle(list, p0, p2, p3, colour, material);
}

// The vectors r, u and f are half extents, already turned and scaled. The face is on the -u side
// with +f as its upward direction, and the emblem is on +u. Without glints this adds 240 vertices
// besides the emblem.
void addDetailedSolid(VertexList& list, Vec3 p, Vec3 r, Vec3 u, Vec3 f, float eyeOpen)
{
    // Back and face plates, then the back emblem.
    addQuad(list, p + u, r * border, f * border, 0xffc347, material::gold);
    // Everything on this face stands a little farther out than what it covers: the plate at 1.0,
    // eyes at 1.019, mouth at 1.022, glints at 1.034. Equal offsets would make the layers coplanar
    // and let them flicker.
    addQuad(list, p - u, r * border, f * border, 0xffc347, material::gold);
    addMirroredShape(p + u * 1.013f, r * 0.697f, f * 0.697f, list, 0x000000, material::voxInk);

    // Eyes with their glints.
    const float h = 0.29f * std::max(eyeOpen, 0.12f);
    // Both eyes share h, which stops shrinking at 0.29 * 0.12 = 0.0348, so shut eyes remain
    // visible as thin slits.
    for (float side : {-1.0f, 1.0f}) {
        const Vec3 eye = p - u * 1.019f + r * (0.34f * side) + f * 0.14f;
        addQuad(list, eye, r * 0.106f, f * h, 0x100d18, material::voxInk);
        // At exactly 0.6 the glints are already gone, which makes the mesh 12 vertices smaller.
        if (eyeOpen > 0.6f) {
            addQuad(list, eye + f * 0.135f - u * 0.015f, r * (0.42f * 0.106f), f * (0.16f * h), 0xfffbdc,
                    material::unlitTranslucent);
        }
    }

    // The smile band.
    const Vec3 mouth = p - u * 1.022f;
    // A parabola: the middle lies at -0.49 and the ends, x = -4 and 4, at 0.0098 * 16 - 0.49 =
    // -0.333, so the corners of the mouth turn up.
    auto line = [&](float x) { return mouth + r * (x * 0.078f) + f * (0.0098f * x * x - 0.49f); };
    const Vec3 halfBand = f * 0.052f;
    for (int k = -4; k <= 3; ++k) {
        const Vec3 a = line(static_cast<float>(k));
        const Vec3 b = line(static_cast<float>(k + 1));
        addCorners(list, a - halfBand, b - halfBand, b + halfBand, a + halfBand, 0x381906, material::voxInk);
    }

    // Four sides, three layered quads each.
    const OrientedFace sides[4] = {
        {&list, p, -f, r, u},
        {&list, p, r, f, u},
        {&list, p, f, -r, u},
        {&list, p, -r, -f, u},
    };
    for (const OrientedFace& side : sides) {
        // Insets shrink while offsets grow, so the dark second quad shows only as a rim 0.824 -
        // 0.794 = 0.03 wide around the third.
        addOrientedQuad(side, border, 1.0f, 0xffc442);
        addOrientedQuad(side, 0.824f, 1.003f, 0xb4590b);
        addOrientedQuad(side, 0.794f, 1.006f, 0xffb425);
    }

    // Twelve bevels joining the inset borders of neighbouring faces, along each of the three
    // axes in turn.
    const Vec3 axes[3] = {r, u, f};
    for (int along = 0; along < 3; ++along) {
        const Vec3 x = axes[(along + 1) % 3];
        const Vec3 y = axes[(along + 2) % 3];
        const Vec3 z = axes[along] * border;
        for (float a : {-1.0f, 1.0f}) {
            for (float b : {-1.0f, 1.0f}) {
                // onX lies on the face at x * a and onY on its neighbour at y * b, each at the
                // inset border nearest the shared edge. The four sign pairs give the four edges
                // parallel to z.
                const Vec3 onX = p + x * a + y * (border * b);
                const Vec3 onY = p + y * b + x * (border * a);
                addCorners(list, onX - z, onX + z, onY + z, onY - z, 0xffec98, material::gold);
            }
        }
    }

    // Eight corner caps.
    for (float a : {-1.0f, 1.0f}) {
        for (float b : {-1.0f, 1.0f}) {
            for (float c : {-1.0f, 1.0f}) {
                // One point from each of the three faces meeting at this corner, which closes the
                // hole left between three bevels.
                addTriangle(list, p + r * a + (u * b + f * c) * border, p + u * b + (r * a + f * c) * border,
                            p + f * c + (r * a + u * b) * border, 0xfff2aa, material::gold);
            }
        }
    }
}

// The caller has already rejected kinds outside 0 to 31. The limits are tested in ascending order,
// so 8 to 15 reach the second test.
std::uint32_t itemDropColour(std::int32_t kind)
{
    if (kind <= 7) {
        return 0x5afac9;
    }
    if (kind <= 15) {
        return 0xffaf52;
    }
    return kind == 28 ? 0xffecbc : 0x76caff;
}

} // namespace

// An offset of 1 puts the quad on the body's surface; larger values raise it along the normal.
void addOrientedQuad(const OrientedFace& face, float inset, float offset, std::uint32_t colour)
{
    addQuad(*face.list, face.centre + face.normal * offset, face.a * inset, face.b * inset, colour, 32);
}

void addOrientedSolid(VertexList& list, Vec3 position, float yaw, float pitch, float scale, bool detailed, float squash,
                      float eyeOpen)
{
    // Squashing along f widens the other two axes by 1 / sqrt(squash), which keeps the volume: at
    // 0.77 they grow by 1.14, and 1.14 * 1.14 * 0.77 is about 1. The squash must be positive.
    const float g = scale / std::sqrt(squash);
    const float cy = std::cos(yaw);
    const float sy = std::sin(yaw);
    const float cp = std::cos(pitch);
    const float sp = std::sin(pitch);
    // With no yaw or pitch these are the world x, y and z axes and the face looks down. A pitch of
    // -pi / 2 turns the face to +z and f upright.
    const Vec3 r = Vec3{cy, 0.0f, -sy} * g;
    const Vec3 u = Vec3{sy * sp, cp, cy * sp} * g;
    const Vec3 f = Vec3{sy * cp, -sp, cy * cp} * (scale * squash);
    if (!detailed) {
        addBox(list, position, r, u, f, 0xffbe39, material::gold);
        return;
    }
    addDetailedSolid(list, position, r, u, f, eyeOpen);
}

HopPose actorHopCurve(float phase)
{
    const float t = std::fmod(phase, 2.18f);
    HopPose pose;
    if (t < 0.19f) {
        pose.squash = 1.0f - 0.23f * smoothstep01(t / 0.19f);
    } else if (t < 0.67f) {
        const float u = (t - 0.19f) / 0.48f;
        const float e = std::sin(pi * u);
        // Zero at both ends and highest at u = 0.5, where it is 1.28 * 0.25 = 0.32.
        pose.lift = 1.28f * u * (1.0f - u);
        pose.twist = 0.29f * std::sin(2.0f * pi * u) * e;
        // Starts from the 0.77 the crouch ended on, recovers during the first 14% of the flight
        // and stretches to 1.11 at the top.
        pose.squash = 1.0f - 0.23f * (1.0f - smoothstep01(u / 0.14f)) + 0.11f * e;
    } else if (t < 0.78f) {
        pose.squash = 1.0f - 0.184f * std::sin((t - 0.67f) * pi / 0.11f);
    } else if (t < 1.04f) {
        const float u = (t - 0.78f) / 0.26f;
        pose.lift = 0.25f * u * (1.0f - u);
        pose.twist = -0.103f * std::sin(pi * u);
    } else if (t < 1.2f) {
        pose.squash = 1.0f - 0.045f * std::sin((t - 1.04f) * pi / 0.16f);
    }
    return pose;
}

void buildConstructActors(VertexList& list, const GameState& game, World world, const Camera& camera)
{
    if (!isBuiltInWorld(world)) {
        return;
    }
    const std::uint64_t id = constructIds[worldIndex(world)];
    const float time = game.totalTime;
    const auto& marketModels = assetTable()[worldIndex(World::BigMarket)].models;
    for (const Drop& drop : game.wallet.drops) {
        if (drop.constructId != id) {
            continue;
        }
        for (const Coin& coin : drop.coins) {
            const float distance = vectorLength(coin.position - camera.eye);
            // The margin of 0.5 keeps a coin that is just behind the eye plane.
            if (distance > 52.0f || !inFront(camera, coin.position, 0.5f)) {
                continue;
            }
            const float hop = hopCycleTime(coin);
            // Coins younger than 2.12 stand still but can blink, because the blink reads hop and
            // not the pose.
            const HopPose pose = coin.age < 2.12f ? HopPose{} : actorHopCurve(hop);
            // Peaks at 1.61, inside the rest stage, and is zero outside 1.535 to 1.685.
            const float blink = smoothstep01(1.0f - std::fabs(hop - 1.61f) / 0.075f);
            // The squash term lowers the centre by as much as the half height of 0.055 shrinks, so
            // an upright body keeps its underside in place. The main hop raises it by up to 0.67 *
            // 0.32 = 0.214.
            const float y = coin.position.y + (pose.squash - 1.0f) * 0.055f + 0.67f * pose.lift;
            const Vec3 at{coin.position.x, y, coin.position.z};
            if (drop.locked) {
                addArc(list, at, {1, 0, 0}, {0, 0, 1}, 0.165f, 0.008f, 16, 0xffb85a, material::glow, fullTurn, 0.0f);
            }
            if (drop.kind == -1) {
                addOrientedSolid(list, at, coin.yaw + 0.43f * pose.twist, coin.spinAngle + pose.twist, 0.055f,
                                 distance < 18.0f, pose.squash, 1.0f - blink);
                continue;
            }
            // Besides limiting what is drawn, this keeps the kind from being negative when it
            // becomes an index below.
            if (drop.kind < 0 || drop.kind > 31) {
                continue;
            }
            const std::uint32_t band = itemDropColour(drop.kind);
            const float phi = 0.8f * time + coin.yaw;
            const float c = std::cos(phi);
            const float n = std::sin(phi);
            const Vec3 centre{at.x, y + 0.107f, at.z};
            const Vec3 side{c, 0.0f, -n};
            const Vec3 depth{n, 0.0f, c};
            addBox(list, centre, side * 0.1225f, {0, 0.1225f, 0}, depth * 0.1225f, 0x152745, material::metal);
            // The bands reach 0.1275 against the body's 0.1225, so they stand 0.005 proud of it.
            addBox(list, centre, side * 0.1275f, {0, 0.023f, 0}, depth * 0.1275f, band, 3);
            addBox(list, centre, side * 0.023f, {0, 0.1275f, 0}, depth * 0.1275f, band, 3);
            // The models come from the BigMarket table, which may hold fewer entries than there
            // are kinds; such a drop keeps just its box.
            if (world == World::CrownFoundry && distance < 10.0f &&
                static_cast<std::size_t>(drop.kind) < marketModels.size()) {
                Basis frame;
                frame.rows[0] = side;
                frame.rows[2] = depth;
                const Vec3 origin{at.x, y + 0.107f + 0.31f + 0.046f * std::sin(3.0f * time), at.z};
                appendTransformed(list, marketModels[static_cast<std::size_t>(drop.kind)], origin, frame, 0.43f);
            }
        }
    }
}

} // namespace talq
