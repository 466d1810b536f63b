/*
 * Carries the own Traveller through a ride: a completed hold on a station's pad leads to
 * boardRide, updateRide then advances the ride clock and keeps him at the seat, and leaveRide
 * returns him to where he boarded. Seat poses are computed from the ride time and seat number, so
 * position, camera and speed all follow from the ride state in GameState, and no pose is stored.
 * The rides he is not on run on idle clocks of their own. The rules table at the end connects
 * these functions to the World's step.
 */
#include "gameplay/OrbitPier.h"

#include "constructs/Tables.h"
#include "gameplay/Glove.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/GameplayInternal.h"
#include "gameplay/Step.h"
#include "gameplay/Vehicles.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

constexpr float eyeHeight = 1.57f;

const ConstructDefinition& pier() { return definitionOf(World::OrbitPier); }

float column(const TrackPoint& row, std::int32_t c) { return c == 0 ? row.distance : row.time; }

Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

// The floor on the divisor turns a zero vector into zero instead of dividing by zero. Vectors
// shorter than 0.00001 therefore do not come out at unit length.
Vec3 unitOrTiny(Vec3 v) { return v / std::max(vectorLength(v), 0.00001f); }

// Seat frame and camera numbers of the ridden ride.
struct SeatView {
    Vec3 eye;
    Vec3 forward;
    Vec3 up;
    // In radians and added to the rider's own look pitch; negative looks down.
    float pitchOffset = 0.0f;
    // The wheel and the swings keep this value; the coaster and the drop tower widen it with
    // speed.
    float viewAngle = 1.23f;
};

SeatView seatView(const GameState& game)
{
    const ConstructDefinition& def = pier();
    const float t = rideTime(game, game.rides.ride);
    const auto seat = game.rides.rideSeat;
    SeatView view;
    switch (game.rides.ride) {
    case 0: {
        // Each seat trails the one before by 3.69 m of track. At the start seat 1 has a negative
        // distance, which sampleTrack wraps to the end of the loop.
        const SeatPose frame = sampleTrack(def, trackValueAt(def, t) - 3.69f * static_cast<float>(seat));
        view.eye = frame.position + frame.up * 2.4f + frame.forward * 0.545f;
        view.forward = frame.forward;
        view.up = frame.up;
        // Grows from 1.23 at rest to 1.39 at 30 m/s and above; 15 m/s gives 1.31.
        view.viewAngle = 1.23f + 0.16f * saturate(rideSpeed(game) / 30.0f);
        view.pitchOffset = -0.12f;
        break;
    }
    case 1: {
        // The seat number gives the starting place, a sixteenth of a turn apart, and the eased
        // time adds one full turn over 33 s.
        const SeatPose frame = sunWheelCabinPose(def, static_cast<float>(seat) * fullTurn / 16.0f +
                                                          fullTurn * easeProfile(t / 33.0f, 0.105f));
        view.eye = frame.position + frame.up * 0.57f + frame.forward * 0.08f;
        view.forward = frame.forward;
        view.up = frame.up;
        // Looks further down the higher the cabin is: -0.07 up to an eye height of 4 m, -0.26 from
        // 27 m.
        view.pitchOffset = -0.07f - 0.19f * saturate((view.eye.y - 4.0f) / 23.0f);
        break;
    }
    case 2: {
        const SeatPose frame = dropTowerSeatPose(def, t, seat);
        view.eye = frame.position + frame.up * 1.13f + frame.forward * 0.08f;
        view.forward = frame.forward;
        view.up = frame.up;
        // The same idea over a taller range: -0.09 up to 3 m, -0.53 from 41 m.
        view.pitchOffset = -0.09f - 0.44f * saturate((view.eye.y - 3.0f) / 38.0f);
        view.viewAngle = 1.23f + 0.13f * saturate(rideSpeed(game) / 28.0f);
        break;
    }
    default: {
        const SeatPose frame = swingRideSeatPose(def, t, seat);
        view.eye = frame.position + frame.up * 1.17f + frame.forward * 0.12f;
        // Mixes the chair's up with the world's, so the view leans only about half as far as the
        // chair.
        view.up = unitOrTiny(frame.up * 0.53f + Vec3{0.0f, 0.47f, 0.0f});
        // Subtracting this cross product turns the view to the rider's right, which is away from
        // the carousel's middle, by about 35 degrees at rest (tangent 0.69).
        view.forward = unitOrTiny(frame.forward - cross(frame.forward, view.up) * 0.69f);
        view.pitchOffset = -0.066f;
        break;
    }
    }
    return view;
}

