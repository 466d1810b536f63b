/*
 * Turns a pose kind and a phase into joint positions and rotations. animateSkeleton reduces its
 * input to a few amplitudes, builds one local rotation per joint from them, places the pelvis and
 * lets forwardKinematics carry the turns down the hierarchy. Only then are the ankles known, so
 * the shift onto the ground comes after it, and the breathing after that. The matrix helpers share
 * one convention, rows as axes, in which the left factor of a product acts first.
 */
#include "traveller/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talq {

/* ==== rotationX / yawMatrix / rollMatrix ==== */
Basis rotationX(float a)
{
    const float c = std::cos(a);
    const float s = std::sin(a);
    Basis m;
    m.rows[0] = {1.0f, 0.0f, 0.0f};
    m.rows[1] = {0.0f, c, -s};
    m.rows[2] = {0.0f, s, c};
    return m;
}

Basis yawMatrix(float a) { return yawFrame(a); }

Basis rollMatrix(float a)
{
    const float c = std::cos(a);
    const float s = std::sin(a);
    Basis m;
    m.rows[0] = {c, s, 0.0f};
    m.rows[1] = {-s, c, 0.0f};
    m.rows[2] = {0.0f, 0.0f, 1.0f};
    return m;
}

// composeBasis takes the outer frame first, hence the swapped arguments.
Basis multiply(const Basis& a, const Basis& b) { return composeBasis(b, a); }

Basis transposed(const Basis& m)
{
    Basis t;
    t.rows[0] = {m.rows[0].x, m.rows[1].x, m.rows[2].x};
    t.rows[1] = {m.rows[0].y, m.rows[1].y, m.rows[2].y};
    t.rows[2] = {m.rows[0].z, m.rows[1].z, m.rows[2].z};
    return t;
}

Vec3 applyRows(const Basis& m, Vec3 d) { return m.rows[0] * d.x + m.rows[1] * d.y + m.rows[2] * d.z; }

void fillJointRotations(Skeleton& skeleton, const Basis& m)
{
    for (Basis& r : skeleton.jointRotations)
        r = m;
}

/* ==== scaledBasis ==== */
Basis scaledBasis(Vec3 direction, Vec3 hint, float k)
{
    Basis m;
    m.rows[1] = normalise(direction);
    // The hint must not be parallel to the direction, or the cross product vanishes. The rows have
    // unit length only for k of +1 or -1.
    m.rows[0] = normalise(cross(m.rows[1], hint)) * -k;
    m.rows[2] = cross(m.rows[0], m.rows[1]) * -k;
    return m;
}

/* ==== rotationBetween ====
   Rodrigues' turn I + [v] + [v]^2 / (1 + a.b) with v = a x b, transposed into row form. */
Basis rotationBetween(Vec3 a, Vec3 b)
{
    a = normalise(a);
    b = normalise(b);
    const Vec3 v = cross(a, b);
    // The floor keeps q finite for opposite directions. There v is zero, so both added terms
    // vanish and the identity remains.
    const float q = 1.0f / std::max(1.0f + dot(a, b), 0.0001f);
    Basis k;
    k.rows[0] = {0.0f, -v.z, v.y};
    k.rows[1] = {v.z, 0.0f, -v.x};
    k.rows[2] = {-v.y, v.x, 0.0f};
    const Basis k2 = multiply(k, k);
    Basis m;
    for (int i = 0; i < 3; ++i)
        m.rows[i] = Basis{}.rows[i] + k.rows[i] + k2.rows[i] * q;
    return transposed(m);
}

/* ==== blendBasis ==== */
Basis blendBasis(const Basis& a, const Basis& b, float t, float hand)
{
    // u may stay unnormalised because only its direction enters the cross product. Row 1 keeps the
    // blended direction, and the other two rows are rebuilt around it.
    const Vec3 u = a.rows[0] + (b.rows[0] - a.rows[0]) * t;
    const Vec3 v = normalise(a.rows[1] + (b.rows[1] - a.rows[1]) * t);
    Basis m;
    m.rows[1] = v;
    m.rows[2] = normalise(cross(u, v)) * -hand;
    m.rows[0] = cross(m.rows[1], m.rows[2]) * -hand;
    return m;
}

Vec3 placeChild(Vec3 parentPosition, const Basis& parentRotation, Vec3 bindChild, Vec3 bindParent)
{
    // The parent's rotation moves the child; the child's own turn affects only joints further
    // down.
    return parentPosition + applyRows(parentRotation, bindChild - bindParent);
}

/* ==== forwardKinematics ==== */
void forwardKinematics(Skeleton& skeleton, const std::array<Basis, skeletonJointCount>& local)
{
    skeleton.jointRotations[0] = local[0];
    // Each parent has a lower index than its child, so its world values are ready. Starting at 1
    // also keeps the root's -1 from becoming an index.
    for (std::size_t j = 1; j < skeletonJointCount; ++j) {
        const auto p = static_cast<std::size_t>(jointParents[j]);
        skeleton.jointRotations[j] = multiply(local[j], skeleton.jointRotations[p]);
        skeleton.joints[j] =
            placeChild(skeleton.joints[p], skeleton.jointRotations[p], skeleton.bindJoints[j], skeleton.bindJoints[p]);
    }
}

