/*
 * Turns a face number into a short list of line strokes, then lays each stroke over a visor as a
 * chain of tubes with a ball at both ends. Faces are written once in flat glyph space, and a
 * mapping function passed to the shared tube code decides where each point lands in 3D. The
 * Classic mapping is a closed formula that accepts points past the visor's edge, while the
 * textured one searches the model's triangles and throws when it finds no usable surface. Both add
 * geometry to a list owned by the caller.
 */
#include "traveller/VisorExpressions.h"

#include "geometry/Primitives.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace talq {

namespace {

// Appends strokes of one face; per-eye strokes are written relative to the eye centre with x
// already multiplied by the eye's side w.
struct FaceWriter {
    // Borrowed: the strokes go straight into the caller's object, which must outlive the writer.
    FaceStrokes& out;
    float eye = 0.0f; // x of the current eye centre; 0 for whole-face strokes

    void stroke(float x0, float y0, float x1, float y1, float width, bool bar = false)
    {
        // There is no bounds check, so a face must stay within the array's 26 entries. Face 9 uses
        // them all: a ring of 12 and one stroke, for two eyes.
        out.strokes[static_cast<std::size_t>(out.count++)] = {eye + x0, y0, eye + x1, y1, width, bar};
    }
    void ring(float w, float r, int n)
    {
        auto point = [&](int k, float& x, float& y) {
            // The modulo makes the last point identical to the first, so the ring closes exactly.
            // Point 0 is at the top, so n = 4 gives a diamond standing on its tip.
            const float a = 2.0f * pi * static_cast<float>(k % n) / static_cast<float>(n);
            x = w * r * std::sin(a);
            y = r * std::cos(a);
        };
        for (int k = 0; k < n; ++k) {
            float x0, y0, x1, y1;
            point(k, x0, y0);
            point(k + 1, x1, y1);
            stroke(x0, y0, x1, y1, 0.16f);
        }
    }
    // With s = 1 the tip points up, with s = -1 down.
    void chevron(float w, float s)
    {
        stroke(-0.44f * w, -0.12f * s, 0.0f, 0.35f * s, 0.22f);
        stroke(0.0f, 0.35f * s, 0.44f * w, -0.12f * s, 0.22f);
    }
};

// Draws one eye, with w = -1 or +1 mirroring x so that the two eyes are reflections unless a case
// says otherwise. Faces 2 and 16 span the whole visor and are handled by faceStrokes; here they
// would add nothing.
void writeEye(FaceWriter& f, std::int32_t face, float w)
{
    switch (face) {
    case 0: f.stroke(0.0f, -0.34f, 0.0f, 0.36f, 0.39f); break;
    case 1: f.stroke(-0.47f * w, -0.21f, 0.51f * w, 0.25f, 0.31f); break;
    case 3: f.chevron(w, 1.0f); break;
    case 4: f.chevron(w, -1.0f); break;
    case 5: f.ring(w, 0.43f, 12); break;
    case 6: f.ring(w, 0.51f, 4); break;
    case 7:
        f.stroke(-0.38f * w, -0.38f, 0.38f * w, 0.38f, 0.22f);
        f.stroke(-0.38f * w, 0.38f, 0.38f * w, -0.38f, 0.22f);
        break;
    case 8:
        f.stroke(-0.53f * w, 0.0f, 0.53f * w, 0.0f, 0.14f);
        f.stroke(0.0f, -0.64f, 0.0f, 0.64f, 0.24f);
        f.ring(w, 0.26f, 4);
        break;
    case 9:
        f.ring(w, 0.52f, 12);
        f.stroke(-0.07f * w, -0.08f, -0.07f * w, 0.08f, 0.21f);
        break;
    case 10: // a wink: bar on the -x eye, arch on the +x eye
        if (w < 0.0f)
            writeEye(f, 0, w);
        else
            f.chevron(w, 1.0f);
        break;
    case 11:
        f.stroke(-0.44f * w, 0.0f, 0.44f * w, 0.0f, 0.22f);
        f.stroke(0.0f, 0.45f, 0.0f, -0.45f, 0.22f);
        break;
    case 12: f.stroke(-0.48f * w, 0.0f, 0.48f * w, 0.0f, 0.23f); break;
    case 13:
        f.stroke(-0.26f * w, -0.46f, 0.27f * w, 0.0f, 0.22f);
        f.stroke(0.27f * w, 0.0f, -0.26f * w, 0.46f, 0.22f);
        break;
    case 14:
        f.stroke(0.0f, -0.31f, 0.0f, 0.14f, 0.32f);
        // The end height depends on w without being mirrored: 0.65 on the +x eye and 0.31 on the
        // -x eye, so both lines rise towards +x.
        f.stroke(-0.44f * w, 0.47f, 0.33f * w, 0.48f + 0.17f * w, 0.13f);
        break;
    case 15:
        // Three bars from a common base, ending at y = -0.1, 0.18 and 0.46, with the tallest on
        // the outer side of each eye.
        for (int i = -1; i <= 1; ++i) {
            const float x = 0.33f * static_cast<float>(i) * w;
            f.stroke(x, -0.46f, x, 0.18f + 0.28f * static_cast<float>(i), 0.17f);
        }
        break;
    case 17:
        f.chevron(w, 1.0f);
        f.stroke(-0.37f * w, -0.39f, 0.37f * w, -0.39f, 0.14f);
        break;
    case 18:
        // Each pass draws one half of a heart, from the notch at the top over the lobe to the tip
        // below.
        for (float p : {-1.0f, 1.0f}) {
            f.stroke(0.0f, 0.22f, 0.29f * p * w, 0.42f, 0.19f);
            f.stroke(0.29f * p * w, 0.42f, 0.49f * p * w, 0.11f, 0.19f);
            f.stroke(0.49f * p * w, 0.11f, 0.0f, -0.47f, 0.19f);
        }
        break;
    case 19:
        f.stroke(-0.23f * w, -0.47f, -0.23f * w, 0.43f, 0.24f);
        f.stroke(0.22f * w, -0.3f, 0.22f * w, 0.22f, 0.17f);
        break;
    default: break;
    }
}

// The mapped point at t along a glyph line.
template <class Map>
Vec3 alongStroke(const FaceStroke& s, float t, Map&& map)
{
    return map(s.x0 + (s.x1 - s.x0) * t, s.y0 + (s.y1 - s.y0) * t);
}

float strokeLength(const FaceStroke& s)
{
    return std::sqrt((s.x1 - s.x0) * (s.x1 - s.x0) + (s.y1 - s.y0) * (s.y1 - s.y0));
}

// Tube pieces along the mapped stroke, each lengthened by `overlap` at both ends.
template <class Map>
void addStrokePieces(VertexList& list, const FaceStroke& s, int pieces, float radius, float overlap, int segments,
                     std::uint32_t colour, Map&& map)
{
    // Both ends of each piece are mapped separately, so the chain bends with the surface where a
    // single tube would cut through it. The overlap hides the gaps at the bends.
    for (int i = 1; i <= pieces; ++i) {
        const Vec3 a = alongStroke(s, static_cast<float>(i - 1) / static_cast<float>(pieces), map);
        const Vec3 b = alongStroke(s, static_cast<float>(i) / static_cast<float>(pieces), map);
        const Vec3 d = normalise(b - a);
        addTube(list, a - d * overlap, b + d * overlap, radius, radius, segments, colour, 57, 0.0f, false);
    }
}

} // namespace

