/*
 * Builds the joints, offset and scale of a first-person hand from the game state, and places the
 * item an avatar holds. handPose settles its blend weights first, then carries one palm basis and
 * position through rest, gesture, weapon, swing and reach stages, each blending over the result so
 * far, so their order matters. The wrist, palm and fingers are derived from that result, parents
 * before children. tiltedFrame and handPointToWorld read the finished pose, while heldItemPose
 * works apart from it, on the avatar's skeleton.
 */
#include "traveller/HandPose.h"

#include "gameplay/CameraPose.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/Movement.h"
#include "traveller/Skeleton.h"
#include "traveller/Swing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talq {

// Indexed by hand, then digit from little finger to thumb, then joint from root to tip.
// handSkinWeights centres its blend zones on these points and handPose bends the joints about
// them, so moving one changes both.
const std::array<KnuckleTable, 2> handKnuckles = {{
    {{
        {{{-0.29f, 0.343f, 0.0f}, {-0.333f, 0.465f, 0.005f}, {-0.352f, 0.599f, 0.0f}}},
        {{{-0.185f, 0.394f, 0.01f}, {-0.2f, 0.57f, 0.01f}, {-0.21f, 0.727f, 0.01f}}},
        {{{-0.057f, 0.403f, 0.01f}, {-0.054f, 0.595f, 0.01f}, {-0.054f, 0.783f, 0.01f}}},
        {{{0.071f, 0.402f, 0.01f}, {0.086f, 0.573f, 0.012f}, {0.097f, 0.728f, 0.01f}}},
        {{{0.152f, 0.096f, 0.0f}, {0.218f, 0.175f, 0.0f}, {0.291f, 0.292f, -0.012f}}},
    }},
    {{
        {{{-0.288f, 0.329f, 0.01f}, {-0.342f, 0.459f, 0.0f}, {-0.367f, 0.591f, 0.0f}}},
        {{{-0.17f, 0.418f, 0.0f}, {-0.19f, 0.579f, 0.0f}, {-0.208f, 0.743f, 0.007f}}},
        {{{-0.047f, 0.432f, 0.0f}, {-0.041f, 0.605f, -0.01f}, {-0.04f, 0.775f, 0.0f}}},
        {{{0.093f, 0.424f, -0.012f}, {0.116f, 0.599f, -0.014f}, {0.123f, 0.751f, -0.01f}}},
        {{{0.133f, 0.08f, 0.069f}, {0.226f, 0.19f, 0.071f}, {0.302f, 0.329f, 0.061f}}},
    }},
}};

const std::array<std::array<float, 3>, 4> gripCurls = {{
    {0.64f, 0.91f, 0.68f},
    {1.05f, 0.88f, 0.785f},
    {1.04f, 0.895f, 0.78f},
    {0.87f, 0.872f, 0.72f},
}};

// One row per thumb joint, in radians. The components are not in axis order: the first feeds
// turnY, the second turnZ and the third turnX.
const std::array<Vec3, 3> thumbGripAngles = {{
    {-0.61f, 0.25f, 0.935f},
    {-0.45f, 0.12f, 0.0f},
    {0.07f, 0.38f, -0.23f},
}};

