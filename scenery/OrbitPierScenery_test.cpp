#include "scenery/Scenery.h"

#include "gameplay/OrbitPier.h"
#include "scenery/OrbitPierDressing.h"
#include "scenery/SceneryInternal.h"
#include "scenery/SceneryTestWorlds.h"

#include <cmath>
#include <cstring>

namespace talq {
namespace {

using testing::countColour;
using testing::definitionFor;

// These repeat the colours used by the ride builder and must change together with them, or the
// searches below find nothing.
constexpr std::uint32_t chainColour = 0xecc273;
constexpr std::uint32_t lampColour = 0xffdf8e;
constexpr std::uint32_t deckColour = 0x083848;

class PierRides : public testing::SceneryTest {
protected:
    void SetUp() override
    {
        testing::SceneryTest::SetUp();
        game.world = World::OrbitPier;
    }

    ConstructDefinition& pier() { return definitionFor(World::OrbitPier); }

    // A straight 100 m track along +x taking 50 s, rows every 10 m.
    void installStraightTrack()
    {
        pier().track.clear();
        for (int i = 0; i <= 10; ++i) {
            // Each row holds position, forward, up, distance and time; 10 m every 5 s makes a
            // steady 2 m/s.
            pier().track.push_back({{10.0f * static_cast<float>(i), 2.0f, 0.0f},
                                    {1.0f, 0.0f, 0.0f},
                                    {0.0f, 1.0f, 0.0f},
                                    10.0f * static_cast<float>(i),
                                    5.0f * static_cast<float>(i)});
        }
    }

    // Ride models 0..6, each one triangle in its own colour 0x100 + k.
    void installModels()
    {
        // The builder reads its models from this same table, so the list is replaced in place and
        // must hold all seven in index order.
        auto& models = assetTable()[worldIndex(World::OrbitPier)].models;
        models.clear();
        for (std::uint32_t k = 0; k < 7; ++k) {
            models.push_back(testing::oneTriangle(0x100 + k));
        }
    }

    VertexList rides(bool throughPortal = false)
    {
        VertexList out;
        buildPierRides(out, game, camera, throughPortal);
        return out;
    }

    // Height of the drop ring's deck tube: its lowest vertex is 0.53 m below the seat level.
    static float deckLevel(const VertexList& out)
    {
        // If no deck vertex is found the result stays near 1e9, so a missing deck fails the height
        // checks.
        float low = 1e9f;
        for (const Vertex& v : out) {
            if (v.colour == deckColour) {
                low = std::min(low, v.position.y);
            }
        }
        return low + 0.53f;
    }

