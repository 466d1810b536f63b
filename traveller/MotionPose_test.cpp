/*
 * Checks the motion pose at three levels: exact values at standing and at the start of a walk
 * cycle, geometric rules that must hold over sampled cycles, and full poses against stored
 * reference joints. The tests set fields of a GameState directly and run no movement code, so a
 * failure points to the pose formulas or to the maths helpers under them. Joint numbers follow the
 * layout poseFromMotion uses: 0 pelvis, 1 chest, 2 head, 6 to 8 and 12 to 14 hip, knee and ankle.
 */
#include "traveller/MotionPose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace talq {
namespace {

constexpr float tau = 6.2831853f;

TEST(MotionPose, StandingStillRestsOnBothFeetWithThePelvisSettled)
{
    // The default state has no walk, sprint or air blend, which leaves the constant offsets and
    // the idle head turn.
    GameState game;
    Skeleton s;
    poseFromMotion(s, game, true);
    for (std::size_t ankle : {8, 14}) {
        EXPECT_NEAR(s.joints[ankle].x, s.bindJoints[ankle].x, 1e-6f);
        // The ground formula lifts the ankle by 0.005 even at rest.
        EXPECT_NEAR(s.joints[ankle].y, s.bindJoints[ankle].y + 0.005f, 1e-6f);
        EXPECT_NEAR(s.joints[ankle].z, s.bindJoints[ankle].z, 1e-6f);
    }
    // With the blends at zero the bob and sway terms vanish and the fixed drop of 0.014 remains.
    EXPECT_NEAR(s.joints[0].y, s.bindJoints[0].y - 0.014f, 1e-6f);
    EXPECT_EQ(s.jointRotations[0].rows[2], (Vec3{0, 0, 1}));
    // Arms keep their bind positions.
    for (std::size_t j : {3, 4, 5, 9, 10, 11})
        EXPECT_EQ(s.joints[j], s.bindJoints[j]) << j;
    // Only the head moves with time, turning slowly about y.
    Skeleton later;
    game.totalTime = 0.8f;
    poseFromMotion(later, game, true);
    EXPECT_EQ(later.joints[8], s.joints[8]);
    // At rest the head's yaw angle is 0.037 sin(1.82 t), about 0.0368 at 0.8 s; the x of the third
    // row is the sine of that angle.
    EXPECT_NEAR(later.jointRotations[2].rows[2].x, std::sin(0.037f * std::sin(1.82f * 0.8f)), 1e-5f);
}

TEST(MotionPose, AtWalkAngleZeroOneFootIsInStanceAndTheOtherInSwing)
{
    GameState game;
    game.walkBlend = 1.0f;
    game.lean = {1.0f, 0.0f};
    const Skeleton bind;
    // Phase 0 gives the +x foot cycle position 0, the middle of its stance, and the -x foot -0.5,
    // the middle of its swing.
    const FootTarget stance = footTarget(game, bind.bindJoints[8], 1.0f, true);
    const FootTarget swing = footTarget(game, bind.bindJoints[14], -1.0f, true);
    EXPECT_NEAR(stance.position.z, bind.bindJoints[8].z, 1e-6f);
    EXPECT_NEAR(stance.position.y, bind.bindJoints[8].y + 0.005f, 1e-6f);
    // Mid-stance has neither pitch term, so the sole lies flat.
    EXPECT_NEAR(stance.rotation.rows[1].y, 1.0f, 1e-6f);
    // Mid-swing: the lifted foot passes under the hip, tucked 0.067 back.
    EXPECT_GT(swing.position.y - bind.bindJoints[14].y, 0.09f);
    // Halfway through the swing the stride terms cancel and the tuck is left: 0.067 without
    // sprint, towards +z, which is backwards.
    EXPECT_NEAR(swing.position.z, bind.bindJoints[14].z + 0.067f, 1e-5f);
    // Half a cycle later the feet have changed roles.
    game.stepPhase = tau / 2.0f;
    EXPECT_NEAR(footTarget(game, bind.bindJoints[14], -1.0f, true).position.y, bind.bindJoints[14].y + 0.005f, 1e-5f);
}

// Over walking, running, turning and jumping, the legs keep their bones, reach their feet and
// bend their knees forwards and out.
TEST(MotionPose, LegsReachTheirTargetsWithKneesForwardAndOut)
{
    struct Case {
        float walk, sprint, forward, lateral, air, vy;
    };
    // In order: walking, running, running backwards, a slow mostly sideways move, rising in full
    // air pose, falling at half air blend, and standing.
    const Case cases[] = {
        {1, 0, 1, 0, 0, 0}, {1, 1, 1, 0, 0, 0},     {1, 1, -1, 0, 0, 0}, {0.6f, 0.3f, 0.2f, 0.9f, 0, 0},
        {1, 1, 1, 0, 1, 3}, {1, 0, 1, 0, 0.5f, -6}, {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Steps of 15 degrees cover stance, swing and the changes between them.
        for (int k = 0; k < 24; ++k) {
            GameState game;
            game.walkBlend = c.walk;
            game.sprintBlend = c.sprint;
            game.lean = {c.forward, c.lateral};
            game.airBlend = c.air;
            // Gives 0.4 s at full air blend and 0.2 s at half, just below the 0.215 s over which
            // the air pose fades in.
            game.airTime = c.air * 0.4f;
            game.velocity.y = c.vy;
            game.stepPhase = tau * static_cast<float>(k) / 24.0f;
            for (bool female : {false, true}) {
                Skeleton s;
                poseFromMotion(s, game, female);
                const std::string at =
                    std::to_string(c.walk) + "/" + std::to_string(c.sprint) + " k " + std::to_string(k);
                for (std::size_t hip : {6, 12}) {
                    const float side = hip == 6 ? 1.0f : -1.0f;
                    const float a = vectorLength(s.bindJoints[hip + 1] - s.bindJoints[hip]);
                    const float b = vectorLength(s.bindJoints[hip + 2] - s.bindJoints[hip + 1]);
                    const Vec3 H = s.joints[hip];
                    const Vec3 K = s.joints[hip + 1];
                    const Vec3 T = s.joints[hip + 2];
                    // The leg may not exceed the reach limit of poseFromMotion, which is 0.0016
                    // short of straight; the extra 1e-4 allows for rounding.
                    EXPECT_LE(vectorLength(T - H), a + b - 0.0016f + 1e-4f) << at;
                    // Bone lengths are kept only while the target is in reach, so these two checks
                    // also cover the lowering of the pelvis.
                    EXPECT_NEAR(vectorLength(K - H), a, 1e-4f) << at;
                    EXPECT_NEAR(vectorLength(T - K), b, 1e-4f) << at;
                    // Offset of the knee from the middle of the line from hip to ankle: towards -z
                    // is forwards, and the sign of side is outwards.
                    const Vec3 bend = K - (H + T) * 0.5f;
                    EXPECT_LT(bend.z, 0.0f) << at;
                    EXPECT_GT(bend.x * side, 0.0f) << at;
                    // The hip and knee rotations carry the bind bones onto the posed ones.
                    const Basis& hr = s.jointRotations[hip];
                    const Vec3 thigh = s.bindJoints[hip + 1] - s.bindJoints[hip];
                    // The rows of a Basis are the turned x, y and z axes, so a vector is turned by
                    // summing the rows weighted by its components.
                    const Vec3 turned = hr.rows[0] * thigh.x + hr.rows[1] * thigh.y + hr.rows[2] * thigh.z;
                    EXPECT_NEAR(vectorLength(normalise(turned) - normalise(K - H)), 0.0f, 1e-4f) << at;
                }
            }
        }
    }
}

TEST(MotionPose, AFootOutOfReachLowersThePelvis)
{
    GameState game;
    game.walkBlend = 1.0f;
    game.sprintBlend = 1.0f;
    game.lean = {1.0f, 0.0f};
    float lowest = 0.0f;
    // Samples one full cycle at 7.5 degree steps, so the longest reach is not missed by much.
    for (int k = 0; k < 48; ++k) {
        game.stepPhase = tau * static_cast<float>(k) / 48.0f;
        Skeleton s;
        poseFromMotion(s, game, false);
        lowest = std::min(lowest, s.joints[0].y - s.bindJoints[0].y);
    }
    // The long running stride pulls the pelvis down well past its bob.
    EXPECT_LT(lowest, -0.05f);
}

TEST(MotionPose, AKneeTargetAtTheHipStaysFinite)
{
    const Vec3 hip{0.1f, 0.87f, 0.0f};
    // The second target differs from the hip by less than the 0.00001 distance floor, so both
    // inputs take the floored path.
    for (Vec3 target : {hip, hip + Vec3{0.0f, -0.0000001f, 0.0f}}) {
        const Vec3 knee = solveKnee(hip, target, 0.144f, 0.127f, 1.0f);
        EXPECT_TRUE(std::isfinite(knee.x) && std::isfinite(knee.y) && std::isfinite(knee.z));
    }
}

} // namespace
} // namespace talq