namespace {

float ss(float x) { return smoothstep01(x); }
float lerp(float a, float b, float t) { return a + (b - a) * t; }

// A o B: the frame whose axis i is B_i taken by A's axes.
Basis compose(const Basis& a, const Basis& b) { return composeBasis(a, b); }

// Makes the palm frame that holds an item lying in frame f. tiltedFrame works back from the palm
// with the same 0.16 angle, so the two must change together.
Basis gripTurn(const Basis& f)
{
    const Basis p = compose(f, yawMatrix(0.16f));
    Basis g;
    g.rows[0] = f.rows[1];
    g.rows[1] = p.rows[2];
    // The minus points the third axis against first cross second, the handedness of the right
    // hand's frames; the wrist step below gets the same from its -s.
    g.rows[2] = -cross(f.rows[1], p.rows[2]);
    return compose(g, rollMatrix(-0.16f));
}

JointFrame frameOf(const Basis& b)
{
    JointFrame f;
    f.x = b.rows[0];
    f.y = b.rows[1];
    f.z = b.rows[2];
    return f;
}

Basis basisOf(const JointFrame& f)
{
    Basis b;
    b.rows[0] = f.x;
    b.rows[1] = f.y;
    b.rows[2] = f.z;
    return b;
}

// Turns of a frame about its own axes.
void turnX(JointFrame& f, float a)
{
    const float c = std::cos(a);
    const float s = std::sin(a);
    // The new axis waits in a local because the next line still needs the old f.y. A positive
    // angle carries y towards z; in turnY it is z towards x, in turnZ x towards y.
    const Vec3 y = f.y * c + f.z * s;
    f.z = f.z * c - f.y * s;
    f.y = y;
}

void turnY(JointFrame& f, float a)
{
    const float c = std::cos(a);
    const float s = std::sin(a);
    const Vec3 z = f.z * c + f.x * s;
    f.x = f.x * c - f.z * s;
    f.z = z;
}

void turnZ(JointFrame& f, float a)
{
    const float c = std::cos(a);
    const float s = std::sin(a);
    const Vec3 x = f.x * c + f.y * s;
    f.y = f.y * c - f.x * s;
    f.x = x;
}

// With this origin applyFrame sends the model point (-0.058, -0.174, 0) to zero whatever the
// basis. Wrist and palm both use it, so they turn about one shared point, which ends up at
// pose.offset.
Vec3 pivotOrigin(const Basis& b) { return b.rows[0] * 0.058f + b.rows[1] * 0.174f; }

bool rangedShown(const GameState& game) { return isRangedWeapon(game.shownItem) && game.itemRaise > 0.001f; }

} // namespace

void resetJointFrames(JointFrame* frames, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        frames[i] = JointFrame{};
}

void initHandPoses(HandPose* poses, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        resetJointFrames(poses[i].joints.data(), poses[i].joints.size());
        poses[i].offset = {};
        poses[i].scale = 0.0f;
        poses[i].heldRaise = 0.0f;
        poses[i].palmGlow = 0.0f;
    }
}

Vec3 applyFrame(const JointFrame& frame, Vec3 p)
{
    return frame.x * p.x + frame.y * p.y + frame.z * p.z + frame.origin;
}

