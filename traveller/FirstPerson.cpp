/*
 * Turns the game state and the camera into one list of world-space triangles for a first-person
 * frame. buildFirstPersonView poses both hands first, because the held item, the beams and the
 * streams start from the hand poses and palm lenses found there. It then empties the list and
 * calls one builder per effect; each appends its part or returns early when its effect is idle.
 * The game state is read but not changed, while the own avatar is posed anew for the palm
 * inventory. Motion comes from the game's clock and timers, so equal input gives equal geometry.
 */
#include "traveller/FirstPerson.h"

#include "constructs/Tables.h"
#include "constructs/World.h"
#include "gameplay/CameraPose.h"
#include "gameplay/Foundry.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/Market.h"
#include "geometry/ItemKinds.h"
#include "geometry/Materials.h"
#include "geometry/Primitives.h"
#include "scenery/HeldItems.h"
#include "scenery/Scenery.h"
#include "traveller/Figure.h"
#include "traveller/HeldTool.h"
#include "traveller/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talq {

namespace {

constexpr std::int32_t effectMaterial = material::unlitGlow;

// Callers pass values below 0 and above 1, such as 4 * e or 1 - 8 * |h - t|, and rely on the
// result staying within 0 to 1.
float ss(float x) { return smoothstep01(x); }

Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

// A box from a to b whose two cross half-axes are `half` long.
void addSegmentBox(VertexList& list, Vec3 a, Vec3 b, float half, std::uint32_t colour)
{
    Vec3 d = b - a;
    Vec3 dir = normalise(d);
    // A cross product with the up axis shrinks to nothing for a nearly vertical segment. Within
    // about 14 degrees of vertical (0.97 is the cosine) the z axis is used instead.
    Vec3 hint = std::fabs(dir.y) > 0.97f ? Vec3{0.0f, 0.0f, 1.0f} : Vec3{0.0f, 1.0f, 0.0f};
    Vec3 v = normalise(cross(dir, hint));
    // Both factors are unit length and at right angles, so the result needs no normalising.
    Vec3 w = cross(v, dir);
    addBox(list, (a + b) * 0.5f, d * 0.5f, v * half, w * half, colour, effectMaterial);
}

// A cube of half-size h turned by angle about the world vertical.
void addTurnedCube(VertexList& list, Vec3 centre, float h, float angle, std::uint32_t colour, std::int32_t material)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    addBox(list, centre, Vec3{c, 0.0f, -s} * h, Vec3{0.0f, h, 0.0f}, Vec3{s, 0.0f, c} * h, colour, material);
}

// Accepts exactly kinds 16, 17, 20, 21 and 29: the remainder test keeps the first two of each
// group of four, and 24, 25 and 28 are then left out by name.
bool rangedWithPips(std::int32_t kind)
{
    return kind >= 16 && kind <= 31 && kind != 24 && kind != 25 && kind != 28 && kind % 4 < 2;
}

