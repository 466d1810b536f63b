#pragma once
// The model generator's kit: parametric surface parts sampled into indexed meshes and painted
// into a texture atlas through the same parametrisation, in-memory PNG and JPEG encoding, and
// the binary glTF writer that places every array at a chosen offset.

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace talq::models {

struct P3 {
    double x = 0, y = 0, z = 0;
};
inline P3 operator+(P3 a, P3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline P3 operator-(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline P3 operator*(double s, P3 a) { return {a.x * s, a.y * s, a.z * s}; }
double dot3(P3 a, P3 b);
P3 cross3(P3 a, P3 b);
double length3(P3 a);
P3 unit3(P3 a);
double smooth01(double x); // smoothstep of x clamped to 0..1
double sinD(double x);     // machine-independent sine and cosine
double cosD(double x);
constexpr double pi = 3.14159265358979323846;

inline void modelCheck(bool condition, const std::string& what)
{
    if (!condition)
        throw std::runtime_error("model check failed: " + what);
}

// A surface part: point(theta, s) for theta in 0..2 pi around, s in 0..1 along.
struct Part {
    std::function<P3(double theta, double s)> point;
    int rings = 2;    // samples along s
    int segments = 3; // samples around (one extra seam column is added)
    // Atlas rectangle of the part in texture units 0..1.
    double u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    int id = 0; // painter's name for the part
};

struct Mesh {
    std::vector<P3> positions;
    std::vector<P3> normals;
    std::vector<std::array<double, 2>> texcoords;
    std::vector<std::uint32_t> indices;
    std::vector<int> partOf; // per vertex
};

// Samples the part into `mesh`: rings x (segments + 1) vertices, 2 (rings - 1) segments
// triangles wound outward (counter-clockwise seen from outside).
void addPart(Mesh& mesh, const Part& part);

// An elliptic-superellipse tube along a path of points with per-point section sizes.
struct Section {
    P3 centre;
    double halfWidth = 0.05;  // along the section's side axis
    double frontDepth = 0.05; // along +depth axis
    double backDepth = 0.05;  // along -depth axis
};
// `depthAxis` is the preferred depth direction; side = depth x tangent. The path is resampled
// by arc length with the section sizes interpolated; `exponent` shapes the section (2 ellipse).
// Both ends are rounded closed over `endRound` of their length when it is above zero.
Part tubePart(std::vector<Section> path, P3 depthAxis, double exponent, double startRound, double endRound);

// RGB image, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    void set(int x, int y, double r, double g, double b);
};
// Up to three images painted together, one colour each.
using Colours = std::array<std::array<double, 3>, 3>;
// Paints every texel of every part's rectangle with painter(part id, point, normal, theta, s),
// into each image of `images` (all of one size; null entries are skipped).
using Painter = std::function<Colours(int id, P3 point, P3 normal, double theta, double s)>;
void paintParts(const std::array<Image*, 3>& images, const std::vector<Part>& parts, const Painter& painter);

std::vector<std::uint8_t> encodePng(const Image& image, bool withAlpha);
std::vector<std::uint8_t> encodeJpeg(const Image& image, int quality);

// 32-bit value noise in 0..1, repeatable.
double valueNoise(double x, double y, std::uint32_t seed);

// One array of the binary chunk: its bytes and where it must start (from the file start).
struct GlbBlock {
    std::vector<std::uint8_t> bytes;
    std::uint32_t offset = 0;
    std::uint32_t slot = 0; // bytes reserved; the block is zero-padded to it
};
// Writes "glTF" version 2 with a JSON chunk padded (spaces) to jsonLength and one BIN chunk
// holding the blocks at their offsets, zero-filled to fileSize.
std::vector<std::uint8_t> writeGlb(const std::string& json, std::uint32_t jsonLength,
                                   const std::vector<GlbBlock>& blocks, std::uint32_t fileSize);

template <class T>
std::vector<std::uint8_t> bytesOf(const std::vector<T>& values)
{
    std::vector<std::uint8_t> out(values.size() * sizeof(T));
    if (!out.empty())
        std::copy_n(reinterpret_cast<const std::uint8_t*>(values.data()), out.size(), out.data());
    return out;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

} // namespace talq::models
