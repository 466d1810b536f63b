// Placeholder until the mesh code lands.
#pragma once

#include "geometry/Maths.h"

#include <cstdint>

namespace talq {

// The 32-byte vertex of every mesh.
struct Vertex {
    Vec3 position;               // metres
    Vec3 normal;
    std::uint32_t colour = 0;    // 0x00RRGGBB
    float material = 0.0f;       // material code in the integer part
};

} // namespace talq
