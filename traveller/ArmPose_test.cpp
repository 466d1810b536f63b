/*
 * Checks the swing curves, the held item's geometry and the arm poses built on them. The swing and
 * item tests call those helpers directly with hand-picked times and axes. The arm tests pose a
 * skeleton and record each hand through an ArmHandBuilder that adds no vertices, so the vertex
 * list holds just what the item, its effects and the trail append. Recorded hands arrive +x arm
 * first, then -x, and the indices in the tests depend on that order.
 */
#include "traveller/ArmPose.h"

#include "geometry/ItemKinds.h"
#include "scenery/HeldItems.h"
#include "traveller/HeldTool.h"
#include "traveller/MotionPose.h"
#include "traveller/Skeleton.h"
#include "traveller/Swing.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace talq {
namespace {

TEST(Swing, OnlyTheAxePickaxeAndEdgeWeaponsAreSwung)
{
    // Sweeps negative and unused codes as well, so an item that wrongly becomes swung fails the
    // test just as a missing one does.
    std::set<std::int32_t> swung;
    for (std::int32_t code = -40; code < 64; ++code)
        if (isSwungItem(code))
            swung.insert(code);
    EXPECT_EQ(swung, (std::set<std::int32_t>{0, 11, 24, 25}));
}

TEST(Swing, EnvelopeAndRecoilCurves)
{
    struct EnvelopeCase {
        float t;
        Vec3 expected;
    };
    // The argument is the time left, not the time passed: 0.52 is the start of the swing and 0 its
    // end. x is the share completed and y peaks at 17 % of it, so 0.52 * 0.83 = 0.4316 s left must
    // give x = 0.17 and y = 1. A time longer than the swing gives zeros.
    for (const EnvelopeCase c : {EnvelopeCase{0.52f, {0, 0, 0}}, EnvelopeCase{0.0f, {1, 0, 0}},
                                 EnvelopeCase{0.52f * (1.0f - 0.17f), {0.17f, 1, 0}}, EnvelopeCase{2.0f, {0, 0, 0}}}) {
        const Vec3 e = swingEnvelope(c.t);
        EXPECT_NEAR(e.x, c.expected.x, 1e-6f) << c.t;
        EXPECT_NEAR(e.y, c.expected.y, 1e-5f) << c.t;
        EXPECT_NEAR(e.z, c.expected.z, 1e-6f) << c.t;
    }
    struct KickCase {
        std::int32_t item;
        float amplitude;
    };
    // The kick timer also runs down, from 0.14. The curve must be zero at both ends and for a
    // timer beyond its length, so an item at rest is not displaced. The peak is expected with
    // 0.1176 left, and its height depends on the item.
    for (const KickCase c :
         {KickCase{29, 1.28f}, KickCase{21, 1.0f}, KickCase{17, 0.47f}, KickCase{16, 0.67f}, KickCase{20, 0.67f}}) {
        EXPECT_FLOAT_EQ(recoilKick(c.item, 0.0f), 0.0f);
        EXPECT_FLOAT_EQ(recoilKick(c.item, 0.14f), 0.0f);
        EXPECT_FLOAT_EQ(recoilKick(c.item, 0.5f), 0.0f);
        // The peak comes early, at 16 % of the kick.
        EXPECT_NEAR(recoilKick(c.item, 0.14f * (1.0f - 0.16f)), c.amplitude, 1e-5f) << c.item;
    }
}

TEST(Swing, PhasesFollowTheSwingClock)
{
    const SwingPhases none = swingPhases(nullptr, 0.0f);
    EXPECT_EQ(none.windUp + none.strike + none.recover + none.arc + none.grip, 0.0f);
    GameState game;
    game.shownItem = 0;
    game.useRecover = 0.52f - 0.104f; // wind-up complete
    EXPECT_NEAR(swingPhases(&game, 0.0f).windUp, 1.0f, 1e-6f);
    // This is 0.225 s into the swing. Looking back 0.121 s from here lands on 0.104 s, the end of
    // the wind-up tested above, which is why the offset check expects the same value.
    game.useRecover = 0.52f - 0.225f; // mid-strike
    EXPECT_NEAR(swingPhases(&game, 0.0f).strike, 1.0f, 1e-6f);
    // An offset looks back in time.
    EXPECT_NEAR(swingPhases(&game, 0.121f).windUp, 1.0f, 1e-6f);
    // Ranged weapons have no swing.
    game.shownItem = 16;
    // A time at which a swung item would be mid-swing, so the zero wind-up comes from the item
    // kind and not from the clock.
    game.useRecover = 0.1f;
    EXPECT_FLOAT_EQ(swingPhases(&game, 0.0f).windUp, 0.0f);
    // The glove's grip does not depend on the swing and must come through even while a ranged
    // weapon is shown.
    game.hands.gloveActiveBlend = 1.0f;
    EXPECT_FLOAT_EQ(swingPhases(&game, 0.0f).grip, 1.0f);
}

constexpr Vec3 X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};