/* ==== faceStrokes ==== */
FaceStrokes faceStrokes(std::int32_t face)
{
    FaceStrokes out;
    FaceWriter f{out};
    if (face == 2) {
        for (int j = -4; j <= 4; ++j) {
            const float x = 0.37f * static_cast<float>(j);
            // Half heights stay between 0.13 and 0.51, with the peak at j = 0. Cosine is even, so
            // bars j and -j match.
            const float h = 0.13f + 0.38f * std::fabs(std::cos(1.92f * static_cast<float>(j)));
            f.stroke(x, -h, x, h, 0.21f, true);
        }
    } else if (face == 16) {
        f.stroke(-1.44f, 0.0f, 1.44f, 0.0f, 0.36f);
        f.stroke(-0.51f, -0.39f, 0.51f, -0.39f, 0.1f);
    } else if (face >= 0 && face < faceCount) {
        // The -x eye comes first. Faces 2 and 16 leave the eye offset at 0, so their x values
        // count from the middle of the visor.
        for (float w : {-1.0f, 1.0f}) {
            f.eye = 0.89f * w;
            writeEye(f, face, w);
        }
    }
    return out;
}

/* ==== Classic visor ==== */
Vec3 projectOnClassicVisor(const VisorShape& shape, float x, float y)
{
    const float X = 0.405f * shape.radiusX * x;
    const float Y = 0.052f * y;
    const float n = shape.exponent;
    // Superellipse measure: 0 at the centre, 1 on the outline. The absolute values are needed
    // because pow of a negative base with a fractional exponent is NaN.
    const float e = std::pow(std::fabs(X / shape.radiusX), n) + std::pow(std::fabs(Y / shape.radiusY), n);
    // The front is towards -z: the centre lies at -0.1536. The floor of 0.025 keeps the root real
    // for points well outside the outline, which settle at about -0.054.
    const float Z = -0.033f - 0.118f * std::sqrt(std::max(0.025f, 1.0f - 0.88f * e)) - 0.0026f;
    return {X, Y, Z};
}

