#pragma once
// Orbit Pier rides: 0 the coaster on the recorded track, 1 the wheel, 2 the drop tower, 3 the
// swing carousel. Boarding at the stations, the ride clocks, the seat poses and the seat camera.
// The geometry functions take the Orbit Pier definition and are shared with the scenery.

#include "constructs/ConstructDef.h"
#include "gameplay/GameState.h"
#include "gameplay/StepInput.h"

#include <cstdint>

namespace talq {

inline constexpr std::int32_t rideCount = 4;
inline constexpr float rideBoardSeconds = 1.65f; // the motion starts this long after boarding
inline constexpr float rideLeaveSeconds = 1.35f; // after the motion ends

// A frame on a ride: position, forward and up (unit).
struct SeatPose {
    Vec3 position;
    Vec3 forward;
    Vec3 up;
};

// Seconds of motion of a ride: the coaster's last track time, then 33, 22 and 24.
float rideLength(const ConstructDefinition& pier, std::int32_t ride);

// Track distance at a coaster ride time, clamped to the track.
float trackValueAt(const ConstructDefinition& pier, float time);
// Bisection over the rows by distance (column 0) or time (column 1): the row at or below value.
std::int32_t findTrackRow(const ConstructDefinition& pier, float value, std::int32_t column);
// Position, unit tangent (as forward) and unit up at a track distance, wrapped to the track.
SeatPose sampleTrack(const ConstructDefinition& pier, float distance);
// The drop tower's seat height over its ride time.
float rideHeightProfile(float time);
// Ramp-limited ease of x in 0..1 with ramp fraction ramp.
float easeProfile(float x, float ramp);
SeatPose sunWheelCabinPose(const ConstructDefinition& pier, float angle);
SeatPose dropTowerSeatPose(const ConstructDefinition& pier, float time, std::int32_t seat);
SeatPose swingRideSeatPose(const ConstructDefinition& pier, float time, std::int32_t seat);

// The first station within 2.7 m of a grounded Traveller in Orbit Pier who does not ride; -1.
std::int32_t pierStationAt(const GameState& game);
// The hand pad of a station.
InteractionTarget rideGateTarget(std::int32_t station);
// A completed ride-gate hold; joins another Traveller on the same ride in the other seat.
bool boardRide(GameState& game);
// Back to the boarding spot, with the chime or the tap.
void leaveRide(GameState& game, bool playChime);
// First thing in each substep in Orbit Pier; true while the ride owns the Traveller.
bool updateRide(GameState& game, float dt, StepInput& input);
// Motion time of a ride: of the own clock for the ridden ride, of its idle clock otherwise.
float rideTime(const GameState& game, std::int32_t ride);
Camera rideCamera(const GameState& game);
// Speed of the seat in metres per second, from its motion over +-0.05 s.
float rideSpeed(const GameState& game);

} // namespace talq