// The stored position is at the feet, so the eye height is taken off the camera's eye. The ride,
// seat and clock must already be set, since the camera is worked out from them.
void placeAtSeat(GameState& game) { game.position = rideCamera(game).eye - Vec3{0.0f, eyeHeight, 0.0f}; }

// True in just the one step that reaches the mark: landing on it counts, starting on it does not,
// so a sound tied to a mark is not repeated as the clock moves on.
bool passed(float before, float after, float mark) { return before < mark && after >= mark; }

} // namespace

float rideLength(const ConstructDefinition& def, std::int32_t ride)
{
    switch (ride) {
    case 0: return def.track.empty() ? 0.0f : def.track.back().time;
    case 1: return 33.0f;
    case 2: return 22.0f;
    default: return 24.0f;
    }
}

// Needs rows that rise in the chosen column. The result stops at the second last row, so a
// following row is there to interpolate towards. With rows every 10 m up to 60, a value of 35
// narrows 0..6 to 3..6 and then 3..4, giving row 3; 100 gives row 5.
std::int32_t findTrackRow(const ConstructDefinition& def, float value, std::int32_t c)
{
    std::int32_t lo = 0;
    std::int32_t hi = static_cast<std::int32_t>(def.track.size()) - 1;
    while (hi > lo + 1) {
        const std::int32_t mid = (lo + hi) / 2;
        if (value >= column(def.track[static_cast<std::size_t>(mid)], c)) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return std::max(lo, 0);
}

float trackValueAt(const ConstructDefinition& def, float time)
{
    const auto& track = def.track;
    // The empty test comes first because back() needs at least one row.
    if (track.empty() || time <= 0.0f) {
        return 0.0f;
    }
    if (time >= track.back().time) {
        return track.back().distance;
    }
    const auto i = static_cast<std::size_t>(findTrackRow(def, time, 1));
    const std::size_t j = std::min(i + 1, track.size() - 1);
    const float span = track[j].time - track[i].time;
    // Two rows with the same time would divide by zero, so the earlier one is used as it stands.
    const float g = span > 0.0f ? saturate((time - track[i].time) / span) : 0.0f;
    return track[i].distance + (track[j].distance - track[i].distance) * g;
}

SeatPose sampleTrack(const ConstructDefinition& def, float distance)
{
    const auto& track = def.track;
    if (track.empty()) {
        return {{}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}};
    }
    const float length = track.back().distance;
    if (length > 0.0f) {
        // fmod keeps the sign of its first argument, so a negative remainder is moved up by one
        // length: on a 60 m track -5 becomes 55, and 65 becomes 5.
        distance = std::fmod(distance, length);
        if (distance < 0.0f) {
            distance += length;
        }
    }
    const auto i = static_cast<std::size_t>(findTrackRow(def, distance, 0));
    const std::size_t j = std::min(i + 1, track.size() - 1);
    const float span = track[j].distance - track[i].distance;
    const float g = span > 0.0f ? saturate((distance - track[i].distance) / span) : 0.0f;
    SeatPose pose;
    pose.position = lerp(track[i].position, track[j].position, g);
    // A blend of two unit tangents is shorter than one wherever the track bends, so it is scaled
    // back to unit length.
    pose.forward = unitOrTiny(lerp(track[i].tangent, track[j].tangent, g));
    const Vec3 up = lerp(track[i].up, track[j].up, g);
    // Forward and up are blended separately and may no longer be square to each other. Removing
    // the part of up that lies along forward restores the right angle.
    pose.up = unitOrTiny(up - pose.forward * dot(up, pose.forward));
    return pose;
}

// Works on the distance to the nearer end and mirrors the result for the second half. Inside the
// ramp the curve leaves the end with zero slope and meets the straight part with equal value (ramp
// / 2) and slope (1). The division makes the whole run from 0 to 1. With ramp 0.2 and x 0.1, u is
// 0.5 and c is 0.01875, giving 0.0234; x 0.9 gives 0.9766. The ramp must be above 0 and at most
// 0.5.
float easeProfile(float x, float ramp)
{
    const float a = saturate(x);
    float c = std::min(a, 1.0f - a);
    if (c < ramp) {
        const float u = c / ramp;
        c = ramp * u * u * u * (1.0f - u / 2.0f);
    } else {
        c = c - ramp / 2.0f;
    }
    c = c / (1.0f - ramp);
    return a > 0.5f ? 1.0f - c : c;
}

