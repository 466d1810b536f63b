/*
 * Turns the blended motion values of a game state into a skeleton pose. poseFromMotion starts from
 * the bind pose, sets the pelvis, asks footTarget for both ankles, lowers the pelvis until both
 * are in reach, and then has solveKnee close each leg. Chest and head come last because they hang
 * from the final pelvis. Walk, sprint and air blends weight the terms, so the pose changes
 * gradually between standing, running and jumping.
 */
#include "traveller/MotionPose.h"

#include "gameplay/Movement.h"
#include "traveller/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talq {

namespace {

float ss(float x) { return smoothstep01(x); }

} // namespace

/* ==== footTarget ==== */
FootTarget footTarget(const GameState& state, Vec3 bindAnkle, float side, bool female)
{
    const float g = ss(state.airBlend);
    const float r = state.sprintBlend;
    const float m = state.walkBlend;
    const float f = state.lean[0];
    const float l = state.lean[1];
    // Ground covered in one full step cycle: 2.62 walking, 4.40 at full sprint. Code that advances
    // stepPhase has to use the same length or the standing foot slides.
    const float L = 1.78f * r + 2.62f;

    const float cycle = state.stepPhase / (2.0f * pi) + (side < 0.0f ? 0.5f : 0.0f) + 0.5f;
    // Cycle position of this foot in -0.5..0.5, with 0 at mid-stance. The -x leg runs half a cycle
    // apart: at stepPhase 0 the legs get 0 and -0.5.
    const float p = cycle - std::floor(cycle) - 0.5f;
    const float t = std::fabs(p);
    const float u = 0.37f / L;
    // Swing progress from 0 at lift-off (p = u) to 1 at touch-down (p = -u), where the negative
    // half is moved up by one to follow the positive one.
    const float v = saturate(((p < 0.0f ? p + 1.0f : p) - u) / (1.0f - 2.0f * u));
    float b = 0.0f;
    // In stance the foot slides back linearly from 0.37 to -0.37. The swing formula below starts
    // at -0.37 and ends at 0.37, so the two join without a jump.
    float c = -L * p;
    if (t > u) {
        const float sine = std::sin(pi * v);
        b = sine * sine;
        const float vv = v * (1.0f - v);
        c = 0.37f * (2.0f * ss(v) - 1.0f) -
            (1.0f - 2.0f * v) * (L - 0.74f) * vv / ((5.0f * r + 2.0f) * 4.0f * vv + 1.0f) - (0.056f * r + 0.067f) * b;
    }
    const float z4 = bindAnkle.z - f * c * m;
    const float x4 = bindAnkle.x + m * ((0.071f * std::fabs(l) - 0.025f) * side - 0.38f * l * c);

    const float G = (0.26f * std::sin(2.0f * pi * p) + (1.0f - 1.55f * v) * (0.56f * r + 0.39f) * b) * (f * m);
    const float I = G > 0.0f ? (female ? 0.207f : 0.203f) : (female ? 0.082f : 0.093f);

    const float vy = state.velocity.y;
    const float V = ss((vy + 5.55f) / 7.05f) * ss(state.airTime / 0.215f);
    const float J = ss((vy + 2.0f) / 5.0f);
    // 1 for the leg on the stepSign side and -1 for the other, which splits the legs fore and aft
    // in the air.
    const float N = side * state.stepSign;

    FootTarget out;
    out.position.x = (1.0f - g) * x4 + g * (bindAnkle.x + 0.039f * side);
    out.position.y = (1.0f - g) * (std::fabs(std::sin(G)) * I + std::cos(G) * bindAnkle.y + 0.005f +
                                   (0.173f * r + 0.091f + 0.055f * std::fabs(l)) * b * m * (1.49f - 1.14f * v)) +
                     g * (bindAnkle.y + 0.051f * V * N + 0.171f * V + 0.011f);
    out.position.z =
        (1.0f - g) * z4 + g * (bindAnkle.z + 0.082f * V + 0.021f - ((0.119f * J + 0.098f) * V + 0.03f) * N);
    out.rotation =
        multiply(rotationX((0.48f * V + 0.073f - 0.33f * V * N * J) * g + (1.0f - g) * G), yawMatrix(-0.105f * m * l));
    return out;
}

/* ==== solveKnee ==== */
Vec3 solveKnee(Vec3 hip, Vec3 target, float a2, float b2, float side)
{
    const Vec3 n = normalise(target - hip);
    // The distance is floored so a target at the hip cannot divide by zero.
    const float d = std::max(vectorLength(target - hip), 0.00001f);
    const Vec3 pole0{0.13f * side, 0.0f, -1.0f};
    // Removing the part along n makes the pole perpendicular to the leg line, so h below does not
    // disturb s.
    const Vec3 pole = normalise(pole0 - n * dot(pole0, n));
    // Distance along the leg line to the point beside the knee. With a2 0.144, b2 0.127 and d 0.7,
    // s is 0.362 and h 0.113.
    const float s = (a2 - b2 + d * d) / (2.0f * d);
    const float h = std::sqrt(std::max(0.0f, a2 - s * s));
    return hip + n * s + pole * h;
}

