/*
 * Finds the next point to walk towards by flooding a grid of 0.5 m cells outward from the goal,
 * then following the stored links back towards it. planHospitalStep refills the caller's route
 * when the doors or the goal change, picks a reached cell near the walker and climbs its links
 * while hospitalSegmentClear accepts the straight line. The two clearances differ: cells keep 0.54
 * m from a partition, while a straight walk needs at most 0.465 m, so a spot blocked as a cell may
 * still be open to a straight walk.
 */
#include "verification/HospitalAutopilot.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace talq {
namespace {

constexpr float doorHalfX = 2.12f;
constexpr float doorHalfZ = 0.2f;
// Caps the line tests of one call. 180 links span 90 m along an axis, more than the 88 m between
// the outermost cell centres.
constexpr int planWalkLimit = 180;

// The gap is the larger of the two per-axis distances to the box, negative inside it. Taking 4 mm
// off leaves a start between 0.3 m and 0.469 m just outside the grown box, so it can walk away; a
// start nearer than that gets 0.296 and counts as inside.
float startMargin(float centreX, float centreZ, float halfX, float halfZ, Vec3 from)
{
    const float gap = std::max(std::fabs(centreZ - from.z) - halfZ, std::fabs(centreX - from.x) - halfX);
    return std::clamp(gap - 0.004f, 0.296f, 0.465f);
}

// Clips [entry, exit] of the segment's parameter to the slab |p - centre| < half of one axis;
// false when the segment misses the slab.
bool clipSlab(float start, float delta, float centre, float half, float& entry, float& exit)
{
    // A walk almost parallel to the slab would divide by nearly zero, so only its start decides,
    // and the interval stays as it was.
    if (std::fabs(delta) < 1e-5f) {
        return std::fabs(start - centre) < half;
    }
    float t0 = (centre - half - start) / delta;
    float t1 = (centre + half - start) / delta;
    if (t0 > t1) {
        std::swap(t0, t1);
    }
    // Narrows the interval shared by both axes. A sloping walk that misses still returns true but
    // leaves entry at or beyond exit, which crossesBox tests.
    entry = std::max(entry, t0);
    exit = std::min(exit, t1);
    return true;
}

// Whether the walk passes through the box grown by the margin for its start; touching is clear.
bool crossesBox(Vec3 from, Vec3 to, float centreX, float centreZ, float halfX, float halfZ)
{
    // With a box of half size 1 at the origin, a walk from (1.2, 1.4) to (-1.2, 1.39) gets margin
    // 0.396. It enters the z slab at (1.396 - 1.4) / -0.01 = 0.4 and stays in to 1, so it crosses.
    // Ending at 1.398 gives an entry of 2, past the end, so it is clear.
    const float m = startMargin(centreX, centreZ, halfX, halfZ, from);
    float entry = 0.0f;
    float exit = 1.0f;
    if (!clipSlab(from.x, to.x - from.x, centreX, halfX + m, entry, exit) ||
        !clipSlab(from.z, to.z - from.z, centreZ, halfZ + m, entry, exit)) {
        return false;
    }
    return std::min(1.0f, exit) - std::max(0.0f, entry) > 0.0f;
}

bool cellBlockedByWalls(Vec3 centre, const CareRules& settings, const CareState& care)
{
    for (const ClinicPartition& wall : settings.partitions) {
        const float dx = std::fabs(centre.x - wall.centreX) - wall.halfX;
        const float dz = std::fabs(centre.z - wall.centreZ) - wall.halfZ;
        const float ox = std::max(dx, 0.0f);
        const float oz = std::max(dz, 0.0f);
        // Beside a face only one of ox and oz is above zero; off a corner both are, which rounds
        // the corner. 0.2916 is 0.54 squared.
        if (dx < 0.54f && dz < 0.54f && ox * ox + oz * oz < 0.2916f) {
            return true;
        }
    }
    for (int r = 0; r < roomDoorCount; ++r) {
        const float dx = std::fabs(centre.x - roomDoors[static_cast<std::size_t>(r)][0]);
        if (std::fabs(centre.z - roomDoors[static_cast<std::size_t>(r)][1]) >= 0.73f || dx >= 2.59f) {
            continue;
        }
        // An open door frees only cells within 1.5 m of its middle; a shut one blocks the whole
        // band.
        if (!careDoorMayOpen(care, r) || dx + 0.54f > 2.04f) {
            return true;
        }
    }
    return false;
}

void buildField(HospitalRoute& route, const CareState& care, const CareRules& settings, Vec3 goal)
{
    route.cells.assign(static_cast<std::size_t>(hospitalFieldCells), hospitalCellBlocked);
    // The first and last rows are skipped and the outer columns fail the 43.46 test, so a closed
    // rim surrounds the free cells. The flood steps by plain index and relies on that rim: a step
    // off one side lands on a blocked cell of the next row.
    for (int i = hospitalFieldSide; i < hospitalFieldCells - hospitalFieldSide; ++i) {
        const Vec3 c = hospitalCellCentre(i);
        if (std::fabs(c.x) <= 43.46f && std::fabs(c.z) <= 43.46f && !cellBlockedByWalls(c, settings, care)) {
            route.cells[static_cast<std::size_t>(i)] = hospitalCellUnreached;
        }
    }
    auto blocked = [&](int index) {
        return index < 0 || index >= hospitalFieldCells ||
               route.cells[static_cast<std::size_t>(index)] == hospitalCellBlocked;
    };
    const int root = hospitalCellOf(goal.x, goal.z);
    // The goal's cell is a root even when it lies in a wall. Being its own parent marks the end of
    // every path.
    route.cells[static_cast<std::size_t>(root)] = root;
    std::deque<int> queue{root};
    constexpr int columnSteps[3] = {0, 1, -1};
    constexpr int rowSteps[3] = {0, hospitalFieldSide, -hospitalFieldSide};
    while (!queue.empty()) {
        const int cell = queue.front();
        queue.pop_front();
        for (const int dc : columnSteps) {
            for (const int dr : rowSteps) {
                if (dc == 0 && dr == 0) {
                    continue;
                }
                const int next = cell + dc + dr;
                if (next < 0 || next >= hospitalFieldCells ||
                    route.cells[static_cast<std::size_t>(next)] != hospitalCellUnreached) {
                    continue;
                }
                // A diagonal step needs both cells beside it free, or the path would cut a wall's
                // corner.
                if (dc != 0 && dr != 0 && (blocked(cell + dc) || blocked(cell + dr))) {
                    continue;
                }
                route.cells[static_cast<std::size_t>(next)] = cell;
                queue.push_back(next);
            }
        }
    }
}

} // namespace