/* The own Traveller standing in front of the camera while the palm inventory is open */
void addPalmFigure(VertexList& list, PalmPoints& points, const FirstPersonInput& input)
{
    const GameState& game = *input.game;
    const Camera& camera = input.camera;
    // The avatar must not be null; buildFirstPersonView checks that before calling.
    TravellerAvatar& avatar = *input.ownAvatar;
    avatar.yaw = 0.0f;
    avatar.animKind = 0;
    // One idle cycle lasts 3.45 seconds: a total time of 5.175 gives phase 0.5, and 6.9 starts
    // again at 0.
    avatar.walkPhase = std::fmod(game.totalTime / 3.45f, 1.0f);
    // Marks where the figure begins, so that the loop below moves its vertices and nothing added
    // earlier.
    const std::size_t first = list.size();
    // This call also poses the avatar's skeleton, which palmModuleSpot reads further down, so it
    // has to come first.
    buildTraveller(list, avatar, nullptr, {});

    // Figure space (metres, +y up, facing the camera) to the camera's view.
    const float t = input.tanHalfFov;
    const Vec3 R = cameraRight(camera);
    const Vec3 U = cameraUp(camera);
    const Vec3 F = cameraForward(camera);
    for (std::size_t i = first; i < list.size(); ++i) {
        Vertex& v = list[i];
        const Vec3 p = v.position;
        // The figure stands 1.7 m from the eye, and its own depth shifts each vertex around that
        // distance. The factor 0.9044 is 0.532 * 1.7, which makes depth and width the same scale
        // at that distance.
        const float a = 0.9044f * t * p.z + 1.7f;
        // Multiplying by the depth a and by t cancels the perspective division. On screen a vertex
        // therefore depends on p.x and p.y alone, and the overlay spots below can be worked out
        // without any depth.
        const float x = 0.532f * p.x * a * t;
        const float y = (0.532f * p.y - 0.405f) * a * t;
        v.position = camera.eye + x * R + y * U + a * F;
        v.normal = v.normal.x * R + v.normal.y * U + v.normal.z * F;
    }

    const bool classic = decodeAppearance(avatar.traveller.appearanceCode).model == 0;
    const float W = input.uiWidth;
    const float H = input.uiHeight;
    for (std::int32_t m = 0; m < 7; ++m) {
        const Vec3 spot = palmModuleSpot(avatar.traveller.skeleton, m, classic);
        // Repeats the vertex mapping in overlay units, so the factors 0.532 and 0.405 must change
        // in both places. With a 1440 by 810 overlay, a spot at x 0 and height 1 lands at 720,
        // (1.405 - 0.532) * 405 = 353.6.
        points[static_cast<std::size_t>(2 + m)] = {W / 2.0f + 0.532f * (H / 2.0f) * spot.x,
                                                   (1.405f - 0.532f * spot.y) * H / 2.0f, 0.0f};
    }
    // The ring lies at the figure's feet: 0.6885 is 0.405 * 1.7, the drop that height 0 gets at
    // the figure's distance. Its radius is 0.415 m in figure space.
    addArc(list, camera.eye + 1.7f * F - (0.6885f * t) * U, R, F, 0.415f * 0.9044f * t, 0.003f, 72, 0xF8C476,
           effectMaterial, fullTurn, 0.0f);
}

/* Held item, muzzle flash and ammunition pips */
void addHeldItem(VertexList& list, const GameState& game, const Camera& camera, const HandPose& hand)
{
    if (hand.heldRaise <= 0.015f || !isHoldable(game.shownItem))
        return;
    const std::int32_t kind = game.shownItem;
    const Vec3 grip = handPointToWorld(hand, camera, rightGripPoint, 1);
    const Basis axes = tiltedFrame(hand);
    const Vec3 X = cameraVectorToWorld(camera, axes.rows[0]);
    const Vec3 Y = cameraVectorToWorld(camera, axes.rows[1]);
    const Vec3 Z = cameraVectorToWorld(camera, axes.rows[2]);
    // The last argument eases from 0 at a raise of 0.105 to 1 at full raise.
    buildHeldTool(list, game, kind, grip, X, Y, Z, 1.055f, ss((hand.heldRaise - 0.105f) / 0.895f));
    // Flash and pips wait until the item is almost fully raised.
    if (hand.heldRaise <= 0.9f || !rangedWithPips(kind))
        return;
    const float scale = 0.93895f;
    buildMuzzleEffect(list, kind, grip, X, Y, Z, scale, game.muzzleTimer);
    const bool pistol = kind == 16 || kind == 17;
    const float q = pistol ? 0.069f : 0.172f;
    const float r = pistol ? 0.084f : 0.043f;
    const std::int32_t count = itemCount(game.wallet, kind);
    for (int i = 0; i < 3; ++i) {
        // i - 1 centres the row of three on the middle pip, with steps of 12 mm along the item's Z
        // axis.
        Vec3 centre = grip + scale * (r * Y - q * X) + (static_cast<float>(i - 1) * 0.012f) * Z;
        std::uint32_t colour = 0xFF544A;
        std::int32_t material = 56;
        // With a count of 0 the three pips keep the warning colour set above. Otherwise pip i is
        // lit when i < count: a count of 1 lights the first, and 3 or more light the whole row.
        if (count > 0) {
            bool lit = i < count;
            colour = lit ? itemKindColour(kind) : 0x33435D;
            material = lit ? 56 : 54;
        }
        addBox(list, centre, X * 0.001f, Y * 0.002f, Z * 0.004f, colour, material);
    }
}

