/*
 * Checks the smoothing of one other Traveller and the figures that arrive or dissolve in points.
 * The tests of a remote figure build a record with walker, feed it through follow at chosen times
 * and read the outcome from remoteSmoothing(), which outlives the single calls. Because that cache
 * is shared by tests on one thread, these tests use different World numbers, so that one does not
 * carry on the motion of the one before. The last two tests leave the cache alone and drive the
 * own figure and the creator scene directly from a GameState.
 */
#include "traveller/OtherTravellers.h"

#include "traveller/Figure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace talq {
namespace {

RemoteTraveller walker(Vec3 at)
{
    RemoteTraveller r;
    r.world = 0;
    r.position = at;
    r.appearanceCode = 5868;
    r.movement = 1;
    return r;
}

// Starts the cache on r at time t (a restart) and returns the list it drew.
VertexList follow(const RemoteTraveller& r, float t)
{
    // The list is new on each call and holds this one draw, while the smoothing carries over in
    // the cache.
    VertexList out;
    addRemoteTraveller(out, r, t);
    return out;
}

std::size_t marked(const VertexList& list)
{
    std::size_t n = 0;
    // Counting from 128 up relies on unmarked materials staying below 128, since a mark adds 128.
    for (const Vertex& v : list)
        n += v.material >= 128.0f ? 1 : 0;
    return n;
}

TEST(OtherTravellers, TheCacheRestartsOnAnotherTravellerAPauseOrAJump)
{
    struct Case {
        const char* what;
        std::function<void(RemoteTraveller&, float&)> change;
        bool restarts;
    };
    const Case cases[] = {
        {"a small step", [](RemoteTraveller& r, float&) { r.position.z += 0.05f; }, false},
        {"another World", [](RemoteTraveller& r, float&) { r.world = 2; }, true},
        {"another look", [](RemoteTraveller& r, float&) { r.hairStyle = 3; }, true},
        {"time going back", [](RemoteTraveller&, float& t) { t -= 0.2f; }, true},
        {"a pause", [](RemoteTraveller&, float& t) { t += 0.26f; }, true},
        {"a jump", [](RemoteTraveller& r, float&) { r.position.x += 3.3f; }, true},
    };
    for (const Case& c : cases) {
        RemoteTraveller r = walker({1.0f, 0.0f, 1.0f});
        r.world = 5; // a World no earlier case left the cache in
        follow(r, 10.0f);
        follow(r, 10.05f);
        r.position.z += 0.1f;
        follow(r, 10.1f);
        // Without a blend above zero here, the zero looked for below would not prove a restart.
        ASSERT_GT(remoteSmoothing().proxy.walkBlend, 0.0f) << c.what;
        float t = 10.15f;
        c.change(r, t);
        follow(r, t);
        // A restart shows as a walkBlend of exactly zero. For the pause, time runs from 10.1 to
        // 10.15 + 0.26 = 10.41, a gap of 0.31.
        EXPECT_EQ(remoteSmoothing().proxy.walkBlend == 0.0f, c.restarts) << c.what;
    }
}

TEST(OtherTravellers, SmoothingFollowsTimeNotCalls)
{
    RemoteTraveller r = walker({0.0f, 0.0f, 0.0f});
    r.world = 4;
    follow(r, 1.0f);
    r.position.z = 0.2f;
    follow(r, 1.1f);
    // This has to be a copy, because the next call writes to the same proxy.
    const GameState before = remoteSmoothing().proxy;
    follow(r, 1.1f + 1e-6f); // the same record again
    const GameState& same = remoteSmoothing().proxy;
    EXPECT_EQ(same.walkBlend, before.walkBlend);
    EXPECT_EQ(same.stepPhase, before.stepPhase);
    EXPECT_EQ(same.lean, before.lean);

    // Standing still: the blend decays by e^(-14 dt) and the lean stays.
    r.movement = 0;
    const float walk = remoteSmoothing().proxy.walkBlend;
    // This is 0.05 after the last call, so the exponent is 14 * 0.05 = 0.7 and about half of the
    // blend remains.
    follow(r, 1.15f + 1e-6f);
    EXPECT_NEAR(remoteSmoothing().proxy.walkBlend, walk * std::exp(-0.7f), 1e-4f);
    EXPECT_EQ(remoteSmoothing().proxy.lean, before.lean);
}

TEST(OtherTravellers, StillWithTheMovingFlagWalksAtItsStepPhase)
{
    // A few steps, then the same moment reported as still with the moving flag set.
    RemoteTraveller r = walker({0.0f, 0.0f, 0.0f});
    r.world = 3;
    r.hairStyle = 2;
    follow(r, 20.0f);
    for (int i = 1; i <= 4; ++i) {
        r.position.z += 0.07f;
        follow(r, 20.0f + 0.05f * static_cast<float>(i));
    }
    r.movement = 0;
    r.moving = 1;
    const VertexList remote = follow(r, 20.2f);
    const GameState& state = remoteSmoothing().proxy;
    // Both values must be well above zero, or two figures that merely stand would also match.
    ASSERT_GT(state.walkBlend, 0.15f);
    ASSERT_GT(state.stepPhase, 0.1f);

    // The own figure of the same state walks (pose kind 1) at the step phase: the two match.
    TravellerAvatar avatar;
    avatar.traveller.hairStyle = r.hairStyle;
    avatar.traveller.hairColour = r.hairColour;
    MaterialiseCloud cloud;
    VertexList own;
    updateOwnMaterialise(cloud, own, avatar, state, false);
    // Equal sizes come first, as the loop reads both lists by one index and expects the same
    // vertex order.
    ASSERT_EQ(remote.size(), own.size());
    for (std::size_t i = 0; i < own.size(); ++i)
        ASSERT_LT(vectorLength(remote[i].position - own[i].position), 1e-5f) << i;
}

TEST(OtherTravellers, ArrivingTravellersMaterialiseAboveTheThreshold)
{
    struct Case {
        float arrival;
        bool cloud;
    };
    // 0.98 itself still gives the plain figure and 0.981 the cloud, so the limit is strict. A
    // negative time gives the cloud too.
    const Case cases[] = {{0.98f, false}, {0.981f, true}, {-1.0f, true}};
    for (const Case& c : cases) {
        RemoteTraveller r = walker({0.0f, 0.0f, 0.0f});
        r.world = 1;
        r.effectTime = c.arrival;
        VertexList out = follow(r, 50.0f + c.arrival);
        EXPECT_FALSE(out.empty()) << c.arrival;
        EXPECT_EQ(!remoteSmoothing().cloud.points.empty() &&
                      (remoteSmoothing().cloud.scattered || remoteSmoothing().cloud.built),
                  c.cloud)
            << c.arrival;
    }
}

TEST(OtherTravellers, OwnFigureDissolvesInPointsAndReturnsWhole)
{
    GameState game;
    game.wallet.appearanceCode = 5868;
    TravellerAvatar avatar;
    // The same cloud goes through all three calls, so the last one shows that a built cloud is
    // dropped again.
    MaterialiseCloud cloud;
    VertexList present;
    updateOwnMaterialise(cloud, present, avatar, game, true);
    ASSERT_GT(present.size(), 1000u);
    EXPECT_EQ(marked(present), present.size()); // all of the body, marked

    game.shatterTimer = 1.1f;
    VertexList dissolving;
    updateOwnMaterialise(cloud, dissolving, avatar, game, true);
    EXPECT_TRUE(cloud.built);
    EXPECT_FALSE(dissolving.empty());
    EXPECT_EQ(marked(dissolving), 0u); // only the points

    game.shatterTimer = 0.0f;
    VertexList back;
    updateOwnMaterialise(cloud, back, avatar, game, true);
    EXPECT_FALSE(cloud.built);
    EXPECT_EQ(back.size(), present.size());
}

TEST(OtherTravellers, CreatorSceneMotesStartFromTheirSeed)
{
    GameState game;
    game.wallet.appearanceCode = 5868;
    VertexList list;
    buildCreatorPreview(list, nullptr, game);
    const std::size_t moteVertices = 138 * 36;
    ASSERT_GT(list.size(), moteVertices);
    // The motes are appended last and are found from the end, 138 * 36 = 4968 vertices back. The
    // check above keeps this unsigned subtraction from wrapping.
    const std::size_t first = list.size() - moteVertices;
    Vec3 centre;
    float low = 1e9f, high = -1e9f;
    for (std::size_t i = first; i < first + 36; ++i) {
        centre += list[i].position / 36.0f;
        low = std::min(low, list[i].position.y);
        high = std::max(high, list[i].position.y);
    }
    EXPECT_NEAR(centre.x, -0.024184f, 1e-5f);
    EXPECT_NEAR(centre.y, 2.38426f, 1e-5f);
    EXPECT_NEAR(centre.z, 1.50428f, 1e-5f);
    EXPECT_NEAR((high - low) / 2.0f, 0.0107611f, 1e-6f);
    int gold = 0;
    for (std::size_t m = 0; m < 138; ++m) {
        // One vertex stands for its whole mote. Motes 0, 3, 6 up to 135 are gold, which makes 138
        // / 3 = 46.
        const std::uint32_t colour = list[first + m * 36].colour;
        EXPECT_EQ(colour, m % 3 == 0 ? 0xFCB656u : 0x67CFCFu) << m;
        gold += colour == 0xFCB656u ? 1 : 0;
    }
    EXPECT_EQ(gold, 46);
    // The figure stands on the pedestal, its materials marked.
    EXPECT_GE(list[0].material, 128.0f);
    EXPECT_GT(list[0].position.z, 1.0f);
}

} // namespace
} // namespace talq
