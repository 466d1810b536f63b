/*
 * Supplies seven fixed World looks and builds triangle lists of synthetic scenery to a requested
 * size. The two scenery builders choose positions, sizes and colours; each box becomes five quads,
 * each quad two triangles, and each triangle three appended vertices. Random draws advance a seed
 * local to the builder and passed by reference, so nothing but the constant look table outlives a
 * call. The lists carry no indices, so their length must stay a multiple of three.
 */
#pragma once
// Synthetic Worlds for the renderer's tests and benchmark: the seven built-in looks and a
// landscape of boxes, floors, water and glow in every World material, of a chosen size.

#include "geometry/Random.h"
#include "geometry/Vertex.h"
#include "graphics/Scene.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace talq::sample {

// The World number indexes the table directly, so it must be 0 to 6.
inline WorldLook look(int world)
{
    // Rows are filled by position, so a new field needs a value at the same place in all seven;
    // World 2, for example, takes sky 18.
    struct Row {
        int sky;
        std::uint32_t top, low, fog, sun;
        float density;
        Vec3 sunDirection;
        float scale, intensity, wetness;
    };
    static const Row rows[7] = {
        {21, 0x0B1A3A, 0x3A5A8A, 0x22314F, 0xFFE2B0, 0.012f, {-0.42f, 0.78f, 0.46f}, 0.25f, 0.6f, 0.3f},
        {9, 0x0A0E2A, 0x2A2250, 0x1C1838, 0xFFD9A0, 0.010f, {-0.5f, 0.7f, -0.5f}, 0.3f, 0.5f, 0.2f},
        {18, 0x3F7FCF, 0xF2C27A, 0x9FB3A8, 0xFFD48A, 0.014f, {-0.35f, 0.6f, 0.72f}, 0.35f, 0.55f, 0.1f},
        {22, 0x1F6FB8, 0xF0B070, 0x86A8C0, 0xFFC070, 0.008f, {-0.4f, 0.55f, 0.73f}, 0.3f, 0.5f, 0.4f},
        {27, 0x0A1020, 0x30200F, 0x1A1410, 0xFF9040, 0.018f, {0.3f, 0.8f, -0.5f}, 0.3f, 0.6f, 0.5f},
        {29, 0x3A5FA0, 0xF0A870, 0x9A8070, 0xFFE0B0, 0.010f, {-0.57f, 0.7f, 0.43f}, 0.3f, 0.45f, 0.2f},
        {28, 0x2F7FDF, 0xFFD8A0, 0xBFD8E8, 0xFFF0C0, 0.009f, {-0.5f, 0.75f, -0.45f}, 0.3f, 0.4f, 0.2f},
    };
    const Row& r = rows[world];
    WorldLook l;
    l.sky = r.sky;
    l.top = r.top;
    l.low = r.low;
    l.fog = r.fog;
    l.sun = r.sun;
    l.fogDensity = r.density;
    // The table's directions are only roughly unit length (the first is about 0.998), while
    // WorldLook promises a unit vector.
    l.sunDirection = normalise(r.sunDirection);
    l.atlasScale = r.scale;
    l.atlasIntensity = r.intensity;
    l.wetness = r.wetness;
    l.spawn = {0.0f, 0.0f, world == 1 ? -6.0f : 0.0f};
    l.danger = world == 4;
    return l;
}

// The mesh shader derives a vertex's corner from its index modulo 3, so the three must be appended
// together, starting at a multiple of three.
inline void triangle(std::vector<Vertex>& list, Vec3 a, Vec3 b, Vec3 c, std::uint32_t colour, float material)
{
    Vec3 n = cross(b - a, c - a);
    float length = vectorLength(n);
    // The floor on the length gives a degenerate triangle a zero normal instead of a division by
    // zero.
    n = n / std::max(length, 0.00001f);
    for (Vec3 p : {a, b, c})
        list.push_back(Vertex{p, n, colour, material});
}

// Corners must run in order around the edge, because both triangles share the diagonal from a to
// c.
inline void quad(std::vector<Vertex>& list, Vec3 a, Vec3 b, Vec3 c, Vec3 d, std::uint32_t colour, float material)
{
    triangle(list, a, b, c, colour, material);
    triangle(list, a, c, d, colour, material);
}

// An axis-aligned box from its lower corner and size; sides and top in their own materials.
inline void box(std::vector<Vertex>& list, Vec3 p, Vec3 s, std::uint32_t colour, float sides, float topMaterial)
{
    Vec3 q = p + s;
    // There is no bottom face, so a box costs 30 vertices. The corner order makes the normals
    // point outward, here straight up.
    quad(list, {p.x, q.y, p.z}, {p.x, q.y, q.z}, {q.x, q.y, q.z}, {q.x, q.y, p.z}, colour, topMaterial);
    quad(list, {p.x, p.y, p.z}, {p.x, q.y, p.z}, {q.x, q.y, p.z}, {q.x, p.y, p.z}, colour, sides);
    quad(list, {q.x, p.y, q.z}, {q.x, q.y, q.z}, {p.x, q.y, q.z}, {p.x, p.y, q.z}, colour, sides);
    quad(list, {p.x, p.y, q.z}, {p.x, q.y, q.z}, {p.x, q.y, p.z}, {p.x, p.y, p.z}, colour, sides);
    quad(list, {q.x, p.y, p.z}, {q.x, q.y, p.z}, {q.x, q.y, q.z}, {q.x, p.y, q.z}, colour, sides);
}

