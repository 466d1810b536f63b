#pragma once

namespace talq {

// The other Traveller as the server last described it.
struct RemoteTraveller {
    int world = -1;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float yaw = 0.0f;
    int appearanceCode = 0;   // 4356..7235 when set
    int hairStyle = 0;        // 0..5
    int hairColour = 0;       // 0..7
    int movement = 0;         // 0 standing, 1 walking, 2 running, 3 in the air
    int heldItem = -1;        // -1 empty hand, 0 axe, 11 pickaxe, or a weapon
    int rideIndex = -1;       // Orbit Pier ride car 0..3, or -1
    int transport = -1;       // shared lift or vehicle, or -1
    int rideRole = -1;        // 0 or 1 on a shared ride, -1 none
    float effectTime = 0.0f;  // < 0: shattering left; otherwise materialise left
    float useTime = 0.0f;
    float rideProgress = 0.0f;
    bool moving = false;      // kept for the avatar code; the session never sets it
};

}  // namespace talq