/* ==== poseFromMotion ==== */
void poseFromMotion(Skeleton& skeleton, const GameState& state, bool female)
{
    const std::array<Vec3, skeletonJointCount>& bind = skeleton.bindJoints;
    const float A = ss(state.airBlend);
    const float m = state.walkBlend;
    const float r = state.sprintBlend;
    const float f = state.lean[0];
    const float l = state.lean[1];
    const float D = (1.0f - A) * m;
    const float theta = state.stepPhase;
    const float C = std::cos(theta);
    const float dip = landingDip(state);

    const float tau = -0.134f * D * std::sin(theta) * f;
    const float rho = 0.104f * m * l;
    const float lambda = (0.138f * r + 0.065f) * m * f + 0.22f * dip + 0.1f * A;
    // Weight of the idle motion, which fades as walking or air time takes over.
    const float q = 1.0f - std::max(A, m);

    // Joints not written below, such as the arms, keep these bind positions.
    skeleton.joints = bind;
    fillJointRotations(skeleton, Basis{});

    // Pelvis.
    const Basis pelvisRotation = multiply(rollMatrix(-0.032f * D * C), yawMatrix(tau));
    skeleton.jointRotations[0] = pelvisRotation;
    // 1 - 2C² equals -cos(2 theta), so the pelvis bobs twice a cycle and is lowest at phases 0 and
    // pi, when one foot is at mid-stance.
    Vec3 pelvis =
        bind[0] +
        Vec3{(0.028f - 0.014f * r) * D * C,
             (1.0f - 2.0f * C * C) * (0.027f * r + 0.018f) * D - 0.014f - 0.013f * D - 0.105f * dip - 0.027f * A, 0.0f};

    struct Leg {
        std::size_t hip;
        float side;
        FootTarget target;
    };
    Leg legs[2] = {{6, 1.0f, {}}, {12, -1.0f, {}}};
    for (Leg& leg : legs)
        leg.target = footTarget(state, bind[leg.hip + 2], leg.side, female);

    // Leg reach: lower the pelvis until both feet can be reached.
    for (const Leg& leg : legs) {
        // The 0.0016 taken off keeps the knee slightly bent, so its direction stays defined.
        const float L = vectorLength(bind[leg.hip] - bind[leg.hip + 1]) +
                        vectorLength(bind[leg.hip + 1] - bind[leg.hip + 2]) - 0.0016f;
        const Vec3 H = placeChild(pelvis, pelvisRotation, bind[leg.hip], bind[0]);
        const Vec3 T = leg.target.position;
        const float dx = H.x - T.x;
        const float dz = H.z - T.z;
        // Greatest hip height above the ankle at this horizontal offset. With L 0.74 and an offset
        // of 0.5 it is 0.545, so a hip 0.6 above drops by 0.055. Lowering for the second leg
        // cannot undo the first.
        const float c = std::sqrt(std::max(L * L - dx * dx - dz * dz, 0.001f));
        if (H.y - T.y > c)
            pelvis.y -= H.y - T.y - c;
    }
    skeleton.joints[0] = pelvis;

    for (const Leg& leg : legs) {
        const std::size_t hip = leg.hip;
        // Hips are placed anew because either leg may have lowered the pelvis.
        const Vec3 H = placeChild(pelvis, pelvisRotation, bind[hip], bind[0]);
        const Vec3 T = leg.target.position;
        const Vec3 thigh = bind[hip + 1] - bind[hip];
        const Vec3 shin = bind[hip + 2] - bind[hip + 1];
        const Vec3 knee = solveKnee(H, T, dot(thigh, thigh), dot(shin, shin), leg.side);
        skeleton.joints[hip] = H;
        skeleton.joints[hip + 1] = knee;
        skeleton.joints[hip + 2] = T;
        skeleton.jointRotations[hip] = rotationBetween(thigh, knee - H);
        skeleton.jointRotations[hip + 1] = rotationBetween(shin, T - knee);
        skeleton.jointRotations[hip + 2] = leg.target.rotation;
    }

    // Chest and head.
    skeleton.joints[1] = placeChild(pelvis, pelvisRotation, bind[1], bind[0]);
    // Not multiplied by the pelvis rotation: the chest turns against the pelvis by 0.88 of its
    // yaw.
    const Basis chest =
        multiply(multiply(rollMatrix(0.026f * C * D + rho), rotationX(0.012f * q + lambda)), yawMatrix(-0.88f * tau));
    skeleton.jointRotations[1] = chest;
    skeleton.joints[2] = placeChild(skeleton.joints[1], chest, bind[2], bind[1]);
    skeleton.jointRotations[2] = multiply(multiply(rollMatrix(0.28f * rho), rotationX(0.25f * lambda)),
                                          yawMatrix(0.037f * q * std::sin(1.82f * state.totalTime) - 0.18f * tau));
}

} // namespace talq
