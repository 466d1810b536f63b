#pragma once
// Walking the Player's Traveller through Zirivivide Vuverada with the route planner, as the
// hospital run does between its stations.

#include "geometry/Maths.h"
#include "verification/HospitalAutopilot.h"

#include <ostream>

namespace talq {

struct Player;

// What a walk borrows from its run: the Player, the report its failure is written to, and the
// planner's cache, which lives as long as the run.
struct HospitalWalk {
    Player& player;
    std::ostream& report;
    HospitalRoute route;
};

// Holds W and steers toward the planner's waypoints until the Traveller is within 0.232 m of the
// goal, leaves the hospital or 2500 steps of 0.014 s have passed. With waitAtReturn it then waits
// (in real time, at most 1800 steps) while a return arch is carrying the Traveller away. Without,
// ending more than 0.42 m from the goal fails the run with "Follow to <goal> via <waypoint>".
void followHospitalRoute(HospitalWalk& walk, Vec3 goal, bool waitAtReturn);

} // namespace talq
