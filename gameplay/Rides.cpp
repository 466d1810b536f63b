/*
 * Finds which Orbit Pier gate the Traveller stands at, describes that gate as an interaction
 * target, and ends a ride. The ride state lives in GameState: a negative ride means off the rides,
 * and pierStationAt, leaveRide and updateRide all branch on it. The station number from
 * pierStationAt is the one rideGateTarget takes.
 */
#include "gameplay/Rides.h"

#include "constructs/Tables.h"
#include "gameplay/CameraPose.h"
#include "gameplay/Items.h"
#include "gameplay/Step.h"

#include <cmath>

namespace talq {

std::int32_t pierStationAt(const GameState& game)
{
    // Airborne or already riding also gives -1, so no station is reported then.
    if (game.world != World::OrbitPier || !game.grounded || game.ride >= 0) {
        return -1;
    }
    const auto& sites = definitionOf(World::OrbitPier).sites;
    for (std::size_t i = 0; i < 4 && i < sites.size(); ++i) {
        const Vec3 d = game.position - sites[i].position;
        if (vectorLength(d) <= 2.7f) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

InteractionTarget rideGateTarget(std::int32_t station)
{
    const auto& sites = definitionOf(World::OrbitPier).sites;
    InteractionTarget t;
    if (station < 0 || station > 3 || static_cast<std::size_t>(station) >= sites.size()) {
        return t;
    }
    // The directions are unit vectors (2² + 7² = 53), so the gate sits 1.92 out from the site in
    // plan and faces back towards it.
    constexpr float h = 0.70710678f;
    const float s53 = std::sqrt(53.0f);
    const Vec3 w = station == 0   ? Vec3{-h, 0.0f, h}
                   : station == 3 ? Vec3{2.0f / s53, 0.0f, -7.0f / s53}
                                  : Vec3{h, 0.0f, -h};
    t.kind = TargetKind::RideGate;
    t.index = station;
    t.position = sites[static_cast<std::size_t>(station)].position + w * 1.92f + Vec3{0.0f, 1.19f, 0.0f};
    t.facing = -w;
    t.tilt = 0.52f;
    return t;
}

// Riding lands with the ride rules; until then a gate hold boards nothing.
bool boardRide(GameState&) { return false; }

void leaveRide(GameState& game, bool playChime)
{
    if (game.world != World::OrbitPier || game.ride < 0) {
        return;
    }
    // Must run before ride is cleared below; the mask keeps the index within 0..3.
    game.idleRideClocks[static_cast<std::size_t>(game.ride & 3)] = 0.0f;
    game.position = game.boardingSpot;
    game.ride = -1;
    game.rideSeat = 0;
    haltTraveller(game);
    game.grounded = true;
    game.barrierBits = 0;
    emitSound(game, playChime ? Sound::Chime : Sound::Tap);
}

bool updateRide(GameState& game, float, StepInput&)
{
    return game.world == World::OrbitPier && game.ride >= 0;
}

Camera rideCamera(const GameState& game)
{
    Camera c;
    c.eye = game.position + Vec3{0.0f, 1.57f, 0.0f};
    c.yaw = game.yaw + game.seatLookYaw;
    c.pitch = game.seatLookPitch;
    c.viewAngle = 1.23f;
    return c;
}

} // namespace talq