/* Glove beams to the lever, the held object and the pulled coins */
void addGloveBeams(VertexList& list, const GameState& game, const Camera& camera, Vec3 lens)
{
    const float strength = ss(game.hands.gloveActiveBlend);
    if (game.foundry.leverShown >= 0)
        addGloveBeam(list, game, camera, lens, leverHandlePosition(game, game.foundry.leverShown), strength);
    // The held object is an index into a list, so it is checked against both ends before it is
    // used.
    if (game.glove.gloveHolding && game.glove.gloveObject >= 0 &&
        static_cast<std::size_t>(game.glove.gloveObject) < game.glove.gloveObjects.size())
        addGloveBeam(list, game, camera, lens,
                     game.glove.gloveObjects[static_cast<std::size_t>(game.glove.gloveObject)].position, strength);
    // The world test also protects the lookup below, which indexes constructIds by built-in world.
    if (!game.glove.gloveArmed || !isBuiltInWorld(game.world))
        return;
    const std::uint64_t here = constructIds[worldIndex(game.world)];
    int beams = 0;
    for (const Drop& drop : game.wallet.drops) {
        if (drop.constructId != here)
            continue;
        for (const Coin& coin : drop.coins) {
            if (coin.pull <= 0.0f)
                continue;
            // The limit counts across all drops, not per drop. Each beam is 64 boxes of 36
            // vertices, so coins add at most 13824 vertices.
            if (beams == 6)
                return;
            // The beam reaches full strength at a third of the pull range.
            addGloveBeam(list, game, camera, lens, coin.position, ss(3.0f * coin.pull));
            ++beams;
        }
    }
}

/* Pulse rings on the palm lenses */
void addPalmPulses(VertexList& list, const GameState& game, const Camera& camera, const FirstPersonFrame& frame)
{
    if (reachWeight(game) > 0.0f || game.openPanel == OpenPanel::Palm)
        return;
    const Vec3 R = cameraRight(camera);
    const Vec3 U = cameraUp(camera);
    for (int i = 0; i < 2; ++i) {
        // The right palm follows the glove; the left follows the offer and fades out as a portal
        // summon takes over the hand.
        float w =
            i == 1 ? ss(game.hands.gloveActiveBlend) : ss(game.hands.offerBlend) * (1.0f - ss(game.hands.summonBlend));
        if (w < 0.02f)
            continue;
        const JointFrame& palm = frame.hands[static_cast<std::size_t>(i)].joints[1];
        const Vec3 X = cameraVectorToWorld(camera, palm.x);
        const Vec3 Y = cameraVectorToWorld(camera, palm.y);
        const Vec3 Z = cameraVectorToWorld(camera, palm.z);
        const Vec3 L = frame.palmLens[static_cast<std::size_t>(i)];
        for (int j = 0; j < 2; ++j) {
            // The two rings on a palm run half a cycle apart, so one is midway when the other
            // starts over.
            float phase = std::fmod(game.totalTime * (i == 0 ? 0.8f : 1.37f) + 0.5f * static_cast<float>(j), 1.0f);
            // Reversing the phase makes the right palm's rings shrink towards the lens, while the
            // left palm's grow away from it.
            if (i == 1)
                phase = 1.0f - phase;
            // The sine is 0 at both ends of the cycle, which hides the jump when the phase wraps.
            float a = std::sin(pi * phase) * w;
            if (a < 0.045f)
                continue;
            // Over one phase the ring moves from 6 to 54 mm off the lens and its radius goes from
            // 18 to 65 mm.
            const Vec3 C = L + (0.006f + 0.048f * phase) * Z;
            const float radius = 0.018f + 0.047f * phase;
            for (int k = 0; k < 3; ++k) {
                // Three arcs start 120 degrees apart and each spans 1.35 radians, about 77
                // degrees, which leaves gaps between them. A small panel marks each start.
                float start = fullTurn * static_cast<float>(k) / 3.0f + 2.7f * game.totalTime + static_cast<float>(j);
                addArc(list, C, X, Y, radius, 0.0016f * a, 12, k == 2 ? 0xFFCE82 : 0x79EEFA, effectMaterial, 1.35f,
                       start);
                Vec3 tip = C + radius * (std::cos(start) * X + std::sin(start) * Y);
                addPanel(list, tip, R, U, 0.005f * a, 0xACFBFF, effectMaterial);
            }
        }
    }
}

// The curve begins at p0 and ends at p3; p1 and p2 just pull it. Halfway, the weights are 1/8,
// 3/8, 3/8 and 1/8.
Vec3 bezier(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float t)
{
    float u = 1.0f - t;
    return (u * u * u) * p0 + (3.0f * u * u * t) * p1 + (3.0f * u * t * t) * p2 + (t * t * t) * p3;
}