// Each piece has to start at the height where the one before ended, or the seat would jump: 1.6 up
// to 41.2, down to 4.4, up to 25.8, down to 3.6 and back to 1.6.
float rideHeightProfile(float t)
{
    if (t < 7.5f) {
        return 1.6f + 39.6f * easeProfile(t / 7.5f, 0.18f);
    }
    if (t < 9.15f) {
        return 41.2f;
    }
    if (t < 11.35f) {
        const float x = saturate((t - 9.15f) / 2.2f);
        // The polynomial runs from 0 to 1 with zero slope at both ends and is steepest at x = 2/3,
        // so the fall starts softly, builds up and brakes late. At x = 0.5 it is 0.3125, a height
        // of 29.7.
        return 41.2f - 36.8f * (4.0f - 3.0f * x) * x * x * x;
    }
    if (t < 15.7f) {
        return 4.4f + 21.4f * smoothstep01((t - 11.35f) / 4.35f);
    }
    if (t < 16.6f) {
        return 25.8f;
    }
    if (t < 18.5f) {
        const float x = saturate((t - 16.6f) / 1.9f);
        return 25.8f - 22.2f * (4.0f - 3.0f * x) * x * x * x;
    }
    return 3.6f - 2.0f * smoothstep01((t - 18.5f) / 3.5f);
}

SeatPose sunWheelCabinPose(const ConstructDefinition& def, float angle)
{
    const float r = def.orbit.wheelRadius;
    SeatPose pose;
    // Angle 0 is the lowest point and pi the highest. The equal and opposite x and z parts stand
    // the wheel on a diagonal, and the forward below stays fixed, so cabins do not turn over with
    // it.
    pose.position = def.orbit.wheel + Vec3{0.7071f * std::sin(angle), -std::cos(angle), -0.7071f * std::sin(angle)} * r;
    pose.forward = normalise(Vec3{0.615183f, 0.0f, -0.799031f});
    pose.up = {0.0f, 1.0f, 0.0f};
    return pose;
}

SeatPose dropTowerSeatPose(const ConstructDefinition& def, float time, std::int32_t seat)
{
    // Twelve seats stand 30 degrees apart and face straight outwards; time changes only their
    // height.
    const float b = static_cast<float>(seat) * fullTurn / 12.0f - 2.69f;
    const Vec3 out{0.7071f * (std::sin(b) + std::cos(b)), 0.0f, 0.7071f * (std::sin(b) - std::cos(b))};
    return {def.orbit.tower + out * 3.57f + Vec3{0.0f, rideHeightProfile(time), 0.0f}, out, {0.0f, 1.0f, 0.0f}};
}

SeatPose swingRideSeatPose(const ConstructDefinition& def, float time, std::int32_t seat)
{
    // Three eased turns over the ride, with the sixteen chairs spaced 22.5 degrees apart.
    const float b = 6.0f * pi * easeProfile(time / 24.0f, 0.21f) - 2.09f + static_cast<float>(seat) * fullTurn / 16.0f;
    // The lean of the chains, up to 0.68 radians. Taking the nearer of elapsed and remaining time
    // lets it build over the first 5.2 s and sink the same way over the last.
    const float f = 0.68f * smoothstep01(std::min(time, 24.0f - time) / 5.2f);
    const auto radial = [](float angle) {
        return Vec3{0.7071f * (std::cos(angle) + std::sin(angle)), 0.0f, 0.7071f * (std::sin(angle) - std::cos(angle))};
    };
    const Vec3 out = radial(b);
    const Vec3 up{-out.x * std::sin(f), std::cos(f), -out.z * std::sin(f)};
    SeatPose pose;
    // From the hub 9 m up, out to the rim, then 6.93 m down along the chain. Since up tilts
    // inwards by the lean, the chair swings outwards.
    pose.position = def.orbit.swings + Vec3{0.0f, 9.0f, 0.0f} + out * 5.08f - up * 6.93f;
    pose.forward = radial(b + pi / 2.0f);
    pose.up = up;
    return pose;
}

std::int32_t pierStationAt(const GameState& game)
{
    if (game.world != World::OrbitPier || !game.grounded || seatedOnRide(game)) {
        return -1;
    }
    const auto& sites = pier().sites;
    for (std::int32_t s = 0; s < rideCount && s < static_cast<std::int32_t>(sites.size()); ++s) {
        if (horizontalDistance(game.position, sites[static_cast<std::size_t>(s)].position) <= 2.7f) {
            return s;
        }
    }
    return -1;
}