    // Origins of the placed copies of a one-triangle model (its first vertex).
    static std::vector<Vec3> placed(const VertexList& out, std::uint32_t colour)
    {
        std::vector<Vec3> origins;
        // The list is read one triangle at a time, which works because the output is a plain
        // triangle list.
        for (std::size_t i = 0; i + 2 < out.size(); i += 3) {
            if (out[i].colour == colour) {
                origins.push_back(out[i].position);
            }
        }
        return origins;
    }
};

TEST_F(PierRides, NeverFailsOnAnEmptyState)
{
    for (bool portal : {false, true}) {
        VertexList out = rides(portal);
        EXPECT_EQ(out.size() % 3, 0u);
        for (const Vertex& v : out) {
            ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
        }
    }
}

TEST_F(PierRides, ThroughThePortalTheRidesStandAtFixedClocks)
{
    game.rides.ride = 2;
    game.rides.rideClock = 12.0f;
    // An idle clock of 30 would put the drop ride at its end, so using it by mistake gives a
    // clearly different height. The portal's fixed clock of 4 less 1.65 s of boarding gives the
    // 2.35 expected below.
    game.rides.idleRideClocks = {30.0f, 30.0f, 30.0f, 30.0f};
    const float tower = pier().orbit.tower.y;
    EXPECT_NEAR(deckLevel(rides(true)), tower + rideHeightProfile(2.35f), 1e-4f);
    // The ride being ridden takes the own ride time; the idle clock is not used for it.
    EXPECT_NEAR(deckLevel(rides(false)), tower + rideHeightProfile(12.0f - 1.65f), 1e-4f);
}

TEST_F(PierRides, ClocksHoldTheStartAndEndPoses)
{
    const float tower = pier().orbit.tower.y;
    const struct {
        float clock;
        float tau;
    } cases[] = {{1.0f, 0.0f}, {1.65f, 0.0f}, {10.0f, 8.35f}, {22.0f + 1.66f, 22.0f}, {500.0f, 22.0f}};
    for (const auto& c : cases) {
        game.rides.idleRideClocks[2] = c.clock;
        EXPECT_NEAR(deckLevel(rides()), tower + rideHeightProfile(c.tau), 1e-4f) << c.clock;
    }
}

TEST_F(PierRides, CarsFollowAt369MetresAndWrapNearTheStart)
{
    installStraightTrack();
    installModels();
    camera.eye = {50.0f, 30.0f, -60.0f};
    camera.forward = normalise(Vec3{0.0f, -0.3f, 1.0f}); // sees the whole track
    // One second after boarding at 2 m/s.
    game.rides.idleRideClocks[0] = 1.65f + 1.0f;         // 2 m along the track
    const VertexList out = rides();
    const std::vector<Vec3> locomotive = placed(out, 0x100);
    const std::vector<Vec3> carriages = placed(out, 0x101);
    ASSERT_EQ(locomotive.size(), 1u);
    ASSERT_EQ(carriages.size(), 3u);
    EXPECT_NEAR(locomotive[0].x, 2.0f, 1e-4f);
    // The carriages lie at -1.69, -5.38 and -9.07, wrapped onto the end of the 100 m circuit.
    EXPECT_NEAR(carriages[0].x, 100.0f - 1.69f, 1e-3f);
    EXPECT_NEAR(carriages[1].x, 100.0f - 5.38f, 1e-3f);
    EXPECT_NEAR(carriages[2].x, 100.0f - 9.07f, 1e-3f);
}

TEST_F(PierRides, ChainsAndLampsStayWhenTheChairsAreCulled)
{
    installModels();
    const Vec3 swings = pier().orbit.swings;
    // Standing 30 m off on the z axis lets the same eye see all chairs or none just by turning
    // round.
    camera.eye = swings + Vec3{0.0f, 3.0f, -30.0f};
    camera.forward = {0.0f, 0.0f, 1.0f};
    VertexList facing = rides();
    EXPECT_EQ(placed(facing, 0x106).size(), 16u);
    camera.forward = {0.0f, 0.0f, -1.0f}; // every chair is more than 4 m behind the eye
    VertexList away = rides();
    EXPECT_EQ(placed(away, 0x106).size(), 0u);
    for (const VertexList* out : {&facing, &away}) {
        // Sixteen chairs with two chains each; an open five-sided tube takes ten triangles, or 30
        // vertices.
        EXPECT_EQ(countColour(*out, chainColour), 16u * 2u * 30u);
        // Each chain has six lamps. A lamp is also 30 vertices, as its two cones need only one
        // triangle per side.
        EXPECT_EQ(countColour(*out, lampColour), 16u * 2u * 6u * 30u);
    }
}

TEST_F(PierRides, TheWheelKeepsItsLooserCullingMargin)
{
    installModels();
    const Vec3 hub = pier().orbit.wheel;
    camera.forward = {0.0f, 0.0f, 1.0f};
    const struct {
        // The eye looks along +z from beyond the hub, so the hub lies exactly this far behind it;
        // 16 and 18 straddle the wheel's 17 m limit.
        float behind;
        std::size_t wheels;
    } cases[] = {{16.0f, 1}, {18.0f, 0}};
    for (const auto& c : cases) {
        camera.eye = hub + Vec3{0.0f, 0.0f, c.behind};
        EXPECT_EQ(placed(rides(), 0x102).size(), c.wheels) << c.behind;
    }
}

TEST_F(PierRides, SameInputsGiveTheSameVertices)
{
    installStraightTrack();
    installModels();
    game.totalTime = 123.4f;
    game.rides.idleRideClocks = {9.0f, 14.0f, 3.0f, 17.0f};
    const VertexList a = rides();
    const VertexList b = rides();
    ASSERT_EQ(a.size(), b.size());
    // Comparing bytes demands exact equality, including the firework sparks, whose random seeds
    // come from the time alone.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(Vertex)), 0);
}

class PierDressing : public testing::SceneryTest {
protected:
    VertexList dressing(float t, float trainDistance = 0.0f)
    {
        VertexList out;
        buildPierDressing(out, camera, t, trainDistance);
        return out;
    }