/* Portal summon and collapse at the left palm */
void addPortalSummon(VertexList& list, const GameState& game, const Camera& camera, Vec3 L0)
{
    // The effect has three phases: summoning, the first 0.49 seconds after the portal opens, and
    // the collapse. Outside them nothing is drawn.
    const bool collapsing = game.collapseTimer > 0.0f;
    const bool opening = game.portal.open && game.portalOpenTime < 0.49f;
    if (!game.summoning && !collapsing && !opening)
        return;
    const Vec3 R = cameraRight(camera);
    const Vec3 U = cameraUp(camera);
    const float T = game.totalTime;
    const float k = (game.wallet.fittedModules >> portalRelay) & 1u ? 0.7f : 1.0f;
    // Summon progress, held at 1 once summoning is over. The fitted module shortens the full time
    // from 0.65 to 0.455 seconds.
    const float e = game.summoning ? std::clamp(game.summonTime / (0.65f * k), 0.0f, 1.0f) : 1.0f;
    // Grows from 0 to 1 after the portal opens and lets the streams go from the palm; it stays 0
    // in the other two phases.
    const float o = !game.summoning && !collapsing ? ss(game.portalOpenTime / 0.49f) : 0.0f;
    // Overall size. It swells during the first quarter of the summon, shrinks while the streams
    // let go, and follows the timer down in a collapse.
    const float f = collapsing ? ss(game.collapseTimer / 0.31f) : ss(4.0f * e) * (1.0f - o);
    const Portal& portal = collapsing ? game.collapsePortal : game.portal;
    std::uint32_t K = 0x64EADA;
    // definitionOf is asked only about built-in worlds; other destinations take colour 0.
    if (!portal.leadsHome)
        K = dangerColours[isBuiltInWorld(portal.destination) && definitionOf(portal.destination).danger ? 1 : 0];

    // The palm ring swells and settles: at full size its radius is 0.137 m halfway through the
    // summon and 0.048 m at its end.
    const float rho = (0.089f * std::sin(pi * e) + 0.048f + 0.2f * o) * f;
    if (rho > 0.003f) {
        for (int j = 0; j < 3; ++j) {
            float start = fullTurn * static_cast<float>(j) / 3.0f + 5.0f * T;
            addArc(list, L0, R, U, rho, 0.006f * f, 16, j == 1 ? K : 0x71EAFF, effectMaterial, 1.66f, start);
            addPanel(list, L0 + rho * (std::cos(start) * R + std::sin(start) * U), R, U, 0.024f * f, 0xEDFEFF,
                     effectMaterial);
        }
        addPanel(list, L0, R, U, (0.027f * e + 0.018f) * f, 0xD9FFFF, effectMaterial);
    }

    // How far along the curve the streams reach. They set out at 58 percent of the summon and
    // arrive at its end; a collapse draws them back from the strength stored for it.
    const float g = collapsing ? ss(game.collapseTimer / 0.31f) * game.collapseStrength : ss((e - 0.58f) / 0.42f);
    const float psi = game.yaw;
    const float phi = portal.yaw;
    const Vec3 across{std::cos(phi), 0.0f, -std::sin(phi)};
    const Vec3 facing{std::sin(phi), 0.0f, std::cos(phi)};
    for (int side = 0; side < 2; ++side) {
        const float sigma = side == 0 ? -1.0f : 1.0f;
        const Vec3 P0 = L0;
        const Vec3 P1 = L0 + 0.83f * Vec3{std::sin(psi), 0.0f, std::cos(psi)} + (0.46f * sigma - 0.16f) * R +
                        Vec3{0.0f, 0.86f + 0.16f * sigma, 0.0f};
        // The two streams end 1.225 m to either side of the portal. For a portal at (0, 0, 4) with
        // yaw 0, the first ends at (-1.225, 0.055, 3.86).
        const Vec3 P3 = Vec3{portal.position.x, portal.position.y + 0.055f, portal.position.z} +
                        (1.225f * sigma) * across - 0.14f * facing;
        const Vec3 P2 = P3 + Vec3{-1.04f * std::sin(phi), 1.05f, -1.04f * std::cos(phi)} + (0.55f * sigma) * R;
        // The swirl's width is 0 at t 0 and t 1, so both ends stay fixed to the palm and the
        // portal. The sign of sigma puts the two streams on opposite sides of their swirl.
        auto point = [&](float t) {
            float theta = fullTurn * 1.62f * t - 5.4f * T;
            return bezier(P0, P1, P2, P3, t) +
                   (0.052f * sigma * std::sin(pi * t)) * (std::cos(theta) * U + std::sin(theta) * R);
        };
        if (g > 0.001f && f > 0.01f) {
            const std::uint32_t colour = sigma > 0.0f ? 0x82EAFF : K;
            float tPrevious = o * g;
            Vec3 previous = point(tPrevious);
            for (int i = 1; i <= 42; ++i) {
                // Spreads the 42 boxes over the visible stretch from o * g to g. With o at 0.5 and
                // g at 1 they cover the far half of the curve, the palm end having let go.
                float t = ((1.0f - o) * static_cast<float>(i) / 42.0f + o) * g;
                Vec3 p = point(t);
                addSegmentBox(list, previous, p, (0.009f * t + 0.007f) * f * 0.5f, colour);
                previous = p;
            }
            addPanel(list, previous, R, U, 0.088f * f, K, effectMaterial);
        }
        for (int b = 0; b < 7; ++b) {
            float t = std::fmod(static_cast<float>(b) / 7.0f + 0.97f * T, 1.0f);
            // In a collapse the beads run back towards the palm.
            if (collapsing)
                t = 1.0f - t;
            // Beads show only between the released end and the streams' reach.
            if (t < o || t > g)
                continue;
            float h = 0.0135f * f * std::sin(pi * t);
            addTurnedCube(list, point(t), h, 9.0f * t, b % 3 == 0 ? 0xFFEEAF : K, effectMaterial);
        }
    }
}

