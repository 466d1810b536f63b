#pragma once
// The twenty visor faces as strokes in glyph space, walked once for every renderer, and the
// renderer that lays them on a textured model's visor triangles.

#include "geometry/Vertex.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace talq {

struct TravellerModelVertex;

// One stroke in glyph space: from (x0, y0) to (x1, y1), width in glyph units.
using VisorStrokeSink = std::function<void(float x0, float y0, float x1, float y1, float width)>;

// Walks face 0..19 (faces 2 and 16 once, every other per eye, -x eye first); nothing outside.
void walkVisorExpression(std::int32_t face, const VisorStrokeSink& stroke);

// The visor of a textured model: its eye-level triangles (index triples into `vertices`), the eye
// height and the list that receives the face.
struct VisorTarget {
    std::span<const TravellerModelVertex> vertices;
    std::span<const std::array<std::uint32_t, 3>> triangles;
    float eyeHeight = 0.0f;
    VertexList* out = nullptr; // not owned
};

// Glyph point to visor point, 1.6 mm in front of the front-most covering triangle; a point no
// triangle covers in front (z < 0) throws "Traveller display is outside the visor".
Vec3 projectOnVisor(const VisorTarget& target, float x, float y);
void drawVisorExpression(std::int32_t face, const VisorTarget& target);

} // namespace talq