TEST(HeldTool, AWholeItemIsItsModelPlacedWithGlowingParts)
{
    GameState game;
    for (std::int32_t kind : {0, 11, 16, 21, 24, 29}) {
        const VertexList& mesh = heldItemMesh(kind);
        ASSERT_GE(mesh.size(), 3u) << kind;
        // Starts with one vertex to prove that the tool is appended and the list is not cleared;
        // the model's vertices are therefore compared from index 1.
        VertexList list{Vertex{}};
        const Vec3 origin{1.0f, 2.0f, 3.0f};
        // Uses turned axes so that swapped or mirrored ones would show. Model x goes to Z, y to Y
        // and z to -X, so a vertex (x, y, z) lands at (-z, y, x), scaled by 0.89 * 2 = 1.78 and
        // moved to the origin point.
        buildHeldTool(list, game, kind, origin, Z, Y, -X, 2.0f, 1.0f);
        ASSERT_EQ(list.size(), mesh.size() + 1) << kind;
        for (std::size_t i = 0; i < mesh.size(); ++i) {
            const Vertex& v = list[i + 1];
            const Vec3 p = mesh[i].position;
            const Vec3 want = origin + Vec3{-p.z, p.y, p.x} * (0.89f * 2.0f);
            ASSERT_NEAR(vectorLength(v.position - want), 0.0f, 1e-5f) << kind << " " << i;
            // Vertices of material 59 take a fixed colour in place of the mesh's own, but keep
            // their material.
            const bool glowing = static_cast<int>(mesh[i].material) == 59;
            EXPECT_EQ(v.colour, glowing ? 0xFFA438u : mesh[i].colour);
            EXPECT_EQ(v.material, mesh[i].material);
        }
    }
    // Kinds without a model add nothing, whole or forming.
    for (std::int32_t kind : {-1, 28, 99, -7}) {
        VertexList list;
        buildHeldTool(list, game, kind, {}, X, Y, Z, 1.0f, 1.0f);
        buildHeldTool(list, game, kind, {}, X, Y, Z, 1.0f, 0.4f);
        placeHeldItem(list, kind, {}, X, Y, Z, 1.0f);
        EXPECT_TRUE(list.empty()) << kind;
    }
}

