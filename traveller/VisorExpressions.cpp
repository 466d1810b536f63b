#include "traveller/VisorExpressions.h"

#include "geometry/Primitives.h"
#include "traveller/TravellerModel.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace talq {
namespace {

constexpr float twoPi = 6.28318530717958647692f;

// Strokes of one eye, relative to its centre, x already mirrored by w.
struct EyeStrokes {
    const VisorStrokeSink& sink;
    float w = 1.0f;
    float cx = 0.0f;

    void stroke(float x0, float y0, float x1, float y1, float width) const
    {
        sink(cx + x0, y0, cx + x1, y1, width);
    }
    void ring(float r, int n) const
    {
        for (int k = 0; k < n; ++k) {
            float a0 = twoPi * static_cast<float>(k) / static_cast<float>(n);
            float a1 = twoPi * static_cast<float>(k + 1) / static_cast<float>(n);
            stroke(w * r * std::sin(a0), r * std::cos(a0), w * r * std::sin(a1), r * std::cos(a1), 0.16f);
        }
    }
    void chevron(float s) const
    {
        stroke(-0.44f * w, -0.12f * s, 0.0f, 0.35f * s, 0.22f);
        stroke(0.0f, 0.35f * s, 0.44f * w, -0.12f * s, 0.22f);
    }
};

void eyeFace(std::int32_t face, const EyeStrokes& e)
{
    const float w = e.w;
    switch (face) {
    case 0: e.stroke(0, -0.34f, 0, 0.36f, 0.39f); break;
    case 1: e.stroke(-0.47f * w, -0.21f, 0.51f * w, 0.25f, 0.31f); break;
    case 3: e.chevron(1.0f); break;
    case 4: e.chevron(-1.0f); break;
    case 5: e.ring(0.43f, 12); break;
    case 6: e.ring(0.51f, 4); break;
    case 7:
        e.stroke(-0.38f * w, -0.38f, 0.38f * w, 0.38f, 0.22f);
        e.stroke(-0.38f * w, 0.38f, 0.38f * w, -0.38f, 0.22f);
        break;
    case 8:
        e.stroke(-0.53f * w, 0, 0.53f * w, 0, 0.14f);
        e.stroke(0, -0.64f, 0, 0.64f, 0.24f);
        e.ring(0.26f, 4);
        break;
    case 9:
        e.ring(0.52f, 12);
        e.stroke(-0.07f * w, -0.08f, -0.07f * w, 0.08f, 0.21f);
        break;
    case 10:
        if (w < 0.0f)
            eyeFace(0, e);
        else
            e.chevron(1.0f);
        break;
    case 11:
        e.stroke(-0.44f * w, 0, 0.44f * w, 0, 0.22f);
        e.stroke(0, 0.45f, 0, -0.45f, 0.22f);
        break;
    case 12: e.stroke(-0.48f * w, 0, 0.48f * w, 0, 0.23f); break;
    case 13:
        e.stroke(-0.26f * w, -0.46f, 0.27f * w, 0, 0.22f);
        e.stroke(0.27f * w, 0, -0.26f * w, 0.46f, 0.22f);
        break;
    case 14:
        e.stroke(0, -0.31f, 0, 0.14f, 0.32f);
        e.stroke(-0.44f * w, 0.47f, 0.33f * w, 0.48f + 0.17f * w, 0.13f);
        break;
    case 15:
        for (int i = -1; i <= 1; ++i) {
            float fi = static_cast<float>(i);
            e.stroke(0.33f * fi * w, -0.46f, 0.33f * fi * w, 0.18f + 0.28f * fi, 0.17f);
        }
        break;
    case 17:
        e.chevron(1.0f);
        e.stroke(-0.37f * w, -0.39f, 0.37f * w, -0.39f, 0.14f);
        break;
    case 18:
        for (float p : {-1.0f, 1.0f}) {
            e.stroke(0, 0.22f, 0.29f * p * w, 0.42f, 0.19f);
            e.stroke(0.29f * p * w, 0.42f, 0.49f * p * w, 0.11f, 0.19f);
            e.stroke(0.49f * p * w, 0.11f, 0, -0.47f, 0.19f);
        }
        break;
    case 19:
        e.stroke(-0.23f * w, -0.47f, -0.23f * w, 0.43f, 0.24f);
        e.stroke(0.22f * w, -0.3f, 0.22f * w, 0.22f, 0.17f);
        break;
    default: break;
    }
}

} // namespace

void walkVisorExpression(std::int32_t face, const VisorStrokeSink& stroke)
{
    if (face < 0 || face > 19)
        return;
    if (face == 2) {
        for (int j = -4; j <= 4; ++j) {
            float fj = static_cast<float>(j);
            float h = 0.13f + 0.38f * std::fabs(std::cos(1.92f * fj));
            stroke(0.37f * fj, -h, 0.37f * fj, h, 0.21f);
        }
        return;
    }
    if (face == 16) {
        stroke(-1.44f, 0, 1.44f, 0, 0.36f);
        stroke(-0.51f, -0.39f, 0.51f, -0.39f, 0.1f);
        return;
    }
    for (float w : {-1.0f, 1.0f})
        eyeFace(face, EyeStrokes{stroke, w, 0.89f * w});
}

Vec3 projectOnVisor(const VisorTarget& target, float x, float y)
{
    const float px = 0.038f * x;
    const float py = 0.038f * y + target.eyeHeight;
    bool found = false;
    float best = 0.0f;
    for (const auto& t : target.triangles) {
        const Vec3 a = target.vertices[t[0]].position;
        const Vec3 b = target.vertices[t[1]].position;
        const Vec3 c = target.vertices[t[2]].position;
        const float e1x = b.x - a.x, e1y = b.y - a.y, e2x = c.x - a.x, e2y = c.y - a.y;
        const float area = e1x * e2y - e2x * e1y;
        if (std::fabs(area) < 1e-10f)
            continue;
        const float dx = px - a.x, dy = py - a.y;
        const float u = (dx * e2y - e2x * dy) / area;
        const float v = (e1x * dy - dx * e1y) / area;
        if (u < -0.0001f || v < -0.0001f || u + v > 1.0001f)
            continue;
        const float z = a.z + u * (b.z - a.z) + v * (c.z - a.z);
        if (!found || z < best) {
            best = z;
            found = true;
        }
    }
    if (!found || best >= 0.0f)
        throw std::runtime_error("Traveller display is outside the visor");
    return {px, py, best - 0.0016f};
}

void drawVisorExpression(std::int32_t face, const VisorTarget& target)
{
    VertexList& out = *target.out;
    walkVisorExpression(face, [&](float x0, float y0, float x1, float y1, float width) {
        const float length = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
        const int pieces = std::max(1, static_cast<int>(std::ceil(5.0f * length)));
        const float r = 0.019f * width;
        auto at = [&](float t) { return projectOnVisor(target, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t); };
        addEllipsoid(out, at(0.0f), {r, r, r}, 0, 57, 8, 5);
        for (int i = 1; i <= pieces; ++i) {
            const Vec3 a = at(static_cast<float>(i - 1) / static_cast<float>(pieces));
            const Vec3 b = at(static_cast<float>(i) / static_cast<float>(pieces));
            const Vec3 d = normalise(b - a);
            addTube(out, a - 0.24f * r * d, b + 0.24f * r * d, r, r, 8, 0, 57, 0.0f, false);
        }
        addEllipsoid(out, at(1.0f), {r, r, r}, 0, 57, 8, 5);
    });
}

} // namespace talq