inline std::uint32_t nextRandom(std::uint32_t& state) { return state = lcgNext(state); }

inline float unit(std::uint32_t& state) { return lcgUnit(nextRandom(state)); }

// About `vertices` vertices of World w's kind of scenery around the origin (spawn looks +z).
inline std::vector<Vertex> landscape(int world, std::size_t vertices)
{
    std::vector<Vertex> list;
    // The headroom covers the overshoot of the filling loop below, which is at most 59 vertices.
    list.reserve(vertices + 1024);
    std::uint32_t seed = 9181u + static_cast<std::uint32_t>(world) * 77u;
    // Floor tiles in a ring, water and a glowing strip in front of the spawn.
    for (int i = -12; i < 12; ++i)
        for (int j = -12; j < 12; ++j) {
            float x = static_cast<float>(i) * 8.0f;
            float z = static_cast<float>(j) * 8.0f;
            float material = (i + j) % 5 == 0 ? 11.0f : world == 2 ? 21.0f : 1.0f;
            // Water replaces the floor material on four tiles, covering x from -8 to 8 and z from
            // 16 to 32.
            if (i >= -1 && i <= 0 && j >= 2 && j <= 3)
                material = 6.0f;
            quad(list, {x, 0, z}, {x, 0, z + 8}, {x + 8, 0, z + 8}, {x + 8, 0, z}, 0x55606A, material);
        }
    box(list, {-0.4f, 0.0f, 6.0f}, {0.8f, 0.2f, 6.0f}, 0x40E0FF, 4.0f, 3.0f);
    box(list, {2.0f, 0.0f, 9.0f}, {1.6f, 1.2f, 1.6f}, 0xB08040, 7.0f, 7.0f);
    box(list, {-4.0f, 0.0f, 10.0f}, {1.5f, 2.5f, 1.5f}, 0x8098C0, 2.0f, 14.0f);
    box(list, {4.5f, 0.0f, 14.0f}, {2.0f, 0.6f, 2.0f}, 0x6A9040, 15.0f, 15.0f);
    const float materials[] = {10.0f, 13.0f, 12.0f, 18.0f, 2.0f, 7.0f, 0.0f, 19.0f};
    // The floor (576 tiles, 3456 vertices) and four fixed boxes (120) are added whatever the
    // request, so a target of 3576 or less skips this loop.
    while (list.size() < vertices) {
        float angle = unit(seed) * fullTurn;
        float radius = 14.0f + unit(seed) * 150.0f;
        Vec3 p{std::sin(angle) * radius, 0.0f, std::cos(angle) * radius};
        // Braced initialisers evaluate left to right, which keeps the order of the random draws
        // fixed.
        Vec3 size{2.0f + unit(seed) * 8.0f, 2.0f + unit(seed) * (world == 0 ? 40.0f : 14.0f), 2.0f + unit(seed) * 8.0f};
        // Each channel gains at most 0x3F, so none carries into the next: blue peaks at 0x48 +
        // 0x3F = 0x87.
        std::uint32_t colour = 0x303848u + (nextRandom(seed) & 0x3F3F3Fu);
        float sides = materials[(nextRandom(seed) >> 16) % 8];
        box(list, p, size, colour, sides, 11.0f);
        // When three random bits are all zero, a small glowing cube is set on the roof's lower
        // corner.
        if (((nextRandom(seed) >> 16) & 7) == 0)
            box(list, p + Vec3{0.0f, size.y, 0.0f}, {0.4f, 0.4f, 0.4f}, 0xFFC070, 4.0f, 4.0f);
    }
    return list;
}

// About `vertices` vertices of buildings on a 30 m square plot centred at `centre`.
inline std::vector<Vertex> district(Vec3 centre, std::size_t vertices)
{
    std::vector<Vertex> list;
    std::uint32_t seed = 517u + static_cast<std::uint32_t>(centre.x * 3.0f + centre.z * 7.0f);
    // Each pass adds 30 vertices, so a request for 1000 returns 1020 and a request for 0 returns
    // an empty list.
    while (list.size() < vertices) {
        // This places the lower corner within 15 m of the centre on each axis, so a building can
        // reach past the plot's +x and +z edges.
        Vec3 p = centre + Vec3{unit(seed) * 30.0f - 15.0f, 0.0f, unit(seed) * 30.0f - 15.0f};
        Vec3 size{1.0f + unit(seed) * 3.0f, 1.0f + unit(seed) * 12.0f, 1.0f + unit(seed) * 3.0f};
        box(list, p, size, 0x384050u + (nextRandom(seed) & 0x1F1F1Fu), ((nextRandom(seed) >> 16) & 1) ? 10.0f : 2.0f,
            1.0f);
    }
    return list;
}

} // namespace talq::sample
