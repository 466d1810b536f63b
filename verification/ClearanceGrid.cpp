/*
 * Files each triangle under every cell that its bounding box, grown by the cap, reaches, so that a
 * query has to search only the one cell its point falls in. Building and querying use the same
 * clamped mapping, which is why triangles and points outside the grid still meet in the edge
 * cells. The query works on squared distances and takes a single root at the end.
 */
#include "verification/ClearanceGrid.h"

#include <algorithm>
#include <cmath>

namespace talq {
namespace {

// Clamped before the conversion, so a far or NaN coordinate lands in an edge cell.
int cellCoordinate(float value, float origin)
{
    // The origin moves the lowest edge of the axis to 0: x = -3 gives (-3 + 51) / 4 = 12.
    const float c = (value + origin) / clearanceCellSize;
    // Written as a negation because comparisons with NaN are false, so NaN returns here and never
    // reaches the cast.
    if (!(c >= 0.0f)) {
        return 0;
    }
    return c >= static_cast<float>(clearanceCellsPerAxis - 1) ? clearanceCellsPerAxis - 1 : static_cast<int>(c);
}

float lengthSquared(Vec3 v) { return dot(v, v); }

} // namespace

std::array<int, 3> clearanceCellOf(Vec3 p)
{
    return {cellCoordinate(p.x, 51.0f), cellCoordinate(p.y, 1.0f), cellCoordinate(p.z, 51.0f)};
}

ClearanceGrid buildClearanceGrid(const VertexList& vertices)
{
    ClearanceGrid grid;
    grid.vertices = vertices;
    grid.cells.resize(static_cast<std::size_t>(clearanceCellsPerAxis * clearanceCellsPerAxis * clearanceCellsPerAxis));
    // One or two vertices left over at the end are ignored.
    for (std::size_t t = 0; t + 2 < grid.vertices.size(); t += 3) {
        const Vec3 a = grid.vertices[t].position;
        const Vec3 b = grid.vertices[t + 1].position;
        const Vec3 c = grid.vertices[t + 2].position;
        // A point within the cap of the triangle lies inside this grown box, so the point's own
        // cell is sure to list the triangle.
        const Vec3 low{std::min({a.x, b.x, c.x}) - clearanceCap, std::min({a.y, b.y, c.y}) - clearanceCap,
                       std::min({a.z, b.z, c.z}) - clearanceCap};
        const Vec3 high{std::max({a.x, b.x, c.x}) + clearanceCap, std::max({a.y, b.y, c.y}) + clearanceCap,
                        std::max({a.z, b.z, c.z}) + clearanceCap};
        const auto from = clearanceCellOf(low);
        const auto to = clearanceCellOf(high);
        for (int i = from[0]; i <= to[0]; ++i) {
            for (int k = from[2]; k <= to[2]; ++k) {
                for (int j = from[1]; j <= to[1]; ++j) {
                    grid.cells[static_cast<std::size_t>(clearanceCellIndex(i, j, k))].push_back(
                        static_cast<std::int32_t>(t));
                }
            }
        }
    }
    return grid;
}

float clearanceAt(const ClearanceGrid& grid, Vec3 p)
{
    if (grid.cells.empty()) {
        return clearanceCap;
    }
    const auto cell = clearanceCellOf(p);
    float best = clearanceCap * clearanceCap; // squared
    for (const std::int32_t first :
         grid.cells[static_cast<std::size_t>(clearanceCellIndex(cell[0], cell[1], cell[2]))]) {
        const Vec3 corners[3] = {grid.vertices[static_cast<std::size_t>(first)].position,
                                 grid.vertices[static_cast<std::size_t>(first) + 1].position,
                                 grid.vertices[static_cast<std::size_t>(first) + 2].position};
        // The normal is not unit length, so h is the plane distance times |n|. With legs of 2 m,
        // nn is 16; at 0.3 m above, h * h is 1.44 and 1.44 / 16 = 0.09, the squared distance.
        const Vec3 n = cross(corners[1] - corners[0], corners[2] - corners[0]);
        const float h = dot(n, p - corners[0]);
        const float nn = lengthSquared(n);
        // Plane already no nearer than the best so far; a zero-area triangle always lands here.
        if (h * h >= nn * best) {
            continue;
        }
        bool inside = true;
        for (int e = 0; e < 3; ++e) {
            const Vec3 u = corners[e];
            const Vec3 v = corners[(e + 1) % 3];
            const Vec3 edge = v - u;
            // The clamp keeps the nearest point on the edge itself, and the floor keeps the
            // divisor above zero.
            const float t = std::clamp(dot(p - u, edge) / std::max(lengthSquared(edge), 1e-9f), 0.0f, 1.0f);
            // With best as the first argument, std::min keeps it when the other is NaN, so a NaN
            // point ends up at the cap.
            best = std::min(best, lengthSquared(p - u - edge * t));
            if (dot(cross(edge, p - u), n) < 0.0f) {
                inside = false;
            }
        }
        // The plane distance counts only if the foot of the perpendicular lies within the
        // triangle; otherwise an edge is nearest.
        if (inside) {
            best = std::min(best, h * h / nn);
        }
    }
    return std::sqrt(best);
}

} // namespace talq
