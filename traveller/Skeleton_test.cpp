/*
 * Checks the rotation helpers first and then the poses built from them. The helper tests look at
 * unit length, right angles, handedness and the direction of a turn, since an error there would
 * spread through every joint. The pose tests call animateSkeleton, mostly through posed on a new
 * Skeleton, and check rules that hold over a whole cycle, such as bone length and ground contact,
 * or compare two poses that should differ in one way. Fixed joint positions at the end catch
 * changes that keep all those rules but still alter the look of a pose.
 */
#include "traveller/Skeleton.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talq {
namespace {

// Gives +1 for a right-handed orthonormal frame and -1 for a mirrored one.
float determinant(const Basis& m) { return dot(m.rows[0], cross(m.rows[1], m.rows[2])); }

void expectOrthonormal(const Basis& m, float tolerance, const char* what)
{
    // The diagonal products test the length of the rows and the others their right angles. A
    // mirrored frame passes too, so handedness needs the determinant.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(dot(m.rows[i], m.rows[j]), i == j ? 1.0f : 0.0f, tolerance) << what << " " << i << j;
}

void expectNear(Vec3 a, Vec3 b, float tolerance, const char* what)
{
    // The tolerance applies to each axis by itself, not to the distance between the points.
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST(PosingRotations, ElementaryTurnsAreOrthonormalAndTurnTheRightWay)
{
    // The angles cover both signs, zero and turns beyond a quarter, where a wrong sign of the
    // cosine would show.
    for (float a : {-2.7f, -0.4f, 0.0f, 0.3f, 1.57f, 3.0f}) {
        expectOrthonormal(rotationX(a), 1e-6f, "x");
        expectOrthonormal(yawMatrix(a), 1e-6f, "yaw");
        expectOrthonormal(rollMatrix(a), 1e-6f, "roll");
        EXPECT_NEAR(determinant(rotationX(a)), 1.0f, 1e-6f);
        // A yawed frame's forward axis is (sin a, 0, cos a).
        expectNear(yawMatrix(a).rows[2], {std::sin(a), 0.0f, std::cos(a)}, 1e-6f, "yaw forward");
    }
    // Pitch takes +z up towards -y rows: row1 of X(pi/2) is (0, 0, -1).
    expectNear(rotationX(1.5707963f).rows[1], {0.0f, 0.0f, -1.0f}, 1e-6f, "pitch");
    // Roll turns +x towards +y.
    expectNear(rollMatrix(1.5707963f).rows[0], {0.0f, 1.0f, 0.0f}, 1e-6f, "roll");
}

TEST(PosingRotations, MultiplyPutsTheFirstFrameInsideTheSecond)
{
    // A vector taken by the product equals taking it by a, then by b.
    const Basis a = rotationX(0.4f);
    // The two frames turn about different axes and do not commute, so a multiply with its factors
    // swapped would fail.
    const Basis b = multiply(yawMatrix(0.9f), rollMatrix(-0.3f));
    const Vec3 v{0.2f, -1.1f, 0.7f};
    expectNear(applyRows(multiply(a, b), v), applyRows(b, applyRows(a, v)), 1e-6f, "product");
}

TEST(PosingRotations, ScaledAndBlendedBasesKeepTheirHandedness)
{
    struct Case {
        Vec3 direction;
        Vec3 hint;
    };
    // The first two hints are not at right angles to their directions, and the third direction has
    // length 2, so the basis has to straighten and normalise its input.
    const Case cases[] = {
        {{-0.31f, 0.36f, 0.84f}, {-0.89f, -0.45f, 0.14f}},
        {{0.81f, 0.142f, 0.56f}, {0.06f, 1.0f, -0.225f}},
        {{0.0f, 2.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
    };
    for (float k : {1.0f, -1.0f}) {
        for (const Case& c : cases) {
            const Basis m = scaledBasis(c.direction, c.hint, k);
            expectOrthonormal(m, 1e-5f, "scaled");
            // Row 2 is -k times row0 x row1, so the determinant is -k: k = 1 gives a left-handed
            // frame and k = -1 a right-handed one.
            EXPECT_NEAR(determinant(m), -k, 1e-5f);
            expectNear(m.rows[1], normalise(c.direction), 1e-6f, "direction");
        }
        const Basis a = scaledBasis(cases[0].direction, cases[0].hint, k);
        const Basis b = scaledBasis(cases[1].direction, cases[1].hint, k);
        for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
            // The hand passed here is the k both ends were built with, as blendBasis rebuilds two
            // rows from it.
            const Basis m = blendBasis(a, b, t, k);
            expectOrthonormal(m, 1e-5f, "blend");
            EXPECT_NEAR(determinant(m), -k, 1e-5f) << t;
        }
        // The ends of the blend are the two bases.
        const Basis end = blendBasis(a, b, 1.0f, k);
        // Rows 0 and 2 come from cross products, so they return to b only because b is orthonormal
        // and has the same hand.
        for (int i = 0; i < 3; ++i)
            expectNear(end.rows[i], b.rows[i], 1e-5f, "end");
    }
}

TEST(PosingRotations, RotationBetweenTakesOneDirectionOntoAnother)
{
    struct Case {
        Vec3 a;
        Vec3 b;
    };
    // The first pair is already aligned and needs no turn, the third is an exact quarter turn, and
    // the last lies slightly beyond a right angle.
    const Case cases[] = {
        {{0, -1, 0}, {0, -1, 0}},
        {{0, -0.38f, -0.02f}, {0.1f, -0.3f, 0.2f}},
        {{1, 0, 0}, {0, 0, 1}},
        {{0.3f, 0.4f, -0.5f}, {-0.2f, 0.9f, 0.1f}},
        {{0, -0.36f, 0.02f}, {0, 0.1f, -1}},
    };
    for (const Case& c : cases) {
        const Basis m = rotationBetween(c.a, c.b);
        expectOrthonormal(m, 1e-5f, "between");
        EXPECT_NEAR(determinant(m), 1.0f, 1e-5f);
        // Both sides are normalised because a turn keeps length and can match only the directions.
        expectNear(applyRows(m, normalise(c.a)), normalise(c.b), 1e-5f, "onto");
    }
}

// The defaults are full speed straight ahead without a game state, so a test names only what it
// varies.
Skeleton posed(std::int32_t kind, float phase, float speed = 1.0f, float forward = 1.0f, float lateral = 0.0f,
               bool stateDriven = false)
{
    Skeleton s;
    animateSkeleton(s, kind, phase, speed, forward, lateral, stateDriven);
    return s;
}

TEST(SkeletonPosing, RestPoseIsTheBindPose)
{
    Skeleton s;
    // The skeleton is spoiled on purpose, to show that the rest pose overwrites old joints and
    // rotations whatever the phase.
    s.joints[4] = {9, 9, 9};
    s.jointRotations[7] = rotationX(1.0f);
    animateSkeleton(s, poseRest, 0.37f, 1.0f, 1.0f, 0.0f, false);
    for (std::size_t j = 0; j < skeletonJointCount; ++j) {
        EXPECT_EQ(s.joints[j], s.bindJoints[j]) << j;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(s.jointRotations[j].rows[i], Basis{}.rows[i]) << j;
    }
}

TEST(SkeletonPosing, IdleAtPhaseZeroStandsUntwistedOnItsAnkles)
{
    const Skeleton s = posed(poseIdle, 0.0f);
    // This is the ankle's bind height of 0.13 plus the 0.004 ground clearance. At phase 0 both
    // ankles are equally low, so both reach it.
    EXPECT_NEAR(s.joints[8].y, 0.134f, 1e-6f);
    EXPECT_NEAR(s.joints[14].y, 0.134f, 1e-6f);
    // No twist about y: the pelvis frame is the identity.
    for (int i = 0; i < 3; ++i)
        expectNear(s.jointRotations[0].rows[i], Basis{}.rows[i], 1e-7f, "pelvis");
    // The legs are symmetric in x (the chest already sways).
    for (std::size_t j = 6; j < 9; ++j)
        expectNear(s.joints[j], {-s.joints[j + 6].x, s.joints[j + 6].y, s.joints[j + 6].z}, 1e-5f, "mirror");
}

// Every pose keeps bone lengths, orthonormal rotations and the lower foot 0.004 above the ground.
TEST(SkeletonPosing, EveryKindKeepsBonesRotationsAndGroundContact)
{
    // 7 and -1 lie outside PoseKind and must still give a sound pose. The rest kind is left out
    // because it returns the bind pose without the 0.004 lift.
    for (std::int32_t kind : {0, 1, 2, 3, 4, 7, -1}) {
        for (int step = 0; step <= 20; ++step) {
            const float phase = static_cast<float>(step) / 20.0f;
            for (bool stateDriven : {false, true}) {
                // A speed below 1 and a partly sideways direction bring the leg roll into play,
                // which plain forward motion leaves at zero.
                const Skeleton s = posed(kind, phase, 0.8f, 0.6f, 0.5f, stateDriven);
                for (std::size_t j = 1; j < skeletonJointCount; ++j) {
                    const auto p = static_cast<std::size_t>(jointParents[j]);
                    // Breathing lifts the chest off the pelvis in idle and wave.
                    if (j == 1 && (kind == poseIdle || kind == poseWave))
                        continue;
                    EXPECT_NEAR(vectorLength(s.joints[j] - s.joints[p]),
                                vectorLength(s.bindJoints[j] - s.bindJoints[p]), 1e-5f)
                        << kind << " " << phase << " joint " << j;
                }
                for (const Basis& r : s.jointRotations)
                    expectOrthonormal(r, 1e-5f, "rotation");
                // Repeats the flight arc of the airborne pose. At phase 0.45 h is about 0.456, and
                // the expected jump is about 0.298.
                const float h = std::clamp((phase - 0.19f) / 0.57f, 0.0f, 1.0f);
                const float jump = kind == poseAirborne && !stateDriven ? 0.3f * 4.0f * h * (1.0f - h) : 0.0f;
                // The smaller rise counts, since the other foot may be in mid-stride.
                const float lower = std::min(s.joints[8].y - s.bindJoints[8].y, s.joints[14].y - s.bindJoints[14].y);
                EXPECT_NEAR(lower, 0.004f + jump, 1e-5f) << kind << " " << phase;
            }
        }
    }
}

TEST(SkeletonPosing, AJumpWithoutAGameStateLiftsTheWholeFigure)
{
    // 0.475 is the middle of the flight, where the arc is 1 and the lift has its full 0.3. The
    // shift is the same for every joint.
    const Skeleton free = posed(poseAirborne, 0.475f, 1.0f, 1.0f, 0.0f, false);
    const Skeleton driven = posed(poseAirborne, 0.475f, 1.0f, 1.0f, 0.0f, true);
    for (std::size_t j = 0; j < skeletonJointCount; ++j)
        expectNear(free.joints[j] - driven.joints[j], {0.0f, 0.3f, 0.0f}, 1e-5f, "lift");
}

TEST(SkeletonPosing, WaveRaisesOnlyTheMinusXArmAndFadesAtTheEnds)
{
    // The wave is zero at both ends, half strength at 0.1, full at 0.5 and about 0.28 at 0.93, so
    // both fades are sampled.
    for (float phase : {0.0f, 0.1f, 0.5f, 0.93f, 1.0f}) {
        const Skeleton idle = posed(poseIdle, phase);
        const Skeleton wave = posed(poseWave, phase);
        // Joints 0 to 8 include the +x arm and leg. The -x arm, 9 to 11, is skipped here and
        // checked by its raise below.
        for (std::size_t j = 0; j < 9; ++j)
            expectNear(wave.joints[j], idle.joints[j], 1e-6f, "unchanged");
        for (std::size_t j = 12; j < 15; ++j)
            expectNear(wave.joints[j], idle.joints[j], 1e-6f, "unchanged leg");
        const float raise = wave.joints[11].y - idle.joints[11].y;
        // Exact comparison works because the phases are literals taken unchanged from the list.
        if (phase == 0.0f || phase == 1.0f)
            EXPECT_NEAR(raise, 0.0f, 1e-6f) << phase;
        else
            EXPECT_GT(raise, 0.1f) << phase;
    }
    // At mid-wave the hand is above the shoulder.
    const Skeleton mid = posed(poseWave, 0.5f);
    // Raising the wrist a little would pass the checks above; this one asks for an arm that really
    // points up.
    EXPECT_GT(mid.joints[11].y, mid.joints[9].y);
}

TEST(SkeletonPosing, WalkingBackwardsReversesTheArmSwing)
{
    // At a quarter cycle the +x arm is swung; the -x arm swings the other way.
    for (std::int32_t kind : {poseWalk, poseRun}) {
        // At phase 0.25 the sine is 1, so the swing is at its widest and its sign is clear.
        const Skeleton ahead = posed(kind, 0.25f, 1.0f, 1.0f);
        const Skeleton back = posed(kind, 0.25f, 1.0f, -1.0f);
        // Measured from the shoulder, so that a shift of the chest does not count as swing.
        const float plusAhead = ahead.joints[5].z - ahead.joints[3].z;
        const float plusBack = back.joints[5].z - back.joints[3].z;
        const float minusAhead = ahead.joints[11].z - ahead.joints[9].z;
        // A negative product means the two offsets point to opposite sides in z.
        EXPECT_LT(plusAhead * plusBack, 0.0f) << kind;
        EXPECT_LT(plusAhead * minusAhead, 0.0f) << kind;
        // The legs swing opposite to the arm of the same side.
        const float legAhead = ahead.joints[8].z - ahead.joints[6].z;
        const float legBack = back.joints[8].z - back.joints[6].z;
        EXPECT_LT(legAhead * plusAhead, 0.0f) << kind;
        EXPECT_LT(legAhead * legBack, 0.0f) << kind;
    }
}

} // namespace
} // namespace talq

namespace talq {
namespace {

// Reference poses computed separately from the pose rules (head, both wrists, both ankles).
TEST(SkeletonPosing, ReferencePoses)
{
    struct Case {
        std::int32_t kind;
        float phase, speed, forward, lateral;
        bool stateDriven;
        std::array<Vec3, 5> joints; // 2, 5, 8, 11, 14
    };
    // The cases mix sideways, backward and standing motion, with and without a game state. In the
    // airborne case the arc at 0.4 is about 0.931, so the lower ankle is at 0.134 + 0.279 = 0.413.
    const Case cases[] = {
        {poseWalk,
         0.3f,
         0.8f,
         0.6f,
         0.5f,
         true,
         {{{-0.008756f, 1.408242f, -0.038740f},
           {0.342427f, 0.840474f, -0.103681f},
           {0.211117f, 0.142669f, 0.155440f},
           {-0.345618f, 0.832772f, 0.052389f},
           {-0.221122f, 0.134000f, -0.146522f}}}},
        {poseRun,
         0.71f,
         1.0f,
         -1.0f,
         0.2f,
         false,
         {{{-0.011309f, 1.220225f, -0.094808f},
           {0.283197f, 0.721097f, -0.375822f},
           {-0.012645f, 0.152695f, 0.512417f},
           {-0.317585f, 0.822879f, 0.323710f},
           {-0.001059f, 0.134000f, -0.510739f}}}},
        {poseAirborne,
         0.4f,
         1.0f,
         1.0f,
         0.0f,
         false,
         {{{-0.001221f, 1.671869f, -0.046768f},
           {0.469275f, 1.158976f, -0.100072f},
           {0.117000f, 0.413224f, 0.002203f},
           {-0.468745f, 1.156233f, -0.099761f},
           {-0.117000f, 0.480416f, -0.297978f}}}},
        {poseWave,
         0.5f,
         1.0f,
         1.0f,
         0.0f,
         false,
         {{{0.004576f, 1.435313f, -0.007469f},
           {0.311603f, 0.834841f, -0.032036f},
           {0.117000f, 0.134000f, 0.002425f},
           {-0.488498f, 1.706061f, -0.023099f},
           {-0.117000f, 0.134000f, 0.002425f}}}},
    };
    // These joints end the five chains, so an error in a turn that moves any joint above them
    // reaches their positions.
    const std::size_t picked[5] = {2, 5, 8, 11, 14};
    for (const Case& c : cases) {
        Skeleton s;
        animateSkeleton(s, c.kind, c.phase, c.speed, c.forward, c.lateral, c.stateDriven);
        for (std::size_t i = 0; i < 5; ++i)
            expectNear(s.joints[picked[i]], c.joints[i], 2e-5f, "reference");
    }
}

} // namespace
} // namespace talq
