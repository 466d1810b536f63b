#pragma once
// The content generator's records: element lists, collision and ride records, the package
// entry list and the description of one World as the builders produce it.

#include "geometry/Maths.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace talq {

// ---- deterministic arithmetic -------------------------------------------------------------

// The 32-bit LCG used for every random choice of the generator.
struct ContentRandom {
    std::uint32_t state = 1;
    std::uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state;
    }
    // 0 <= value < 1 from the top 24 bits.
    double unit() { return static_cast<double>(next() >> 8) * (1.0 / 16777216.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }
};

// Own sine, cosine and exponential: the same bits on every machine, whatever libm does.
double detSin(double x);
double detCos(double x);
double detExp(double x);
double detAtan2(double y, double x);
constexpr double contentPi = 3.14159265358979323846;

// Rounds to a multiple of 1/1024, the grid every emitted coordinate sits on.
float quantise(double v);
// Rounds to 6 decimals (for definition numbers and parameters printed as text).
double quantiseDecimal(double v);

Vec3 vec(double x, double y, double z);
Vec3 rotateYaw(Vec3 v, double yaw); // turn about +y: (x cos + z sin, y, -x sin + z cos)

// A failed content check: the generator reports it and exits non-zero.
inline void contentCheck(bool condition, const std::string& what)
{
    if (!condition)
        throw std::runtime_error("content check failed: " + what);
}

// ---- element lists ------------------------------------------------------------------------

// One parametric element, 84 bytes as stored in a "models/" entry.
struct Shape {
    float p[12] = {};
    std::uint32_t colour = 0;
    std::uint32_t material = 0;
    std::uint32_t kind = 0;
    float param[6] = {};
};
static_assert(sizeof(Shape) == 84);

struct Paint {
    std::uint32_t colour = 0xffffff;
    std::uint32_t material = 0;
};

// A growing element list with the per-kind vertex accounting of the loader.
struct ElementList {
    std::vector<Shape> shapes;
    std::size_t vertexCount = 0;

    void triangle(Vec3 a, Vec3 b, Vec3 c, Paint paint);
    void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Paint paint);
    // Centre and half-axis vectors.
    void box(Vec3 centre, Vec3 u, Vec3 v, Vec3 w, Paint paint);
    // Axis-aligned box from its two corners.
    void block(Vec3 lo, Vec3 hi, Paint paint);
    void turnedBox(Vec3 centre, Vec3 size, double yaw, Paint paint);
    void bar(Vec3 a, Vec3 b, double width, double depth, Paint paint);
    void tube(Vec3 a, Vec3 b, double radiusA, double radiusB, int segments, Paint paint, double start = 0.0,
              bool caps = true);
    void arc(Vec3 centre, Vec3 u, Vec3 v, double radius, double width, int segments, double sweep, double start,
             Paint paint);
    void blob(Vec3 centre, Vec3 radii, int segments, int rings, double jitter, Paint paint);
    void spindle(Vec3 point, double size, Paint paint);
    void panel(Vec3 centre, Vec3 a, Vec3 b, double size, Paint paint);
    void append(const ElementList& other);
    // A copy turned about +y by yaw and moved by offset (blob radii stay axis-aligned).
    ElementList placed(Vec3 offset, double yaw) const;

private:
    void push(Shape shape, std::size_t vertices);
};

// One triangle of an expanded element list, for the preview and the clearance checks.
struct ContentTriangle {
    Vec3 a, b, c;
    std::uint32_t colour = 0;
    std::uint32_t material = 0;
};
// Expands the elements the way the client's primitives do (same corners, same counts).
std::vector<ContentTriangle> expandElements(const ElementList& list);

// ---- records of the collision and ride entries --------------------------------------------

struct ObstacleRecord {
    float x = 0, y = 0, z = 0, radius = 0;
};
struct DeckTriangleRecord {
    float a[3] = {}, b[3] = {}, c[3] = {};
    float thickness = 0;
};
struct GardenPostRecord {
    float base[3] = {};
    float radius = 0, height = 0;
};
struct VolumeBoxRecord {
    float centre[3] = {};
    float half[3] = {};
};
struct FoundryFloorRecord {
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0, height = 0, slope = 0;
    std::uint32_t kind = 0;
};
struct FoundrySolidRecord {
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0, base = 0, height = 0;
};
struct GalleryRampRecord {
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0, base = 0, rise = 0;
};
struct ClinicPartitionRecord {
    float cx = 0, cz = 0, hx = 0, hz = 0;
};
struct TrackPointRecord {
    float position[3] = {}, tangent[3] = {}, up[3] = {};
    float distance = 0, time = 0;
};
static_assert(sizeof(ObstacleRecord) == 16 && sizeof(DeckTriangleRecord) == 40);
static_assert(sizeof(GardenPostRecord) == 20 && sizeof(VolumeBoxRecord) == 24);
static_assert(sizeof(FoundryFloorRecord) == 28 && sizeof(FoundrySolidRecord) == 24);
static_assert(sizeof(GalleryRampRecord) == 24 && sizeof(ClinicPartitionRecord) == 16);
static_assert(sizeof(TrackPointRecord) == 44);

