#pragma once
// Vector, basis and colour helpers shared by every subsystem. All arithmetic is float.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace talq {

// Half a turn and the full turn in radians: every angle in the client is a float.
inline constexpr float pi = 3.14159265f;
inline constexpr float fullTurn = 2.0f * pi; // also wherever a circle is divided

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator/(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
inline Vec3& operator+=(Vec3& a, Vec3 b)
{
    a = a + b;
    return a;
}
inline Vec3& operator-=(Vec3& a, Vec3 b)
{
    a = a - b;
    return a;
}
inline Vec3& operator*=(Vec3& a, float s)
{
    a = a * s;
    return a;
}
inline bool operator==(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Three row vectors; applied to (x, y, z) as x * row0 + y * row1 + z * row2.
struct Basis {
    Vec3 rows[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

// Inline: mesh building calls these for every vertex.
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float vectorLength(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// v / max(|v|, 0.00001): a zero vector stays zero.
inline Vec3 normalise(Vec3 v) { return v / std::max(vectorLength(v), 0.00001f); }
// The distance in the ground (x-z) plane, sqrt(dx dx + dz dz) in float.
inline float horizontalDistance(Vec3 a, Vec3 b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}
// x clamped to 0..1; NaN passes through. The one clamp to 0..1; std::clamp for other ranges.
float saturate(float x);
// (3 - 2c) c^2 with c = saturate(x).
float smoothstep01(float x);
// Per channel trunc(a (1 - t) + b t + 0.5) of two 0xRRGGBB colours.
std::uint32_t lerpColour(std::uint32_t a, std::uint32_t b, float t);
// Rows of b expressed in a (the matrix product b a).
Basis composeBasis(const Basis& a, const Basis& b);
// Rows: side, direction (normalised), third = normalise(hint x d); side = d x third.
// A hint nearly parallel to the direction is replaced, and written back.
Basis frameFromDirection(Vec3 direction, Vec3& hint);
// A turn about +y by yaw: rows (cos, 0, -sin), (0, 1, 0), (sin, 0, cos).
Basis yawFrame(float yaw);

} // namespace talq
