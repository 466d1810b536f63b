// Placeholder until the mesh code lands.
#pragma once

#include "geometry/Maths.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace talq {

// One 84-byte element of a "models/" element list.
struct Shape {
    Vec3 p0;
    Vec3 p1;
    Vec3 p2;
    Vec3 p3;
    std::uint32_t colour = 0;
    std::uint32_t material = 0;
    std::uint32_t kind = 0;
    float params[6] = {};
};

// A loaded element list, built into triangles by the renderer or the loader.
struct ShapeList {
    std::vector<Shape> shapes;
    bool smoothNormals = false;
    std::size_t vertexCount = 0;
};

} // namespace talq
