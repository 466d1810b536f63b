/*
 * Checks handPose and heldItemPose against fixed numbers and against geometric rules. The hand
 * cases start from emptyHands, set the GameState fields they need, call handPose and read angles
 * back out of the joint axes with dot products. The sweeps go further: sweep moves a blend, a time
 * or a phase through 121 frames and passes the poses to a SweepCheck, which compares neighbouring
 * frames and carries its frame count and failure text from one sweep to the next until the test
 * reads them. The held-item cases use a default TravellerAvatar and compare against the wrist
 * joints of its skeleton.
 */
#include "traveller/HandPose.h"

#include "traveller/Skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace talq {
namespace {

constexpr float wideAspect = 16.0f / 9.0f;

// Nothing in the hand, no blends, no timers.
GameState emptyHands()
{
    GameState game;
    // Index 0 is a real item, the axe in the cases below, so an empty hand needs a negative index
    // and zero cannot stand for it.
    game.shownItem = -1;
    game.itemRaise = 0.0f;
    return game;
}

// The triple product of the axes is +1 for a right-handed orthonormal frame and -1 for a mirrored
// one. Left-hand joints must give +1 and right-hand joints -1.
float determinant(const JointFrame& f) { return dot(f.x, cross(f.y, f.z)); }

// The relative turn of a finger joint about its parent's x axis.
float curlOf(const HandPose& pose, std::size_t joint, std::size_t parent)
{
    // A turn by c about the parent's x axis takes z to z cos c - y sin c, so the dot product with
    // the parent's y is -sin c and the negated arcsine returns c. That holds up to a quarter turn;
    // a larger curl would fold back. A twist about z taken before the curl, or a spread about y
    // taken after it, leaves this y part alone, so first joints can be read the same way.
    return -std::asin(dot(pose.joints[joint].z, pose.joints[parent].y));
}

TEST(HandPose, OffsetsAndScalesOfTheReferenceStates)
{
    struct Case {
        const char* what;
        std::function<void(GameState&)> set;
        std::int32_t hand;
        Vec3 offset;
        float scale;
    };
    const auto axe = [](float recover) {
        return [recover](GameState& g) {
            g.shownItem = 0;
            g.itemRaise = 1.0f;
            g.useRecover = recover;
        };
    };
    const auto weapon = [](std::int32_t item) {
        return [item](GameState& g) {
            g.shownItem = item;
            g.itemRaise = 1.0f;
        };
    };
    const auto reaching = [](GameState& g) {
        g.target.index = 0;
        g.reach = 1.0f;
    };
    // The offsets belong to the wide aspect and the tangent of 0.6 passed in the loop. In the last
    // row reaching lowers the right hand by 0.68, from -0.451077 to -1.131077, while x and z stay
    // as in the empty right hand.
    const Case cases[] = {
        {"empty left", [](GameState&) {}, 0, {-0.274694f, -0.453992f, 0.456f}, 0.25f},
        {"empty right", [](GameState&) {}, 1, {0.274694f, -0.451077f, 0.456f}, 0.25f},
        {"axe at swing start", axe(0.0f), 1, {0.324917f, -0.208402f, 0.471968f}, 0.25f},
        {"axe at 0.3", axe(0.3f), 1, {0.251601f, -0.128518f, 0.558325f}, 0.25f},
        {"weapon 16", weapon(16), 1, {0.179943f, -0.193600f, 0.424757f}, 0.25f},
        {"left supports weapon 21", weapon(21), 0, {0.005366f, -0.169051f, 0.757130f}, 0.25f},
        {"left reaches", reaching, 0, {0.002982f, -0.103230f, 0.632830f}, 0.213f},
        {"right drops while reaching", reaching, 1, {0.274694f, -1.131077f, 0.456f}, 0.25f},
    };
    for (const Case& c : cases) {
        GameState game = emptyHands();
        c.set(game);
        const HandPose pose = handPose(game, c.hand, wideAspect, 0.6f);
        EXPECT_NEAR(pose.offset.x, c.offset.x, 2e-5f) << c.what;
        EXPECT_NEAR(pose.offset.y, c.offset.y, 2e-5f) << c.what;
        EXPECT_NEAR(pose.offset.z, c.offset.z, 2e-5f) << c.what;
        EXPECT_NEAR(pose.scale, c.scale, 1e-6f) << c.what;
    }
}

TEST(HandPose, ReachingLightsTheLeftPalmAndRaisesOnlyTheRightHandsItem)
{
    GameState game = emptyHands();
    game.target.index = 0;
    game.reach = 1.0f;
    EXPECT_NEAR(handPose(game, 0, wideAspect, 0.6f).palmGlow, 1.0f, 1e-6f);
    game = emptyHands();
    game.shownItem = 0;
    game.itemRaise = 0.7f;
    EXPECT_FLOAT_EQ(handPose(game, 1, wideAspect, 0.6f).heldRaise, 0.7f);
    EXPECT_FLOAT_EQ(handPose(game, 0, wideAspect, 0.6f).heldRaise, 0.0f);
    // A lever in the glove empties the hand.
    game.foundry.leverShown = 1;
    EXPECT_FLOAT_EQ(handPose(game, 1, wideAspect, 0.6f).heldRaise, 0.0f);
}

TEST(HandPose, IdleFingersCurlByTheRestCurve)
{
    const HandPose pose = handPose(emptyHands(), 0, wideAspect, 0.6f);
    const float expected[3] = {0.431680f, 0.602080f, 0.386240f};
    EXPECT_NEAR(curlOf(pose, 2, 1), expected[0], 1e-5f);
    EXPECT_NEAR(curlOf(pose, 3, 2), expected[1], 1e-5f);
    EXPECT_NEAR(curlOf(pose, 4, 3), expected[2], 1e-5f);
    // First-joint twist about z of 0.0315: the joint's x axis leans towards its parent's y.
    const float twist = std::asin(dot(pose.joints[2].x, pose.joints[1].y) / std::cos(expected[0]));
    // With curl c and twist t the dot product above equals cos c sin t, which is why it is divided
    // by cos c before the arcsine.
    EXPECT_NEAR(twist, 0.0315f, 1e-5f);
}

TEST(HandPose, AFullyRaisedAxeClosesTheFingersToTheGripTable)
{
    GameState game = emptyHands();
    game.shownItem = 0;
    game.itemRaise = 1.0f;
    const HandPose pose = handPose(game, 1, wideAspect, 0.6f);
    for (std::size_t f = 0; f < 4; ++f)
        for (std::size_t j = 0; j < 3; ++j) {
            // Finger f owns joints 3 f + 2 to 3 f + 4, so the index finger, f = 3, has 11 to 13.
            // The first of them hangs from the palm, the others from the joint before.
            const std::size_t n = 3 * f + 2 + j;
            EXPECT_NEAR(curlOf(pose, n, j == 0 ? 1 : n - 1), gripCurls[f][j], 1e-5f) << f << " " << j;
        }
    // The first joints spread by (1.5 - f) 0.077 about the palm's y axis.
    for (std::size_t f = 0; f < 4; ++f) {
        const JointFrame& palm = pose.joints[1];
        const JointFrame& knuckle = pose.joints[3 * f + 2];
        // The curl gives the knuckle's z axis a part of -sin curl along the palm's y. Adding it
        // back leaves the part in the palm's x-z plane, whose angle is the spread: 0.1155 for the
        // little finger, f = 0, down to -0.1155 for the index finger, f = 3.
        const Vec3 z = knuckle.z + palm.y * std::sin(gripCurls[f][0]);
        EXPECT_NEAR(std::atan2(dot(z, palm.x), dot(z, palm.z)), (1.5f - static_cast<float>(f)) * 0.077f, 1e-5f) << f;
    }
}

TEST(HandPose, FingersTurnAboutTheirKnuckles)
{
    GameState game = emptyHands();
    game.hands.gloveActiveBlend = 0.6f;
    game.totalTime = 3.7f;
    for (std::int32_t hand : {0, 1}) {
        const HandPose pose = handPose(game, hand, wideAspect, 0.6f);
        for (std::size_t f = 0; f < 5; ++f)
            for (std::size_t j = 0; j < 3; ++j) {
                const std::size_t n = 3 * f + 2 + j;
                const Vec3 k = handKnuckles[static_cast<std::size_t>(hand)][f][j];
                // A joint that turns about its knuckle leaves that point where its parent puts it,
                // so both frames must map k to the same place. With another centre the finger
                // would come apart there.
                const Vec3 a = applyFrame(pose.joints[n], k);
                const Vec3 b = applyFrame(pose.joints[j == 0 ? 1 : n - 1], k);
                EXPECT_NEAR(vectorLength(a - b), 0.0f, 1e-6f) << hand << " " << n;
                EXPECT_NEAR(determinant(pose.joints[n]), hand == 0 ? 1.0f : -1.0f, 1e-4f);
            }
    }
}

// What the hand checks of the verification run hold frame by frame.
struct SweepCheck {
    HandPose previous;
    // Cleared by sweep at the start of a run, so that the first pose of a new sweep is not
    // compared with the last pose of the one before, which may show another hand.
    bool started = false;
    int frames = 0;
    std::string failure;

