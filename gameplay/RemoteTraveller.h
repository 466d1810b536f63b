#pragma once
// The other Traveller as the server last described it (a "V" reply line); the GameState keeps
// the present ones in its remoteTravellers list.

#include "geometry/Maths.h"

#include <cstdint>

namespace talq {

struct RemoteTraveller {
    std::int32_t world = -1;         // World index, -1 none
    Vec3 position;                   // metres
    float yaw = 0.0f;                // radians, 0 looks along +z
    std::int32_t appearanceCode = 0; // 4356..7235 when set
    std::int32_t hairStyle = 0;      // 0..5
    std::int32_t hairColour = 0;     // 0..7
    std::int32_t movement = 0;       // 0 standing, 1 walking, 2 running, 3 in the air
    std::int32_t heldItem = -1;      // -1 empty hand, 0 axe, 11 pickaxe, or a weapon code
    std::int32_t rideIndex = -1;     // Orbit Pier ride car 0..3, or -1
    std::int32_t transport = -1;     // the shared lift or vehicle it stands in, or -1
    std::int32_t rideRole = -1;      // its role on a shared Orbit Pier ride, 0 or 1; -1 none
    float effectTime = 0.0f;         // negative: shatter seconds left; else materialise seconds left
    float useTime = 0.0f;            // time left of the held item's use animation
    float rideProgress = 0.0f;       // progress along the Orbit Pier ride of that car
    bool moving = false;             // read by the avatar; the session leaves it false
};

} // namespace talq
