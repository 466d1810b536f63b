#pragma once
// The one vertex type of the world shader and the growable triangle list built from it.

#include <cstdint>
#include <vector>

#include "geometry/Maths.h"

namespace talq {

// 32 bytes, packed; the layout is also the GPU input layout (offsets 0, 12, 24, 28).
struct Vertex {
    Vec3 position;            // world space, metres
    Vec3 normal;              // unit normal; poster materials 40..46 carry (u - 0.5, v - 0.5) in x, y
    std::uint32_t colour = 0; // 0x00RRGGBB; materials 61 and 62: u | v << 16, each value / 65535
    float material = 0.0f;    // material code in the integer part, effect flags +64 +128 +256
};
static_assert(sizeof(Vertex) == 32, "Vertex is the GPU input layout");

// Every three consecutive vertices are one triangle; builders append whole triangles only.
using VertexList = std::vector<Vertex>;

} // namespace talq