    void take(const HandPose& pose, std::int32_t hand, const char* what)
    {
        ++frames;
        const float det = determinant(pose.joints[1]);
        const float wantDet = hand == 0 ? 1.0f : -1.0f;
        // The wrist pivot in model space. Wrist and palm frames must place it at one spot, to
        // within 0.1 mm after scaling to metres, or the two parts of the hand would separate
        // there.
        const Vec3 wristPoint{-0.058f, -0.174f, 0.0f};
        const Vec3 w0 = applyFrame(pose.joints[0], wristPoint);
        const Vec3 w1 = applyFrame(pose.joints[1], wristPoint);
        if (std::fabs(det - wantDet) > 0.001f || vectorLength(w0 - w1) * pose.scale >= 0.0001f ||
            std::fabs(determinant(pose.joints[0]) - wantDet) > 0.001f)
            failure = std::string(what) + ": frames disagree";
        // Smoothness is judged while no failure is recorded, so a later jump does not replace an
        // earlier message. A dot product of 0.978 is about 0.21 rad or 12 degrees, the limit for
        // the turn of a palm axis between neighbouring frames; the offset must move by less than
        // 0.049 m.
        if (started && failure.empty()) {
            const JointFrame& a = previous.joints[1];
            const JointFrame& b = pose.joints[1];
            if (dot(a.x, b.x) <= 0.978f || dot(a.y, b.y) <= 0.978f || dot(a.z, b.z) <= 0.978f)
                failure = std::string(what) + ": palm turned too far in one frame";
            if (vectorLength(pose.offset - previous.offset) >= 0.049f)
                failure = std::string(what) + ": hand jumped";
        }
        previous = pose;
        started = true;
    }
};

// Takes the pose at 0, then 120 steps up to exactly 1, which makes 121 frames. The game is changed
// in place and keeps its end state, so a following sweep on the same object starts from there.
void sweep(GameState& game, std::int32_t hand, const std::function<void(GameState&, float)>& drive, const char* what,
           SweepCheck& check)
{
    check.started = false;
    drive(game, 0.0f);
    check.take(handPose(game, hand, wideAspect, std::tan(0.595f)), hand, what);
    for (int i = 1; i <= 120; ++i) {
        drive(game, static_cast<float>(i) / 120.0f);
        check.take(handPose(game, hand, wideAspect, std::tan(0.595f)), hand, what);
    }
}

TEST(HandPose, SweepsKeepHandednessPivotsAndSmoothFrames)
{
    SweepCheck check;
    for (std::int32_t hand : {0, 1}) {
        GameState game = emptyHands();
        // These refer to fields of the game that sweep also receives, so the lambdas below can
        // drive them directly and ignore their GameState argument.
        float& up = hand == 0 ? game.hands.offerBlend : game.hands.gloveReadyBlend;
        float& out = hand == 0 ? game.hands.summonBlend : game.hands.gloveActiveBlend;
        sweep(
            game, hand, [&up](GameState&, float t) { up = t; }, "palm up", check);
        const JointFrame palmUp = handPose(game, hand, wideAspect, std::tan(0.595f)).joints[1];
        EXPECT_GT(palmUp.z.y, 0.7f) << hand;
        EXPECT_TRUE(hand == 0 ? palmUp.x.x < -0.25f : palmUp.x.x > 0.25f) << hand;
        // The first blend stays at 1 here, so this runs from palm up to palm out; the third sweep
        // then takes both blends back to 0 together.
        sweep(
            game, hand, [&out](GameState&, float t) { out = t; }, "palm out", check);
        const JointFrame palmOut = handPose(game, hand, wideAspect, std::tan(0.595f)).joints[1];
        EXPECT_GT(palmOut.z.z, 0.5f) << hand;
        EXPECT_TRUE(hand == 0 ? palmOut.x.x > 0.3f : palmOut.x.x < -0.3f) << hand;
        sweep(
            game, hand, [&up, &out](GameState&, float t) { up = out = 1.0f - t; }, "both back", check);
    }
    GameState game = emptyHands();
    game.target.index = 0;
    sweep(
        game, 0, [](GameState& g, float t) { g.reach = t; }, "reach out", check);
    sweep(
        game, 0, [](GameState& g, float t) { g.reach = 1.0f - t; }, "reach back", check);
    for (std::int32_t item : {0, 11, 16, 21, 24, 29}) {
        game = emptyHands();
        game.shownItem = item;
        sweep(
            game, 1,
            [](GameState& g, float t) {
                g.itemRaise = t;
                // The ready blend fades faster than the item rises, reaching 0 at about t = 0.55.
                // In the lowering sweep it also comes back early, reaching 1 at about t = 0.64.
                g.hands.gloveReadyBlend = std::clamp(1.0f - 1.82f * t, 0.0f, 1.0f);
            },
            "raise", check);
        sweep(
            game, 0, [](GameState& g, float t) { g.totalTime = 2.0f * t; }, "support", check);
        sweep(
            game, 1,
            [](GameState& g, float t) {
                g.itemRaise = 1.0f - t;
                g.hands.gloveReadyBlend = std::clamp(1.56f * t, 0.0f, 1.0f);
            },
            "lower", check);
    }
    game = emptyHands();
    game.walkBlend = 1.0f;
    game.sprintBlend = 1.0f;
    sweep(
        game, 0, [](GameState& g, float t) { g.stepPhase = 6.2831853f * t; }, "walk", check);
    sweep(
        game, 1, [](GameState& g, float t) { g.stepPhase = 6.2831853f * t; }, "walk", check);
    EXPECT_EQ(check.failure, "");
    // Six sweeps for the palms of both hands, two for reaching, three for each of the six items
    // and two for walking make 28, so a skipped sweep would show here.
    EXPECT_EQ(check.frames, 28 * 121);
}

// The swings of the axe and the pickaxe keep the handle in the fist and the working end ahead.
TEST(HandPose, SwingsHoldTheHandleAndLeadWithTheWorkingEnd)
{
    for (std::int32_t item : {0, 11}) {
        for (float hit : {0.0f, 1.0f}) {
            for (float aspect : {4.0f / 3.0f, wideAspect, 7.0f / 3.0f}) {
                GameState game = emptyHands();
                game.shownItem = item;
                game.itemRaise = 1.0f;
                game.swingHitValue = hit;
                float smallestWrist = 1.0f;
                for (int k = 0; k <= 65; ++k) {
                    game.useRecover = 0.52f - 0.008f * static_cast<float>(k);
                    const HandPose pose = handPose(game, 1, aspect, std::tan(0.595f));
                    const Basis i = tiltedFrame(pose);
                    const JointFrame& palm = pose.joints[1];
                    const std::string at = std::to_string(item) + " hit " + std::to_string(hit) + " aspect " +
                                           std::to_string(aspect) + " k " + std::to_string(k);
                    EXPECT_LT(std::fabs(dot(i.rows[0], i.rows[1])), 0.0001f) << at;
                    // The handle axis keeps a fixed tilt of 0.16 rad from the palm's x axis, so
                    // this cosine must match at each step of the swing; a drift would mean the
                    // handle turning in the fist.
                    EXPECT_LT(std::fabs(dot(i.rows[1], palm.x) - std::cos(0.16f)), 0.0001f) << at;
                    EXPECT_GT(i.rows[0].z, 0.84f) << at;
                    EXPECT_LT(std::fabs(i.rows[2].z), 0.49f) << at;
                    EXPECT_GT(dot(i.rows[0], palm.y), 0.95f) << at;
                    // Tracks the strongest wrist bend of the swing. A smallest cosine above 0.65
                    // keeps the angle between the wrist's and the palm's y axes below about 50
                    // degrees.
                    smallestWrist = std::min(smallestWrist, dot(palm.y, pose.joints[0].y));
                }
                EXPECT_GT(smallestWrist, 0.65f);
            }
        }
    }
}

TEST(HeldItemPose, RangedWeaponPointsAlongMinusZAtLevelPitch)
{
    TravellerAvatar avatar;
    avatar.heldItem = 16;
    const Vec3 wrist = avatar.traveller.skeleton.joints[5];
    GameState game;
    const HeldItemPose pose = heldItemPose(avatar, &game);
    // This is a half turn about y: x and z are negated and y is kept, so the frame stays
    // right-handed.
    const Vec3 axes[3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(pose.itemAxes.rows[i].x, axes[i].x, 1e-6f);
        EXPECT_NEAR(pose.itemAxes.rows[i].y, axes[i].y, 1e-6f);
        EXPECT_NEAR(pose.itemAxes.rows[i].z, axes[i].z, 1e-6f);
    }
    const Vec3 d = pose.itemPosition - wrist;
    EXPECT_NEAR(d.x, -0.038f, 1e-6f);
    EXPECT_NEAR(d.y, 0.0f, 1e-6f);
    EXPECT_NEAR(d.z, -0.086f, 1e-6f);
    EXPECT_EQ(pose.glove, 0u);
    EXPECT_FLOAT_EQ(pose.scale, 1.0f);
    // Half-way through the shot timer the arm kicks the muzzle up by 0.54 rad.
    game.shotTimer = 0.26f;
    EXPECT_NEAR(heldItemPose(avatar, &game).itemAxes.rows[1].z, -std::sin(0.54f), 1e-5f);
    EXPECT_NEAR(heldItemPose(avatar, &game).handAxes.rows[1].y, -std::sin(0.54f), 1e-5f);
}

TEST(HeldItemPose, SwungItemsSitInTheGlovedHand)
{
    TravellerAvatar avatar;
    avatar.traveller.skeleton.joints[11] = {-0.3f, 0.9f, 0.1f};
    for (std::int32_t item : {0, 11, 24, 25}) {
        avatar.heldItem = item;
        const HeldItemPose pose = heldItemPose(avatar, nullptr);
        EXPECT_EQ(pose.glove, 1u) << item;
        EXPECT_EQ(pose.handPosition, avatar.traveller.skeleton.joints[11]) << item;
        // Both frames are orthonormal; the hand frame is right-handed in the glove.
        EXPECT_NEAR(dot(pose.handAxes.rows[0], cross(pose.handAxes.rows[1], pose.handAxes.rows[2])), 1.0f, 1e-5f);
        EXPECT_NEAR(dot(pose.itemAxes.rows[0], cross(pose.itemAxes.rows[1], pose.itemAxes.rows[2])), 1.0f, 1e-5f);
    }
    // Items past the code table and no item at all hold at the +x wrist.
    for (std::int32_t item : {-1, 99, -40}) {
        avatar.heldItem = item;
        EXPECT_EQ(heldItemPose(avatar, nullptr).glove, 0u) << item;
        EXPECT_EQ(heldItemPose(avatar, nullptr).handPosition, avatar.traveller.skeleton.joints[5]) << item;
    }
}

TEST(HandPose, WorldPointsFollowTheCamera)
{
    GameState game = emptyHands();
    const HandPose pose = handPose(game, 1, wideAspect, 0.6f);
    Camera camera;
    camera.eye = {1.0f, 2.0f, 3.0f};
    camera.yaw = 0.0f;
    // The pivot point sits at the pose offset, taken by the camera axes.
    const Vec3 p = handPointToWorld(pose, camera, {-0.058f, -0.174f, 0.0f}, 1);
    // The offset is added after scaling, so the two points can agree only if the palm joint maps
    // this pivot to the origin of hand space. That makes the offset the wrist's position in camera
    // space.
    const Vec3 q = camera.eye + cameraVectorToWorld(camera, pose.offset);
    EXPECT_NEAR(vectorLength(p - q), 0.0f, 1e-6f);
    // A joint index past the table reads the last joint.
    EXPECT_EQ(handPointToWorld(pose, camera, {}, 99), handPointToWorld(pose, camera, {}, 16));
}

} // namespace
} // namespace talq

