#pragma once
// Append-only mesh primitives. Each appends whole triangles to the caller's list and never
// reads or changes what was already there (transformVertices excepted). Metres, +y up,
// radians, colours 0xRRGGBB, material codes stored as float.
//
// Flat normal rule: a triangle (a, b, c) gets normalise(cross(b - a, c - a)) with the 0.00001
// length floor on all three vertices, so degenerate triangles get a zero normal.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "geometry/Glyphs.h"
#include "geometry/Maths.h"
#include "geometry/Vertex.h"

namespace talq {

void addTriangle(VertexList& list, Vec3 a, Vec3 b, Vec3 c, std::uint32_t colour, std::int32_t material);

// Solid spanned by half-axis vectors u, v, w about the centre: 36 vertices; faces point outward
// when (u, v, w) is right-handed.
void addBox(VertexList& list, Vec3 centre, Vec3 u, Vec3 v, Vec3 w, std::uint32_t colour, std::int32_t material);

// Box of full extents size turned about +y by yaw: 36 vertices.
void addTurnedBox(VertexList& list, Vec3 centre, Vec3 size, std::uint32_t colour, std::int32_t material, float yaw);

// Square-section beam from a to b: 36 vertices. A depth of exactly 0 means the width.
void addBar(VertexList& list, Vec3 a, Vec3 b, float width, std::uint32_t colour, std::int32_t material,
            float depth = 0.0f);

// Flat band along a circular arc in the plane of u and v: 6 vertices per segment, none below 1.
void addArc(VertexList& list, Vec3 centre, Vec3 u, Vec3 v, float radius, float width, int segments,
            std::uint32_t colour, std::int32_t material, float sweep, float start);

// Flat four-pointed star with its points at +-size A and +-size B: always 24 vertices.
void addPanel(VertexList& list, Vec3 centre, Vec3 a, Vec3 b, float size, std::uint32_t colour, std::int32_t material);

// A stroke-font table: the glyph string of a character code, empty when it has no glyph.
using GlyphStrokes = std::string_view (*)(int code);

// Text in the stroke font as thin bars in the plane of right and up, centred on origin along
// right, fitted into width; always material 3. 6 vertices per pen stroke.
void addStrokeText(VertexList& list, std::string_view text, Vec3 origin, Vec3 right, Vec3 up, float height,
                   std::uint32_t colour, float width, GlyphStrokes glyphs = glyphStrokes);

// Appends every source vertex moved to origin + scale (frame p); normals get the frame only
// (not scaled, not renormalised). The source must be another list than the destination.
void appendTransformed(VertexList& list, const VertexList& source, Vec3 origin, const Basis& frame, float scale);

// The same map, in place, on the vertices from first to the end of the list.
void transformVertices(VertexList& list, std::size_t first, Vec3 origin, const Basis& frame, float scale);

// A point in a portal's frame (any record with a `position` and a `yaw`): along runs on
// (cos yaw, 0, -sin yaw), across on (sin yaw, 0, cos yaw).
template <class PortalRecord>
Vec3 portalPoint(const PortalRecord& portal, float along, float up, float across);

inline Vec3 pointAbove(Vec3 point, float height) { return {point.x, point.y + height, point.z}; }

// Round primitives.

// Cylinder, cone or frustum from a to b. Per segment 3 vertices for each end radius above
// 0.0001, and with caps 3 more for each; nothing when segments < 1.
void addTube(VertexList& list, Vec3 a, Vec3 b, float radiusA, float radiusB, int segments, std::uint32_t colour,
             std::int32_t material, float start, bool caps);

// Double cone of five sides about a vertical axis: 30 vertices.
void addSpindle(VertexList& list, Vec3 point, float size, std::uint32_t colour, std::int32_t material);

// One point of a lathe profile: an elliptical ring at height y.
struct LathePoint {
    float y = 0.0f;
    float radiusX = 0.0f;
    float radiusZ = 0.0f;
    float centreX = 0.0f; // ring centre offset from the axis
    float centreZ = 0.0f;
};

inline constexpr int maxLatheSegments = 32;

// Surface of revolution about +y with smooth normals: 3 S per end cap and 6 S per band.
// Nothing when segments <= 0 or the profile is empty; segments above 32 count as 32.
void addLathe(VertexList& list, std::span<const LathePoint> profile, std::uint32_t colour, std::int32_t material,
              int segments, float wobble);

// Lathed frustum laid along a to b, both ends capped: 12 S vertices.
void addLatheTube(VertexList& list, Vec3 a, Vec3 b, float radiusA, float radiusB, std::uint32_t colour,
                  std::int32_t material, int segments);

// Lumpy ellipsoid seeded by its position: (6 R - 6) S vertices for R >= 2 rings, S clamped to 3..32.
void addBlob(VertexList& list, Vec3 centre, Vec3 radii, std::uint32_t colour, std::int32_t material, int segments,
             int rings, float jitter);

// addBlob with each vertex's normal on the ellipsoid of the radii (normalised d / radii^2 for
// d = position - centre). Radii must be non-zero.
void addSmoothBlob(VertexList& list, Vec3 centre, Vec3 radii, std::uint32_t colour, std::int32_t material, int segments,
                   int rings, float jitter);

// Smooth ellipsoid: addBlob without jitter, with ellipsoid normals. Radii must be non-zero.
void addEllipsoid(VertexList& list, Vec3 centre, Vec3 radii, std::uint32_t colour, std::int32_t material, int segments,
                  int rings);

template <class PortalRecord>
Vec3 portalPoint(const PortalRecord& portal, float along, float up, float across)
{
    float c = std::cos(portal.yaw);
    float s = std::sin(portal.yaw);
    return {portal.position.x + along * c + across * s, portal.position.y + up,
            portal.position.z - along * s + across * c};
}

} // namespace talq
