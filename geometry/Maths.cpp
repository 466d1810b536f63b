/*
 * Implements the clamping, colour mixing and frame building that mesh code relies on. Frames are
 * stored as rows, so applying one means summing its rows weighted by the point's coordinates.
 */
#include "geometry/Maths.h"

#include <algorithm>
#include <cmath>

namespace talq {

float saturate(float x)
{
    if (x < 0.0f)
        return 0.0f;
    if (x > 1.0f)
        return 1.0f;
    return x; // NaN fails both tests
}

float smoothstep01(float x)
{
    float c = saturate(x);
    return (3.0f - 2.0f * c) * c * c;
}

std::uint32_t lerpColour(std::uint32_t a, std::uint32_t b, float t)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        float ca = static_cast<float>((a >> shift) & 0xFF);
        float cb = static_cast<float>((b >> shift) & 0xFF);
        // A t outside 0..1 must not spill into the neighbouring channel.
        float mixed = std::clamp(ca * (1.0f - t) + cb * t + 0.5f, 0.0f, 255.0f);
        // The cast truncates, so the 0.5 added above makes it round to nearest.
        auto channel = static_cast<std::uint32_t>(mixed);
        out |= channel << shift;
    }
    return out;
}

Basis composeBasis(const Basis& a, const Basis& b)
{
    Basis c;
    // Each row of b is sent through a, so applying the result equals applying b first and then a.
    for (int i = 0; i < 3; ++i)
        c.rows[i] = a.rows[0] * b.rows[i].x + a.rows[1] * b.rows[i].y + a.rows[2] * b.rows[i].z;
    return c;
}

Basis yawFrame(float yaw)
{
    Basis frame;
    frame.rows[0] = {std::cos(yaw), 0.0f, -std::sin(yaw)};
    frame.rows[2] = {std::sin(yaw), 0.0f, std::cos(yaw)};
    return frame;
}

Basis frameFromDirection(Vec3 direction, Vec3& hint)
{
    Vec3 d = direction / std::max(vectorLength(direction), 0.00001f);
    // Near parallel the cross product below would almost vanish. Z is the substitute unless the
    // direction itself is close to z, when x is used.
    if (std::fabs(dot(d, hint)) > 0.97f)
        hint = std::fabs(d.z) < 0.93f ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
    Vec3 third = normalise(cross(hint, d));
    Vec3 side = cross(d, third);
    Basis out;
    out.rows[0] = side;
    out.rows[1] = d;
    out.rows[2] = third;
    return out;
}

} // namespace talq
