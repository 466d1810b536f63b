/*
 * Builds small grids from one or two hand-placed triangles and compares the answers with distances
 * that can be worked out by hand. A table of cases covers the faces, edges, corners, cap, filing
 * margin and outer cells; the separate tests look at the cell lists, at extreme coordinates and at
 * stacked triangles.
 */
#include "verification/ClearanceGrid.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace talq {
namespace {

// Appends the corners in the given order; apart from the position, each vertex keeps its default
// values.
void addTriangle(VertexList& list, Vec3 a, Vec3 b, Vec3 c)
{
    for (const Vec3 p : {a, b, c}) {
        Vertex v;
        v.position = p;
        list.push_back(v);
    }
}

// A 2 m horizontal triangle at height y with its right-angle corner at (x, y, z).
VertexList floorTriangle(float x, float y, float z)
{
    VertexList list;
    addTriangle(list, {x, y, z}, {x + 2.0f, y, z}, {x, y, z + 2.0f});
    return list;
}

// The name appears in failure messages only, since the generated test names are built from the
// index: GoogleTest does not accept spaces or punctuation there.
struct ClearanceCase {
    std::string name;
    VertexList triangles;
    Vec3 point;
    float expected;
};

class ClearanceCases : public ::testing::TestWithParam<ClearanceCase> {};

TEST_P(ClearanceCases, AnswersTheCappedDistance)
{
    const ClearanceCase& c = GetParam();
    const ClearanceGrid grid = buildClearanceGrid(c.triangles);
    EXPECT_NEAR(clearanceAt(grid, c.point), c.expected, 1e-5f) << c.name;
}

// The three corners lie on the x axis, so the case's point (1, 0.2, 0) is 0.2 from the line they
// form. The expected answer is still 1, because a triangle without area is skipped.
VertexList degenerateAndFar()
{
    VertexList list;
    addTriangle(list, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}); // collinear: zero area
    return list;
}

// The zero-area triangle goes first, so the query meets it before the real one in the cell's list
// and has to carry on past it.
VertexList degenerateBesideReal()
{
    VertexList list = degenerateAndFar();
    const VertexList real = floorTriangle(0.0f, 0.0f, 0.0f);
    list.insert(list.end(), real.begin(), real.end());
    return list;
}

// For the long edge, the point starts at its midpoint (1, 0, 1) and moves 0.3 * 0.7071 in both x
// and z, which is 0.3 at right angles to the edge. In the cases outside the grid, the triangle and
// the point are clamped into the same edge cell: x = 60.5 gives 27.9, which becomes 25.
INSTANTIATE_TEST_SUITE_P(
    Grid, ClearanceCases,
    ::testing::Values(
        ClearanceCase{"nothing within a metre", floorTriangle(0, 0, 0), {0.5f, 1.5f, 0.5f}, 1.0f},
        ClearanceCase{"on the triangle", floorTriangle(0, 0, 0), {0.5f, 0.0f, 0.5f}, 0.0f},
        ClearanceCase{"above the inside", floorTriangle(0, 0, 0), {0.5f, 0.3f, 0.5f}, 0.3f},
        ClearanceCase{"beyond a corner", floorTriangle(0, 0, 0), {-0.3f, 0.0f, 0.0f}, 0.3f},
        ClearanceCase{"beyond the long edge",
                      floorTriangle(0, 0, 0),
                      {1.0f + 0.3f * 0.7071068f, 0.0f, 1.0f + 0.3f * 0.7071068f},
                      0.3f},
        ClearanceCase{"zero-area triangle never counts", degenerateAndFar(), {1.0f, 0.2f, 0.0f}, 1.0f},
        ClearanceCase{"zero-area triangle does not hide a real one", degenerateBesideReal(), {0.5f, 0.4f, 0.5f}, 0.4f},
        // x = -3 is a cell boundary: the triangle ends in the cell below, the point lies in the next.
        ClearanceCase{"filed into the neighbouring cell by the margin",
                      floorTriangle(-5.1f, 10.0f, 0.0f),
                      {-2.8f, 10.0f, 0.0f},
                      0.3f},
        ClearanceCase{"below the grid, from the edge cell", floorTriangle(0, -1.5f, 0), {0.5f, -1.8f, 0.5f}, 0.3f},
        ClearanceCase{"far below the grid, still capped", floorTriangle(0, -1.5f, 0), {0.5f, -9.0f, 0.5f}, 1.0f},
        ClearanceCase{
            "beyond +53 m in x, from the edge cell", floorTriangle(60.0f, 5.0f, 0.0f), {60.5f, 5.6f, 0.5f}, 0.6f},
        ClearanceCase{
            "beyond -51 m in z, from the edge cell", floorTriangle(0.0f, 5.0f, -70.0f), {0.5f, 4.5f, -69.5f}, 0.5f},
        ClearanceCase{"empty list", VertexList{}, {0.0f, 0.0f, 0.0f}, 1.0f}),
    [](const ::testing::TestParamInfo<ClearanceCase>& info) { return "case" + std::to_string(info.index); });

TEST(ClearanceGrid, FilesOnlyCellsWithinTheMargin)
{
    const ClearanceGrid grid = buildClearanceGrid(floorTriangle(0.0f, 10.0f, 0.0f));
    ASSERT_EQ(grid.cells.size(), 26u * 26u * 26u);
    std::size_t filed = 0;
    for (const auto& cell : grid.cells) {
        filed += cell.size();
    }
    // x -1..3 and z -1..3 span cells 12 and 13; y 9..11 spans cells 2 and 3.
    EXPECT_EQ(filed, 8u);
    // Cell 14 starts at 14 * 4 - 51 = 5 m, beyond the grown edge at 3 m, so it must stay empty.
    EXPECT_EQ(grid.cells[static_cast<std::size_t>(clearanceCellIndex(13, 2, 13))].size(), 1u);
    EXPECT_TRUE(grid.cells[static_cast<std::size_t>(clearanceCellIndex(14, 2, 13))].empty());
}

TEST(ClearanceGrid, FarAndNaNPointsFallIntoEdgeCells)
{
    // 52.9 is still inside the grid: (52.9 + 51) / 4 is 25.98, the last cell.
    EXPECT_EQ(clearanceCellOf({-1.0e9f, 1.0e9f, 52.9f}), (std::array<int, 3>{0, 25, 25}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(clearanceCellOf({nan, nan, nan}), (std::array<int, 3>{0, 0, 0}));
    // The triangle is filed in cell (0, 0, 0), where the NaN point lands too, so the distance
    // arithmetic really runs on NaN. A NaN result would fail the comparison below.
    const ClearanceGrid grid = buildClearanceGrid(floorTriangle(-50.0f, 0.0f, -50.0f));
    EXPECT_LE(clearanceAt(grid, {nan, 0.0f, nan}), 1.0f);
}

TEST(ClearanceGrid, KeepsTheNearestOfSeveralTriangles)
{
    VertexList list = floorTriangle(0.0f, 0.0f, 0.0f);
    const VertexList upper = floorTriangle(0.0f, 0.9f, 0.0f);
    list.insert(list.end(), upper.begin(), upper.end());
    const ClearanceGrid grid = buildClearanceGrid(list);
    EXPECT_NEAR(clearanceAt(grid, {0.5f, 0.2f, 0.5f}), 0.2f, 1e-5f);
    EXPECT_NEAR(clearanceAt(grid, {0.5f, 0.7f, 0.5f}), 0.2f, 1e-5f);
    EXPECT_NEAR(clearanceAt(grid, {0.5f, 1.3f, 0.5f}), 0.4f, 1e-5f);
}

} // namespace
} // namespace talq
