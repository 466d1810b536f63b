#pragma once
// Steering for the hospital run: a flow field over Zirivivide Vuverada's clinic floor built from
// the clinic partitions and the doors that may not open, and the straight-walk test between
// two points. Pure: the route follower that steps the Player lives with the run.

#include "constructs/ConstructDef.h"
#include "geometry/Maths.h"
#include "scenery/HospitalLayout.h"

#include <cstdint>
#include <vector>

namespace talq {

inline constexpr int hospitalFieldSide = 177; // cells of 0.5 m, centres -44..44 m
inline constexpr int hospitalFieldCells = hospitalFieldSide * hospitalFieldSide;
inline constexpr std::int32_t hospitalCellBlocked = -1;
inline constexpr std::int32_t hospitalCellUnreached = -2;

// The planner's cache, owned by the run. A cell holds -1 (blocked), -2 (free, not reached) or
// the index of the neighbour one step nearer to the goal; the goal cell holds its own index.
struct HospitalRoute {
    std::vector<std::int32_t> cells; // row x 177 + column
    std::int32_t key = -1;           // door state of the field; -1 before the first build
    Vec3 goal;
};

// The cell index of a horizontal point, column and row clamped into the field.
int hospitalCellOf(float x, float z);
// The centre of cell `index`, at height 0.
Vec3 hospitalCellCentre(int index);

// Which rooms may open, one bit per room.
std::int32_t hospitalDoorKey(const CareState& care);

// Whether the straight horizontal walk from `from` to `to` keeps clear of every clinic partition
// and every door that may not open. A start already close to a wall gets a smaller margin, so
// the walk may leave it.
bool hospitalSegmentClear(Vec3 from, Vec3 to, const CareRules& settings, const CareState& care);

// The point to head for next (height 0) on the way from `position` to `goal`: the farthest cell
// of the field's path that is reachable in a straight line, or the goal itself when it is in plain
// sight or no reached cell lies within 3 m. Rebuilds the field when the doors or the goal change.
Vec3 planHospitalStep(HospitalRoute& route, const CareState& care, const CareRules& settings, Vec3 position, Vec3 goal);

} // namespace talq