/* ==== handPose ==== */
HandPose handPose(const GameState& game, std::int32_t hand, float aspect, float tanHalfFov)
{
    // 1. Reset.
    HandPose pose;
    initHandPoses(&pose, 1);
    const bool right = hand != 0;
    const float s = right ? 1.0f : -1.0f;
    // The height of the view at unit depth. Positions below are mostly fractions of the view
    // height, turned into lengths by k and the depth.
    const float k = 2.0f * tanHalfFov;
    float sc = 0.25f;

    // 2. Blends.
    const float palmGlow0 = ss(right ? game.hands.gloveReadyBlend : game.hands.offerBlend);
    float glove = 0.0f;
    float heldRaise = 0.0f;
    float summon = 0.0f;
    if (right) {
        glove = ss(game.hands.gloveActiveBlend);
        // An item that cannot be held, or a foundry lever on show, leaves the raise at zero, which
        // lets the catch gestures below run.
        heldRaise = isHoldable(game.shownItem) && game.foundry.leverShown < 0 ? game.itemRaise : 0.0f;
    } else {
        summon = ss(game.hands.summonBlend);
    }
    // raiseA covers raises 0.05 to 0.58 and raiseB 0.39 to 1, so the second stage starts before
    // the first has finished.
    const float raiseA = ss((heldRaise - 0.05f) / 0.53f);
    const float raiseB = ss((heldRaise - 0.39f) / 0.61f);
    float catchLow = 0.0f;
    float catchHigh = 0.0f;
    float catchPull = 0.0f;
    if (right && heldRaise == 0.0f) {
        for (const VoxPopup& v : game.voxPopups) {
            const float a = v.age;
            // Three overlapping windows on a popup's age: catchLow is full at 0.684, catchHigh
            // from 0.67 to 0.68 and catchPull from 0.43 to 0.64. Maxima keep several popups from
            // adding up.
            catchLow = std::max(catchLow, (1.0f - ss((a - 0.684f) / 0.172f)) * ss((a - 0.574f) / 0.11f));
            catchHigh = std::max(catchHigh, (1.0f - ss((a - 0.68f) / 0.21f)) * ss((a - 0.46f) / 0.21f));
            catchPull = std::max(catchPull, (1.0f - ss(4.0f * (a - 0.64f))) * ss((a - 0.06f) / 0.37f));
        }
        const float p = game.pickUpTimer;
        if (p > 0.0f) {
            // Peaks at p = 0.093 and is zero at 0 and from 0.27 up, so the gesture begins and ends
            // without a jump.
            const float w = ss((0.27f - p) / 0.177f) * ss(p / 0.093f);
            catchLow = std::max(catchLow, w);
            catchHigh = std::max(catchHigh, 0.76f * w);
        }
    }
    const float summonSine = std::sin(pi * summon);
    // Zero at both ends of the summon and 1 half way, so it adds motion during the change and none
    // at rest.
    const float wave = summonSine * summonSine;
    float portalTerm = 0.0f;
    if (!right && game.portal.open) {
        const float t = game.portalOpenTime;
        portalTerm = (1.0f - ss((t - 0.123f) / 0.295f)) * ss(t / 0.123f) * summon;
    }
    const float reachW = right ? 0.0f : reachWeight(game);

    // 3. Motion terms.
    const float dip = landingDip(game);
    // The s term sets the hands half a cycle apart: one rises while the other falls.
    const float bob = std::sin(s * pi / 2.0f + game.stepPhase) * game.walkBlend;
    const float lift = 0.006f * std::sin(1.87f * game.totalTime + 0.46f * s) +
                       (0.016f * game.sprintBlend + 0.017f) * bob + 0.032f * game.airBlend - 0.046f * dip;
    const float sway = 0.009f * game.walkBlend * std::cos(game.stepPhase) - 0.014f * game.lean[1];
    // Keeps the hand inside narrow views: an aspect of 0.9 gives 0.31, while from 1.06 up the 0.39
    // limit holds.
    const float side = std::clamp(0.5f * aspect - 0.14f, 0.26f, 0.39f);

    // 4. Rest and show pose.
    const Basis A = scaledBasis({-0.31f * s, 0.04f * bob + 0.36f, 0.84f}, {-0.89f * s, -0.45f, 0.14f}, s);
    const Basis B = scaledBasis({-0.81f * s, 0.086f * catchLow + 0.142f, 0.56f}, {0.06f * s, 1.0f, -0.225f}, s);
    // Raising an item passes through the show pose: the first term is 1 at raise 0.32, and at
    // raise 1 raiseB has cancelled it. palmGlow0 puts a floor under the result.
    const float m = std::max(ss(heldRaise / 0.32f) * (1.0f - raiseB), palmGlow0);
    const float panel = ss(game.hands.panelBlend);
    // The palm light points of handConstants with pivotOrigin's shift already added, since a bare
    // basis is applied to them here: -0.071 + 0.058 = -0.013 and 0.147 + 0.174 = 0.321.
    const Vec3 L = right ? Vec3{-0.013f, 0.321f, 0.129f} : Vec3{-0.027f, 0.294f, 0.13f};
    // A hand rests lower while the other one is offering, ready or holding something.
    const float o2 = right
                         ? ss(game.hands.offerBlend)
                         : std::max(isHoldable(game.shownItem) ? game.itemRaise : 0.0f, ss(game.hands.gloveReadyBlend));
    const Vec3 rest{((side + 0.112f) * s + sway) * k * 0.456f,
                    (0.07f * game.sprintBlend + lift - 0.827f - 0.111f * o2) * k * 0.456f, 0.456f};
    const float e = 0.548f + 0.073f * panel - 0.012f * catchLow;
    const Vec3 P = applyRows(B, L);
    // Taking away sc * P puts the point L, not the pivot, at the chosen place in the view.
    const Vec3 shown{(((0.43f * aspect - side) * panel + 0.98f * side) * s + 0.2f * sway) * k * e - sc * P.x,
                     (0.21f * lift - 0.312f - 0.02f * catchLow) * k * e - sc * P.y, e - sc * P.z};
    Vec3 pos = rest + (shown - rest) * m;
    Basis palm = blendBasis(A, B, m, s);

    // 5. Glove and summon gestures.
    const float g = std::max((1.0f - catchPull) * glove, summon);
    const Basis C = scaledBasis({-0.36f * s, 0.68f, 0.69f}, {-s, 0.14f, 0.12f}, s);
    const Basis D = right ? scaledBasis({-0.48f, 0.72f, 0.52f}, {-0.74f, 0.32f, 0.92f}, s)
                          : scaledBasis({-0.29f * s, 0.92f, 0.25f - 0.106f * portalTerm}, {-0.44f * s, 0.05f, 1.0f}, s);
    // The turn goes by way of C, which is full at g = 0.55, while the turn to D starts at 0.45;
    // the overlap avoids a halt between them.
    palm = blendBasis(palm, C, ss(g / 0.55f), s);
    palm = blendBasis(palm, D, ss((g - 0.45f) / 0.55f), s);
    {
        const float b = 0.604f + 0.089f * portalTerm - 0.061f * wave;
        // Taken after both blends, so at g = 1 the point L sits on its target however the palm is
        // turned.
        const Vec3 Q = applyRows(palm, L);
        pos.y += g * ((0.038f * portalTerm - 0.217f - 0.033f * wave + 0.36f * lift) * k * b - sc * Q.y - pos.y);
        pos.z += g * (b - sc * Q.z - pos.z);
        pos.x += g * ((0.77f * side - 0.027f * portalTerm + 0.026f * wave) * s * k * b - sc * Q.x - pos.x);
    }

    // The handle point (-0.087, 0.339, 0.182) that handConstants uses, with pivotOrigin's shift
    // added. The two must stay in step or the hand and its handle drift apart.
    const Vec3 gripPoint{-0.029f, 0.513f, 0.182f};
    float support = 0.0f;
    float recoil = 0.0f;
    const bool ranged = rangedShown(game);
    if (ranged) {
        // 6. Ranged weapon shown.
        const std::int32_t item = game.shownItem;
        const bool two = item == 20 || item == 21 || item == 29;
        recoil = recoilKick(item, game.muzzleTimer);
        const float W = ss(game.zoomBlend);
        const float ws = game.walkBlend * game.sprintBlend;
        const float wo = std::sin(game.stepPhase) * game.walkBlend;
        const float el = 1.0f - ss((game.itemRaise - 0.35f) / 0.65f);
        const float ej = reachWeight(game) + ss(game.hands.offerBlend);
        const float ez = 0.557f - 0.065f * recoil + 0.031f * W;
        const float ey = (-0.268f - 0.074f * ws - 0.055f * el - 0.233f * ej + 0.045f * W + 0.026f * recoil) * k * ez +
                         0.004f * std::sin(1.87f * game.totalTime) + 0.006f * wo - 0.016f * dip;
        const float ex = ((two ? 0.21f : 0.225f) - 0.086f * W + 0.008f * wo) * k * ez;
        const Vec3 aim{ex, ey, ez};
        // Points from the grip to a spot 5 ahead on the vertical centre line and 0.107 below the
        // middle, so a weapon held to the side still converges on the centre.
        const Vec3 v = normalise({-ex, -ey - 0.107040286f, 5.0f - ez});
        const float a1 = std::atan2(v.x, v.z) - 0.19f * ws;
        const float a2 =
            std::asin(std::clamp(v.y, -1.0f, 1.0f)) + 0.123f * recoil - 0.27f * ws - 0.17f * el - 0.31f * ej;
        const float a3 = 0.032f * wo + 0.039f - 0.17f * ws - 0.05f * recoil;
        const Basis Ga = compose(compose(yawMatrix(a1), rotationX(a2)), rollMatrix(a3));
        if (right) {
            palm = blendBasis(palm, gripTurn(Ga), raiseA, s);
            // The palm is already blended here, so at raiseA = 1 the grip point stands exactly at
            // aim.
            pos += (aim - applyRows(palm, gripPoint) * sc - pos) * raiseA;
        } else if (two) {
            // The left hand takes hold between raises 0.43 and 1, and lets go by the strongest of
            // an offer, a summon and a reach.
            support = ss((game.itemRaise - 0.43f) / 0.57f) * (1.0f - std::max({palmGlow0, summon, reachW}));
            float a = 0.0f;
            float q = 0.061f;
            if (item == 29) {
                // During the last 0.53 of the cooldown the supporting hand slides out and back
                // once, furthest at 0.265.
                a = 0.039f * std::sin(pi * saturate(1.0f - game.itemCooldown / 0.53f));
                q = 0.047f;
            }
            const Vec3 sp = aim + (Ga.rows[1] * q + Ga.rows[2] * (0.21f - a)) * 0.93895f;
            Basis turned;
            // A cyclic swap of the axes keeps their handedness, as the left hand needs; gripTurn
            // reverses it for the right.
            turned.rows[0] = Ga.rows[2];
            turned.rows[1] = Ga.rows[0];
            turned.rows[2] = Ga.rows[1];
            palm = blendBasis(palm, turned, support, s);
            pos += (sp - applyRows(palm, gripPoint) * sc - pos) * support;
        }
    } else if (right && heldRaise > 0.0f) {
        // 7. Swung items, and a ranged weapon below 0.001 raise.
        const float t = 0.52f - game.useRecover;
        // sA is the wind-up: full at 0.085 and gone at 0.192, just as sD reaches 1. K then takes
        // the strike back between 0.211 and 0.52.
        const float sA = (1.0f - ss((t - 0.085f) / 0.107f)) * ss(t / 0.085f);
        const float sB = (1.0f - ss((t - 0.17f) / 0.038f)) * ss(t / 0.095f);
        const float K = 1.0f - ss((t - 0.211f) / 0.309f);
        const float sC = ss((t - 0.082f) / 0.115f) * K;
        const float sD = ss((t - 0.089f) / 0.103f) * K;
        // Shares out what comes after the strike: 1 gives all rebound, 0 all follow-through.
        const float r = game.swingHitValue;
        const float bounce = std::sin(pi * saturate((t - 0.192f) / 0.114f)) * r;
        const float follow = std::sin(pi * saturate((t - 0.192f) / 0.186f)) * (1.0f - r);
        const bool pickaxe = game.shownItem == pickaxeItem;
        const float p = pickaxe ? 0.146f : 0.183f;
        const float q = pickaxe ? 0.235f : 0.29f;
        const float h = pickaxe ? 0.386f : 0.4f;
        const Basis T = compose(compose(yawMatrix(-(0.31f * sC + 0.13f - 0.085f * sA)),
                                        rollMatrix(q * sC + 0.265f - 0.225f * sA + 0.108f * follow - 0.034f * bounce +
                                                   0.037f * bob * (1.0f - sD))),
                                rotationX(-(p * sC + 0.018f - 0.37f * sA + 0.16f * follow - 0.069f * bounce)));
        const Basis turnT = gripTurn(T);
        palm = blendBasis(palm, turnT, raiseA, s);
        // A point in item axes, measured from the grip, which the strike brings to the middle of
        // the view.
        Vec3 itemGrip{0.218f, 0.261f, 0.0f};
        if (game.shownItem == pickaxeItem)
            itemGrip = {0.242f, 0.164f, 0.0f};
        else if (game.shownItem == 24)
            itemGrip = {0.196f, 0.649f, 0.0f};
        else if (game.shownItem == 25)
            itemGrip = {0.198f, 0.345f, 0.0f};
        const float c2 = 0.601f + 0.074f * sC - 0.016f * sA;
        float ty = (lift - 0.286f - 0.055f * game.sprintBlend - 0.225f * ss(game.hands.offerBlend) * (1.0f - sD) +
                    0.196f * sB + 0.036f * std::sin(pi * raiseB)) *
                   k * c2;
        float tx = (std::min(h, side) + sway + 0.047f * sA) * k * c2;
        float ar = 0.0f;
        float aq = 0.0f;
        if (game.shownItem == 24) {
            const Basis Gm =
                compose(compose(yawMatrix(-0.08f - 0.2f * sC), rotationX(-0.58f - 0.87f * sC + 0.26f * sA)),
                        rollMatrix(0.28f + 0.24f * sC));
            palm = blendBasis(palm, gripTurn(Gm), raiseA, s);
            ar = 0.93895f * (itemGrip.x * Gm.rows[2].x + itemGrip.y * Gm.rows[1].x + itemGrip.z * Gm.rows[0].x);
            aq = 0.93895f * (itemGrip.x * Gm.rows[2].y + itemGrip.y * Gm.rows[1].y + itemGrip.z * Gm.rows[0].y);
            ty -= 0.068f;
            tx -= 0.065f;
        } else {
            // The 0.16 roll cancels the one that ends gripTurn. ar and aq then become the sideways
            // and upward offsets of the itemGrip point from the hand.
            const Basis Y2 = compose(turnT, rollMatrix(0.16f));
            const float c16 = std::cos(0.16f);
            const float s16 = std::sin(0.16f);
            ar = 0.93895f * (itemGrip.x * (c16 * Y2.rows[1].x + s16 * Y2.rows[2].x) + itemGrip.y * T.rows[1].x);
            aq = 0.93895f * (itemGrip.x * (c16 * Y2.rows[1].y + s16 * Y2.rows[2].y) + itemGrip.y * T.rows[1].y);
        }
        const Vec3 gp = applyRows(palm, gripPoint);
        const float w = pickaxe ? 0.016f : 0.007f;
        // At sD = 1 tx cancels out and the grip stands at -ar, with -aq for the height, so the
        // itemGrip point falls on the view's centre line before follow-through and rebound are
        // added.
        pos.x += raiseA * (tx - sD * (ar + tx) - 0.035f * follow - sc * gp.x - pos.x);
        pos.y += raiseA * (0.018f * K * std::sin(pi * sD) - 0.028f * follow + w * bounce + ty - sD * (aq + ty) -
                           sc * gp.y - pos.y);
        pos.z += raiseA * (c2 - sc * gp.z - pos.z);
    }

    // 8. Reach pose.
    float grab = 0.0f;
    float palmGlow = palmGlow0;
    if (!right && reachW > 0.0f) {
        struct Key {
            float r, a, b, c, w, grab;
        };
        // Ordered by r, from a hand low on the left to one on the view's axis, where a and b are
        // zero.
        static constexpr Key keys[3] = {
            {0.0f, -0.84f, -1.28f, 0.39f, -0.46f, 0.35f},
            {0.48f, -0.44f, -0.57f, 0.52f, -0.32f, 0.19f},
            {1.0f, 0.0f, 0.0f, 0.68f, 0.0f, 0.012f},
        };
        const float r = game.reach;
        const Key* k0 = &keys[0];
        const Key* k1 = &keys[1];
        float f = 0.0f;
        if (r < 0.48f) {
            f = saturate(r / 0.48f);
            // This easing starts at rest and the one below ends at rest. Both have slope 1.36
            // where they meet, so the hand does not stop at the middle key.
            f = f * f * (1.64f - 0.64f * f);
        } else {
            k0 = &keys[1];
            k1 = &keys[2];
            f = saturate((r - 0.48f) / 0.52f);
            f = f * (1.36f + 0.28f * f - 0.64f * f * f);
        }
        const float ka = lerp(k0->a, k1->a, f);
        const float kb = lerp(k0->b, k1->b, f);
        const float kc = lerp(k0->c, k1->c, f);
        const float kw = lerp(k0->w, k1->w, f);
        grab = lerp(k0->grab, k1->grab, f);
        const float v = 0.42f * grab;
        Basis Rl;
        Rl.rows[0] = {std::cos(kw), std::sin(kw), 0.0f};
        Rl.rows[1] = {-std::sin(kw) * std::cos(v), std::cos(kw) * std::cos(v), -std::sin(v)};
        Rl.rows[2] = {-std::sin(kw) * std::sin(v), std::cos(kw) * std::sin(v), std::cos(v)};
        const float gk = ss(r / 0.44f);
        sc = lerp(sc, 0.213f, gk);
        palm = blendBasis(blendBasis(palm, C, ss(2.0f * gk), s), Rl, ss((gk - 0.4f) / 0.6f), s);
        // Taken from Rl, not from the blended palm, so the target holds still while the palm is
        // turning. k is left out below, so this pose does not depend on the field of view.
        const Vec3 Pl = applyRows(Rl, {-0.014f, 0.484f, 0.13f});
        pos.x += gk * (0.5f * ka - sc * Pl.x - pos.x);
        pos.y += gk * (0.38f * kb - sc * Pl.y - pos.y);
        pos.z += gk * (kc - 0.02f - sc * Pl.z - pos.z);
        palmGlow = gk;
    }

    // 9. The right hand drops out of view while the left reaches.
    if (right)
        pos.y -= 0.68f * reachWeight(game);

    // 10. Placement.
    pose.offset = pos;
    pose.scale = sc;
    pose.heldRaise = heldRaise;
    pose.palmGlow = palmGlow;

    // 11. Wrist, from a forearm anchor below and outside the view.
    {
        // Runs from the forearm anchor to the hand. Supporting a weapon lowers the anchor by 0.29
        // and halves the palm's share in the wrist direction.
        const Vec3 dir = normalise({pos.x - 0.324f * s, pos.y + 0.445f + 0.29f * support, pos.z - 0.055f});
        const float w = 0.34f - 0.17f * support;
        Basis wrist;
        wrist.rows[1] = normalise(dir * (1.0f - w) + palm.rows[1] * w);
        // Two cross products square the axes after the mix, and -s gives each hand its own
        // handedness.
        wrist.rows[2] = normalise(cross(palm.rows[0], wrist.rows[1])) * -s;
        wrist.rows[0] = cross(wrist.rows[1], wrist.rows[2]) * -s;
        pose.joints[0] = frameOf(wrist);
        pose.joints[0].origin = pivotOrigin(wrist);
    }
    // 12. Palm.
    pose.joints[1] = frameOf(palm);
    pose.joints[1].origin = pivotOrigin(palm);

    // 13. Fingers.
    const KnuckleTable& knuckles = handKnuckles[right ? 1 : 0];
    const float R = reachW > 0.0f ? ss(game.reach / 0.45f) : 0.0f;
    for (int f = 0; f < 5; ++f) {
        const float o = f < 4 ? static_cast<float>(3 - f) : 0.0f;
        // Fingers open one after another, the little finger last. The 1.18 makes up for the delay:
        // at m = 1 it still gets 1.18 * 0.874 = 1.03, so it opens fully.
        const float h = ss(1.18f * (m - 0.042f * o));
        const float c0 = 0.033f * std::sin(2.23f * game.totalTime + static_cast<float>(f)) + 0.066f * o + 0.37f;
        const float U = c0 + h * (0.136f + 0.025f * o - c0) + 0.08f * summon - 0.147f * portalTerm +
                        (0.083f + 0.029f * o) * wave + (0.34f + 0.034f * o) * (1.0f - catchPull) * glove +
                        (0.256f + 0.035f * o) * catchHigh;
        // The grip closes from the little finger across: finger 0 between raises 0.13 and 0.56,
        // finger 3 between 0.205 and 0.635, the thumb between 0.3 and 0.65.
        const float qf =
            f < 4 ? (heldRaise - 0.13f - 0.025f * static_cast<float>(f)) / 0.43f : (heldRaise - 0.3f) / 0.35f;
        // The left hand's raise is zero, so there support alone closes the grip, to 0.88 at most.
        const float G = std::max(0.88f * support, ss(qf));
        for (int j = 0; j < 3; ++j) {
            const std::size_t n = static_cast<std::size_t>(3 * f + 2 + j);
            // A root joint hangs from the palm and the others from the joint before, so a parent
            // must be complete before its child is built.
            const std::size_t parent = j == 0 ? 1 : n - 1;
            const JointFrame& pf = pose.joints[parent];
            JointFrame cf = pf;
            if (f < 4) {
                constexpr float curlScale[3] = {0.76f, 1.06f, 0.68f};
                constexpr float grabScale[3] = {0.72f, 1.0f, 1.0f};
                float grip = gripCurls[static_cast<std::size_t>(f)][static_cast<std::size_t>(j)];
                // On a ranged weapon the right hand's finger 3 stays looser and tightens a little
                // with the recoil.
                if (right && ranged && f == 3)
                    grip *= 0.56f + 0.21f * recoil;
                const float curl = lerp(lerp(U * curlScale[j], grip, G), grab * grabScale[j], R);
                // Roots fan evenly about the middle of the hand: 1.5, 0.5, -0.5 and -1.5 times
                // 0.077 at full grip.
                const float spread = j == 0 ? (1.5f - static_cast<float>(f)) * 0.077f * G : 0.0f;
                const float twist =
                    j == 0 ? lerp(lerp(0.021f + 0.052f * h, 0.02f, G), 0.042f, R) * (1.5f - static_cast<float>(f))
                           : 0.0f;
                // Each turn acts on the axes left by the one before, so the order shapes the
                // finger; the thumb has an order of its own.
                turnY(cf, spread);
                turnX(cf, curl);
                turnZ(cf, twist);
            } else {
                const Vec3 t = thumbGripAngles[static_cast<std::size_t>(j)];
                const float hu = -0.37f * U;
                const float hv = 0.105f * U - 0.045f;
                const float hw = 0.28f * U;
                const float ay = lerp(lerp(hu, t.x, G), -0.45f * grab, R);
                const float az = lerp(hv, t.y, G) * (1.0f - R);
                const float ax = lerp(hw, t.z, G) * (1.0f - R);
                turnY(cf, ay);
                turnZ(cf, az);
                turnX(cf, ax);
            }
            const Vec3 kp = knuckles[static_cast<std::size_t>(f)][static_cast<std::size_t>(j)];
            // Solves for the origin at which parent and child send the knuckle kp to the same
            // place, so the joint stays closed at any bend.
            cf.origin = pf.origin + applyRows(basisOf(pf), kp) - applyRows(basisOf(cf), kp);
            pose.joints[n] = cf;
        }
    }
    return pose;
}

