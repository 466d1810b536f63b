#pragma once
// The twenty visor faces, defined once as line strokes in a small glyph space (x to the right as
// seen from the front, y up, the eyes centred at x = -0.89 and +0.89), and the two renderers that
// put them onto a visor: the Classic head's superellipse and a textured model's eye-level
// triangles. The ID card draws the same strokes flat (overlay/).

#include "geometry/Maths.h"
#include "geometry/Vertex.h"
#include "traveller/ClassicFigure.h"
#include "traveller/TravellerRecords.h"

#include <array>
#include <cstdint>
#include <span>

namespace talq {

inline constexpr int faceCount = 20;

// One stroke in glyph units.
struct FaceStroke {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    float width = 0.0f;
    bool bar = false; // one of face 2's bars, drawn at a fixed width in the preview
};

// The strokes of one face in drawing order; no face has more than 26.
struct FaceStrokes {
    std::array<FaceStroke, 26> strokes{};
    int count = 0;
    std::span<const FaceStroke> view() const { return {strokes.data(), static_cast<std::size_t>(count)}; }
};

// Empty for a face outside 0..19.
FaceStrokes faceStrokes(std::int32_t face);

// The Classic head's visor surface, 2.6 mm in front of it, for a glyph point.
Vec3 projectOnClassicVisor(const VisorShape& shape, float x, float y);

// The Classic visor: glowing tubes in the appearance's highlight colour, material 57.
struct ClassicVisorTarget {
    VisorShape shape;
    VertexList* list = nullptr; // borrowed for the call
    Appearance look;
};
void drawClassicVisorExpression(std::int32_t face, const ClassicVisorTarget& target);
// One stroke: max(1, ceil(4 length)) tube pieces and a ball at each end.
void addClassicVisorStroke(const ClassicVisorTarget& target, const FaceStroke& stroke);

// A textured model's visor: the eye-level triangles (index triples into positions), the eye height
// and the list that receives the face (colour 0, material 57).
struct VisorTarget {
    std::span<const Vec3> positions;
    std::span<const std::array<std::uint32_t, 3>> triangles;
    float eyeHeight = 0.0f;
    VertexList* list = nullptr; // borrowed for the call
};

// The front-most eye-level surface point under a glyph point, 1.6 mm in front of it; throws
// "Traveller display is outside the visor" where no triangle covers it in front of z = 0.
Vec3 projectOnVisor(const VisorTarget& target, float x, float y);
void drawVisorExpression(std::int32_t face, const VisorTarget& target);
// One stroke: a ball, max(1, ceil(5 length)) tube pieces and a ball.
void addVisorStroke(const VisorTarget& target, const FaceStroke& stroke);

} // namespace talq
