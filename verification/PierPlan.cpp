/*
 * Turns points into cells of a flat, row-major grid and searches that grid for a walk around the
 * park. Walking cells and standing spots go through one clearance test with different margins,
 * which reads the Orbit Pier definition and obstacles, so those tables must be filled first. The
 * circuit test and the alert log stand apart from the grid; the log only borrows the park frame
 * for its output.
 */
#include "verification/PierPlan.h"

#include "constructs/SpatialQueries.h"
#include "constructs/Tables.h"

#include <cmath>
#include <cstdio>
#include <deque>

namespace talq {
namespace {

// Sine and cosine of 45 degrees, so the turn keeps lengths: World (1, 0, 1) becomes park (0, 0,
// 1.414).
constexpr float parkTurn = 0.7071068f;

float horizontalLength(float x, float z) { return std::sqrt(x * x + z * z); }

bool clearOfPark(Vec3 p, float centreGap, float margin)
{
    if (horizontalLength(p.x, p.z) < centreGap) {
        return false;
    }
    // A room of 100 m with a margin of 0.67 m leaves coordinates up to 49.33 m. A point exactly on
    // a limit passes.
    const float half = static_cast<float>(definitionOf(World::OrbitPier).bounds) * 0.5f - margin;
    if (std::fabs(p.x) > half || std::fabs(p.z) > half) {
        return false;
    }
    for (const Obstacle& o : obstaclesAt(World::OrbitPier, p)) {
        if (horizontalLength(p.x - o.x, p.z - o.z) < o.radius + margin) {
            return false;
        }
    }
    return true;
}

} // namespace

Vec3 parkFromWorld(Vec3 p) { return {parkTurn * (p.x - p.z), p.y, parkTurn * (p.x + p.z)}; }

Vec3 worldFromPark(Vec3 p) { return {parkTurn * (p.x + p.z), p.y, parkTurn * (p.z - p.x)}; }

int pierCellOf(Vec3 p)
{
    // Points beyond the grid (or NaN) give -1, which no search accepts.
    const float x = 2.0f * p.x;
    const float z = 2.0f * p.z;
    // The negated test also catches NaN and keeps lround within range. Exactly 100.5 gets through,
    // rounds to 101 and gives column 201, which the index test below turns away.
    if (!(std::fabs(x) <= 100.5f && std::fabs(z) <= 100.5f)) {
        return -1;
    }
    const long column = std::lround(x) + 100;
    const long row = std::lround(z) + 100;
    if (column < 0 || column >= pierGridSide || row < 0 || row >= pierGridSide) {
        return -1;
    }
    return static_cast<int>(row * pierGridSide + column);
}

Vec3 pierCellCentre(int cell)
{
    return {static_cast<float>(cell % pierGridSide - 100) * 0.5f, 0.0f,
            static_cast<float>(cell / pierGridSide - 100) * 0.5f};
}

// Both margins are wider than those for standing, so a walkable centre is also standable.
bool pierCellWalkable(Vec3 centre) { return clearOfPark(centre, 32.32f, 0.67f); }

bool pierSpotStandable(Vec3 spot) { return clearOfPark(spot, 31.97f, 0.32f); }

// The start cell is not tested for walkability, so a walk may begin at a tighter spot. Equal start
// and goal cells give an empty path, not nullopt.
std::optional<std::vector<int>> findPierPath(Vec3 start, Vec3 goal)
{
    const int from = pierCellOf(start);
    const int to = pierCellOf(goal);
    if (from < 0 || from >= pierGridCells || to < 0 || to >= pierGridCells) {
        return std::nullopt;
    }
    std::vector<int> parent(static_cast<std::size_t>(pierGridCells), -1);
    // A parent of -1 means unvisited; the start is its own parent, so it is never entered again.
    parent[static_cast<std::size_t>(from)] = from;
    std::deque<int> queue{from};
    constexpr int steps[8] = {
        1, -1, pierGridSide, -pierGridSide, pierGridSide + 1, pierGridSide - 1, -pierGridSide + 1, -pierGridSide - 1};
    while (!queue.empty() && parent[static_cast<std::size_t>(to)] < 0) {
        const int cell = queue.front();
        queue.pop_front();
        for (const int step : steps) {
            const int next = cell + step;
            // A sideways step off the grid's edge lands in a border column of another row. Its
            // centre at 50 or -50 m fails the walkable test in a room of 100 m.
            if (next < 0 || next >= pierGridCells || parent[static_cast<std::size_t>(next)] >= 0 ||
                !pierCellWalkable(pierCellCentre(next))) {
                continue;
            }
            parent[static_cast<std::size_t>(next)] = cell;
            queue.push_back(next);
        }
    }
    if (parent[static_cast<std::size_t>(to)] < 0) {
        return std::nullopt;
    }
    std::vector<int> path;
    for (int cell = to; cell != from; cell = parent[static_cast<std::size_t>(cell)]) {
        path.push_back(cell);
    }
    return std::vector<int>(path.rbegin(), path.rend());
}

bool pierCircuitComplete(const std::vector<TrackPoint>& track, std::size_t modelCount)
{
    return !track.empty() && std::fabs(track.back().distance - 690.59f) <= 0.05f && track.front().position.y > 3.8f &&
           modelCount == 7;
}

void ProximityAlerts::probe(std::ostream& report, std::int32_t ride, Vec3 point, float clearance, float threshold)
{
    if (!(clearance < threshold)) {
        return;
    }
    // Counted before the limit is applied, so the total stays complete after the log falls silent.
    ++count;
    if (count > writtenAlertLimit) {
        return;
    }
    const Vec3 park = parkFromWorld(point);
    char line[1024];
    std::snprintf(line, sizeof line, "  - Tight clearance on ride %d at (%.2f, %.2f, %.2f), gap %.2f m\n", ride,
                  static_cast<double>(park.x), static_cast<double>(park.y), static_cast<double>(park.z),
                  static_cast<double>(clearance));
    report << line << std::flush;
}

} // namespace talq