void addClassicVisorStroke(const ClassicVisorTarget& target, const FaceStroke& s)
{
    if (target.list == nullptr)
        return;
    VertexList& list = *target.list;
    // Clamped because the look comes from the caller and the table has nine entries.
    const std::uint32_t colour = highlightColours[static_cast<std::size_t>(std::clamp(target.look.highlight, 0, 8))];
    auto map = [&](float x, float y) { return projectOnClassicVisor(target.shape, x, y); };
    // A stroke of length 0.7 gives 2.8, rounded up to 3 pieces; the minimum of 1 covers very short
    // strokes.
    const int pieces = std::max(1, static_cast<int>(std::ceil(4.0f * strokeLength(s))));
    const float r = 0.0275f * s.width;
    addStrokePieces(list, s, pieces, r, 0.23f * r, 10, colour, map);
    addEllipsoid(list, map(s.x0, s.y0), {r, r, r}, colour, 57, 8, 5);
    addEllipsoid(list, map(s.x1, s.y1), {r, r, r}, colour, 57, 8, 5);
}

void drawClassicVisorExpression(std::int32_t face, const ClassicVisorTarget& target)
{
    const FaceStrokes strokes = faceStrokes(face);
    for (const FaceStroke& s : strokes.view())
        addClassicVisorStroke(target, s);
}

/* ==== Textured visor ==== */
Vec3 projectOnVisor(const VisorTarget& target, float x, float y)
{
    const float px = 0.038f * x;
    const float py = 0.038f * y + target.eyeHeight;
    bool found = false;
    float front = 0.0f;
    // Looks along z at every triangle and keeps the smallest z among those covering the point, so
    // the order of the triangles does not matter.
    for (const auto& t : target.triangles) {
        if (t[0] >= target.positions.size() || t[1] >= target.positions.size() || t[2] >= target.positions.size())
            continue;
        const Vec3 a = target.positions[t[0]];
        const Vec3 b = target.positions[t[1]];
        const Vec3 c = target.positions[t[2]];
        const float e1x = b.x - a.x, e1y = b.y - a.y;
        const float e2x = c.x - a.x, e2y = c.y - a.y;
        const float det = e1x * e2y - e2x * e1y;
        // Seen from the front such a triangle is edge-on or has no area, and dividing by det would
        // give unusable weights.
        if (std::fabs(det) < 1e-10f)
            continue;
        const float qx = px - a.x, qy = py - a.y;
        // Weights of corners b and c. Dividing by the signed det makes the winding irrelevant.
        const float u = (qx * e2y - e2x * qy) / det;
        const float v = (e1x * qy - qx * e1y) / det;
        // The small tolerance keeps a point on an edge shared by two triangles from being missed
        // by both.
        if (u < -0.0001f || v < -0.0001f || u + v > 1.0001f)
            continue;
        const float z = a.z + u * (b.z - a.z) + v * (c.z - a.z);
        if (!found || z < front) {
            front = z;
            found = true;
        }
    }
    if (!found || front >= 0.0f)
        throw std::runtime_error("Traveller display is outside the visor");
    return {px, py, front - 0.0016f};
}

void addVisorStroke(const VisorTarget& target, const FaceStroke& s)
{
    // Returns before any projection, so a target without a list never throws.
    if (target.list == nullptr)
        return;
    VertexList& list = *target.list;
    auto map = [&](float x, float y) { return projectOnVisor(target, x, y); };
    // Each piece projects two points and each ball one, and every projection scans all triangles,
    // so the cost grows with stroke length times triangle count.
    const int pieces = std::max(1, static_cast<int>(std::ceil(5.0f * strokeLength(s))));
    const float r = 0.019f * s.width;
    addEllipsoid(list, map(s.x0, s.y0), {r, r, r}, 0, 57, 8, 5);
    addStrokePieces(list, s, pieces, r, 0.24f * r, 8, 0, map);
    addEllipsoid(list, map(s.x1, s.y1), {r, r, r}, 0, 57, 8, 5);
}

void drawVisorExpression(std::int32_t face, const VisorTarget& target)
{
    const FaceStrokes strokes = faceStrokes(face);
    // If a later stroke throws, the geometry of earlier strokes is already in the list and stays
    // there.
    for (const FaceStroke& s : strokes.view())
        addVisorStroke(target, s);
}

} // namespace talq