TEST(HeldTool, AFormingItemShowsTheTrianglesBelowTheCutAndSparklesNearIt)
{
    GameState game;
    game.wallet.appearanceCode = 36 + 3; // highlight 3
    const VertexList& mesh = heldItemMesh(0);
    for (float progress : {0.0f, 0.5f, 0.9f}) {
        // The cut climbs with progress: -0.141 at 0, 0.149 at 0.5 and 0.381 at 0.9. A triangle
        // counts as shown when the mean height of its corners is at or below the cut, so triangles
        // appear whole and are never split.
        const float cut = 0.58f * progress - 0.141f;
        std::size_t below = 0;
        for (std::size_t t = 0; t + 2 < mesh.size(); t += 3)
            if ((mesh[t].position.y + mesh[t + 1].position.y + mesh[t + 2].position.y) / 3.0f <= cut)
                below += 3;
        VertexList list;
        buildHeldTool(list, game, 0, {}, X, Y, Z, 1.0f, progress);
        ASSERT_GE(list.size(), below);
        // The item's own triangles come first in the list and the sparkles follow, so everything
        // past below belongs to sparkles, 36 vertices each. They are required even at progress 0.
        const std::size_t sparkleVertices = list.size() - below;
        EXPECT_EQ(sparkleVertices % 36, 0u) << progress;
        EXPECT_GT(sparkleVertices, 0u) << progress;
        std::set<std::uint32_t> colours;
        for (std::size_t i = below; i < list.size(); ++i) {
            colours.insert(list[i].colour);
            EXPECT_TRUE(list[i].material == 24.0f || list[i].material == 31.0f);
        }
        for (std::uint32_t colour : colours)
            EXPECT_TRUE(colour == 0xFFCA6Cu || colour == highlightColours[3] || colour == 0xEBFFFFu)
                << std::hex << colour;
        // At the other progress values the highlight colour is allowed but not demanded.
        if (progress == 0.5f) {
            EXPECT_TRUE(colours.count(highlightColours[3]) == 1);
        }
    }
    // An appearance code past the tables still forms an item.
    game.wallet.appearanceCode = -12345;
    VertexList list;
    buildHeldTool(list, game, 0, {}, X, Y, Z, 1.0f, 0.5f);
    EXPECT_FALSE(list.empty());
}

TEST(HeldTool, TheSparkleGeneratorStepsAreCompositionsOfTheGenerator)
{
    // Unsigned arithmetic wraps at 32 bits, so several generator steps collapse into one multiply
    // and add. For two steps the multiplier is the square of the original and the addend is a * c
    // + c, both modulo 2^32. Input 0 tests the addends alone, and 0xFFFFFFFF exercises the wrap.
    const auto lcg = [](std::uint32_t u) { return 1664525u * u + 1013904223u; };
    for (std::uint32_t u : {313u, 0u, 0xFFFFFFFFu, 123456789u}) {
        EXPECT_EQ(389569705u * u + 1196435762u, lcg(lcg(u)));
        EXPECT_EQ(3519870697u + 2940799637u * u, lcg(lcg(lcg(u))));
    }
}

// An avatar and game state holding a fully raised item, with a builder that records hands. The
// builder captures this, so a Figure must stay where it was constructed: a copy's builder would
// still write to the original's list.
struct Figure {
    TravellerAvatar avatar;
    GameState game;
    std::vector<ArmHand> hands;
    ArmHandBuilder builder = [this](VertexList&, const ArmHand& h) { hands.push_back(h); };

    // The item is set twice because poseTraveller reads the avatar's heldItem while the swing
    // phases read the state's shownItem; if they differed, the arm would hold one item and swing
    // as another. The motion pose runs first since the arms are built on top of an existing body
    // pose.
    Figure(std::int32_t item, float useRecover)
    {
        avatar.heldItem = item;
        game.shownItem = item;
        game.itemRaise = 1.0f;
        game.useRecover = useRecover;
        poseFromMotion(avatar.traveller.skeleton, game, true);
    }
};