InteractionTarget rideGateTarget(std::int32_t station)
{
    const auto& sites = pier().sites;
    if (station < 0 || station >= rideCount || station >= static_cast<std::int32_t>(sites.size())) {
        return {};
    }
    // Direction from the station's centre to its pad. The pad sits 1.92 m out, inside the 2.7 m
    // station circle, and faces back to the centre.
    Vec3 w{0.70710678f, 0.0f, -0.70710678f};
    if (station == 0) {
        w = {-0.70710678f, 0.0f, 0.70710678f};
    } else if (station == 3) {
        w = normalise(Vec3{2.0f, 0.0f, -7.0f});
    }
    InteractionTarget target;
    target.kind = TargetKind::RideGate;
    target.index = station;
    target.position = sites[static_cast<std::size_t>(station)].position + w * 1.92f + Vec3{0.0f, 1.19f, 0.0f};
    target.facing = -w;
    target.tilt = 0.52f;
    return target;
}

bool boardRide(GameState& game)
{
    const std::int32_t station = pierStationAt(game);
    // All refusals come before the first change, so a refused boarding leaves the state as it was.
    if (station < 0 || game.openPanel != OpenPanel::None || game.summoning || game.materialiseTimer > 0.0f ||
        game.shatterTimer > 0.0f) {
        return false;
    }
    // Must be saved before placeAtSeat overwrites the position; leaveRide puts him back here.
    game.rides.boardingSpot = game.position;
    game.rides.rideSeat = 0;
    game.rides.ride = station;
    game.rides.rideClock = 0.0f;
    game.rides.seatLookYaw = 0.0f;
    game.rides.seatLookPitch = 0.0f;
    game.rides.rideClack = -1;
    if (game.online) {
        for (const RemoteTraveller& other : game.remoteTravellers) {
            if (other.world == static_cast<std::int32_t>(World::OrbitPier) && other.rideIndex == station) {
                // Only the first rider found on this ride counts: role 0 leaves seat 1, any other
                // role leaves seat 0. Taking over that rider's progress puts both at the same
                // point of the ride.
                game.rides.rideSeat = other.rideRole == 0 ? 1 : 0;
                game.rides.rideClock = other.rideProgress;
                break;
            }
        }
    }
    haltTraveller(game);
    game.portal = Portal{};
    game.useRecover = 0.0f;
    game.swingDelay = 0.0f;
    dropHold(game);
    placeAtSeat(game);
    emitSound(game, Sound::Deposit);
    return true;
}

void leaveRide(GameState& game, bool playChime)
{
    if (!seatedOnRide(game)) {
        return;
    }
    // Uses the ride number, so it has to come before that is set to -1. From here the ride cycles
    // idly from the start of its boarding wait.
    game.rides.idleRideClocks[static_cast<std::size_t>(game.rides.ride)] = 0.0f;
    game.position = game.rides.boardingSpot;
    game.rides.ride = -1;
    game.rides.rideSeat = 0;
    haltTraveller(game);
    game.grounded = true;
    game.barrierBits = 0;
    emitSound(game, playChime ? Sound::Chime : Sound::Tap);
}

bool updateRide(GameState& game, float dt, StepInput& /*input*/)
{
    const ConstructDefinition& def = pier();
    // Runs before the seated check, so idle rides keep moving while he walks. The ridden one is
    // skipped because rideClock drives it. A drop tower cycle is 22 + 1.65 + 4 = 27.65 s.
    for (std::int32_t r = 0; r < rideCount; ++r) {
        if (r == game.rides.ride) {
            continue;
        }
        float& clock = game.rides.idleRideClocks[static_cast<std::size_t>(r)];
        clock += dt;
        if (clock > rideLength(def, r) + rideBoardSeconds + 4.0f) {
            clock = 0.0f;
        }
    }
    if (!seatedOnRide(game)) {
        return false;
    }
    const float length = rideLength(def, game.rides.ride);
    const float before = game.rides.rideClock;
    // Read before the clock advances, so that the sounds below can compare motion time on both
    // sides of the step.
    const float motionBefore = rideTime(game, game.rides.ride);
    game.rides.rideClock += dt;
    if (passed(before, game.rides.rideClock, 1.32f)) {
        emitSound(game, Sound::Prime);
    }
    if (passed(before, game.rides.rideClock, rideBoardSeconds + length)) {
        emitSound(game, Sound::Land);
    }
    // On the wheel this is 1.65 + 33 + 1.35 = 36 s after boarding. The step in which he leaves
    // still returns true, so the ride owns it to the end.
    if (game.rides.rideClock >= rideBoardSeconds + length + rideLeaveSeconds) {
        leaveRide(game, true);
        return true;
    }
    const float motion = rideTime(game, game.rides.ride);
    if (game.rides.ride == 0) {
        // Counts 6.4 m stretches of track; a clink sounds when the count rises. The first stretch
        // is 0 and silent. Joining a ride at 16.75 m finds count 2 against the stored -1 and
        // clinks once.
        const auto clack = static_cast<std::int32_t>(trackValueAt(def, motion) / 6.4f);
        if (clack > game.rides.rideClack && clack > 0) {
            emitSound(game, Sound::Clink);
        }
        game.rides.rideClack = clack;
    } else if (game.rides.ride == 2 && (passed(motionBefore, motion, 9.15f) || passed(motionBefore, motion, 16.6f))) {
        emitSound(game, Sound::Boost);
    }
    placeAtSeat(game);
    return true;
}