/* The selected offer's stream from the palm to the shelf, and the bought item flying in */
void addOfferEffects(VertexList& list, const GameState& game, const Camera& camera, Vec3 leftLens, Vec3 rightLens)
{
    const Vec3 up = cameraUp(camera);
    // An offer number outside the table is skipped rather than read out of range.
    if (game.market.selectedOffer >= 0 && game.market.selectedOffer < static_cast<std::int32_t>(offerCount) &&
        !inBigMarket(game)) {
        const Vec3 P =
            definitionOf(World::BigMarket).offers[static_cast<std::size_t>(game.market.selectedOffer)].displayPosition;
        for (int j = 0; j < 3; ++j) {
            // The three solids leave one after another. The first travels from hold progress 0 to
            // 0.66, the second from 0.15 to 0.81 and the third from 0.30 to 0.96.
            float w = std::clamp(1.52f * game.holdProgress - 0.23f * static_cast<float>(j), 0.0f, 1.0f);
            if (w <= 0.0f || w >= 1.0f)
                continue;
            Vec3 at = leftLens + (P - leftLens) * w + (0.27f * std::sin(pi * w)) * up;
            addOrientedSolid(list, at, 4.0f * game.totalTime, -pi / 2.0f, 0.032f * std::sin(pi * w), false, 1.0f, 0.0f);
        }
    }
    if (game.pickUpTimer > 0.0f && game.market.lastBoughtOffer >= 0) {
        // The timer counts down from 0.72 seconds, so E runs from 0 at the shelf to 1 at the right
        // palm.
        float E = ss(1.0f - game.pickUpTimer / 0.72f);
        // The item shrinks from 0.19 on its way; the floor of 0.001 keeps its size above zero on
        // arrival.
        appendOfferModel(list, lerp(game.market.lastBoughtPosition, rightLens, E) + (0.2f * std::sin(pi * E)) * up,
                         game.market.lastBoughtOffer, std::max((1.0f - E) * 0.19f, 0.001f), fullTurn * E + camera.yaw);
    }
}

} // namespace

Vec3 projectToOverlay(const Camera& camera, Vec3 point, float tanHalfFov, float uiWidth, float uiHeight)
{
    const Vec3 v = point - camera.eye;
    // The floor keeps the division below finite and stops points behind the eye from being
    // mirrored through the centre.
    const float z = std::max(dot(v, cameraForward(camera)), 0.04f);
    // Overlay units per metre at depth z. The height serves both axes: 810 units, a tangent of 0.5
    // and 2 m give 405.
    const float f = uiHeight / (z * 2.0f * tanHalfFov);
    return {dot(v, cameraRight(camera)) * f + uiWidth / 2.0f, uiHeight / 2.0f - dot(v, cameraUp(camera)) * f, 0.0f};
}