namespace {

// Expects x in 0..1, as it does not clamp.
float smoothstepRaw(float x) { return x * x * (3.0f - 2.0f * x); }

} // namespace

/* ==== animateSkeleton ==== */
void animateSkeleton(Skeleton& skeleton, std::int32_t kind, float phase, float speed, float forward, float lateral,
                     bool stateDriven)
{
    if (kind == poseRest) {
        skeleton.joints = skeleton.bindJoints;
        fillJointRotations(skeleton, Basis{});
        return;
    }
    const float g = phase;
    const float w = 2.0f * pi * g;
    const float S = std::sin(w);
    // s scales the stride and is zero for the other kinds, which stops their leg swing.
    const float s = kind == poseWalk ? 0.62f * speed : kind == poseRun ? speed : 0.0f;

    float U = 0.0f;
    float V = 0.0f;
    if (kind == poseAirborne) {
        // U is the flight arc from phase 0.19 to 0.76: at 0.475 h is 0.5 and U is 1. V peaks at
        // 0.14 and 0.81 and bends the knees around take-off and landing.
        const float h = std::clamp((g - 0.19f) / 0.57f, 0.0f, 1.0f);
        U = 4.0f * h * (1.0f - h);
        V = std::max(0.0f, 1.0f - 9.0f * std::fabs(g - 0.81f)) + std::max(0.0f, 1.0f - 8.0f * std::fabs(g - 0.14f));
    }
    float wave = 0.0f;
    if (kind == poseWave)
        wave =
            smoothstepRaw(std::clamp((1.0f - g) * 5.0f, 0.0f, 1.0f)) * smoothstepRaw(std::clamp(5.0f * g, 0.0f, 1.0f));

    std::array<Basis, skeletonJointCount> local{};
    // The pelvis turns by t, joint 1 by -2t and joint 2 by t, so the twist largely cancels at the
    // head.
    const float t = 0.14f * s * S;
    local[0] = yawMatrix(t);
    local[1] = multiply(multiply(rollMatrix(0.023f * std::sin(w + 0.5f)),
                                 rotationX(0.23f * s * s + 0.019f * S + 0.018f + 0.39f * V + 0.09f * U)),
                        yawMatrix(-2.0f * t));
    local[2] = multiply(rotationX(0.033f * S - 0.105f * s - 0.1f * V), yawMatrix(0.095f * std::sin(w + 0.6f) + t));

    for (std::size_t shoulder : {std::size_t{3}, std::size_t{9}}) {
        const float D = skeleton.bindJoints[shoulder].x >= 0.0f ? 1.0f : -1.0f;
        const float f = D < 0.0f ? wave : 0.0f;
        const float swing = s * D * S * forward;
        // Each knee bends in its own half of the cycle: the +x one while cos(w) is negative, the
        // -x one while it is positive.
        const float F = s * std::max(0.0f, -D * std::cos(w));
        const float k = 0.94f * F + 0.06f + 0.55f * U + 0.85f * V;
        const float p = 0.79f * swing - 0.43f * k - (0.27f - 0.24f * D) * U;
        const float r = 0.53f * s * lateral * D * S;
        const std::size_t hip = shoulder + 3;
        // The swing enters with the opposite sign to the hip's, so an arm moves against the leg on
        // its side.
        local[shoulder] = multiply(rotationX(0.18f * s - 0.68f * swing + 0.05f),
                                   rollMatrix(D * (1.59f * f + 0.36f * U + 0.105f * s + 0.075f)));
        local[shoulder + 1] = multiply(rollMatrix(D * f * (1.27f + 0.42f * std::sin(3.0f * w))),
                                       rotationX(-0.17f - 0.42f * s - 0.33f * U));
        local[shoulder + 2] = Basis{};
        local[hip] = multiply(rotationX(p), rollMatrix(r));
        local[hip + 1] = rotationX(k);
        // Undoes the hip's roll and the pitch of hip and knee, so the foot keeps the pelvis's
        // frame except for the F and U terms.
        local[hip + 2] = multiply(rollMatrix(-r), rotationX(-k - p + 0.21f * F + 0.26f * U));
    }

    // Must be set before forwardKinematics, which builds the other joints on it.
    skeleton.joints[0] = skeleton.bindJoints[0] + Vec3{0.031f * s * std::cos(w), 0.008f * S, 0.0f};
    forwardKinematics(skeleton, local);

    const float rise =
        std::min(skeleton.joints[8].y - skeleton.bindJoints[8].y, skeleton.joints[14].y - skeleton.bindJoints[14].y);
    // If the lower ankle ends 0.05 above its bind height, the whole figure moves down by 0.046.
    const float lift = 0.004f - rise + (stateDriven ? 0.0f : 0.3f * U);
    for (Vec3& j : skeleton.joints)
        j.y += lift;

    // Only the upper body breathes. Doing this after the ground shift leaves the feet in place, at
    // the cost of a slight change in the distance from pelvis to joint 1.
    if (kind == poseIdle || kind == poseWave) {
        for (std::size_t j : {1, 2, 3, 4, 5, 9, 10, 11})
            skeleton.joints[j].y += 0.012f * S;
    }
}

} // namespace talq
