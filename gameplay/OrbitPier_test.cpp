/*
 * Checks the rides against a simple pier whose coaster runs straight at a steady 5 m/s, so
 * expected distances can be worked out by hand. The profile tests call the pure curves directly;
 * the fixture tests install the pier, then drive boarding, clocks and camera through one
 * GameState. Sounds are collected in order through the state's playSound hook and serve as marks
 * on the ride's timeline. Time passes only when a test calls updateRide, through ride() or
 * directly, or sets rideClock itself.
 */
#include "gameplay/OrbitPier.h"

#include "constructs/Tables.h"

#include "gameplay/TestWorlds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace talq;
using namespace talq::testing;

namespace {

// A straight 60 m track along +x ridden in 12 s, and the four stations.
ConstructDefinition pierFixture()
{
    ConstructDefinition def;
    def.bounds = 120;
    // Rows lie 10 m and 2 s apart, so halfway values are easy to see: 3 s is 15 m.
    for (int i = 0; i <= 6; ++i) {
        TrackPoint row;
        row.position = {10.0f * static_cast<float>(i), 5.0f, 0.0f};
        row.tangent = {1.0f, 0.0f, 0.0f};
        row.up = {0.0f, 1.0f, 0.0f};
        row.distance = 10.0f * static_cast<float>(i);
        row.time = 2.0f * static_cast<float>(i);
        def.track.push_back(row);
    }
    // The order matters: a site's place in the list is its station and ride number, so the last
    // one is ride 3.
    def.sites = {{"Moon Loop", {0.0f, 0.0f, 40.0f}},
                 {"Sun Wheel", {-40.0f, 0.0f, 0.0f}},
                 {"Rocket Drop", {40.0f, 0.0f, 0.0f}},
                 {"Tide Swings", {0.0f, 0.0f, -40.0f}}};
    return def;
}

struct PierTest : ::testing::Test {
    // A member initialiser, so the pier is installed before SetUp and the test bodies look it up
    // with definitionOf.
    InstalledWorld installed{World::OrbitPier, pierFixture()};
    GameState game;
    StepInput input;
    std::vector<Sound> sounds;

    void SetUp() override
    {
        game.world = World::OrbitPier;
        game.playSound = [this](Sound s) { sounds.push_back(s); };
    }

