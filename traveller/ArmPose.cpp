/*
 * Bends the chest and arms of an already posed skeleton towards what the figure is doing, and
 * appends its hands, held item and swing trail to a vertex list. poseTraveller turns the game
 * state into blend weights, twists the chest, then builds each arm outwards from it: shoulder,
 * elbow, wrist, hand frame, item. poseArmsAndTrail runs it once with the list, then, during a
 * strike, on scratch skeletons with earlier time offsets to learn where the item was. Because
 * poseTraveller adds to the chest pose it finds, each call needs a skeleton that has not been
 * through it yet.
 */
#include "traveller/ArmPose.h"

#include "gameplay/Items.h"
#include "gameplay/Movement.h"
#include "geometry/ItemKinds.h"
#include "geometry/Primitives.h"
#include "scenery/HeldItems.h"
#include "traveller/HeldTool.h"
#include "traveller/Skeleton.h"
#include "traveller/Swing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talq {

namespace {

float S(float x) { return smoothstep01(x); }

Vec3 applyBasis(const Basis& m, Vec3 d) { return applyRows(m, d); }

// Scales the three low colour bytes one by one. The clamp stops a bright channel from carrying
// into its neighbour, fractions are cut off and the top byte comes out zero. For example 0x60B9EA
// at 0.5 gives 0x305C75.
std::uint32_t scaledColour(std::uint32_t colour, float k)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const float c = static_cast<float>((colour >> shift) & 0xFFu) * k;
        out |= static_cast<std::uint32_t>(std::clamp(c, 0.0f, 255.0f)) << shift;
    }
    return out;
}

} // namespace

