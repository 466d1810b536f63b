/*
 * Samples a mesh into coloured points on a grid, then draws them as cubes that leave their places
 * as progress grows. The build reads cloud.mesh and replaces the points, and also stores the
 * height, cell and colour that drawing uses. Drawing keeps no state: a point's motion follows from
 * its seed, its position and the progress, so running progress from 1 down to 0 assembles the body
 * along the same paths. Lengths are written for a height of 1.91 and scaled from there.
 */
#include "scenery/Materialise.h"

#include "geometry/Random.h"
#include "scenery/SceneryInternal.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace talq {

namespace {

constexpr std::size_t maxCloudCells = 42000;
constexpr std::uint32_t textureStripe = 0x273857;

// Subdivisions of a triangle edge of length `longest`: ceil(longest / (0.69 cell)) within 1..28.
int edgeSteps(float longest, float cell)
{
    const float steps = std::ceil(longest / (0.69f * cell));
    // Written as a negation so that a zero length and a NaN both give one step.
    if (!(steps > 1.0f))
        return 1;
    // The comparison comes before the cast, so a huge value never reaches the conversion to int.
    // An edge of 0.5 at cell 0.041 gives 18 steps.
    return steps >= 28.0f ? 28 : static_cast<int>(steps);
}

// Packs 16 bits of each index into one key. Negative indices wrap, -1 to 0xffff, so cells stay
// distinct while each index lies within -32768..32767.
std::uint64_t cellKey(long ix, long iy, long iz)
{
    return (static_cast<std::uint64_t>(iz) & 0xffffu) << 32 | (static_cast<std::uint64_t>(iy) & 0xffffu) << 16 |
           (static_cast<std::uint64_t>(ix) & 0xffffu);
}

} // namespace

void buildMaterialiseCloud(MaterialiseCloud& cloud, float height, std::uint32_t maxPoints, std::uint32_t colour)
{
    height = std::max(height, 0.3f);
    const float cell = height * 0.041f / 1.91f;
    cloud.height = height;
    cloud.cell = cell;
    cloud.colour = colour;
    cloud.points.clear();

    std::unordered_set<std::uint64_t> cells;
    std::uint32_t state = 8123;
    std::uint32_t accepted = 0;
    const std::size_t triangles = cloud.mesh.size() / 3;
    for (std::size_t t = 0; t < triangles && cells.size() < maxCloudCells; ++t) {
        const Vertex& first = cloud.mesh[3 * t];
        const Vec3 p0 = first.position;
        const Vec3 e1 = cloud.mesh[3 * t + 1].position - p0;
        const Vec3 e2 = cloud.mesh[3 * t + 2].position - p0;
        const float longest = std::max({vectorLength(e1), vectorLength(e2 - e1), vectorLength(e2)});
        const int n = edgeSteps(longest, cell);
        const int material = static_cast<int>(first.material);
        const bool textured = material == 61 || material == 62;
        for (int j = 0; j <= n; ++j) {
            // The bound n - j keeps j + k within n, so samples stay on the triangle, edges
            // included.
            for (int k = 0; k <= n - j; ++k) {
                const Vec3 s = p0 + e1 * static_cast<float>(j) / static_cast<float>(n) +
                               e2 * static_cast<float>(k) / static_cast<float>(n);
                const long ix = std::lround(s.x / cell);
                const long iy = std::lround(s.y / cell);
                const long iz = std::lround(s.z / cell);
                // The limit is tested before inserting. A cell already taken is skipped, so the
                // first triangle to reach it decides its colour, and no random number is spent.
                if (cells.size() >= maxCloudCells || !cells.insert(cellKey(ix, iy, iz)).second)
                    continue;
                MaterialisePoint point;
                point.position = Vec3{static_cast<float>(ix), static_cast<float>(iy), static_cast<float>(iz)} * cell;
                // Every seventh grid row takes the stripe; the remainder is also 0 for negative
                // multiples of 7.
                point.colour = textured ? (iy % 7 == 0 ? textureStripe : colour) : first.colour;
                const std::uint32_t next = lcgNext(state);
                point.seed = lcgUnit(next);
                ++accepted;
                if (accepted <= maxPoints) {
                    cloud.points.push_back(point);
                    state = next;
                } else {
                    // Once full, a second draw picks a slot below the accepted count, so a new
                    // point enters with chance maxPoints / accepted: 40 / 80 is one half. With
                    // maxPoints 0 no slot passes the test.
                    state = lcgNext(next);
                    const auto slot = static_cast<std::uint32_t>(lcgUnit(state) * static_cast<float>(accepted));
                    if (slot < maxPoints)
                        cloud.points[slot] = point;
                }
            }
        }
    }
    cloud.built = true;
    cloud.scattered = true;
}