    VertexList dressingArms(float t = 0.0f)
    {
        VertexList out;
        buildPierArms(out, camera, t);
        return out;
    }
};

TEST_F(PierDressing, AtTimeZeroShowsZeroAndOneBurstAndShowTwoWaits)
{
    camera.eye = {0.0f, 1.6f, -40.0f};
    const VertexList out = dressing(0.0f);
    // Show 0 at age 0: every spark at full fade, its trail and star in the show colour.
    EXPECT_EQ(countColour(out, 0x63dfff), 68u * (36u + 24u));
    // Show 1 is 2.5 s in, so its trails are dimmed to other colours and only the stars are sure to
    // keep the full one. Show 2 is at 5 s, past the 3 s a burst lasts.
    EXPECT_GE(countColour(out, 0xffb55e), 68u * 24u);
    EXPECT_EQ(countColour(out, 0xff728a), 0u);
}

TEST_F(PierDressing, AttendantsAppearBetweenTheNearAndFarLimits)
{
    const Vec3 spot = parkPoint(-12.0f, 0.0f, -47.0f);
    // The first attendant's body height at time zero, where the bob is nil. With the eye level
    // with it, the offset along z is the whole distance.
    const float y = 1.18f + 0.063f * std::sin(0.0f);
    const struct {
        float distance;
        // The values lie on either side of the limits at 0.95 m and 32 m, with two ordinary
        // distances between them.
        bool drawn;
    } cases[] = {{0.9f, false}, {3.0f, true}, {9.0f, true}, {31.0f, true}, {33.0f, false}};
    for (const auto& c : cases) {
        camera.eye = {spot.x, y, spot.z - c.distance};
        camera.forward = {0.0f, 0.0f, 1.0f};
        std::size_t bodies = 0;
        for (const Vertex& v : dressing(0.0f)) {
            // The 3 m radius keeps the other attendants, which use the same colours, out of the
            // count.
            bodies += v.colour == 0xf2bb59 && vectorLength(v.position - spot) < 3.0f ? 1 : 0;
        }
        EXPECT_EQ(bodies > 0, c.drawn) << c.distance;
    }
}

TEST_F(PierDressing, TheRightHandWavesOnlyNearTheEye)
{
    const Vec3 spot = parkPoint(-12.0f, 0.0f, -47.0f);
    camera.forward = {0.0f, 0.0f, 1.0f};
    auto highestHand = [&](float distance) {
        camera.eye = {spot.x, 1.18f, spot.z - distance};
        float top = -1e9f;
        for (const Vertex& v : dressing(0.0f)) {
            // Both hands match this colour, but the resting one stays lower, so the maximum
            // follows the waving hand. At 9 m the attendant also turns to face the park, which
            // moves the hands sideways but not up.
            if (v.colour == 0xffebc9 && std::fabs(v.position.x - spot.x) < 2.0f &&
                std::fabs(v.position.z - spot.z) < 2.0f) {
                top = std::max(top, v.position.y);
            }
        }
        return top;
    };
    // At 3 m the wave weight is smoothstep(0.625), raising the hand by 0.56 x 0.68 m.
    const float omega = smoothstep01(0.625f);
    EXPECT_NEAR(highestHand(3.0f) - highestHand(9.0f), 0.56f * omega, 0.02f);
}

TEST_F(PierDressing, ThePassingTrainLiftsTheMiddleJets)
{
    // Jet 15 reaches its height D at the end of its curve, 0.82 m across from its base.
    const float h = 44.0f * 15.0f / 29.0f - 22.0f;
    // The tip is the base plus the full drift of (0.18, -0.8) in park coordinates.
    const Vec3 top = parkPoint(h + 0.18f, -0.39f, -10.2f - 0.8f);
    auto highest = [&](float trainDistance) {
        float y = -1e9f;
        for (const Vertex& v : dressing(5.0f, trainDistance)) {
            // Jets are about 1.5 m apart, so a radius of 0.3 m picks out this one. Jet 15 is not a
            // multiple of four and therefore has the blue colour.
            if (v.colour == 0x55bccd && std::hypot(v.position.x - top.x, v.position.z - top.z) < 0.3f) {
                y = std::max(y, v.position.y);
            }
        }
        return y;
    };
    const float wave = std::sin(1.72f * 5.0f + 0.22f * h);
    const float quiet = 0.79f + 1.49f * wave * wave;
    // With the train at 386 only h = 0.76 is left inside the fabs, so the lift is almost its full
    // 4.12 m, about 4.11.
    const float lift = 4.12f * smoothstep01(1.0f - std::fabs(0.036f * h));
    // At 2000 m the train is far outside the lift's range of about 28 m, so only the wave remains.
    EXPECT_NEAR(highest(2000.0f), top.y + quiet, 0.02f);
    EXPECT_NEAR(highest(386.0f), top.y + quiet + lift, 0.02f);
}

TEST_F(PierDressing, TrackLightsAndStationRingsHaveTheirCounts)
{
    ConstructDefinition& pier = definitionFor(World::OrbitPier);
    pier.track = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.0f, 0.0f}, {{80, 0, 0}, {1, 0, 0}, {0, 1, 0}, 80.0f, 20.0f}};
    for (int n = 0; n < 5; ++n) {
        pier.sites.push_back({"station", {static_cast<float>(n), 0.0f, 0.0f}});
    }
    const VertexList out = dressing(3.0f);
    // There are 42 lights on each side of the track, each a 24-vertex panel.
    EXPECT_EQ(countColour(out, 0xffb54a), 42u * 2u * 24u);
    // Four stations have three arcs each, made of 22 segments with two triangles apiece.
    EXPECT_EQ(countColour(out, 0xffdf85), 4u * 3u * 22u * 6u); // the fifth site is no station
    // Every light sits 1.17 m to one side of the rail line.
    for (const Vertex& v : out) {
        if (v.colour == 0xffb54a) {
            // The tolerance leaves room for the panel's own size of 0.12 around its centre.
            ASSERT_NEAR(std::fabs(v.position.z), 1.17f, 0.13f);
        }
    }
}

TEST_F(PierDressing, FountainAndClockFollowTheView)
{
    camera.eye = {0.0f, 1.6f, 0.0f};
    camera.forward = normalise(parkPoint(8.0f, 4.0f, 22.0f) - camera.eye);
    // Twelve jets carry four drops each, and every drop is one panel.
    EXPECT_EQ(countColour(dressingArms(), 0xb3ffff), 12u * 4u * 24u);
    camera.forward = -camera.forward; // the fountain lies about 22 m behind the eye
    EXPECT_EQ(countColour(dressingArms(), 0xb3ffff), 0u);
}

TEST_F(PierDressing, AStraightDownCameraGivesFiniteStars)
{
    // Looking straight down is the delicate case for view axes, because forward is then parallel
    // to the world's up direction and their cross product vanishes.
    camera.pitch = -1.5707964f;
    camera.eye = {0.0f, 60.0f, 0.0f};
    // At time 1 show 0 is one second into its burst, so its star panels can put those axes to use.
    VertexList out = dressing(1.0f);
    buildPierArms(out, camera, 1.0f);
    ASSERT_FALSE(out.empty());
    for (const Vertex& v : out) {
        ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
    }
}

} // namespace
} // namespace talq