/* ==== poseTraveller ==== */
ItemPoints poseTraveller(TravellerAvatar& avatar, const GameState* state, std::int32_t model, Skeleton& skeleton,
                         VertexList* out, float timeOffset, const ArmHandBuilder& hands)
{
    // Sizes the hand, the grip offsets and the item only; the arm bones keep their bind lengths.
    const float s = model == 1 ? 0.97f : 0.91f;
    const float twoPiPhase = 2.0f * pi * avatar.walkPhase;

    // 1. Inputs.
    float A = 0.0f, m = 0.0f, D = 0.0f, dip = 0.0f, r = 0.0f, f = 0.0f, P = 0.0f;
    // Without a state these stand-alone values remain: sway runs off walkPhase and only animKind 0
    // gets the idle weight. A state replaces them all below.
    float e = avatar.animKind == 0 ? 1.0f : 0.0f;
    float sTheta = std::sin(twoPiPhase);
    float c = std::sin(twoPiPhase + 0.31f);
    if (state != nullptr) {
        A = S(state->airBlend);
        m = state->walkBlend;
        // Walking fades out as the air blend rises, while idle sway yields to whichever of the two
        // is stronger. On the ground with m = 0.7, D is 0.7 and e is 0.3; fully airborne both are
        // 0.
        D = (1.0f - A) * m;
        e = 1.0f - std::max(A, m);
        sTheta = std::sin(state->stepPhase);
        c = std::sin(1.82f * state->totalTime + 0.31f);
        dip = landingDip(*state);
        r = state->sprintBlend;
        f = state->lean[0];
        P = std::clamp(state->pitch, -0.67f, 0.76f);
    }
    const SwingPhases ph = swingPhases(state, timeOffset);

    // 2. Trunk.
    const std::array<Vec3, skeletonJointCount>& bind = skeleton.bindJoints;
    // Adds to the joint instead of setting it, so posing the same skeleton twice would double the
    // sway, and likewise the twist multiplied in below.
    skeleton.joints[1] += Vec3{0.012f * e * std::sin(twoPiPhase - 0.48f), 0.005f * e * c, 0.0f};
    const float psi = 0.48f * (ph.windUp - 0.24f * ph.strike - 0.54f * ph.recover) - 0.14f * ph.summonRaise;
    const Basis K = multiply(rotationX(0.096f * ph.strike - 0.027f * ph.windUp), yawMatrix(psi - 0.042f * e * c));
    skeleton.jointRotations[1] = multiply(skeleton.jointRotations[1], K);
    // Joint 2 takes the chest's turn and then gives back 0.68 of psi, so it follows only 0.32 of
    // the swing's twist. It is placed from the chest afterwards, once the chest's position and
    // rotation are final.
    skeleton.jointRotations[2] = multiply(multiply(skeleton.jointRotations[2], K), yawMatrix(-0.68f * psi));
    const Vec3 chestPosition = skeleton.joints[1];
    const Basis chest = skeleton.jointRotations[1];
    skeleton.joints[2] = placeChild(chestPosition, chest, bind[2], bind[1]);

    // 3. Arms.
    const std::int32_t item = avatar.heldItem;
    const bool swung = isSwungItem(item);
    const bool ranged = isRangedWeapon(item);
    ItemPoints points;
    // Joints 3 to 5 form the +x arm and 9 to 11 the -x arm. The item points come from the -x arm
    // alone, so a pose without a list can skip the other.
    for (std::size_t shoulder : {std::size_t{3}, std::size_t{9}}) {
        if (out == nullptr && shoulder == 3)
            continue;
        const bool minusX = shoulder == 9;
        const float sigma = minusX ? -1.0f : 1.0f;
        // Stays 0 for the +x arm, for a null state and for items that cannot be held. The factor
        // 3.3 completes the arm's raise at an itemRaise of about 0.303, well before the item
        // itself has finished forming. Both ct and F carry t as a factor, so a positive value of
        // either also proves that state is not null; the item drawing below relies on that.
        const float t = minusX && state != nullptr && isHoldable(item) ? S(3.3f * state->itemRaise) : 0.0f;
        const float ct = swung ? t : 0.0f;
        const float F = ranged ? t : 0.0f;
        const float k = F > 0.0f ? recoilKick(item, state->muzzleTimer) : 0.0f;
        const float u = item == pickaxeItem ? (1.0f - ph.windUp) * ct * (1.0f - ph.strike) : 0.0f;
        float G = 0.0f;
        if (state != nullptr)
            G = S(minusX ? state->hands.gloveReadyBlend : state->hands.offerBlend);
        const float g6 = minusX ? ph.grip : ph.summonHold;
        // Jump swing, opposite for the two arms through sigma and gone on the ground through A. It
        // grows with vertical speed: none at -5.5, half at -2.05, full from 1.4 upwards.
        const float J = state != nullptr ? S((state->velocity.y + 5.5f) / 6.9f) * sigma * state->stepSign * A : 0.0f;
        const float w = sigma * (0.445f + 0.34f * r) * D * f * sTheta;

        // a1 and a3 pitch and roll the upper arm, a2 and a4 the forearm, and a5 tilts the hand.
        // These are the empty-handed values; the later stages pull them towards a target by
        // weight, so a weight of 0 leaves an angle as it is. The order matters: glove or offer
        // comes last and at G = 1 overrides what the item asked for.
        float a1 = 0.029f * c * e - 0.12f + w - 0.052f * r * D - 0.52f * J + 0.16f * A + 0.31f * dip;
        float a2 = 0.035f * sTheta * e + 0.2f + w + 0.18f * D + 0.95f * r * D + 0.6f * A - 0.61f * J + 0.48f * dip;
        float a3 = (model == 1 ? 0.134f : 0.172f) + 0.019f * c + 0.059f * D + 0.39f * A + 0.15f * dip;
        float a4 = 0.2f + 0.26f * dip + 0.49f * A + 0.044f * D + 0.031f * c;
        float a5 = 0.026f;
        if (minusX) {
            a1 +=
                0.99f * ct * (0.36f * w + 0.048f + 0.12f * D + 1.49f * ph.windUp + 0.53f * ph.strike + 0.49f * P - a1);
            a2 += ct * (0.13f * w + 1.21f + 0.22f * D + 1.53f * ph.windUp - 0.296f * ph.strike + 0.64f * P -
                        0.22f * ph.arc - a2);
            a3 += ct * (0.36f + 0.14f * ph.windUp - 0.165f * ph.strike - 0.375f * ph.recover - a3);
            a4 += ct * (0.41f + 0.01f * ph.windUp - 0.245f * ph.strike - 0.47f * ph.recover - a4);
            if (F > 0.0f) {
                a3 += F * (0.18f - a3);
                a1 += F * (0.94f + 0.33f * P + 0.04f * w - 0.13f * k - a1);
                a4 += F * (-0.19f - a4);
                a2 += F * (1.53f + 0.62f * P + 0.11f * k + 0.025f * c - a2);
            }
            a3 += 0.065f * u;
            a5 = ct * (0.032f + 0.055f * ph.windUp - 0.38f * ph.strike);
        } else {
            a3 += 0.28f * ph.strike;
            a1 -= 0.35f * ph.strike;
        }
        a1 += G * (0.48f + 0.12f * c + 0.83f * g6 + 0.62f * P * g6 - a1);
        a2 += G * (1.86f + 0.17f * (1.0f - g6) - 0.17f * g6 + 0.78f * P * g6 - a2);
        const float rhoTarget = minusX ? 0.47f - 0.22f * g6 : 0.7f + 0.21f * ph.summonRaise;
        const float rho = a3 + G * (rhoTarget - a3);
        const float a4Target = minusX ? 0.23f - 0.097f * g6 : 0.42f + 0.19f * ph.summonRaise;
        a4 += G * (a4Target - a4);
        a5 += G * (0.065f + 0.54f * g6 - a5);
        // Both pitches are measured from the chest, not from one another. Keeping the forearm at
        // least 0.065 ahead of the upper arm stops the elbow from folding backwards: a1 = 0.9 with
        // a2 = 0.5 gives 0.965.
        const float elbowPitch = std::max(a1 + 0.065f, a2);

        // Segments: shoulder and elbow turned from their bone frames.
        const std::size_t elbow = shoulder + 1;
        const std::size_t wrist = shoulder + 2;
        skeleton.joints[shoulder] = placeChild(chestPosition, chest, bind[shoulder], bind[1]);
        // Undoes the bone's bind direction with the transposed frame, applies roll and pitch, then
        // the chest's turn. It writes this joint's rotation and the next joint's position, so the
        // shoulder must run before the elbow, which starts from the position written here.
        // Multiplying the roll by sigma mirrors the arms.
        const auto segment = [&](std::size_t joint, float pitch, float roll) {
            Vec3 hint{1.0f, 0.0f, 0.0f};
            const Basis B = frameFromDirection(normalise(bind[joint] - bind[joint + 1]), hint);
            const Basis rotation =
                multiply(multiply(multiply(transposed(B), rollMatrix(sigma * roll)), rotationX(-pitch)), chest);
            skeleton.jointRotations[joint] = rotation;
            skeleton.joints[joint + 1] = placeChild(skeleton.joints[joint], rotation, bind[joint + 1], bind[joint]);
        };
        segment(shoulder, a1, rho);
        segment(elbow, elbowPitch, a4);
        skeleton.jointRotations[wrist] = skeleton.jointRotations[elbow];

        // Hand frame.
        Vec3 Wa;
        Vec3 Wb;
        Vec3 Wc;
        // A ranged weapon follows the view pitch and ignores the arm angles and chest twist, so it
        // keeps pointing where the player looks. With P and k at 0 the fingers point along -z; a
        // positive pitch or recoil tips them upwards.
        if (F > 0.0f) {
            const float q = -P - 0.12f * k;
            Wa = {0.0f, -std::cos(q), std::sin(q)};
            Wb = {0.0f, -std::sin(q), -std::cos(q)};
            Wc = {1.0f, 0.0f, 0.0f};
        } else {
            const Basis U = multiply(multiply(rollMatrix(sigma * a4), rotationX(-elbowPitch)), chest);
            const Basis V = multiply(rotationX(-a5), U);
            // Rolls the hand about the forearm: 0.17 at rest and 1.47 with the glove or offer
            // fully up, mirrored by sigma. The sigma on the cross product below mirrors the third
            // axis in the same way.
            const float omega =
                sigma * (1.47f * G + 0.17f * (1.0f - G)) - (0.36f - 0.42f * ph.strike) * ct + 0.94f * u * (1.0f - G);
            Wa = V.rows[0] * std::sin(omega) + V.rows[2] * std::cos(omega);
            Wb = -V.rows[1];
            Wc = cross(Wa, Wb) * sigma;
        }

        // Closure.
        float h = 0.214f + 0.15f * D + 0.031f * sTheta;
        h += G * (0.013f + 0.14f * (1.0f - g6) - h);
        if (minusX) {
            h += 0.26f * ph.grip;
            // The hand closes briefly for each popup: it starts at age 0.46, is fully in by 0.67,
            // and eases out from 0.68 to 0.89. The maximum keeps overlapping popups from adding
            // up.
            float catchHand = 0.0f;
            if (state != nullptr)
                for (const VoxPopup& popup : state->voxPopups)
                    catchHand =
                        std::max(catchHand, (1.0f - S((popup.age - 0.68f) / 0.21f)) * S((popup.age - 0.46f) / 0.21f));
            h += 0.31f * catchHand;
        } else {
            h += 0.31f * (ph.summonRaise - ph.summonHold);
        }
        // A raised item pulls the fist to 0.98 whatever h is: h = 0.3 with t = 0.5 gives 0.64.
        const float closure = h + (0.98f - h) * t;

        const Vec3 wristPosition = skeleton.joints[wrist];
        const Vec3 grip = wristPosition + (Wb * 0.086f + Wc * 0.04f) * s;
        // Tilted 0.48 radians from the fingers; still unit length, since Wb and Wc are
        // perpendicular unit vectors.
        const Vec3 itemAxis = Wb * std::cos(0.48f) - Wc * std::sin(0.48f);
        if (out != nullptr) {
            if (hands) {
                ArmHand hand;
                hand.position = wristPosition;
                hand.rotation.rows[0] = Wa;
                hand.rotation.rows[1] = Wb;
                hand.rotation.rows[2] = Wc;
                hand.glove = minusX;
                hand.scale = s;
                hand.closure = closure;
                hand.time = avatar.time;
                hands(*out, hand);
            }
            const Vec3 palm = wristPosition + (Wb * 0.06f + Wc * 0.032f) * s;
            // The pose is in model space, so the stored point is turned by the avatar's yaw; no
            // world position is added.
            avatar.handPoints[minusX ? 1 : 0] = applyBasis(yawMatrix(avatar.yaw), palm);
            if (F > 0.0f) {
                const Vec3 up = -Wa;
                buildHeldTool(*out, *state, item, grip, Wb, up, cross(Wb, up), 1.12f * s, state->itemRaise);
                // The extra 0.89 matches the factor buildHeldTool applies to the model, which
                // keeps the flash at the drawn muzzle.
                buildMuzzleEffect(*out, item, grip, Wb, up, cross(Wb, up), 0.89f * 1.12f * s, state->muzzleTimer);
            } else if (ct > 0.0f) {
                const Vec3 up = -Wa;
                buildHeldTool(*out, *state, item, grip, itemAxis, up, cross(up, itemAxis), 1.12f * s, state->itemRaise);
            }
        }
        // Kept outside the list check because the trail's re-poses pass no list and need just
        // these points.
        if (minusX && ct > 0.0f) {
            const Vec3 a = itemAxis;
            const Vec3 b = Wa;
            if (item == 24) {
                points = {grip + (a * 0.196f - b * 0.649f) * s, grip - b * (0.18f * s)};
            } else if (item == 25) {
                points = {grip + (a * 0.16f - b * 0.49f) * s, grip + (a * 0.16f - b * 0.196f) * s};
            } else if (item == pickaxeItem) {
                const float s2 = 1.12f * 0.89f * s;
                points = {grip + (a * 0.242f - b * 0.164f) * s2, grip + (a * 0.152f - b * 0.249f) * s2};
            } else {
                points = {grip + (a * 0.178f - b * 0.386f) * s, grip + (a * 0.2f - b * 0.086f) * s};
            }
        }
    }
    return points;
}