int hospitalCellOf(float x, float z)
{
    // Clamped before the conversion, so a far or NaN coordinate lands on the rim.
    auto line = [](float v) {
        const float f = 2.0f * v + 88.5f;
        if (!(f >= 0.0f)) {
            return 0;
        }
        return f >= static_cast<float>(hospitalFieldSide - 1) ? hospitalFieldSide - 1 : static_cast<int>(f);
    };
    return line(z) * hospitalFieldSide + line(x);
}

Vec3 hospitalCellCentre(int index)
{
    const int column = index % hospitalFieldSide;
    const int row = index / hospitalFieldSide;
    return {static_cast<float>(column - 88) * 0.5f, 0.0f, static_cast<float>(row - 88) * 0.5f};
}

std::int32_t hospitalDoorKey(const CareState& care)
{
    std::int32_t key = 0;
    for (int r = 0; r < roomDoorCount; ++r) {
        if (careDoorMayOpen(care, r)) {
            key |= 1 << r;
        }
    }
    return key;
}

bool hospitalSegmentClear(Vec3 from, Vec3 to, const CareRules& settings, const CareState& care)
{
    for (const ClinicPartition& wall : settings.partitions) {
        if (crossesBox(from, to, wall.centreX, wall.centreZ, wall.halfX, wall.halfZ)) {
            return false;
        }
    }
    for (int r = 0; r < roomDoorCount; ++r) {
        if (!careDoorMayOpen(care, r) && crossesBox(from, to, roomDoors[static_cast<std::size_t>(r)][0],
                                                    roomDoors[static_cast<std::size_t>(r)][1], doorHalfX, doorHalfZ)) {
            return false;
        }
    }
    return true;
}

Vec3 planHospitalStep(HospitalRoute& route, const CareState& care, const CareRules& settings, Vec3 position, Vec3 goal)
{
    const std::int32_t key = hospitalDoorKey(care);
    // The goal is compared with the one the field was built for, so slow drift adds up until it
    // passes 2 cm. The size test covers a route not yet built.
    if (key != route.key || vectorLength(goal - route.goal) > 0.02f ||
        route.cells.size() != static_cast<std::size_t>(hospitalFieldCells)) {
        route.key = key;
        route.goal = goal;
        buildField(route, care, settings, goal);
    }

    // The nearest reached cell around the position, within 3 m.
    const int here = hospitalCellOf(position.x, position.z);
    int nearest = -1;
    float bound = 3.0f;
    for (int dc = -2; dc <= 2; ++dc) {
        for (int dr = -2; dr <= 2; ++dr) {
            const int cell = here + dc + dr * hospitalFieldSide;
            // A column offset may wrap into another row near the rim; such a cell lies far away
            // and fails the distance bound below.
            if (cell < 0 || cell >= hospitalFieldCells || route.cells[static_cast<std::size_t>(cell)] < 0) {
                continue;
            }
            const float d = horizontalDistance(hospitalCellCentre(cell), position);
            if (d < bound) {
                bound = d;
                nearest = cell;
            }
        }
    }
    // With no reached cell nearby the goal is returned even if walls stand between.
    if (nearest < 0 || hospitalSegmentClear(position, goal, settings, care)) {
        return goal;
    }

    // Up the path while the next cell is still in a straight line from the position.
    Vec3 answer = hospitalCellCentre(nearest);
    int cell = nearest;
    for (int i = 0; i < planWalkLimit; ++i) {
        // Stops at the first link out of sight, even if a later one would be visible again. The
        // nearest cell itself is the fallback and is not tested for a clear line.
        const int parent = route.cells[static_cast<std::size_t>(cell)];
        if (parent == cell) {
            break;
        }
        const Vec3 next = hospitalCellCentre(parent);
        if (!hospitalSegmentClear(position, next, settings, care)) {
            break;
        }
        answer = next;
        cell = parent;
    }
    return answer;
}

} // namespace talq
