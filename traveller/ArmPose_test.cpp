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
    for (const KickCase c : {KickCase{29, 1.28f}, KickCase{21, 1.0f}, KickCase{17, 0.47f}, KickCase{16, 0.67f},
                             KickCase{20, 0.67f}}) {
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
    game.useRecover = 0.52f - 0.225f; // mid-strike
    EXPECT_NEAR(swingPhases(&game, 0.0f).strike, 1.0f, 1e-6f);
    // An offset looks back in time.
    EXPECT_NEAR(swingPhases(&game, 0.121f).windUp, 1.0f, 1e-6f);
    // Ranged weapons have no swing.
    game.shownItem = 16;
    game.useRecover = 0.1f;
    EXPECT_FLOAT_EQ(swingPhases(&game, 0.0f).windUp, 0.0f);
    game.gloveActiveBlend = 1.0f;
    EXPECT_FLOAT_EQ(swingPhases(&game, 0.0f).grip, 1.0f);
}

constexpr Vec3 X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};

TEST(HeldTool, AWholeItemIsItsModelPlacedWithGlowingParts)
{
    GameState game;
    for (std::int32_t kind : {0, 11, 16, 21, 24, 29}) {
        const VertexList& mesh = heldItemMesh(kind);
        ASSERT_GE(mesh.size(), 3u) << kind;
        VertexList list{Vertex{}};
        const Vec3 origin{1.0f, 2.0f, 3.0f};
        buildHeldTool(list, game, kind, origin, Z, Y, -X, 2.0f, 1.0f);
        ASSERT_EQ(list.size(), mesh.size() + 1) << kind;
        for (std::size_t i = 0; i < mesh.size(); ++i) {
            const Vertex& v = list[i + 1];
            const Vec3 p = mesh[i].position;
            const Vec3 want = origin + Vec3{-p.z, p.y, p.x} * (0.89f * 2.0f);
            ASSERT_NEAR(vectorLength(v.position - want), 0.0f, 1e-5f) << kind << " " << i;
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
        const float cut = 0.58f * progress - 0.141f;
        std::size_t below = 0;
        for (std::size_t t = 0; t + 2 < mesh.size(); t += 3)
            if ((mesh[t].position.y + mesh[t + 1].position.y + mesh[t + 2].position.y) / 3.0f <= cut)
                below += 3;
        VertexList list;
        buildHeldTool(list, game, 0, {}, X, Y, Z, 1.0f, progress);
        ASSERT_GE(list.size(), below);
        const std::size_t sparkleVertices = list.size() - below;
        EXPECT_EQ(sparkleVertices % 36, 0u) << progress;
        EXPECT_GT(sparkleVertices, 0u) << progress;
        std::set<std::uint32_t> colours;
        for (std::size_t i = below; i < list.size(); ++i) {
            colours.insert(list[i].colour);
            EXPECT_TRUE(list[i].material == 24.0f || list[i].material == 31.0f);
        }
        for (std::uint32_t colour : colours)
            EXPECT_TRUE(colour == 0xFFCA6Cu || colour == highlightColours[3] || colour == 0xEBFFFFu) << std::hex << colour;
        if (progress == 0.5f)
            EXPECT_TRUE(colours.count(highlightColours[3]) == 1);
    }
    // An appearance code past the tables still forms an item.
    game.wallet.appearanceCode = -12345;
    VertexList list;
    buildHeldTool(list, game, 0, {}, X, Y, Z, 1.0f, 0.5f);
    EXPECT_FALSE(list.empty());
}

TEST(HeldTool, TheSparkleGeneratorStepsAreCompositionsOfTheGenerator)
{
    const auto lcg = [](std::uint32_t u) { return 1664525u * u + 1013904223u; };
    for (std::uint32_t u : {313u, 0u, 0xFFFFFFFFu, 123456789u}) {
        EXPECT_EQ(389569705u * u + 1196435762u, lcg(lcg(u)));
        EXPECT_EQ(3519870697u + 2940799637u * u, lcg(lcg(lcg(u))));
    }
}

struct Figure {
    TravellerAvatar avatar;
    GameState game;
    std::vector<ArmHand> hands;
    ArmHandBuilder builder = [this](VertexList&, const ArmHand& h) { hands.push_back(h); };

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
        EXPECT_NEAR(vectorLength(s.joints[j + 1] - s.joints[j]), vectorLength(s.bindJoints[j + 1] - s.bindJoints[j]), 1e-5f);
}

TEST(ArmPose, WithoutAStateNothingIsRaisedAndNoPointsAreGiven)
{
    TravellerAvatar avatar;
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
    const Case cases[] = {
        {0, 0.2f, true},    {11, 0.2f, true},   {24, 0.2f, true},   {0, 0.1f, false},
        {0, 0.32f, false},  {16, 0.2f, false},  {-1, 0.2f, false},  {11, 0.32f, false},
    };
    for (const Case& c : cases) {
        Figure trailed(c.item, 0.52f - c.sinceSwing);
        Figure single(c.item, 0.52f - c.sinceSwing);
        VertexList withTrail;
        VertexList alone;
        poseArmsAndTrail(trailed.avatar, &trailed.game, 2, withTrail, trailed.builder);
        poseTraveller(single.avatar, &single.game, 2, single.avatar.traveller.skeleton, &alone, 0.0f, single.builder);
        const std::string at = std::to_string(c.item) + " at " + std::to_string(c.sinceSwing);
        ASSERT_GE(withTrail.size(), alone.size()) << at;
        const std::size_t extra = withTrail.size() - alone.size();
        EXPECT_EQ(extra % 72, 0u) << at; // pairs of 36-vertex bars
        EXPECT_EQ(extra > 0, c.trail) << at;
        for (std::size_t j = 0; j < skeletonJointCount; ++j)
            EXPECT_EQ(trailed.avatar.traveller.skeleton.joints[j], single.avatar.traveller.skeleton.joints[j]) << at;
        if (c.trail) {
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
        const ItemPoints p = poseTraveller(fig.avatar, &fig.game, 1, fig.avatar.traveller.skeleton, &list, 0.0f, {});
        EXPECT_GT(vectorLength(p.tip - p.base), 0.05f) << item;
        // Both points lie near the -x hand.
        const Vec3 wrist = fig.avatar.traveller.skeleton.joints[11];
        EXPECT_LT(vectorLength(p.tip - wrist), 0.8f) << item;
        EXPECT_LT(vectorLength(p.base - wrist), 0.5f) << item;
        // Poses without a list give the same points.
        Figure again(item, 0.3f);
        const ItemPoints q = poseTraveller(again.avatar, &again.game, 1, again.avatar.traveller.skeleton, nullptr, 0.0f, {});
        EXPECT_NEAR(vectorLength(p.tip - q.tip), 0.0f, 1e-6f) << item;
    }
}

} // namespace
} // namespace talq