namespace talq {
namespace {

// Reference poses computed separately from the motion rules: pelvis, head, knees and ankles.
TEST(MotionPose, ReferencePoses)
{
    // Field order matters for the lists below and differs from the earlier Case: air comes first
    // here.
    struct Case {
        float air, walk, sprint, forward, lateral, phase, vy, airTime, stepSign;
        bool female;
        std::array<Vec3, 6> joints; // 0, 2, 7, 8, 13, 14
    };
    // The first pose is grounded with some sprint and sideways lean; the second blends 0.6 of the
    // air pose into a running step with the -x leg leading.
    const Case cases[] = {
        {0.0f,
         1.0f,
         0.4f,
         0.9f,
         0.2f,
         1.1f,
         0.0f,
         0.0f,
         1.0f,
         true,
         {{{0.010161f, 0.850158f, 0.0f},
           {-0.005685f, 1.390500f, -0.043107f},
           {0.129403f, 0.488735f, 0.186653f},
           {0.139312f, 0.196117f, 0.392118f},
           {-0.129282f, 0.567260f, -0.284504f},
           {-0.124195f, 0.216812f, -0.213095f}}}},
        {0.6f,
         0.8f,
         1.0f,
         1.0f,
         0.0f,
         4.0f,
         2.5f,
         0.3f,
         -1.0f,
         false,
         {{{-0.002577f, 0.856687f, 0.0f},
           {0.001028f, 1.388789f, -0.094347f},
           {0.150604f, 0.470005f, -0.100254f},
           {0.135232f, 0.262849f, 0.190932f},
           {-0.153654f, 0.538746f, -0.232884f},
           {-0.135232f, 0.299143f, 0.032051f}}}},
    };
    // Must stay in the order of the joints array, as both are read with the same index.
    const std::size_t picked[6] = {0, 2, 7, 8, 13, 14};
    for (const Case& c : cases) {
        GameState game;
        game.airBlend = c.air;
        game.walkBlend = c.walk;
        game.sprintBlend = c.sprint;
        game.lean = {c.forward, c.lateral};
        game.stepPhase = c.phase;
        game.velocity.y = c.vy;
        game.airTime = c.airTime;
        game.stepSign = c.stepSign;
        Skeleton s;
        poseFromMotion(s, game, c.female);
        for (std::size_t i = 0; i < 6; ++i) {
            // The stored values have six decimals; 2e-5 leaves room for float rounding along the
            // joint chain.
            EXPECT_NEAR(s.joints[picked[i]].x, c.joints[i].x, 2e-5f) << picked[i];
            EXPECT_NEAR(s.joints[picked[i]].y, c.joints[i].y, 2e-5f) << picked[i];
            EXPECT_NEAR(s.joints[picked[i]].z, c.joints[i].z, 2e-5f) << picked[i];
        }
    }
}

} // namespace
} // namespace talq
