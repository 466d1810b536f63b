#pragma once
// Distance from a point to the nearest scenery triangle, capped at 1 m, answered from a coarse
// uniform grid over the Orbit Pier's park. Pure: no platform, no game state.

#include "geometry/Maths.h"
#include "geometry/Vertex.h"

#include <array>
#include <cstdint>
#include <vector>

namespace talq {

inline constexpr int clearanceCellsPerAxis = 26; // 4 m cells: x, z from -51 to 53 m, y from -1 to 103 m
inline constexpr float clearanceCellSize = 4.0f;
inline constexpr float clearanceCap = 1.0f; // metres; also the filing margin

struct ClearanceGrid {
    VertexList vertices;                          // copy of the filed triangles, three vertices each
    std::vector<std::vector<std::int32_t>> cells; // 26^3 lists of first-vertex indices, filing order
};

// The cell coordinates (i, j, k) of a point, each clamped to 0..25.
std::array<int, 3> clearanceCellOf(Vec3 point);
// Index into ClearanceGrid::cells of cell (i, j, k).
inline int clearanceCellIndex(int i, int j, int k)
{
    return (k * clearanceCellsPerAxis + j) * clearanceCellsPerAxis + i;
}

// Copies the list and files every whole triangle, grown by the cap, into every cell it touches.
ClearanceGrid buildClearanceGrid(const VertexList& vertices);
// Metres from the point to the nearest triangle filed in the point's cell; 1 when none is nearer.
// Zero-area triangles never count.
float clearanceAt(const ClearanceGrid& grid, Vec3 point);

} // namespace talq