/* ==== tiltedFrame ==== */
Basis tiltedFrame(const HandPose& pose)
{
    const float c = std::cos(0.16f);
    const float s = std::sin(0.16f);
    const JointFrame& p = pose.joints[1];
    Basis out;
    // The axis of the held handle, the palm's first axis turned 0.16 towards its second.
    // handConstants passes it on and fingerWrapDistances measures from it.
    out.rows[1] = p.x * c + p.y * s;
    const Vec3 w = p.y * c - p.x * s;
    out.rows[0] = w * c + p.z * s;
    out.rows[2] = normalise(cross(out.rows[1], out.rows[0]));
    return out;
}

Vec3 cameraVectorToWorld(const Camera& camera, Vec3 q)
{
    return cameraRight(camera) * q.x + cameraUp(camera) * q.y + cameraForward(camera) * q.z;
}

Vec3 handPointToWorld(const HandPose& pose, const Camera& camera, Vec3 p, std::size_t joint)
{
    const JointFrame& frame = pose.joints[std::min(joint, handJointCount - 1)];
    // Scale comes before offset, as in the bone rows of handConstants; a different order would
    // part attached points from the drawn hand.
    const Vec3 q = applyFrame(frame, p) * pose.scale + pose.offset;
    return camera.eye + cameraVectorToWorld(camera, q);
}

