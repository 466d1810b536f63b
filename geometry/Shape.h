#pragma once
// Model element lists: parametric Shape records that expand into Vertex triangles.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "geometry/Maths.h"
#include "geometry/Vertex.h"

namespace talq {

enum class ShapeKind : std::uint32_t {
    triangle = 0,  // p0, p1, p2
    quad = 1,      // (p0, p1, p2) and (p0, p2, p3)
    box = 2,       // centre p0, half-axes p1, p2, p3
    turnedBox = 3, // centre p0, size p1, yaw param0
    bar = 4,       // p0 to p1, width param0, depth param1
    tube = 5,      // p0 to p1, radii param0 and param1, segments param2, start param3, caps param4
    arc = 6,       // centre p0, axes p1 and p2, radius param0, width param1, segments param2,
                   // sweep param3, start param4
    blob = 7,      // centre p0, radii p1, segments param0, rings param1, jitter param2
    spindle = 8,   // point p0, size param0
    panel = 9,     // centre p0, vectors p1 and p2, size param0
};

// One element as stored in a package: 84 bytes, little-endian, packed.
struct Shape {
    Vec3 p0;
    Vec3 p1;
    Vec3 p2;
    Vec3 p3;
    std::uint32_t colour = 0;   // 0xRRGGBB
    std::uint32_t material = 0; // 0..24
    std::uint32_t kind = 0;     // ShapeKind 0..9
    float param[6] = {};        // param5 is unused
};
static_assert(sizeof(Shape) == 84 && std::is_trivially_copyable_v<Shape>, "Shape is read byte for byte");

// Vertices counted for a Shape whose kind and tessellation have been checked.
std::size_t shapeVertexCount(const Shape& shape);

struct ShapeList {
    std::vector<Shape> shapes;
    bool smoothNormals = false;  // smooth blobs and tapered tubes
    std::size_t vertexCount = 0; // sum of the counted vertices, fixed at load

    // The triangles of every Shape in order; one allocation of vertexCount, at most that many filled.
    VertexList build() const;
};

} // namespace talq