/* ==== poseArmsAndTrail ==== */
void poseArmsAndTrail(TravellerAvatar& avatar, const GameState* state, std::int32_t model, VertexList& out,
                      const ArmHandBuilder& hands)
{
    Skeleton& own = avatar.traveller.skeleton;
    bool trail = false;
    float a = 0.0f;
    if (state != nullptr) {
        // useRecover counts down from 0.52, so a is the time since the swing began. A value of
        // 0.32 gives a = 0.2, inside the window; a finished swing gives 0.52, outside it.
        a = 0.52f - state->useRecover;
        trail = isSwungItem(avatar.heldItem) && state->itemRaise > 0.94f && a > 0.105f && a < 0.315f;
    }
    // The pose before the arms, kept for the re-poses (no carried data is copied).
    Skeleton saved;
    // Must be taken before the first pose, which changes the chest in place.
    if (trail) {
        saved.bindJoints = own.bindJoints;
        saved.joints = own.joints;
        saved.jointRotations = own.jointRotations;
        saved.bodyHeight = own.bodyHeight;
    }
    const ItemPoints first = poseTraveller(avatar, state, model, own, &out, 0.0f, hands);
    if (!trail)
        return;
    // Full strength until a = 0.237, then down to nothing at 0.315, so the trail does not vanish
    // abruptly.
    const float fade = smoothstep01((0.315f - a) / 0.078f);
    const std::uint32_t family = itemKindColour(avatar.heldItem);
    Vec3 previousTip = first.tip;
    Vec3 previousBase = first.base;
    Skeleton scratch;
    // Looks back in steps of 0.009 s, up to 0.081 s. The scratch skeleton is reset on each pass so
    // that chest changes do not pile up.
    for (int i = 1; i <= 9; ++i) {
        scratch.bindJoints = saved.bindJoints;
        scratch.joints = saved.joints;
        scratch.jointRotations = saved.jointRotations;
        const ItemPoints p =
            poseTraveller(avatar, state, model, scratch, nullptr, 0.009f * static_cast<float>(i), hands);
        const float fall = 1.0f - 0.093f * static_cast<float>(i);
        // Older pieces weigh less, as the square of fall: 0.82 for the first, 0.29 for the fifth.
        // Slow movement thins them too; full weight needs the tip to travel about 0.059 between
        // samples.
        const float w = fall * fall * std::clamp(17.0f * vectorLength(p.tip - previousTip), 0.0f, 1.0f) * fade;
        if (w > 0.04f) {
            addBar(out, p.tip, previousTip, 0.014f * w, scaledColour(family, 0.24f + 0.76f * w), 56, 0.014f * w);
            addBar(out, p.tip + (p.base - p.tip) * 0.28f, previousTip + (previousBase - previousTip) * 0.28f,
                   0.006f * w, 0x60B9EA, 56, 0.006f * w);
        }
        // Moves on even when no bar was drawn, so a later bar never spans a skipped step.
        previousTip = p.tip;
        previousBase = p.base;
    }
}

} // namespace talq