template <typename Record>
std::vector<std::uint8_t> recordBytes(const std::vector<Record>& records)
{
    std::vector<std::uint8_t> bytes(records.size() * sizeof(Record));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto* from = reinterpret_cast<const std::uint8_t*>(&records[i]);
        for (std::size_t k = 0; k < sizeof(Record); ++k)
            bytes[i * sizeof(Record) + k] = from[k];
    }
    return bytes;
}
std::vector<std::uint8_t> elementBytes(const ElementList& list);

// ---- one World as built -------------------------------------------------------------------

struct PackageEntry {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

struct NamedModel {
    std::string name; // entry name without "models/"
    ElementList elements;
    std::size_t limit = 0; // the loader's per-model vertex limit
};

// The look of the preview picture: a camera over the landscape.
struct PreviewCamera {
    Vec3 eye;
    Vec3 target;
    double fieldOfView = 1.0; // vertical, radians
    std::uint32_t skyTop = 0x203050;
    std::uint32_t skyHorizon = 0x8090a0;
    std::uint32_t fog = 0x8090a0;
    double fogDensity = 0.01;
    Vec3 sun = {0.4f, 0.8f, 0.3f};
};

// Tints and pattern of the material atlas.
struct AtlasStyle {
    std::uint32_t seed = 1;
    int floorPattern = 0; // 0 tiles, 1 planks, 2 grid, 3 stone, 4 marble, 5 forest floor
    int wallPattern = 0;  // 0 panels, 1 bricks, 2 bark, 3 ribs
    double contrast = 0.5;
};

// Sound character of a World's clips.
struct SoundStyle {
    std::uint32_t seed = 1;
    double baseFrequency = 220.0; // Hz, the World's tonal centre
    int ambientKind = 0;          // 0 hub hum, 1 hall murmur, 2 forest, 3 sea park, 4 foundry, 5 factory, 6 clinic
};

struct WorldContent {
    int world = 0;
    std::string slug;
    std::string definition; // construct.def text
    ElementList landscape;
    std::vector<ObstacleRecord> obstacles;
    // The World-specific entries between "collision" and the clips, in loader order.
    std::vector<PackageEntry> tail;
    std::size_t modelVertices = 0; // model vertices the tail spends of the 800,000 budget
    // Elements drawn only into the preview picture (models placed where the World shows them).
    ElementList previewExtras;
    PreviewCamera camera;
    AtlasStyle atlas;
    SoundStyle sound;
};

// Appends a model entry to the tail, checking the loader's limits for it.
void addModelEntry(WorldContent& content, const std::string& name, const ElementList& elements, std::size_t limit);
template <typename Record>
void addRecordEntry(WorldContent& content, const std::string& name, const std::vector<Record>& records)
{
    content.tail.push_back({name, recordBytes(records)});
}

// ---- the builders -------------------------------------------------------------------------

WorldContent buildSchematic();
WorldContent buildBigMarket();
WorldContent buildTimberfall();
WorldContent buildOrbitPier();
WorldContent buildCrownFoundry();
WorldContent buildStarberryWorks();
WorldContent buildBounceback();

extern const char* const contentSlugs[7];
WorldContent buildWorld(int world);

// ---- the shared parts of every package ----------------------------------------------------

// A baseline JPEG of three 8-bit channels per pixel, rows top first, in RGB or YCbCr, with fixed
// settings that give the same bytes on every processor.
std::vector<std::uint8_t> encodeJpeg(const std::uint8_t* pixels, int width, int height, bool ycc, int quality);
std::vector<std::uint8_t> writeAtlasJpeg(const AtlasStyle& style);
std::vector<std::vector<std::uint8_t>> synthesiseClips(const SoundStyle& style);
std::vector<std::uint8_t> renderPreview(const WorldContent& content);
// The whole package: head, the World's tail, the clips and the preview, checked.
std::vector<std::uint8_t> assemblePackage(const WorldContent& content);
// Re-reads a written package and checks its container, entry names, sizes and formats.
void checkPackage(const std::vector<std::uint8_t>& package, int world);

extern const char* const soundNames[21];
std::string sha256Hex(const std::uint8_t* data, std::size_t size);

// Text helpers for construct.def: fixed formatting, never the locale's.
std::string defNumber(double v);
std::string defHex(std::uint32_t colour);
std::string defQuoted(const std::string& text);

} // namespace talq