float rideTime(const GameState& game, std::int32_t ride)
{
    if (ride < 0 || ride >= rideCount) {
        return 0.0f;
    }
    const float clock =
        ride == game.rides.ride ? game.rides.rideClock : game.rides.idleRideClocks[static_cast<std::size_t>(ride)];
    // Holds the seat at its first pose during the 1.65 s of boarding and at its last pose after
    // the motion ends. A clock of 5 s is 3.35 s of motion.
    return std::clamp(clock - rideBoardSeconds, 0.0f, rideLength(pier(), ride));
}

// The change over a window of 0.1 s, times 10. At the very start half the window lies before the
// motion, so a coaster at a steady 5 m/s reads 2.5.
float rideSpeed(const GameState& game)
{
    const ConstructDefinition& def = pier();
    const float t = std::max(0.0f, game.rides.rideClock - rideBoardSeconds);
    switch (game.rides.ride) {
    case 0: return 10.0f * (trackValueAt(def, t + 0.05f) - trackValueAt(def, t - 0.05f));
    case 1:
        return 10.0f * fullTurn * def.orbit.wheelRadius *
               (easeProfile((t + 0.05f) / 33.0f, 0.105f) - easeProfile((t - 0.05f) / 33.0f, 0.105f));
    case 2: return 10.0f * std::fabs(rideHeightProfile(t + 0.05f) - rideHeightProfile(t - 0.05f));
    case 3:
        // Seat 0 stands for all chairs, since they differ only by a fixed angle around the hub.
        return 10.0f * vectorLength(swingRideSeatPose(def, t + 0.05f, 0).position -
                                    swingRideSeatPose(def, t - 0.05f, 0).position);
    default: return 0.0f;
    }
}

Camera rideCamera(const GameState& game)
{
    const SeatView view = seatView(game);
    const Vec3 side = cross(view.up, view.forward);
    const float y = game.rides.seatLookYaw;
    const float p = view.pitchOffset + game.rides.seatLookPitch;
    // The look yaw turns within the seat's own plane and the pitch then tips towards the seat's
    // up, so the view follows a banked or leaning seat.
    const Vec3 look = (side * std::sin(y) + view.forward * std::cos(y)) * std::cos(p) + view.up * std::sin(p);
    Camera camera;
    camera.eye = view.eye;
    camera.yaw = std::atan2(look.x, look.z);
    // Rounding can push look.y slightly past 1, where asin would give NaN.
    camera.pitch = std::asin(std::clamp(look.y, -1.0f, 1.0f));
    camera.viewAngle = view.viewAngle;
    // Leaves the pitch out: tipping the view up or down turns about this axis and does not move
    // it.
    camera.right = side * std::cos(y) - view.forward * std::sin(y);
    camera.forward = look;
    return camera;
}

namespace {

std::optional<Camera> pierCamera(const GameState& game)
{
    if (seatedOnRide(game)) {
        return rideCamera(game);
    }
    return std::nullopt;
}

InteractionTarget findPierTarget(const GameState& game, const Camera& camera)
{
    const std::int32_t station = pierStationAt(game);
    // Only the gate of the station he stands at is offered, and then only when it is aimed at.
    if (station >= 0) {
        const InteractionTarget t = rideGateTarget(station);
        if (isAimedAt(t, camera, 3.4f)) {
            return t;
        }
    }
    return {};
}

bool pierTargetUsable(const GameState& /*game*/, const InteractionTarget& t) { return t.kind == TargetKind::RideGate; }

void completePierHold(GameState& game)
{
    // The hold is released before boarding. boardRide repeats its own checks, so a hold finished
    // in the wrong situation has no further effect.
    const InteractionTarget done = releaseTarget(game);
    if (done.kind == TargetKind::RideGate) {
        boardRide(game);
    }
}

} // namespace

// A const object at namespace scope is private to its source file unless declared extern. The
// designated members must keep the order in which WorldRules declares them.
extern const WorldRules orbitPierRules{
    .findTarget = findPierTarget,
    .targetUsable = pierTargetUsable,
    .completeHold = completePierHold,
    .camera = pierCamera,
    .ride = updateRide,
};

} // namespace talq
