#pragma once
// Helpers shared by the Classic figure's builders inside traveller/.

#include "geometry/Maths.h"
#include "geometry/Vertex.h"

#include <cstdint>

namespace talq {

// A box centred between a and b with one half-axis half the span and two perpendicular half-axes
// of halfThickness (reference axis +y, or +z when the span is within 0.97 of vertical).
void addSpanBox(VertexList& list, Vec3 a, Vec3 b, float halfThickness, std::uint32_t colour, std::int32_t material);

} // namespace talq
