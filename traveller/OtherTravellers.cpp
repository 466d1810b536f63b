/*
 * Builds the triangles of Travellers drawn from outside: other players, the own figure while it
 * dissolves or forms, and the creator preview. For a remote one, addRemoteTraveller turns
 * successive network records into a smoothed GameState and hands that to the same builders the own
 * figure uses. The forming effects keep a MaterialiseCloud between frames; its built and scattered
 * flags decide when the figure is scattered anew, so the paths that end an effect must clear them.
 * Meshes for the effects are built at the origin and moved into place when they are appended.
 */
#include "traveller/OtherTravellers.h"

#include "gameplay/Items.h"
#include "geometry/Primitives.h"
#include "geometry/Random.h"
#include "traveller/Figure.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talq {

namespace {

float ss(float x) { return smoothstep01(x); }

float wrap01(float x)
{
    float r = std::fmod(x, 1.0f);
    // fmod keeps the sign of x, so -0.25 comes out as -0.25 and is moved to 0.75.
    return r < 0.0f ? r + 1.0f : r;
}

// The mask drops the 128 that marked vertices carry: 181 gives 53 again.
std::int32_t materialCode(const Vertex& v) { return static_cast<std::int32_t>(v.material) & 63; }

// Picks the triangles that take part in the rising effect for a preview focus; the others are
// shown from the start. An unknown focus matches nothing, so the whole figure then stands at once.
bool revealedBy(std::int32_t focus, std::int32_t material)
{
    switch (focus) {
    case 0: return true;
    case 1: return material == 50 || material == 51 || material == 58 || material == 61 || material == 62;
    case 2: return material == 56 || material == 57;
    case 3: return material == 53;
    case 4: return material == 57;
    default: return false;
    }
}

std::uint32_t highlightOf(std::int32_t code)
{
    const std::int32_t h = decodeAppearance(code).highlight;
    // Clamping keeps a code that decodes out of range inside the table.
    return highlightColours[static_cast<std::size_t>(std::clamp(h, 0, 8))];
}

std::uint32_t baseOf(std::int32_t code)
{
    const std::int32_t b = decodeAppearance(code).base;
    return baseColours[static_cast<std::size_t>(std::clamp(b, 0, 7))];
}

// Scales the three colour channels in place and drops the top byte: 0x804020 at 0.5 gives
// 0x402010. The factor must not be negative, since a channel is converted to unsigned.
std::uint32_t scaledColour(std::uint32_t colour, float k)
{
    auto channel = [&](int shift) {
        float c = static_cast<float>((colour >> shift) & 0xFFu) * k;
        return static_cast<std::uint32_t>(std::min(c, 255.0f)) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

// Appends every triangle of mesh whose first vertex lies at or below height `cut`.
void appendBelow(VertexList& out, const VertexList& mesh, float cut, Vec3 offset, float materialRaise)
{
    for (std::size_t i = 0; i + 2 < mesh.size(); i += 3) {
        // The first vertex decides for the whole triangle, so none is ever split. The height is
        // tested before the offset is added, so the cut is measured in the mesh's own space.
        if (mesh[i].position.y > cut)
            continue;
        for (std::size_t k = 0; k < 3; ++k) {
            Vertex v = mesh[i + k];
            v.position += offset;
            v.material += materialRaise;
            out.push_back(v);
        }
    }
}

} // namespace

RemoteSmoothing& remoteSmoothing()
{
    // One cache per thread, following one Traveller at a time; a change of world or appearance key
    // restarts it in addRemoteTraveller.
    thread_local RemoteSmoothing cache;
    return cache;
}

void addRemoteTraveller(VertexList& out, const RemoteTraveller& r, float now)
{
    TravellerAvatar avatar;
    avatar.traveller.appearanceCode = r.appearanceCode;
    avatar.traveller.hairStyle = r.hairStyle;
    avatar.traveller.hairColour = r.hairColour;
    // At yaw 0 movement forward is +z while the figure faces -z, hence the half turn.
    avatar.yaw = r.yaw + pi;
    avatar.time = now;
    avatar.heldItem = r.heldItem;
    avatar.heldItemValue = r.useTime;
    avatar.animKind = r.movement == 0 && r.moving ? 1 : r.movement;

    // A Traveller on a ride or transport neither walks nor flies, whatever its movement value
    // says.
    const bool placed = r.rideIndex >= 0 || r.transport >= 0;
    const bool airborne = r.movement == 3 && !placed;
    const bool grounded = !airborne;
    const bool walking = !placed && !airborne && (r.movement == 1 || r.movement == 2);

    RemoteSmoothing& cache = remoteSmoothing();
    GameState& S = cache.proxy;
    // Movement since the last drawn frame. Both differences must be taken before the proxy's
    // position and time are overwritten further down.
    const Vec3 d = r.position - S.position;
    const float dt = now - S.totalTime;
    const std::int32_t key = appearanceKey(avatar.traveller);
    if (r.world != cache.world || key != cache.key || dt < 0.0f || dt > 0.25f || vectorLength(d) > 3.25f) {
        /* Restart on another Traveller, a pause or a jump */
        cache.world = r.world;
        cache.key = key;
        cache.cloud.built = false;
        cache.cloud.scattered = false;
        S.landStrength = 0.0f;
        S.lean = {1.0f, 0.0f};
        S.stepPhase = 0.0f;
        S.walkBlend = 0.0f;
        S.sprintBlend = 0.0f;
        S.velocity = {};
        S.grounded = grounded;
        S.airBlend = airborne ? 1.0f : 0.0f;
        // One second for a Traveller first seen in the air, past the 0.215 s fade of the air pose,
        // so it shows at once.
        S.airTime = S.airBlend;
    } else if (dt > 1e-5f) {
        /* Smoothing */
        const float h = std::hypot(d.x, d.z);
        if (walking && h > 1e-4f) {
            const float ux = d.x / std::max(h, 1e-5f);
            const float uz = d.z / std::max(h, 1e-5f);
            const float sy = std::sin(r.yaw);
            const float cy = std::cos(r.yaw);
            // Exponential easing that closes the same share of the gap per unit of time at any
            // frame rate: about 0.31 in a frame of 1/60 s.
            const float k = 1.0f - std::exp(-22.0f * dt);
            // Splits the travel direction along the heading and across it. At yaw 0 a step towards
            // +z aims for a lean of (1, 0).
            S.lean[0] += (sy * ux + cy * uz - S.lean[0]) * k;
            S.lean[1] += (cy * ux - sy * uz - S.lean[1]) * k;
        }
        S.walkBlend += ((walking ? 1.0f : 0.0f) - S.walkBlend) * (1.0f - std::exp(-14.0f * dt));
        S.sprintBlend += ((walking && r.movement == 2 ? 1.0f : 0.0f) - S.sprintBlend) * (1.0f - std::exp(-11.0f * dt));
        // S.grounded still holds the previous frame's value, so take-off and landing are each
        // caught once. stepSign records the foot nearer its stance: +1 around phase 0.
        if (airborne && S.grounded) {
            S.airTime = 0.0f;
            S.stepSign = std::cos(S.stepPhase) >= 0.0f ? 1.0f : -1.0f;
        } else if (grounded && !S.grounded) {
            S.landTime = 0.0f;
            // The velocity is still that of the last frame in the air. A fall of 1 gives no
            // strength, 3.2 gives half and 5.4 or more gives 1.
            S.landStrength = saturate((-S.velocity.y - 1.0f) / 4.4f);
            // Resumes the cycle 0.44 before mid-stance of the stepSign foot, which puts that foot
            // on the ground slightly ahead of the body.
            S.stepPhase = (S.stepSign > 0.0f ? fullTurn : pi) - 0.44f;
        }
        S.velocity = d / dt;
        S.grounded = grounded;
        S.landTime += dt;
        if (airborne) {
            S.airTime += dt;
            // The blend is full after about 0.14 s in the air and gone about 0.11 s after landing.
            S.airBlend += 7.0f * dt;
        } else {
            S.airTime = 0.0f;
            S.airBlend -= 8.8f * dt;
        }
        S.airBlend = std::clamp(S.airBlend, 0.0f, 1.0f);
        // The phase advances by distance, not time, with the same cycle length as footTarget, so
        // planted feet keep pace with the ground. At a walk, 0.131 of travel is a twentieth of a
        // cycle.
        if (walking)
            S.stepPhase = std::fmod(S.stepPhase + fullTurn * h / (2.62f + 1.78f * S.sprintBlend), fullTurn);
    }

    S.totalTime = now;
    S.position = r.position;
    S.yaw = r.yaw;
    S.wallet.appearanceCode = r.appearanceCode;
    S.shownItem = r.heldItem;
    S.wallet.equipped = r.heldItem;
    S.itemRaise = r.heldItem >= 0 ? 1.0f : 0.0f;
    S.useRecover = r.useTime;
    S.muzzleTimer = isRangedWeapon(r.heldItem) ? std::max(0.0f, r.useTime - 0.02f) : 0.0f;
    // The sign of effectTime selects the effect: negative runs the dissolve, positive the forming,
    // and the other timer is zero.
    S.shatterTimer = std::max(0.0f, -r.effectTime);
    S.materialiseTimer = std::max(0.0f, r.effectTime);

    // 0.98 is where the forming progress in updateOwnMaterialise reaches 1; from there on the
    // normal figure takes over.
    if (S.shatterTimer > 0.0f || S.materialiseTimer > 0.98f) {
        updateOwnMaterialise(cache.cloud, out, avatar, S, false);
        return;
    }
    // Clears both flags so that the next effect scatters the figure as it looks then.
    cache.cloud.built = false;
    cache.cloud.scattered = false;
    avatar.walkPhase = avatar.animKind != 0 ? S.stepPhase / fullTurn : wrap01(now / 3.45f);
    buildTraveller(out, avatar, &S, r.position);
}

void updateOwnMaterialise(MaterialiseCloud& cloud, VertexList& out, TravellerAvatar& avatar, const GameState& state,
                          bool mark)
{
    // The figure is bare-handed during both effects; the item returns below once the forming timer
    // has run out.
    avatar.heldItem = -1;
    const std::int32_t code = state.wallet.appearanceCode;
    if (state.shatterTimer > 0.0f) {
        /* Dissolving: the body scatters once, then only its points are drawn */
        if (!cloud.built) {
            avatar.yaw = state.yaw + pi;
            avatar.traveller.appearanceCode = code;
            avatar.animKind = state.walkBlend > 0.3f ? 1 : 0;
            avatar.walkPhase = wrap01(state.stepPhase / fullTurn);
            cloud.mesh.clear();
            // Built at the origin because the position is passed on each draw, so the points can
            // follow the Traveller while their scatter stays fixed.
            buildTraveller(cloud.mesh, avatar, &state, {});
            buildMaterialiseCloud(cloud, 1.91f, 4700, baseOf(code));
            // Cleared after the build so that a forming which follows the dissolve scatters its
            // own mesh.
            cloud.scattered = false;
            cloud.built = true;
        }
        drawMaterialise(cloud, out, state.position, 0.0f, state.shatterTimer / 2.2022f, false);
        return;
    }

    cloud.built = false;
    // Forming progress: 0 at 3.1 s left, 0.5 at 2.04 and 1 at 0.98.
    const float h = saturate((3.1f - state.materialiseTimer) / 2.12f);
    avatar.yaw = state.yaw + pi;
    avatar.traveller.appearanceCode = code;
    avatar.time = state.totalTime;
    const std::int32_t shown = state.shownItem;
    if (state.materialiseTimer <= 0.0f && state.itemRaise > 0.0f &&
        (shown == axeItem || shown == pickaxeItem || isWeapon(shown))) {
        avatar.heldItem = shown;
        avatar.heldItemValue = state.useRecover;
    }
    if (h < 1.0f) {
        avatar.animKind = 0;
        avatar.walkPhase = wrap01(state.totalTime / 3.45f);
    } else if (!state.grounded) {
        avatar.animKind = 3;
        // In the air the vertical speed picks the pose: rising at 3 gives 0.357, falling at 6
        // gives 0.726.
        avatar.walkPhase = std::clamp(0.48f - 0.041f * state.velocity.y, 0.23f, 0.73f);
    } else if (state.walkBlend < 0.15f) {
        avatar.animKind = 0;
        avatar.walkPhase = wrap01(state.totalTime / 3.45f);
    } else {
        avatar.animKind = state.sprintBlend > 0.5f ? 2 : 1;
        avatar.walkPhase = wrap01(state.stepPhase / fullTurn);
    }
    cloud.mesh.clear();
    buildTraveller(cloud.mesh, avatar, &state, {});

    // Higher than any figure, so a finished one passes whole.
    float cut = 999.0f;
    if (h < 1.0f) {
        if (!cloud.scattered)
            buildMaterialiseCloud(cloud, 1.91f, 4700, baseOf(code));
        drawMaterialise(cloud, out, state.position, 0.0f, 1.0f - h, true);
        // Up to 0.87 there are points alone; over the rest the solid figure rises with an eased
        // cut, at 1.075 when h is 0.935.
        if (h < 0.87f)
            return;
        const float s = saturate((h - 0.87f) / 0.13f);
        cut = 2.15f * s * s * (3.0f - 2.0f * s);
    } else {
        cloud.scattered = false;
    }
    appendBelow(out, cloud.mesh, cut, state.position, mark ? 128.0f : 0.0f);
}

void buildMaterialisingAvatar(MaterialiseCloud& cloud, VertexList& out, TravellerAvatar& avatar)
{
    const float p = avatar.arrivalProgress;
    // A finished arrival needs no cloud and is built directly.
    if (p >= 1.0f) {
        out.clear();
        buildTraveller(out, avatar, nullptr, {});
        return;
    }
    const std::int32_t key = appearanceKey(avatar.traveller);
    const std::int32_t focus = avatar.previewFocus;
    // Building and sorting the figure is repeated only when the look or focus changes; otherwise
    // the stored meshes are reused. During the rebuild out is scratch space and is overwritten
    // with restMesh afterwards.
    if (!cloud.scattered || cloud.appearanceKey != key || cloud.focus != focus) {
        cloud.appearanceKey = key;
        cloud.focus = focus;
        out.clear();
        buildTraveller(out, avatar, nullptr, {});
        cloud.mesh.clear();
        cloud.restMesh.clear();
        for (std::size_t i = 0; i + 2 < out.size(); i += 3) {
            VertexList& into = revealedBy(focus, materialCode(out[i])) ? cloud.mesh : cloud.restMesh;
            into.insert(into.end(), out.begin() + static_cast<std::ptrdiff_t>(i),
                        out.begin() + static_cast<std::ptrdiff_t>(i + 3));
        }
        buildMaterialiseCloud(cloud, 1.91f, 4700, 0x69EEFF);
    }
    const bool headFocus = focus == 3 || focus == 4;
    const bool focused = focus != 0;
    // Height of the rising edge. It runs from -0.48 to 2.2 for the whole figure and from 1.14 to
    // 2.16 for the head, so it starts below and ends above what it reveals.
    const float b = headFocus ? 1.02f * p + 1.14f : 2.68f * p - 0.48f;

    out = cloud.restMesh;
    appendBelow(out, cloud.mesh, b + (headFocus ? 0.037f : 0.094f), {}, 0.0f);

    /* Sparkles along the rising edge */
    const std::uint32_t highlight = highlightOf(avatar.traveller.appearanceCode);
    for (const MaterialisePoint& point : cloud.points) {
        const Vec3 q = point.position;
        const float e = point.seed;
        const float g = (b - q.y) * (headFocus ? 2.6f : 1.0f);
        // Flight of one sparkle, 0 to 1. In full view a point at height 1.2 with seed 0 sets out
        // when the edge is at 0.26 and arrives at 0.91; larger seeds follow later.
        const float h = (g + 0.94f - 0.23f * e) / 0.65f;
        if (h <= 0.0f || g > 0.18f)
            continue;
        // Cube size: grows at the start of the flight and shrinks to nothing as the edge passes,
        // when the solid surface has taken over.
        const float u = (1.0f - ss((g + 0.024f) / 0.18f)) * ss(1.33f * h) * (focused ? 0.026f : 0.0385f);
        if (u < 0.0018f)
            continue;
        const float v = 1.0f - ss(h);
        const float w = 1.02f * e + 0.33f;
        const float A = fullTurn * 9.0f * e + 2.26f * v + 3.0f * q.y;
        const float C = 0.91f * std::fmod(71.0f * e, 1.0f) + 0.09f;
        const float a = focused ? 0.14f : 1.0f;
        // The offset is scaled by v, which falls to 0, so the cube spirals in and ends exactly on
        // its point. Focused views shorten the path to 0.14 of its length.
        const Vec3 centre = q + a * Vec3{std::sin(A) * w * v, C * v, std::cos(A) * w * v};
        // Late in the flight most seeds change from the highlight to the surface colour they will
        // merge into.
        std::uint32_t colour = h < 0.86f ? (e < 0.105f ? 0xE3FFFA : highlight) : (e < 0.2f ? highlight : point.colour);
        colour = scaledColour(colour, 0.24f + 0.76f * ss(1.55f * h));
        const float half = u * 0.5f;
        const float turn = 3.0f * v;
        addBox(out, centre, Vec3{std::cos(turn), 0.0f, -std::sin(turn)} * half, Vec3{0.0f, half, 0.0f},
               Vec3{std::sin(turn), 0.0f, std::cos(turn)} * half, colour, e < 0.085f ? 4 : 31);
    }
    if (!focused && b > 0.02f && b < 1.91f)
        addArc(out, {0.0f, b, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.53f, 0.006f, 64, highlight, 3, 5.215044f,
               6.0f * p);
}

void buildCreatorPreview(VertexList& list, const Traveller* preview, const GameState& state)
{
    const float T = state.totalTime;
    TravellerAvatar avatar;
    if (preview)
        avatar.traveller = *preview;
    // The wallet's code replaces the one in the preview, which supplies the remaining traits;
    // without a preview the defaults serve.
    avatar.traveller.appearanceCode = state.wallet.appearanceCode;
    avatar.walkPhase = wrap01(T / 3.45f);

    /* The Traveller on its pedestal */
    const std::size_t first = list.size();
    buildTraveller(list, avatar, nullptr, {});
    // Starts at the old size so that geometry already in the list is neither moved nor marked. The
    // 0.12 lift stands the figure on top of the pedestal.
    for (std::size_t i = first; i < list.size(); ++i) {
        list[i].position += Vec3{0.0f, 0.12f, 1.82f};
        list[i].material += 128.0f;
    }
    addTube(list, {0.0f, -0.02f, 1.82f}, {0.0f, 0.12f, 1.82f}, 0.98f, 0.94f, 48, 0x192933, 23, 0.0f, true);

    /* Floor rings and upright rings */
    for (int i = 0; i < 3; ++i) {
        const float fi = static_cast<float>(i);
        // Lies 0.004 above the pedestal top so the surfaces do not coincide; the widest radius,
        // 0.92, still fits within its 0.94.
        addArc(list, {0.0f, 0.124f, 1.82f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.67f + 0.125f * fi, 0.012f, 64,
               i == 0 ? 0x70EFE3 : 0xEAC17B, 24, fullTurn, 0.0f);
        addArc(list, {0.0f, 1.2f, 2.44f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 1.19f + 0.084f * fi, 0.012f, 96,
               i == 0 ? 0x46CECD : 0x7A6035, 24, i == 0 ? fullTurn : 0.82f * fullTurn, 0.36f * T + fi);
    }

    /* Floating motes */
    Lcg rng{6474};
    // The generator restarts from the same seed on each call, so a mote keeps its values from
    // frame to frame and moves with time alone.
    auto next = [&rng] { return rng.next(); };
    const float c = std::cos(T);
    const float s0 = std::sin(T);
    for (int i = 0; i < 138; ++i) {
        // Separate statements fix the order of the draws, which would be unspecified among the
        // arguments of one call.
        const float u1 = next();
        const float u2 = next();
        const float u3 = next();
        const float u4 = next();
        // A mote climbs 0.28 per second and re-enters at the floor after 3.2, about every 11.4 s.
        const float height = std::fmod(3.2f * u1 + 0.28f * T, 3.2f);
        const float x = 4.6f * u2 - 2.3f;
        const float s = (0.025f * u3 + 0.006f) / 2.0f;
        const float z = 2.9f * u4 + 0.6f;
        addBox(list, {x, height, z}, Vec3{c * s, 0.0f, -s0 * s}, Vec3{0.0f, s, 0.0f}, Vec3{s0 * s, 0.0f, c * s},
               i % 3 == 0 ? 0xFCB656 : 0x67CFCF, 24);
    }
}

void rebuildTravellerMesh(VertexList& out, TravellerAvatar& avatar, const GameState* state)
{
    // buildTraveller appends, so the previous frame's triangles must go first.
    out.clear();
    buildTraveller(out, avatar, state, {});
}

} // namespace talq
