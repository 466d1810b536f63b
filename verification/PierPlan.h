#pragma once
// The Orbit Pier run's own geometry: the park frame, the 0.5 m walking grid and its path
// search, the standing test of a boarding spot, the circuit test of the ride track and the
// proximity alert log. No platform; the grid tests read the installed Orbit Pier tables.

#include "constructs/ConstructDef.h"
#include "geometry/Maths.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

namespace talq {

// Park coordinates: the World turned by 45 degrees about +y.
Vec3 parkFromWorld(Vec3 p);
Vec3 worldFromPark(Vec3 p);

// Walking grid: 201 x 201 cells of 0.5 m with centres from -50 to 50 m.
inline constexpr int pierGridSide = 201;
inline constexpr int pierGridCells = pierGridSide * pierGridSide;
// The cell of a point (nearest half metre, halves away from zero); -1 beyond the grid.
int pierCellOf(Vec3 p);
Vec3 pierCellCentre(int cell);

// A cell centre the walk may use: 32.32 m from the park centre, 0.67 m inside the room and
// 0.67 m clear of the obstacles of its obstacle-grid cell.
bool pierCellWalkable(Vec3 centre);
// A spot a Traveller may stand on after a ride: the same test with 31.97 m and 0.32 m.
bool pierSpotStandable(Vec3 spot);

// Breadth-first search from the start's cell to the goal's cell over walkable cells, eight
// neighbours; the cells from the first step to the goal, or nothing when the goal is not reached.
std::optional<std::vector<int>> findPierPath(Vec3 start, Vec3 goal);

// The track is the whole circuit and the park has its seven moving models.
bool pierCircuitComplete(const std::vector<TrackPoint>& track, std::size_t modelCount);

// Every probe below its threshold counts; the first 20 are written as report lines.
struct ProximityAlerts {
    std::int32_t count = 0;

    // Counts and reports the probe when its clearance is below the threshold.
    void probe(std::ostream& report, std::int32_t ride, Vec3 point, float clearance, float threshold);
};
inline constexpr std::int32_t writtenAlertLimit = 20;

} // namespace talq