TEST(ArmPose, HandsAreDrawnAndTheirPalmPointsKept)
{
    Figure fig(16, 0.0f);
    // A nonzero yaw separates the turned palm points from the model-space hand positions; at yaw 0
    // a missing turn would go unnoticed.
    fig.avatar.yaw = 1.2f;
    VertexList list;
    poseTraveller(fig.avatar, &fig.game, 2, fig.avatar.traveller.skeleton, &list, 0.0f, fig.builder);
    ASSERT_EQ(fig.hands.size(), 2u);
    EXPECT_FALSE(fig.hands[0].glove);
    EXPECT_TRUE(fig.hands[1].glove);
    EXPECT_FLOAT_EQ(fig.hands[0].scale, 0.91f);
    const Skeleton& s = fig.avatar.traveller.skeleton;
    for (int i = 0; i < 2; ++i) {
        const ArmHand& h = fig.hands[static_cast<std::size_t>(i)];
        EXPECT_EQ(h.position, s.joints[i == 0 ? 5 : 11]);
        // Rebuilt from the recorded hand alone, which ties the handPoints to the frame and scale
        // that the builder was given.
        const Vec3 palm = h.position + (h.rotation.rows[1] * 0.06f + h.rotation.rows[2] * 0.032f) * h.scale;
        const Vec3 turned = applyRows(yawMatrix(1.2f), palm);
        EXPECT_NEAR(vectorLength(fig.avatar.handPoints[static_cast<std::size_t>(i)] - turned), 0.0f, 1e-6f);
        // Hand frames are orthonormal.
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(vectorLength(h.rotation.rows[a]), 1.0f, 1e-5f);
    }
    // The raised weapon closes the -x hand and draws the weapon.
    EXPECT_NEAR(fig.hands[1].closure, 0.98f, 1e-5f);
    EXPECT_GT(list.size(), heldItemMesh(16).size() / 2);
    // Arms keep their bone lengths.
    for (std::size_t j : {3, 4, 9, 10})
        EXPECT_NEAR(vectorLength(s.joints[j + 1] - s.joints[j]), vectorLength(s.bindJoints[j + 1] - s.bindJoints[j]),
                    1e-5f);
}

TEST(ArmPose, WithoutAStateNothingIsRaisedAndNoPointsAreGiven)
{
    TravellerAvatar avatar;
    // A swung item is held, yet without a state the raise stays 0, so there is no tool, no points
    // and no closed fist. Both hands are still built from the fallback sway.
    avatar.heldItem = 0;
    animateSkeleton(avatar.traveller.skeleton, poseIdle, 0.3f, 1.0f, 1.0f, 0.0f, false);
    VertexList list;
    std::vector<ArmHand> hands;
    const ItemPoints p = poseTraveller(avatar, nullptr, 0, avatar.traveller.skeleton, &list, 0.0f,
                                       [&hands](VertexList&, const ArmHand& h) { hands.push_back(h); });
    EXPECT_EQ(p.tip, Vec3{});
    EXPECT_EQ(p.base, Vec3{});
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(hands.size(), 2u);
}

// The trail draws only while a swung item is in its strike, and the re-poses leave the figure
// as the first pose left it.
TEST(ArmPose, TheSwingTrailDrawsOnlyDuringTheStrike)
{
    struct Case {
        std::int32_t item;
        float sinceSwing;
        bool trail;
    };
    // The trail window is open between 0.105 and 0.315 s after the swing starts, so 0.1 and 0.32
    // lie just outside on either side. The ranged item and the empty hand are tried at 0.2, well
    // inside, to show that the item kind also decides.
    const Case cases[] = {
        {0, 0.2f, true},   {11, 0.2f, true},  {24, 0.2f, true},  {0, 0.1f, false},
        {0, 0.32f, false}, {16, 0.2f, false}, {-1, 0.2f, false}, {11, 0.32f, false},
    };
    for (const Case& c : cases) {
        // Two separate figures, because posing changes the skeleton it is given; the single pose
        // is the yardstick for both the vertex count and the joints.
        Figure trailed(c.item, 0.52f - c.sinceSwing);
        Figure single(c.item, 0.52f - c.sinceSwing);
        VertexList withTrail;
        VertexList alone;
        poseArmsAndTrail(trailed.avatar, &trailed.game, 2, withTrail, trailed.builder);
        poseTraveller(single.avatar, &single.game, 2, single.avatar.traveller.skeleton, &alone, 0.0f, single.builder);
        const std::string at = std::to_string(c.item) + " at " + std::to_string(c.sinceSwing);
        ASSERT_GE(withTrail.size(), alone.size()) << at;
        // Trail bars come after everything the first pose appended, so alone.size() is the index
        // of the first trail vertex.
        const std::size_t extra = withTrail.size() - alone.size();
        EXPECT_EQ(extra % 72, 0u) << at; // pairs of 36-vertex bars
        EXPECT_EQ(extra > 0, c.trail) << at;
        for (std::size_t j = 0; j < skeletonJointCount; ++j)
            EXPECT_EQ(trailed.avatar.traveller.skeleton.joints[j], single.avatar.traveller.skeleton.joints[j]) << at;
        if (c.trail) {
            // Each drawn step adds the tip bar first, then the inner bar 36 vertices later. The
            // tip bar's colour is the item's scaled by 0.24 + 0.76 * w with w at most 1, so its
            // blue channel can never exceed the item's; the inner bar has a fixed colour.
            const std::uint32_t family = itemKindColour(c.item);
            EXPECT_NE(withTrail[alone.size()].colour, 0u);
            EXPECT_EQ(withTrail[alone.size()].material, 56.0f);
            EXPECT_EQ(withTrail[alone.size() + 36].colour, 0x60B9EAu);
            EXPECT_LE(withTrail[alone.size()].colour & 0xFF, family & 0xFF);
        }
    }
}

