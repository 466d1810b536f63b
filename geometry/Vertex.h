#pragma once
// Placeholder until the mesh code lands.
// One vertex of the world shader's triangle lists; the layout is also the GPU input layout.

#include "geometry/Maths.h"

#include <cstdint>
#include <vector>

namespace talq {

struct Vertex {
    Vec3 position;              // metres, world space
    Vec3 normal;                // unit normal; posters carry (u - 0.5, v - 0.5) in x, y
    std::uint32_t colour = 0;   // 0x00RRGGBB; materials 61 and 62: u in the low half, v in the high
    float material = 0.0f;      // code in the integer part, flags +64, +128, +256
};
static_assert(sizeof(Vertex) == 32, "Vertex is the 32-byte GPU layout");

} // namespace talq
