/*
 * Turns a list of recorded shapes into one vertex list by passing each record to the matching
 * primitive. The meaning of a record's points and parameters depends on its kind, so the counting
 * and appending switches must read the same slots. When smooth normals are on, blobs take a
 * separate builder, while tubes are built flat first and then have their side normals replaced.
 */
#include "geometry/Shape.h"

#include <cmath>

#include "geometry/Primitives.h"

namespace talq {

std::size_t shapeVertexCount(const Shape& shape)
{
    switch (static_cast<ShapeKind>(shape.kind)) {
    case ShapeKind::triangle: return 3;
    case ShapeKind::quad: return 6;
    case ShapeKind::box:
    case ShapeKind::turnedBox:
    case ShapeKind::bar: return 36;
    // Counts both side triangles and both caps, the most a segment can have: 8 segments give 96.
    case ShapeKind::tube: return 12 * static_cast<std::size_t>(shape.param[2]);
    case ShapeKind::arc: return 6 * static_cast<std::size_t>(shape.param[2]);
    case ShapeKind::blob:
        return (6 * static_cast<std::size_t>(shape.param[1]) - 6) * static_cast<std::size_t>(shape.param[0]);
    case ShapeKind::spindle: return 30;
    case ShapeKind::panel: return 24;
    }
    return 0;
}

namespace {

void appendShape(VertexList& list, const Shape& s)
{
    const auto material = static_cast<std::int32_t>(s.material);
    const float* p = s.param;
    switch (static_cast<ShapeKind>(s.kind)) {
    case ShapeKind::triangle: addTriangle(list, s.p0, s.p1, s.p2, s.colour, material); break;
    case ShapeKind::quad:
        addTriangle(list, s.p0, s.p1, s.p2, s.colour, material);
        // Shares the diagonal p0 to p2, so the corners must run in order around the quad.
        addTriangle(list, s.p0, s.p2, s.p3, s.colour, material);
        break;
    case ShapeKind::box: addBox(list, s.p0, s.p1, s.p2, s.p3, s.colour, material); break;
    case ShapeKind::turnedBox: addTurnedBox(list, s.p0, s.p1, s.colour, material, p[0]); break;
    case ShapeKind::bar: addBar(list, s.p0, s.p1, p[0], s.colour, material, p[1]); break;
    case ShapeKind::tube:
        addTube(list, s.p0, s.p1, p[0], p[1], static_cast<int>(p[2]), s.colour, material, p[3], p[4] != 0.0f);
        break;
    case ShapeKind::arc:
        addArc(list, s.p0, s.p1, s.p2, p[0], p[1], static_cast<int>(p[2]), s.colour, material, p[3], p[4]);
        break;
    case ShapeKind::blob:
        addBlob(list, s.p0, s.p1, s.colour, material, static_cast<int>(p[0]), static_cast<int>(p[1]), p[2]);
        break;
    case ShapeKind::spindle: addSpindle(list, s.p0, p[0], s.colour, material); break;
    case ShapeKind::panel: addPanel(list, s.p0, s.p1, s.p2, p[0], s.colour, material); break;
    }
}

// Blobs of a smooth list take ellipsoid normals unless a radius is (nearly) zero.
bool smoothBlob(const Shape& s)
{
    // Ellipsoid normals divide by the squared radii; a blob failing this test keeps its flat
    // normals.
    return s.kind == static_cast<std::uint32_t>(ShapeKind::blob) && s.p1.x > 1e-4f && s.p1.y > 1e-4f && s.p1.z > 1e-4f;
}

// The slanted side normal of a tapered tube; caps keep their flat normals.
void smoothTube(VertexList& list, std::size_t first, const Shape& s)
{
    Vec3 axis = normalise(s.p1 - s.p0);
    float length = vectorLength(s.p1 - s.p0);
    // Added to length times the radial direction, this is perpendicular to the side: radii 1 to 2
    // over length 10 give 10 outward and -1 along the axis.
    Vec3 slope = axis * (s.param[0] - s.param[1]);
    for (std::size_t i = first; i < list.size(); ++i) {
        Vertex& v = list[i];
        // Cap normals lie along the axis and are skipped here.
        if (!(std::fabs(dot(v.normal, axis)) < 0.99f))
            continue;
        Vec3 d = v.position - s.p0;
        Vec3 q = d - axis * dot(d, axis);
        float radial = vectorLength(q);
        // A cone's tip lies on the axis and has no radial direction, so it keeps its flat normal.
        if (!(radial > 1e-5f))
            continue;
        v.normal = normalise(slope + (q / radial) * length);
    }
}

} // namespace

VertexList ShapeList::build() const
{
    VertexList list;
    list.reserve(vertexCount);
    for (const Shape& s : shapes) {
        if (smoothNormals && smoothBlob(s)) {
            addSmoothBlob(list, s.p0, s.p1, s.colour, static_cast<std::int32_t>(s.material),
                          static_cast<int>(s.param[0]), static_cast<int>(s.param[1]), s.param[2]);
            continue;
        }
        // Taken before appending, so smoothTube rewrites this tube alone.
        std::size_t first = list.size();
        appendShape(list, s);
        if (smoothNormals && s.kind == static_cast<std::uint32_t>(ShapeKind::tube) && s.param[2] >= 10.0f)
            smoothTube(list, first, s);
    }
    return list;
}

} // namespace talq
