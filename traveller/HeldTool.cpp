/*
 * Appends a held item to a vertex list, either finished or part-way through being built up.
 * placeHeldItem copies the mesh of a kind through an origin, three axes and a scale. buildHeldTool
 * hands over to it once progress reaches 0.999; below that it emits the triangles behind a front
 * that moves across the mesh, then adds small boxes around the front that settle onto the surface
 * as it arrives.
 */
#include "traveller/HeldTool.h"

#include "gameplay/Items.h"
#include "geometry/Primitives.h"
#include "geometry/Random.h"
#include "scenery/HeldItems.h"
#include "traveller/TravellerRecords.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talq {

namespace {

constexpr std::uint32_t glowColour = 0xFFA438;

Vec3 placed(Vec3 origin, Vec3 x, Vec3 y, Vec3 z, float scale, Vec3 p)
{
    return origin + (x * p.x + y * p.y + z * p.z) * scale;
}

Vertex placedVertex(const Vertex& v, Vec3 origin, Vec3 x, Vec3 y, Vec3 z, float scale)
{
    return {placed(origin, x, y, z, scale, v.position), x * v.normal.x + y * v.normal.y + z * v.normal.z, v.colour,
            v.material};
}

} // namespace

/* ==== placeHeldItem ==== */
void placeHeldItem(VertexList& list, std::int32_t kind, Vec3 origin, Vec3 x, Vec3 y, Vec3 z, float scale)
{
    const VertexList& mesh = heldItemMesh(kind);
    list.reserve(list.size() + mesh.size());
    for (const Vertex& v : mesh) {
        Vertex out = placedVertex(v, origin, x, y, z, scale);
        if (static_cast<std::int32_t>(v.material) == 59)
            out.colour = glowColour;
        list.push_back(out);
    }
}

/* ==== buildHeldTool ==== */
void buildHeldTool(VertexList& list, const GameState& game, std::int32_t kind, Vec3 origin, Vec3 x, Vec3 y, Vec3 z,
                   float scale, float progress)
{
    const float s = 0.89f * scale;
    const auto highlight =
        static_cast<std::size_t>(std::clamp(decodeAppearance(game.wallet.appearanceCode).highlight, 0,
                                            static_cast<std::int32_t>(highlightColours.size()) - 1));
    const std::uint32_t highlightColour = highlightColours[highlight];
    if (progress >= 0.999f) {
        placeHeldItem(list, kind, origin, x, y, z, s);
        return;
    }
    const float p = std::clamp(progress, 0.0f, 1.0f);
    // The position of the front in mesh units, here from -0.141 to 0.439 as p goes from 0 to 1.
    // Kinds 24 and 25 run from -0.14 to 0.70, and ranged weapons from -0.24 to 0.57, measured
    // mainly along x instead of y.
    float m = 0.58f * p - 0.141f;
    float xWeight = 0.0f;
    if (kind == 24 || kind == 25) {
        m = 0.84f * p - 0.14f;
    } else if (isRangedWeapon(kind)) {
        m = 0.81f * p - 0.24f;
        xWeight = 1.0f;
    }
    const auto sweep = [xWeight](Vec3 v) { return xWeight * v.x + (xWeight > 0.0f ? 0.32f : 1.0f) * v.y; };

    const VertexList& mesh = heldItemMesh(kind);
    if (mesh.size() < 3)
        return;
    const std::size_t triangles = mesh.size() / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
        const Vertex* tri = &mesh[3 * t];
        const float mean = (sweep(tri[0].position) + sweep(tri[1].position) + sweep(tri[2].position)) / 3.0f;
        if (mean <= m)
            for (int i = 0; i < 3; ++i)
                list.push_back(placedVertex(tri[i], origin, x, y, z, s));
    }

    const float size = smoothstep01(8.0f * p) * smoothstep01(10.0f * (1.0f - p));
    std::uint32_t u = 313;
    for (std::size_t t = 0; t < triangles; ++t) {
        const Vertex* tri = &mesh[3 * t];
        // The seed is fixed and the three steps are taken before the skip below, so a triangle
        // draws the same numbers at any progress and its box does not flicker between frames.
        const std::uint32_t u1 = lcgNext(u);
        const std::uint32_t u2 = lcgNext(u1);
        u = lcgNext(u2); // three generator steps
        const float D = lcgUnit(u1);
        const float E = (1.0f - D) * lcgUnit(u2);
        const float H = lcgUnit(u);
        const Vec3 P = tri[0].position * D + tri[1].position * E + tri[2].position * (1.0f - D - E);
        const float G = sweep(P);
        if (G - m < -0.053f || G - m > 0.185f)
            continue;
        // Turns the distance ahead of the front into 0..1. A point 0.082 ahead gives q = 0.5, a
        // scatter J of 0.16 and half the full box size; at q = 0 the scatter is gone and the box
        // sits on the surface at its largest.
        const float q = std::clamp((G - m + 0.018f) / 0.2f, 0.0f, 1.0f);
        const float J = 0.32f * q;
        const float sigma = size * (1.0f - q) * 0.008f;
        const float theta = 2.0f * q + 2.0f * pi * H;
        const Vec3 centre =
            placed(origin, x, y, z, s, {P.x + (D - 0.5f) * J, P.y + (E - 0.28f) * J, P.z + (H - 0.5f) * J});
        const float half = sigma / 2.0f;
        const std::uint32_t colour = H < 0.2f ? 0xFFCA6Cu : H < 0.86f ? highlightColour : 0xEBFFFFu;
        addBox(list, centre, Vec3{std::cos(theta), 0.0f, -std::sin(theta)} * half, {0.0f, half, 0.0f},
               Vec3{std::sin(theta), 0.0f, std::cos(theta)} * half, colour, H > 0.96f ? 24 : 31);
    }
}

} // namespace talq
