/*
 * Builds meshes by appending triangles, three vertices at a time and without an index buffer, to a
 * list the caller owns. Boxes, bars, arcs, panels, text and tubes go through addTriangle, which
 * gives each triangle one flat normal; lathe walls and smooth blobs write their own normals for a
 * rounded look. Shapes that are easier to build at the origin are appended first and then moved by
 * transformVertices from the list size noted beforehand. Existing vertices before that mark are
 * left alone.
 */
#include "geometry/Primitives.h"

#include "geometry/Random.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace talq {

namespace {

// There is no translation here, so it serves both positions and normals. Normals keep their length
// only if the frame's rows are perpendicular unit vectors.
Vec3 applyFrame(const Basis& frame, Vec3 p) { return frame.rows[0] * p.x + frame.rows[1] * p.y + frame.rows[2] * p.z; }

Vertex makeVertex(Vec3 position, Vec3 normal, std::uint32_t colour, std::int32_t material)
{
    return {position, normal, colour, static_cast<float>(material)};
}

} // namespace

// The normal follows the corner order, so swapping two corners flips it. A triangle without area
// is still appended, with a zero normal. Very small ones get a shortened normal: perpendicular
// edges of 0.001 give a cross product of 0.000001 and, through the floor in normalise, a length of
// 0.1.
void addTriangle(VertexList& list, Vec3 a, Vec3 b, Vec3 c, std::uint32_t colour, std::int32_t material)
{
    Vec3 n = normalise(cross(b - a, c - a));
    list.push_back(makeVertex(a, n, colour, material));
    list.push_back(makeVertex(b, n, colour, material));
    list.push_back(makeVertex(c, n, colour, material));
}

// The axes u, v and w are half extents and need not be unit length. The faces wind outward when u
// x v points along w; a left-handed set turns every normal inward.
void addBox(VertexList& list, Vec3 centre, Vec3 u, Vec3 v, Vec3 w, std::uint32_t colour, std::int32_t material)
{
    auto k = [&](float su, float sv, float sw) { return centre + u * su + v * sv + w * sw; };
    // Each face: two triangles as sign triples of (u, v, w).
    static constexpr signed char faces[6][6][3] = {
        {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, -1}, {1, 1, -1}, {1, -1, -1}},
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
        {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
        {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {-1, 1, -1}, {1, 1, 1}, {1, 1, -1}},
        {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, -1, -1}, {-1, 1, 1}, {-1, 1, -1}},
        {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, -1}, {1, 1, 1}, {1, -1, 1}},
    };
    for (const auto& face : faces) {
        for (int t = 0; t < 6; t += 3) {
            const auto* p = face + t;
            addTriangle(list, k(p[0][0], p[0][1], p[0][2]), k(p[1][0], p[1][1], p[1][2]), k(p[2][0], p[2][1], p[2][2]),
                        colour, material);
        }
    }
}

// The two horizontal axes are the first and third rows of yawFrame. Size is the full extent,
// halved here because addBox measures from the centre.
void addTurnedBox(VertexList& list, Vec3 centre, Vec3 size, std::uint32_t colour, std::int32_t material, float yaw)
{
    float c = std::cos(yaw);
    float s = std::sin(yaw);
    addBox(list, centre, Vec3{c, 0.0f, -s} * (size.x / 2.0f), Vec3{0.0f, size.y / 2.0f, 0.0f},
           Vec3{s, 0.0f, c} * (size.z / 2.0f), colour, material);
}

void addBar(VertexList& list, Vec3 a, Vec3 b, float width, std::uint32_t colour, std::int32_t material, float depth)
{
    Vec3 d = b - a;
    Vec3 dir = normalise(d);
    // A nearly vertical bar cannot use y as its hint, since the cross product would almost vanish
    // and leave the side axis undefined.
    Vec3 hint = std::fabs(dir.y) > 0.97f ? Vec3{0.0f, 0.0f, 1.0f} : Vec3{0.0f, 1.0f, 0.0f};
    Vec3 s1 = normalise(cross(hint, dir));
    Vec3 s2 = cross(dir, s1);
    // Zero depth stands for a square cross section.
    if (depth == 0.0f)
        depth = width;
    addBox(list, (a + b) / 2.0f, s1 * (width / 2.0f), s2 * (depth / 2.0f), d / 2.0f, colour, material);
}