TEST(ArmPose, ARaisedSwungItemGivesItsTipAndBase)
{
    for (std::int32_t item : {0, 11, 24, 25}) {
        Figure fig(item, 0.3f);
        VertexList list;
        // With 0.3 left the swing is 0.22 s in, during the strike. The empty builder is allowed:
        // hands are skipped, while the item and its points are still produced.
        const ItemPoints p = poseTraveller(fig.avatar, &fig.game, 1, fig.avatar.traveller.skeleton, &list, 0.0f, {});
        EXPECT_GT(vectorLength(p.tip - p.base), 0.05f) << item;
        // Both points lie near the -x hand.
        const Vec3 wrist = fig.avatar.traveller.skeleton.joints[11];
        EXPECT_LT(vectorLength(p.tip - wrist), 0.8f) << item;
        EXPECT_LT(vectorLength(p.base - wrist), 0.5f) << item;
        // Poses without a list give the same points.
        Figure again(item, 0.3f);
        // Needs a fresh figure, since posing the first one again would add its chest sway and
        // twist a second time. Equal points here matter to the trail, which joins the drawn pose
        // to poses made without a list.
        const ItemPoints q =
            poseTraveller(again.avatar, &again.game, 1, again.avatar.traveller.skeleton, nullptr, 0.0f, {});
        EXPECT_NEAR(vectorLength(p.tip - q.tip), 0.0f, 1e-6f) << item;
    }
}

} // namespace
} // namespace talq

