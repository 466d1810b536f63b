/*
 * Appends a flat emblem of forty triangles, an outer band with a gap in the middle of each side
 * around a four-pointed star outline, by mirroring one quarter across both axes of the (u, v)
 * plane.
 */
#include "scenery/SceneryInternal.h"

namespace talq {

// u and v are half extents: a factor of 1 reaches origin + u or origin + v.
void addMirroredShape(Vec3 origin, Vec3 u, Vec3 v, VertexList& list, std::uint32_t colour, std::int32_t material)
{
    // Ten triangles per quarter: (u, v) factors of each corner, mirrored by a and e.
    struct Point {
        float u;
        float v;
    };
    static constexpr Point quarter[10][3] = {
        {{0.2f, 1.0f}, {0.65f, 1.0f}, {0.6f, 0.875f}},       {{0.2f, 1.0f}, {0.6f, 0.875f}, {0.2f, 0.875f}},
        {{0.65f, 1.0f}, {1.0f, 0.65f}, {0.875f, 0.6f}},      {{0.65f, 1.0f}, {0.875f, 0.6f}, {0.6f, 0.875f}},
        {{1.0f, 0.65f}, {1.0f, 0.2f}, {0.875f, 0.2f}},       {{1.0f, 0.65f}, {0.875f, 0.2f}, {0.875f, 0.6f}},
        {{0.54f, 0.0f}, {0.155f, 0.155f}, {0.087f, 0.087f}}, {{0.54f, 0.0f}, {0.087f, 0.087f}, {0.29f, 0.0f}},
        {{0.0f, 0.54f}, {0.155f, 0.155f}, {0.087f, 0.087f}}, {{0.0f, 0.54f}, {0.087f, 0.087f}, {0.0f, 0.29f}},
    };
    for (float a : {-1.0f, 1.0f}) {
        for (float e : {-1.0f, 1.0f}) {
            // Where a and e differ in sign the quarter is reflected, so its triangles wind the
            // other way.
            auto at = [&](Point p) { return origin + u * (p.u * a) + v * (p.v * e); };
            for (const auto& t : quarter) {
                addTriangle(list, at(t[0]), at(t[1]), at(t[2]), colour, material);
            }
        }
    }
}

} // namespace talq