// The band straddles the radius: radius 2 and width 0.5 cover 1.75 to 2.25. With a positive sweep
// the faces look against u x v, so negate the sweep or swap u and v to turn them.
void addArc(VertexList& list, Vec3 centre, Vec3 u, Vec3 v, float radius, float width, int segments,
            std::uint32_t colour, std::int32_t material, float sweep, float start)
{
    if (segments < 1)
        return;
    auto direction = [&](float t) { return u * std::cos(t) + v * std::sin(t); };
    float inner = radius - width / 2.0f;
    float outer = radius + width / 2.0f;
    // Each angle comes from its index instead of a running sum, so neighbouring segments compute
    // the same shared edge and rounding does not build up.
    auto angle = [&](int i) { return start + static_cast<float>(i) * sweep / static_cast<float>(segments); };
    for (int i = 1; i <= segments; ++i) {
        Vec3 dp = direction(angle(i - 1));
        Vec3 dq = direction(angle(i));
        addTriangle(list, centre + dp * inner, centre + dq * inner, centre + dq * outer, colour, material);
        addTriangle(list, centre + dp * inner, centre + dq * outer, centre + dp * outer, colour, material);
    }
}

// Makes a four-pointed star: the tips lie at size along plus and minus a and b, the notches
// between them at 0.22 of size along both. Each quadrant adds two triangles that meet at its
// notch.
void addPanel(VertexList& list, Vec3 centre, Vec3 a, Vec3 b, float size, std::uint32_t colour, std::int32_t material)
{
    static constexpr float quadrants[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (const auto& q : quadrants) {
        Vec3 inner = centre + (a * q[0] + b * q[1]) * (0.22f * size);
        addTriangle(list, centre, centre + a * (q[0] * size), inner, colour, material);
        addTriangle(list, centre, inner, centre + b * (q[1] * size), colour, material);
    }
}

void addStrokeText(VertexList& list, std::string_view text, Vec3 origin, Vec3 right, Vec3 up, float height,
                   std::uint32_t colour, float width, GlyphStrokes glyphs)
{
    const std::size_t n = text.size();
    // The cell is limited by both the width per character and the height: 10 characters in width 2
    // and height 0.5 give 0.2. The max avoids division by zero for empty text. The count is in
    // bytes, so a multi-byte character takes several cells.
    float r = std::min(width / static_cast<float>(std::max<std::size_t>(n, 1)), height);
    float advance = 0.87f * r;
    float h = 0.061f * r;
    Vec3 planeNormal = cross(right, up);
    // Centres the line on origin: three characters start one advance to the left. The count
    // becomes a float before 1 is subtracted, as an unsigned zero would wrap.
    Vec3 charOrigin = origin - right * (static_cast<float>(n) - 1.0f) * advance / 2.0f;
    for (char raw : text) {
        // Going through unsigned char keeps bytes above 127 from becoming negative codes.
        auto code = static_cast<unsigned char>(raw);
        if (code >= 'a' && code <= 'z')
            code = static_cast<unsigned char>(code - 'a' + 'A');
        // This is read only when continuesRun is true, so the first point of a run never joins to
        // the previous run.
        Vec3 previous;
        forEachGlyphPoint(glyphs(code), [&](int column, int row, bool continuesRun) {
            Vec3 q = charOrigin + right * ((static_cast<float>(column) - 4.0f) * 0.074f * r) +
                     up * ((5.0f - static_cast<float>(row)) * 0.1f * r);
            if (continuesRun) {
                // The vector e points along the stroke with half its thickness as length. Pushing
                // both ends out by e makes strokes overlap at corners instead of leaving a gap;
                // the floor covers two equal points in a row.
                Vec3 e = (q - previous) / std::max(vectorLength(q - previous), 0.00001f) * h;
                Vec3 side = cross(planeNormal, e);
                Vec3 s = previous - e;
                Vec3 t = q + e;
                addTriangle(list, s - side, s + side, t + side, colour, 3);
                addTriangle(list, s - side, t + side, t - side, colour, 3);
            }
            previous = q;
        });
        charOrigin += right * advance;
    }
}

void appendTransformed(VertexList& list, const VertexList& source, Vec3 origin, const Basis& frame, float scale)
{
    // Growing the list while looping over it would invalidate the loop's iterators. The check
    // vanishes when NDEBUG is defined.
    assert(&list != &source && "appendTransformed needs a source other than the destination");
    // Reserving once avoids repeated reallocation while the source is copied.
    list.reserve(list.size() + source.size());
    for (const Vertex& v : source)
        list.push_back(
            {origin + applyFrame(frame, v.position) * scale, applyFrame(frame, v.normal), v.colour, v.material});
}

// Scale applies before the origin is added, and to positions only, so normals keep their length.
// Take list.size() before appending a shape and pass it as first to move just that shape.
void transformVertices(VertexList& list, std::size_t first, Vec3 origin, const Basis& frame, float scale)
{
    for (std::size_t i = first; i < list.size(); ++i) {
        Vertex& v = list[i];
        v.position = origin + applyFrame(frame, v.position) * scale;
        v.normal = applyFrame(frame, v.normal);
    }
}

void addTube(VertexList& list, Vec3 a, Vec3 b, float radiusA, float radiusB, int segments, std::uint32_t colour,
             std::int32_t material, float start, bool caps)
{
    if (segments < 1)
        return;
    Vec3 dir = normalise(b - a);
    Vec3 hint = std::fabs(dir.y) > 0.97f ? Vec3{0.0f, 0.0f, 1.0f} : Vec3{0.0f, 1.0f, 0.0f};
    Vec3 s1 = normalise(cross(dir, hint));
    Vec3 s2 = cross(dir, s1);
    auto radial = [&](float t) { return s1 * std::cos(t) + s2 * std::sin(t); };
    auto angle = [&](int i) { return start + static_cast<float>(i) * fullTurn / static_cast<float>(segments); };
    // An end this thin counts as a point. The triangle with an edge on that rim would have no
    // area, so it is left out, and so is the cap: a cone gets one side triangle per segment, a
    // cylinder two.
    const bool sideA = radiusA > 0.0001f;
    const bool sideB = radiusB > 0.0001f;
    // The direction is carried from one segment to the next, so adjoining segments share exactly
    // the same edge.
    Vec3 rq = radial(angle(0));
    for (int i = 1; i <= segments; ++i) {
        const Vec3 rp = rq; // the previous segment's end
        rq = radial(angle(i));
        if (sideA)
            addTriangle(list, a + rp * radiusA, a + rq * radiusA, b + rq * radiusB, colour, material);
        if (sideB)
            addTriangle(list, a + rp * radiusA, b + rq * radiusB, b + rp * radiusB, colour, material);
        if (caps && sideA)
            addTriangle(list, a, a + rq * radiusA, a + rp * radiusA, colour, material);
        if (caps && sideB)
            addTriangle(list, b, b + rp * radiusB, b + rq * radiusB, colour, material);
    }
}

// Two five-sided cones meet base to base at point, so size 1 gives a shape 2 high and 1.2 across.
// Both run upward with the same start angle, which makes their rims coincide; caps would be hidden
// inside.
void addSpindle(VertexList& list, Vec3 point, float size, std::uint32_t colour, std::int32_t material)
{
    addTube(list, {point.x, point.y - size, point.z}, point, 0.0f, 0.6f * size, 5, colour, material, 0.28f, false);
    addTube(list, point, {point.x, point.y + size, point.z}, 0.6f * size, 0.0f, 5, colour, material, 0.28f, false);
}

void addLathe(VertexList& list, std::span<const LathePoint> profile, std::uint32_t colour, std::int32_t material,
              int segments, float wobble)
{
    if (segments <= 0 || profile.empty())
        return;
    // The ring buffers have a fixed size, so a larger request is reduced rather than overrunning
    // them.
    const int count = std::min(segments, maxLatheSegments);
    Vertex rings[2][maxLatheSegments];
    Vertex* previous = rings[0];
    Vertex* ring = rings[1];
    const float mat = static_cast<float>(material);
    const std::size_t last = profile.size() - 1;
    for (std::size_t index = 0; index <= last; ++index) {
        const LathePoint& p = profile[index];
        // Inner points take their slope from both neighbours; the first and last use themselves
        // for the missing one, giving a one-sided difference. A single-point profile has no slope
        // and yields only a cap.
        const LathePoint& next = profile[index == last ? index : index + 1];
        const LathePoint& before = profile[index == 0 ? index : index - 1];
        LathePoint delta{next.y - before.y, next.radiusX - before.radiusX, next.radiusZ - before.radiusZ,
                         next.centreX - before.centreX, next.centreZ - before.centreZ};
        for (int i = 0; i < count; ++i) {
            float theta = static_cast<float>(i) * fullTurn / static_cast<float>(count);
            float s = std::sin(theta);
            float c = std::cos(theta);
            // The factor 7 is a whole number, so the ripple closes after a full turn. It moves
            // positions only; the normals below ignore it.
            float e = 1.0f + wobble * std::cos(2.0f * p.y + 7.0f * theta);
            Vec3 position{p.radiusX * s * e + p.centreX, p.y, -p.radiusZ * c * e + p.centreZ};
            Vec3 alongProfile{delta.radiusX * s + delta.centreX, delta.y, -delta.radiusZ * c + delta.centreZ};
            // This is the derivative of the ring position by theta, without the wobble. Crossing
            // the profile slope with it points outward when y increases along the profile.
            Vec3 aroundRing{p.radiusX * c, 0.0f, p.radiusZ * s};
            ring[i] = {position, normalise(cross(alongProfile, aroundRing)), colour, mat};
        }
        if (index > 0) {
            for (int k = 0; k < count; ++k) {
                int k1 = (k + 1) % count;
                // Neighbouring quads reuse the ring vertices with their normals, which makes the
                // wall shade smoothly; k1 wraps to 0 to close the ring.
                list.insert(list.end(), {previous[k], ring[k], ring[k1], previous[k], ring[k1], previous[k1]});
            }
        }
        // End caps are fans with flat normals of their own, so the rim stays a hard edge.
        if (index == 0 || index == last) {
            Vec3 axis{p.centreX, p.y, p.centreZ};
            for (int k = 0; k < count; ++k)
                addTriangle(list, axis, ring[k].position, ring[(k + 1) % count].position, colour, material);
        }
        // Only two rings are kept: the current one becomes the previous, and the older buffer is
        // overwritten next.
        std::swap(previous, ring);
    }
}

void addLatheTube(VertexList& list, Vec3 a, Vec3 b, float radiusA, float radiusB, std::uint32_t colour,
                  std::int32_t material, int segments)
{
    float length = vectorLength(b - a);
    const LathePoint profile[2] = {{0.0f, radiusA, radiusA, 0.0f, 0.0f}, {length, radiusB, radiusB, 0.0f, 0.0f}};
    std::size_t first = list.size();
    addLathe(list, profile, colour, material, segments, 0.0f);
    Vec3 hint{1.0f, 0.0f, 0.0f};
    // The lathe stands on the origin along y, and the frame's second row is the direction from a
    // to b, so y = 0 lands on a and y = length on b.
    transformVertices(list, first, a, frameFromDirection(b - a, hint), 1.0f);
}

namespace {

// The blob's rings and triangles; with ellipsoid normals each ring point's normal is computed
// once, exactly as a per-vertex pass over the finished triangles would compute it.
template <bool ellipsoidNormals>
void appendBlob(VertexList& list, Vec3 centre, Vec3 radii, std::uint32_t colour, std::int32_t material, int segments,
                int rings, float jitter)
{
    // Three is the fewest points that enclose an area, and 32 is the size of the arrays below.
    const int count = std::clamp(segments, 3, 32);
    if (rings < 2)
        return; // no triangles; also keeps o / R below away from 0 / 0
    // The bumps depend on the centre, so rebuilding a blob in the same place gives the same shape.
    // Centre (1, 0, 2) gives 240 + 431 + 177 = 848. Height and the signs of x and z play no part.
    float seed = std::fabs(centre.z) * 120.0f + (std::fabs(centre.x) * 431.0f + 177.0f);
    // Going through a 64-bit integer makes a seed too large for 32 bits wrap; converting such a
    // float directly would be undefined.
    auto state = static_cast<std::uint32_t>(static_cast<std::int64_t>(seed));
    const Vec3 squared{radii.x * radii.x, radii.y * radii.y, radii.z * radii.z};
    Vec3 ringPoints[2][32];
    Vec3 ringNormals[2][32];
    int previous = 0;
    int ring = 1;
    auto triangle = [&](int ra, int ka, int rb, int kb, int rc, int kc) {
        const Vec3& a = ringPoints[ra][ka];
        const Vec3& b = ringPoints[rb][kb];
        const Vec3& c = ringPoints[rc][kc];
        if constexpr (ellipsoidNormals) {
            list.push_back(makeVertex(a, ringNormals[ra][ka], colour, material));
            list.push_back(makeVertex(b, ringNormals[rb][kb], colour, material));
            list.push_back(makeVertex(c, ringNormals[rc][kc], colour, material));
        } else {
            addTriangle(list, a, b, c, colour, material);
        }
    };
    // Even rings start at longitude 0, odd rings half a step on: two sets of directions.
    float cosLambda[2][32];
    float sinLambda[2][32];
    for (int odd = 0; odd < 2; ++odd) {
        const float turn = odd == 1 ? 0.5f : 0.0f;
        for (int k = 0; k < count; ++k) {
            const float lambda = (static_cast<float>(k) + turn) * fullTurn / static_cast<float>(count);
            cosLambda[odd][k] = std::cos(lambda);
            sinLambda[odd][k] = std::sin(lambda);
        }
    }
    for (int o = 0; o <= rings; ++o) {
        float phi = static_cast<float>(o) * pi / static_cast<float>(rings);
        float sinPhi = std::sin(phi);
        float cosPhi = std::cos(phi);
        const int odd = o % 2;
        for (int k = 0; k < count; ++k) {
            // The generator steps once per point, poles included and even without jitter, so
            // changing the loop order or the counts reshapes the blob.
            state = lcgNext(state);
            float unit = lcgUnit(state);
            // The sine fades the jitter out toward the poles, where all points of a ring must
            // meet. At the equator a jitter of 0.2 and a unit of 0.25 give 0.9.
            float bump = 1.0f + (sinPhi * jitter) * (unit * 2.0f - 1.0f);
            Vec3 offset{radii.x * sinPhi * cosLambda[odd][k], radii.y * cosPhi, radii.z * sinPhi * sinLambda[odd][k]};
            ringPoints[ring][k] = centre + offset * bump;
            if constexpr (ellipsoidNormals) {
                const Vec3 d = ringPoints[ring][k] - centre;
                ringNormals[ring][k] = normalise({d.x / squared.x, d.y / squared.y, d.z / squared.z});
            }
        }
        if (o > 0) {
            for (int k = 0; k < count; ++k) {
                int k1 = (k + 1) % count;
                // Odd rings sit half a step ahead of their even neighbours, so the quad's diagonal
                // must switch with each ring. Triangles with an edge inside a pole have no area
                // and are skipped: 6 segments and 4 rings give 6 + 12 + 12 + 6 = 36.
                if (o % 2 == 1) {
                    if (o != 1)
                        triangle(previous, k, previous, k1, ring, k);
                    if (o != rings)
                        triangle(ring, k, previous, k1, ring, k1);
                } else {
                    // No check for the upper pole is needed, as an even ring past the first has at
                    // least ring 1 above it.
                    triangle(previous, k, previous, k1, ring, k1);
                    if (o != rings)
                        triangle(ring, k, previous, k, ring, k1);
                }
            }
        }
        std::swap(previous, ring);
    }
}

} // namespace

void addBlob(VertexList& list, Vec3 centre, Vec3 radii, std::uint32_t colour, std::int32_t material, int segments,
             int rings, float jitter)
{
    appendBlob<false>(list, centre, radii, colour, material, segments, rings, jitter);
}

// Dividing by the squared radii cancels a positive bump's effect on direction, so jitter changes
// the outline while the shading stays that of the plain ellipsoid.
void addSmoothBlob(VertexList& list, Vec3 centre, Vec3 radii, std::uint32_t colour, std::int32_t material, int segments,
                   int rings, float jitter)
{
    appendBlob<true>(list, centre, radii, colour, material, segments, rings, jitter);
}

// Overwrites the flat normals just made with the ellipsoid's own, which for equal radii point
// straight away from the centre. No radius may be zero, because its square is a divisor.
void addEllipsoid(VertexList& list, Vec3 centre, Vec3 radii, std::uint32_t colour, std::int32_t material, int segments,
                  int rings)
{
    std::size_t first = list.size();
    addBlob(list, centre, radii, colour, material, segments, rings, 0.0f);
    Vec3 squared{radii.x * radii.x, radii.y * radii.y, radii.z * radii.z};
    for (std::size_t i = first; i < list.size(); ++i) {
        Vec3 d = list[i].position - centre;
        list[i].normal = normalise({d.x / squared.x, d.y / squared.y, d.z / squared.z});
    }
}

} // namespace talq