namespace talq {
namespace {

// Reference arm poses computed separately from the arm rules, from the bind pose: per arm the
// wrist, the hand's x and y axes and the closure; for the swung axe its tip and base.
TEST(ArmPose, ReferencePoses)
{
    struct Arm {
        Vec3 wrist, handX, handY;
        float closure;
    };
    struct Case {
        std::int32_t item;
        float useRecover, muzzle, gloveReady, offer, gloveActive, air, vy;
        Arm plusX, minusX;
    };
    // The first case is a swung item 0.22 s into its swing, the second a ranged weapon during its
    // kick, the third empty hands in the air with glove and offer partly raised. In the third the
    // +x closure can be followed by hand: the air blend 0.3 smooths to 0.216, so h starts at
    // 0.320603, and the offer 0.4 smooths to 0.352, which pulls h towards 0.153 and gives
    // 0.261607.
    const Case cases[] = {
        {0,
         0.3f,
         0.0f,
         0.0f,
         0.0f,
         0.0f,
         0.0f,
         0.0f,
         {{0.408788f, 0.929465f, -0.042517f},
          {0.033507f, -0.605518f, 0.795126f},
          {0.347155f, -0.738986f, -0.577394f},
          0.343283f},
         {{-0.177203f, 0.999782f, -0.448534f},
          {-0.216313f, -0.655216f, 0.723810f},
          {0.049767f, -0.747799f, -0.662058f},
          0.98f}},
        {21,
         0.0f,
         0.1f,
         0.0f,
         0.0f,
         0.0f,
         0.0f,
         0.0f,
         {{0.323720f, 0.908124f, -0.206979f},
          {0.166296f, -0.676923f, 0.717022f},
          {0.246135f, -0.675635f, -0.694935f},
          0.343283f},
         {{-0.198540f, 1.235693f, -0.465211f}, {0.0f, -0.951494f, -0.307668f}, {0.0f, 0.307668f, -0.951494f}, 0.98f}},
        {-1,
         0.0f,
         0.0f,
         0.6f,
         0.4f,
         0.5f,
         0.3f,
         -2.0f,
         {{0.412998f, 1.020227f, -0.277591f},
          {0.556247f, -0.676828f, 0.482175f},
          {0.366919f, -0.320572f, -0.873272f},
          0.261607f},
         {{-0.353275f, 1.102598f, -0.398473f},
          {-0.851964f, -0.498396f, 0.160494f},
          {-0.225366f, 0.072375f, -0.971582f},
          0.296636f}},
    };
    const auto near = [](Vec3 a, Vec3 b, const char* what, std::int32_t item) {
        EXPECT_NEAR(a.x, b.x, 2e-5f) << what << " " << item;
        EXPECT_NEAR(a.y, b.y, 2e-5f) << what << " " << item;
        EXPECT_NEAR(a.z, b.z, 2e-5f) << what << " " << item;
    };
    for (const Case& c : cases) {
        GameState game;
        // Shared by all cases: a walking, sprinting, leaning and looking-up figure, so the terms
        // for gait, lean and pitch are nonzero and a changed constant in them moves the results.
        game.walkBlend = 0.7f;
        game.sprintBlend = 0.3f;
        game.lean = {0.8f, 0.1f};
        game.stepPhase = 0.9f;
        game.totalTime = 1.3f;
        game.pitch = 0.2f;
        game.shownItem = c.item;
        game.itemRaise = 1.0f;
        game.useRecover = c.useRecover;
        game.muzzleTimer = c.muzzle;
        game.hands.gloveReadyBlend = c.gloveReady;
        game.hands.offerBlend = c.offer;
        game.hands.gloveActiveBlend = c.gloveActive;
        game.airBlend = c.air;
        game.velocity.y = c.vy;
        // A new avatar for each case, with no motion pose applied, so the expected numbers depend
        // only on the bind joints and the arm rules.
        TravellerAvatar avatar;
        avatar.heldItem = c.item;
        std::vector<ArmHand> hands;
        VertexList list;
        const ItemPoints points = poseTraveller(avatar, &game, 2, avatar.traveller.skeleton, &list, 0.0f,
                                                [&hands](VertexList&, const ArmHand& h) { hands.push_back(h); });
        ASSERT_EQ(hands.size(), 2u);
        const Arm* arms[2] = {&c.plusX, &c.minusX};
        for (std::size_t i = 0; i < 2; ++i) {
            near(hands[i].position, arms[i]->wrist, "wrist", c.item);
            near(hands[i].rotation.rows[0], arms[i]->handX, "hand x", c.item);
            near(hands[i].rotation.rows[1], arms[i]->handY, "hand y", c.item);
            EXPECT_NEAR(hands[i].closure, arms[i]->closure, 2e-5f) << c.item;
        }
        // Only the swung item has points to compare; the other two cases hold nothing that yields
        // a tip or base.
        if (c.item == 0) {
            near(points.tip, {-0.052735f, 1.059854f, -0.842251f}, "tip", c.item);
            near(points.base, {-0.101890f, 0.866710f, -0.654610f}, "base", c.item);
        }
    }
}

} // namespace
} // namespace talq