void drawMaterialise(const MaterialiseCloud& cloud, VertexList& out, Vec3 origin, float yaw, float progress, bool ring)
{
    if (!(progress < 1.0f))
        return;
    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    const float scale = cloud.height / 1.91f;
    const float cell = cloud.cell;
    for (const MaterialisePoint& point : cloud.points) {
        const float r = point.seed;
        const Vec3 p = point.position;
        const float f = 57.7f * r - std::floor(57.7f * r);
        // The top leaves first: delay starts at 0.037 there and 0.337 at the feet, plus up to
        // 0.084 by seed. The latest finish is 0.421 + 0.57 = 0.991, before progress reaches 1.
        const float delay = 0.3f * (1.0f - std::clamp(p.y / cloud.height, 0.0f, 1.0f)) + 0.037f + 0.084f * r;
        const float m = std::clamp((progress - delay) / (0.47f + 0.1f * f), 0.0f, 1.0f);
        if (m >= 1.0f)
            continue;

        const float theta = 1.32f * m + 47.0f * r;
        Vec3 d{0.56f * p.x + 0.95f * std::sin(theta), 0.0f, 0.56f * p.z + 0.95f * std::cos(theta)};
        d = normalise(d);
        const float distance = (0.16f + 0.58f * r) * m * scale;
        const float lx = p.x + d.x * distance;
        // The small lift wins only for m below about 0.078, then the square term pulls the point
        // down until the floor stops it.
        const float ly = std::max(p.y + (0.28f * f * m - 3.6f * m * m) * scale, 0.51f * cell);
        const float lz = p.z + d.z * distance;
        const Vec3 centre = origin + Vec3{lx * c + lz * s, ly, -lx * s + lz * c};

        // Cubes keep full size until m = 0.46, then ease to zero at m = 1, where they are skipped,
        // so none vanishes abruptly.
        const float k = std::clamp((m - 0.46f) / 0.54f, 0.0f, 1.0f);
        const float h = 0.53f * cell * (1.0f - (3.0f - 2.0f * k) * k * k);
        // At m = 0 this is just yaw, which lines the resting cubes up with the turned grid.
        const float phi = 0.55f * m * theta + yaw;
        const Vec3 a{std::cos(phi) * h, 0.0f, -std::sin(phi) * h};
        const Vec3 b{0.0f, h, 0.0f};
        const Vec3 w{std::sin(phi) * h, 0.0f, std::cos(phi) * h};

        const bool flash = std::fabs(progress - delay) < 0.026f;
        const std::uint32_t colour = scaledColour(point.colour, flash ? 1.5f : 1.0f - 0.45f * m);
        addBox(out, centre, a, b, w, colour, flash ? 3 : 31);
    }

    if (!ring)
        return;
    // r falls from 1.12 to -0.12 as progress grows, so the ring climbs when progress runs down and
    // is hidden near both ends.
    const float r = (1.0f - progress) * 1.24f - 0.12f;
    if (!(r > 0.0f && r < 1.0f))
        return;
    const Vec3 centre = origin + Vec3{0.0f, r * cloud.height, 0.0f};
    const float radius = (0.44f + 0.097f * std::sin(pi * r)) * scale;
    addArc(out, centre, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, radius, 0.007f * scale, 56, cloud.colour, 3, fullTurn,
           0.0f);
    // Six spokes, 60 degrees apart, lean inwards and up from the ring and turn by 4 radians over
    // its full travel.
    for (int i = 0; i < 6; ++i) {
        const float alpha = fullTurn * static_cast<float>(i) / 6.0f + 4.0f * r;
        const float sa = std::sin(alpha);
        const float ca = std::cos(alpha);
        addBar(out, centre + Vec3{radius * sa, 0.0f, radius * ca},
               centre + Vec3{0.85f * radius * sa, 0.072f * scale, 0.85f * radius * ca}, 0.008f * scale, cloud.colour,
               4);
    }
}

} // namespace talq