/* ==== gripFrame ==== */
Basis gripFrame(bool glove, Vec3 up, Vec3 forward)
{
    Basis h;
    h.rows[0] = -up;
    // Removes the part of forward that lies along up, which needs up to be unit length. A forward
    // parallel to up would leave no direction to normalise.
    h.rows[1] = normalise(forward - up * dot(forward, up));
    h.rows[2] = cross(h.rows[0], h.rows[1]) * (glove ? 1.0f : -1.0f);
    return h;
}

/* ==== heldItemPose ==== */
HeldItemPose heldItemPose(const TravellerAvatar& avatar, const GameState* game)
{
    const std::int32_t code = avatar.heldItem;
    const bool swung = isSwungItem(code);
    const Vec3 envelope = swingEnvelope(avatar.heldItemValue);
    const float u = envelope.y;
    const float v = envelope.z;
    const Skeleton& skeleton = avatar.traveller.skeleton;
    const Vec3 wrist = skeleton.joints[swung ? 11 : 5];
    const float pitch = game != nullptr ? game->pitch : 0.0f;
    const float muzzle = game != nullptr ? game->muzzleTimer : 0.0f;
    const float shot = game != nullptr ? game->shotTimer : 0.0f;
    // When the item is not swung, -pitch makes the height of xs equal sin(pitch), so the item
    // follows the look, and the muzzle timer tips it up by at most 0.17. Swung items follow 0.69
    // of the pitch, limited to 0.85 either way.
    float alpha = swung ? 0.34f - 0.82f * u + 1.25f * v - 0.69f * std::clamp(pitch, -0.85f, 0.85f)
                        : -pitch - 0.17f * std::clamp(muzzle / 0.108f, 0.0f, 1.0f);
    // A half sine over the shot timer: the weapon dips by 0.54 at 0.26 and is back in line at 0
    // and 0.52.
    if (!swung && isRangedWeapon(code))
        alpha += 0.54f * std::sin(pi * shot / 0.52f);
    const float beta = swung ? 0.62f + 0.25f * u - 0.78f * v : 0.0f;
    const Vec3 xs{-std::sin(beta) * std::cos(alpha), -std::sin(alpha), -std::cos(beta) * std::cos(alpha)};
    HeldItemPose out;
    // Swung items lay their first axis along xs. For the others beta is zero, and the cross
    // product below makes their third axis equal xs instead.
    out.itemAxes.rows[0] = swung ? xs : Vec3{-1.0f, 0.0f, 0.0f};
    out.itemAxes.rows[1] = {-std::sin(beta) * std::sin(alpha), std::cos(alpha), -std::cos(beta) * std::sin(alpha)};
    out.itemAxes.rows[2] = cross(out.itemAxes.rows[0], out.itemAxes.rows[1]);
    out.handAxes = gripFrame(swung, out.itemAxes.rows[1], xs);
    // The offset follows the hand's own axes, so the item keeps its place in the grip as the hand
    // turns.
    out.itemPosition = wrist + out.handAxes.rows[1] * 0.086f + out.handAxes.rows[2] * (swung ? 0.040f : 0.038f);
    out.handPosition = wrist;
    out.glove = swung ? 1u : 0u;
    out.scale = 1.0f;
    return out;
}

} // namespace talq