namespace talq {
namespace {

// At rest the right palm's frame is the left one mirrored in x; the wrists nearly so (the idle
// lift differs by side). Finger joints differ: each hand model has its own knuckles.
TEST(HandPose, AtRestTheRightPalmMirrorsTheLeft)
{
    GameState game = emptyHands();
    for (float time : {0.0f, 1.3f}) {
        game.totalTime = time;
        const HandPose left = handPose(game, 0, wideAspect, 0.6f);
        const HandPose right = handPose(game, 1, wideAspect, 0.6f);
        for (std::size_t j : {0, 1}) {
            const float tolerance = j == 1 ? 1e-5f : 0.01f;
            const Vec3 l[3] = {left.joints[j].x, left.joints[j].y, left.joints[j].z};
            const Vec3 r[3] = {right.joints[j].x, right.joints[j].y, right.joints[j].z};
            for (int a = 0; a < 3; ++a) {
                // A mirror in x negates the x part of an axis and keeps its y and z, which is also
                // what turns the determinant of the right hand's frames to -1.
                EXPECT_NEAR(r[a].x, -l[a].x, tolerance) << time << " joint " << j << " axis " << a;
                EXPECT_NEAR(r[a].y, l[a].y, tolerance) << time << " joint " << j << " axis " << a;
                EXPECT_NEAR(r[a].z, l[a].z, tolerance) << time << " joint " << j << " axis " << a;
            }
        }
        EXPECT_NEAR(right.offset.x, -left.offset.x, 1e-5f);
    }
}

} // namespace
} // namespace talq