    // Steps the ride clock in substeps of 1/120 s for the given seconds.
    void ride(float seconds)
    {
        // Rounded, not truncated, since a product such as 0.05 * 120 may come out just below 6 and
        // lose a substep.
        const int steps = static_cast<int>(std::lround(seconds * 120.0f));
        for (int i = 0; i < steps; ++i) {
            updateRide(game, 1.0f / 120.0f, input);
        }
    }
};

TEST(RideProfiles, TheDropTowerHeightIsContinuous)
{
    const std::pair<float, float> knots[] = {{0.0f, 1.6f},   {7.5f, 41.2f},  {9.15f, 41.2f}, {11.35f, 4.4f},
                                             {15.7f, 25.8f}, {16.6f, 25.8f}, {18.5f, 3.6f},  {22.0f, 1.6f}};
    for (const auto& [t, h] : knots) {
        EXPECT_NEAR(rideHeightProfile(t), h, 1e-4f) << t;
        // One millisecond earlier the previous piece is in use, so a mismatch between neighbouring
        // pieces would show as a jump. The tolerance leaves room for the real movement in that
        // time.
        EXPECT_NEAR(rideHeightProfile(t - 1e-3f), h, 0.05f) << t;
    }
}

TEST(RideProfiles, EaseIsSymmetricAndPinnedAtTheEnds)
{
    for (float ramp : {0.105f, 0.18f, 0.21f}) {
        EXPECT_FLOAT_EQ(easeProfile(0.0f, ramp), 0.0f);
        // The middle is fixed at 0.5 whatever the ramp, because the second half mirrors the first.
        EXPECT_FLOAT_EQ(easeProfile(0.5f, ramp), 0.5f);
        EXPECT_FLOAT_EQ(easeProfile(1.0f, ramp), 1.0f);
        EXPECT_FLOAT_EQ(easeProfile(-2.0f, ramp), 0.0f);
        for (float x : {0.05f, 0.2f, 0.37f}) {
            EXPECT_NEAR(easeProfile(1.0f - x, ramp), 1.0f - easeProfile(x, ramp), 1e-5f);
        }
        // Continuous where the ramp meets the straight part.
        EXPECT_NEAR(easeProfile(ramp - 1e-4f, ramp), easeProfile(ramp + 1e-4f, ramp), 1e-3f);
    }
}

TEST_F(PierTest, TrackLookupsClampAndWrap)
{
    const ConstructDefinition& def = definitionOf(World::OrbitPier);
    EXPECT_FLOAT_EQ(trackValueAt(def, -1.0f), 0.0f);
    EXPECT_FLOAT_EQ(trackValueAt(def, 3.0f), 15.0f);
    EXPECT_FLOAT_EQ(trackValueAt(def, 99.0f), 60.0f);
    EXPECT_EQ(findTrackRow(def, 35.0f, 0), 3);
    // A value equal to a row's own time belongs to that row, here the one at 4 s.
    EXPECT_EQ(findTrackRow(def, 4.0f, 1), 2);
    // Past the end the answer is 5, not the last row 6, so that a next row exists.
    EXPECT_EQ(findTrackRow(def, 100.0f, 0), 5);
    EXPECT_NEAR(sampleTrack(def, -5.0f).position.x, 55.0f, 1e-4f);
    EXPECT_NEAR(sampleTrack(def, 65.0f).position.x, 5.0f, 1e-4f);
    EXPECT_FLOAT_EQ(rideLength(def, 0), 12.0f);
    EXPECT_FLOAT_EQ(rideLength(def, 2), 22.0f);
}

TEST_F(PierTest, StationsAndGates)
{
    // 2.6 m from the station at z = -40, inside the 2.7 m circle; the next position is 2.8 m away
    // and outside.
    game.position = {0.0f, 0.0f, -37.4f};
    EXPECT_EQ(pierStationAt(game), 3);
    game.position = {0.0f, 0.0f, -37.2f};
    EXPECT_EQ(pierStationAt(game), -1);
    const InteractionTarget gate = rideGateTarget(3);
    // The pad direction (2, 0, -7) has length sqrt(53), so s scales it to the 1.92 m offset.
    const float s = 1.92f / std::sqrt(53.0f);
    EXPECT_EQ(gate.kind, TargetKind::RideGate);
    EXPECT_NEAR(gate.position.x, 2.0f * s, 1e-5f);
    EXPECT_NEAR(gate.position.y, 1.19f, 1e-5f);
    EXPECT_NEAR(gate.position.z, -40.0f - 7.0f * s, 1e-5f);
    EXPECT_NEAR(gate.facing.x, -2.0f / std::sqrt(53.0f), 1e-5f);
}

TEST_F(PierTest, ARideRunsItsTimelineAndReturnsTheTravellerWhereHeBoarded)
{
    // About 1.41 m from the second site, which makes this ride 1.
    game.position = {-39.0f, 0.0f, 1.0f};
    const Vec3 spot = game.position;
    ASSERT_TRUE(boardRide(game));
    EXPECT_EQ(game.rides.ride, 1);
    EXPECT_EQ(sounds, std::vector<Sound>{Sound::Deposit});
    // Stops just short of the 1.32 s mark, so only the boarding sound has been heard; the next
    // 0.05 s crosses it.
    ride(1.3f);
    EXPECT_EQ(sounds.size(), 1u);
    ride(0.05f);
    EXPECT_EQ(sounds.back(), Sound::Prime);
    // Brings the clock to 34.67 s, just past 34.65. He is still seated for the leaving time, and
    // the next 1.35 s pass the 36 s total.
    ride(33.32f); // the motion ends at 1.65 + 33 s
    EXPECT_EQ(sounds.back(), Sound::Land);
    EXPECT_EQ(game.rides.ride, 1);
    ride(1.35f);
    EXPECT_EQ(game.rides.ride, -1);
    EXPECT_EQ(sounds.back(), Sound::Chime);
    EXPECT_EQ(game.position, spot);
    EXPECT_LT(game.rides.idleRideClocks[1], 0.05f); // restarted when he left, cycling since
}

TEST_F(PierTest, IdleRidesKeepCyclingAndWrap)
{
    game.rides.idleRideClocks = {0.0f, 0.0f, 0.0f, 0.0f};
    // A single large step to 27.64 s, just under the drop tower's limit of 27.65. The following
    // 0.02 s passes it, and the clock restarts at exactly 0 without carrying over the excess.
    updateRide(game, 22.0f + 1.65f + 4.0f - 0.01f, input);
    EXPECT_NEAR(game.rides.idleRideClocks[2], 27.64f, 1e-3f);
    updateRide(game, 0.02f, input);
    EXPECT_FLOAT_EQ(game.rides.idleRideClocks[2], 0.0f);      // past L + 5.65
    EXPECT_NEAR(game.rides.idleRideClocks[3], 27.66f, 1e-3f); // 24 + 5.65 is later
}

TEST_F(PierTest, JoiningTakesTheOtherSeatAndTheSameClock)
{
    game.online = true;
    RemoteTraveller other;
    other.world = static_cast<std::int32_t>(World::OrbitPier);
    other.rideIndex = 0;
    other.rideRole = 0;
    other.rideProgress = 5.0f;
    game.remoteTravellers.push_back(other);
    // 2 m from the first site, so he boards the coaster the other Traveller is on.
    game.position = {0.0f, 0.0f, 38.0f};
    ASSERT_TRUE(boardRide(game));
    EXPECT_EQ(game.rides.rideSeat, 1);
    EXPECT_FLOAT_EQ(game.rides.rideClock, 5.0f);
    // Motion time 3.35 s: the front seat is at 16.75 m, this one trails by 3.69 m.
    const Camera camera = rideCamera(game);
    EXPECT_NEAR(camera.eye.x, 16.75f - 3.69f + 0.545f, 1e-3f);
    EXPECT_NEAR(camera.eye.y, 5.0f + 2.4f, 1e-4f);
}

// Online, a Traveller boarding a car another Traveller rides takes the other seat and that ride's
// clock; anyone riding elsewhere, or offline, leaves the front seat and a fresh clock.
TEST_F(PierTest, TheSeatIsTheOneTheOtherRiderOfTheSameCarLeaves)
{
    const struct {
        const char* name;
        bool online;
        World otherWorld;
        std::int32_t otherRide;
        std::int32_t otherRole;
        std::int32_t seat;
        float clock;
    } cases[] = {
        {"front seat taken", true, World::OrbitPier, 0, 0, 1, 5.0f},
        {"back seat taken", true, World::OrbitPier, 0, 1, 0, 5.0f},
        {"other car", true, World::OrbitPier, 2, 0, 0, 0.0f},
        {"not riding", true, World::OrbitPier, -1, 0, 0, 0.0f},
        {"other World", true, World::Timberfall, 0, 0, 0, 0.0f},
        {"offline", false, World::OrbitPier, 0, 0, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state also empties the list of remote Travellers; otherwise the first case's
        // rider would be found again in later ones. It drops the sound hook as well, so no sounds
        // are checked here.
        game = GameState{};
        game.world = World::OrbitPier;
        game.online = c.online;
        RemoteTraveller other;
        other.world = static_cast<std::int32_t>(c.otherWorld);
        other.rideIndex = c.otherRide;
        other.rideRole = c.otherRole;
        other.rideProgress = 5.0f;
        game.remoteTravellers.push_back(other);
        game.position = {0.0f, 0.0f, 38.0f};
        ASSERT_TRUE(boardRide(game));
        EXPECT_EQ(game.rides.ride, 0);
        EXPECT_EQ(game.rides.rideSeat, c.seat);
        EXPECT_FLOAT_EQ(game.rides.rideClock, c.clock);
    }
}

TEST_F(PierTest, RideCameraLooksAlongTheSeatWithThePitchOffset)
{
    game.position = {0.0f, 0.0f, 38.0f};
    ASSERT_TRUE(boardRide(game));
    game.rides.rideClock = 1.65f; // the motion starts: 2.5 m/s over the first 0.05 s
    const Camera camera = rideCamera(game);
    EXPECT_NEAR(camera.yaw, 1.5707963f, 1e-4f);
    EXPECT_NEAR(camera.pitch, -0.12f, 1e-4f);
    // The window reaches back before the start, where the distance stays 0, so only 0.25 m in 0.1
    // s is counted.
    EXPECT_NEAR(rideSpeed(game), 2.5f, 1e-4f);
    EXPECT_NEAR(camera.viewAngle, 1.23f + 0.16f * 2.5f / 30.0f, 1e-5f);
    EXPECT_NEAR(camera.right.z, -1.0f, 1e-4f); // looking along +x, right is -z
    // The position dates from boarding at clock 0, yet still matches, because the motion time is 0
    // there and at 1.65 s alike.
    EXPECT_NEAR(game.position.y, camera.eye.y - 1.57f, 1e-4f);
}

TEST_F(PierTest, SeatPosesFollowTheirRides)
{
    const ConstructDefinition& def = definitionOf(World::OrbitPier);
    const SeatPose cabin = sunWheelCabinPose(def, 0.0f);
    EXPECT_NEAR(cabin.position.y, def.orbit.wheel.y - def.orbit.wheelRadius, 1e-4f);
    // The forward constant is slightly longer than one, so normalising turns its 0.6152 into
    // 0.6100.
    EXPECT_NEAR(cabin.forward.x, 0.6100f, 1e-4f);
    const SeatPose tower = dropTowerSeatPose(def, 7.5f, 0);
    // 7.5 s is the end of the first climb, where the seat is at the top.
    EXPECT_NEAR(tower.position.y, 41.2f, 1e-4f);
    EXPECT_NEAR(std::hypot(tower.position.x - def.orbit.tower.x, tower.position.z - def.orbit.tower.z), 3.57f, 1e-3f);
    const SeatPose swing = swingRideSeatPose(def, 0.0f, 0);
    EXPECT_NEAR(swing.position.y, 9.0f - 6.93f, 1e-4f); // at rest the chair hangs straight down
    EXPECT_NEAR(vectorLength(swing.up), 1.0f, 1e-5f);
}

TEST_F(PierTest, BoardingIsRefusedAwayFromAStation)
{
    game.position = {10.0f, 0.0f, 10.0f};
    EXPECT_FALSE(boardRide(game));
    // Back within reach of a station, so the shatter timer alone must cause this refusal.
    game.position = {0.0f, 0.0f, 38.0f};
    game.shatterTimer = 0.5f;
    EXPECT_FALSE(boardRide(game));
    // Neither refusal may leave him registered on a ride.
    EXPECT_EQ(game.rides.ride, -1);
}

} // namespace