// The box count is fixed: strength 0 still adds 64 boxes, collapsed onto the straight line.
void addGloveBeam(VertexList& list, const GameState& game, const Camera& camera, Vec3 from, Vec3 target, float strength)
{
    const Vec3 d = target - from;
    const Vec3 dir = normalise(d);
    const Vec3 s1 = normalise(cross(dir, cameraUp(camera)));
    const Vec3 s2 = normalise(cross(s1, dir));
    const float T = game.totalTime;
    for (int c = 0; c < 2; ++c) {
        const float offset = pi * static_cast<float>(c);
        // h falls from 1 to 0, so a bright pulse runs from the target back to the hand, 1.92 times
        // a second. The second strand's pulse is half a cycle behind.
        const float h = 1.0f - std::fmod(1.92f * T + 0.5f * static_cast<float>(c), 1.0f);
        Vec3 previous = from;
        for (int i = 1; i <= 32; ++i) {
            float t = static_cast<float>(i) / 32.0f;
            float alpha = 5.4f * T + offset + 8.0f * t;
            // The radius is 0 at both ends, so the strands meet at the lens and at the target.
            float r = 0.065f * strength * std::sin(pi * t);
            Vec3 p = from + t * d + r * (std::cos(alpha) * s1 + std::sin(alpha) * s2);
            // Brightness is 1 where the pulse is and gone an eighth of the beam away.
            float glow = ss(1.0f - 8.0f * std::fabs(h - t));
            addSegmentBox(list, previous, p, (0.0021f * glow + 0.0016f) * strength * 0.5f,
                          glow > 0.7f ? 0xFFDB85 : 0x4BC6E2);
            previous = p;
        }
    }
}

Vec3 palmModuleSpot(const Skeleton& skeleton, std::int32_t module, bool classic)
{
    // A point at height h on joint j's upright axis, carried by the joint's pose.
    auto jointPoint = [&](std::size_t j, float h) {
        // The offset is taken from the bind position, so in the unposed skeleton the result is
        // simply (0, h, 0).
        Vec3 d = Vec3{0.0f, h, 0.0f} - skeleton.bindJoints[j];
        return skeleton.joints[j] + applyRows(skeleton.jointRotations[j], d);
    };
    switch (module) {
    case 0: return jointPoint(2, 1.765f);
    case 1: return jointPoint(1, 1.33f);
    case 2: return lerp(skeleton.joints[4], skeleton.joints[5], 0.48f);
    case 3: return lerp(skeleton.joints[10], skeleton.joints[11], 0.48f);
    case 4: return skeleton.joints[13];
    case 5: return skeleton.joints[3];
    // Module 6 lands here, as does a number outside the range.
    default: return jointPoint(1, classic ? 1.03f : 1.16f);
    }
}

bool buildFirstPersonView(VertexList& list, PalmPoints& palmPoints, FirstPersonFrame& frame,
                          const FirstPersonInput& input)
{
    const GameState& game = *input.game;
    // Returns before the first write, so the caller's list, frame and points keep their earlier
    // contents.
    if (game.materialiseTimer > 0.0f)
        return false;
    const Camera& camera = input.camera;

    /* Poses and palm points */
    initHandPoses(frame.hands.data(), frame.hands.size());
    for (std::int32_t hand = 0; hand < 2; ++hand) {
        const std::size_t h = static_cast<std::size_t>(hand);
        frame.hands[h] = handPose(game, hand, input.aspect, input.tanHalfFov);
        frame.palmLens[h] = handPointToWorld(frame.hands[h], camera, palmLensPoints[h], 1);
        // The hands fill points 0 and 1 on each frame that is built; the rest change only when
        // addPalmFigure runs.
        palmPoints[h] = projectToOverlay(camera, frame.palmLens[h], input.tanHalfFov, input.uiWidth, input.uiHeight);
    }
    // Emptied once here, because the builders below only append.
    list.clear();

    if (game.openPanel == OpenPanel::Palm && input.ownAvatar)
        addPalmFigure(list, palmPoints, input);
    addHeldItem(list, game, camera, frame.hands[1]);
    addGloveBeams(list, game, camera, frame.palmLens[1]);
    addPalmPulses(list, game, camera, frame);
    addPortalSummon(list, game, camera, frame.palmLens[0]);

    /* VOX pickup stream into the right hand */
    const Vec3 thumbSide = handPointToWorld(frame.hands[1], camera, {0.235f, 0.208f, 0.09f}, 15);
    // The stream's end slides from the palm lens to a point on joint 15 as the held item rises
    // from 0.18 to 0.64.
    buildPickupStream(list, game, camera,
                      lerp(frame.palmLens[1], thumbSide, ss((frame.hands[1].heldRaise - 0.18f) / 0.46f)));

    addOfferEffects(list, game, camera, frame.palmLens[0], frame.palmLens[1]);
    return true;
}

} // namespace talq
