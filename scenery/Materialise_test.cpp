// The materialise cloud: scattering a body into grid points and drawing them at a progress.
#include "scenery/Materialise.h"

#include "geometry/Primitives.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace talq {
namespace {

constexpr std::size_t ringVertices = 56 * 6 + 6 * 36;

// A square of side `size` in the x-y plane, lower edge at y0, as two triangles.
VertexList square(float size, float y0, std::uint32_t colour, std::int32_t material)
{
    VertexList mesh;
    const float h = size / 2.0f;
    addTriangle(mesh, {-h, y0, 0.0f}, {h, y0, 0.0f}, {h, y0 + size, 0.0f}, colour, material);
    addTriangle(mesh, {-h, y0, 0.0f}, {h, y0 + size, 0.0f}, {-h, y0 + size, 0.0f}, colour, material);
    return mesh;
}

MaterialiseCloud built(VertexList mesh, std::uint32_t maxPoints = 100000, float height = 1.91f)
{
    MaterialiseCloud cloud;
    cloud.mesh = std::move(mesh);
    buildMaterialiseCloud(cloud, height, maxPoints, 0x69eeff);
    return cloud;
}

bool samePosition(const MaterialisePoint& a, const MaterialisePoint& b) { return a.position == b.position; }

TEST(MaterialiseCloud, StartsAsTheAvatarsCloud)
{
    const MaterialiseCloud cloud;
    EXPECT_FLOAT_EQ(cloud.cell, 0.041f);
    EXPECT_FLOAT_EQ(cloud.height, 1.91f);
    EXPECT_EQ(cloud.colour, 0x69eeffu);
    EXPECT_EQ(cloud.index, -1);
    EXPECT_FALSE(cloud.built);
    EXPECT_FALSE(cloud.scattered);
    EXPECT_TRUE(cloud.points.empty());
}

TEST(MaterialiseCloud, ShortMeshesGiveNoPointsButAreBuilt)
{
    VertexList triangle = square(0.5f, 0.0f, 0x123456, 5);
    triangle.resize(3);
    for (std::size_t vertices : {0u, 1u, 2u}) {
        VertexList mesh(triangle.begin(), triangle.begin() + static_cast<std::ptrdiff_t>(vertices));
        MaterialiseCloud cloud = built(mesh);
        EXPECT_TRUE(cloud.points.empty()) << vertices;
        EXPECT_TRUE(cloud.built);
        EXPECT_TRUE(cloud.scattered);
    }
    // Vertices after the last whole triangle are ignored.
    VertexList extra = triangle;
    extra.push_back(extra[0]);
    extra.push_back(extra[1]);
    EXPECT_EQ(built(extra).points.size(), built(triangle).points.size());
}

TEST(MaterialiseCloud, HeightIsFlooredAndSetsTheCell)
{
    MaterialiseCloud low = built(square(0.1f, 0.0f, 0x123456, 5), 100000, 0.29f);
    EXPECT_FLOAT_EQ(low.height, 0.3f);
    EXPECT_NEAR(low.cell, 0.00644f, 0.000005f);
    MaterialiseCloud tall = built(square(0.1f, 0.0f, 0x123456, 5), 100000, 3.82f);
    EXPECT_FLOAT_EQ(tall.cell, 0.082f);
}

TEST(MaterialiseCloud, PointsSitOnTheGridOnceEach)
{
    const MaterialiseCloud cloud = built(square(0.5f, -0.2f, 0x123456, 5));
    ASSERT_GT(cloud.points.size(), 100u);
    // A 0.5 m square at a 0.041 m spacing covers 13 x 13 grid points.
    EXPECT_EQ(cloud.points.size(), 13u * 13u);
    for (const MaterialisePoint& p : cloud.points) {
        for (float c : {p.position.x, p.position.y, p.position.z}) {
            const float q = c / cloud.cell;
            EXPECT_NEAR(q, std::round(q), 1e-4f);
        }
        EXPECT_EQ(p.colour, 0x123456u);
        EXPECT_GE(p.seed, 0.0f);
        EXPECT_LT(p.seed, 1.0f);
    }
    for (std::size_t i = 0; i < cloud.points.size(); ++i) {
        for (std::size_t j = i + 1; j < cloud.points.size(); ++j)
            ASSERT_FALSE(samePosition(cloud.points[i], cloud.points[j]));
    }

    // The same surface given twice adds no cell; a degenerate triangle is one point.
    VertexList twice = square(0.5f, -0.2f, 0x123456, 5);
    const VertexList again = twice;
    twice.insert(twice.end(), again.begin(), again.end());
    EXPECT_EQ(built(twice).points.size(), cloud.points.size());
    VertexList point;
    addTriangle(point, {0.3f, 0.7f, 0.1f}, {0.3f, 0.7f, 0.1f}, {0.3f, 0.7f, 0.1f}, 0x123456, 5);
    EXPECT_EQ(built(point).points.size(), 1u);
}

TEST(MaterialiseCloud, ALargeTriangleIsSampledInTwentyEightStepsAnEdge)
{
    // Legs of 2 m: 28 steps put every sample 0.071 m apart, each in a cell of its own, so the
    // cloud holds the (28 + 1)(28 + 2) / 2 samples of the subdivided triangle.
    VertexList mesh;
    addTriangle(mesh, {0.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, 0x123456, 5);
    EXPECT_EQ(built(mesh).points.size(), 29u * 30u / 2u);
}

TEST(MaterialiseCloud, LimitKeepsExactlyMaxPointsTheSameEveryTime)
{
    const VertexList mesh = square(0.5f, 0.0f, 0x123456, 5);
    const MaterialiseCloud all = built(mesh);
    const MaterialiseCloud some = built(mesh, 40);
    ASSERT_EQ(some.points.size(), 40u);
    EXPECT_TRUE(built(mesh, 0).points.empty());
    // Every kept point is one of the cells, and the same mesh always keeps the same points.
    for (const MaterialisePoint& p : some.points) {
        EXPECT_TRUE(std::any_of(all.points.begin(), all.points.end(),
                                [&](const MaterialisePoint& q) { return samePosition(p, q); }));
    }
    const MaterialiseCloud repeat = built(mesh, 40);
    for (std::size_t i = 0; i < 40; ++i) {
        EXPECT_TRUE(samePosition(repeat.points[i], some.points[i]));
        EXPECT_EQ(repeat.points[i].seed, some.points[i].seed);
    }
    // Until the limit the points come in order; later cells replace random entries, so some but
    // not all of the first 40 cells survive, each with the seed of the unlimited run.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < 40; ++i) {
        if (samePosition(all.points[i], some.points[i])) {
            ++kept;
            EXPECT_EQ(all.points[i].seed, some.points[i].seed);
        }
    }
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, 40u);

    // A rebuild empties the points first.
    MaterialiseCloud cloud = built(mesh, 40);
    buildMaterialiseCloud(cloud, 1.91f, 40, 0x69eeff);
    EXPECT_EQ(cloud.points.size(), 40u);
}

TEST(MaterialiseCloud, NoMoreThan42000CellsAreVisited)
{
    // A 10 m square of small triangles spans about 59,000 grid cells.
    VertexList mesh;
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 20; ++j) {
            const float x = -5.0f + 0.5f * static_cast<float>(i);
            const float y = 0.5f * static_cast<float>(j);
            addTriangle(mesh, {x, y, 0}, {x + 0.5f, y, 0}, {x + 0.5f, y + 0.5f, 0}, 0x123456, 5);
            addTriangle(mesh, {x, y, 0}, {x + 0.5f, y + 0.5f, 0}, {x, y + 0.5f, 0}, 0x123456, 5);
        }
    }
    EXPECT_EQ(built(mesh).points.size(), 42000u);
}

TEST(MaterialiseCloud, TexturedTravellerLayersAreStriped)
{
    for (std::int32_t material : {61, 62, 50}) {
        const MaterialiseCloud cloud = built(square(0.9f, -0.45f, 0x00ff00, material));
        bool negativeStripe = false;
        for (const MaterialisePoint& p : cloud.points) {
            const long iy = std::lround(p.position.y / cloud.cell);
            const bool stripe = iy % 7 == 0;
            negativeStripe = negativeStripe || (stripe && iy < 0);
            const std::uint32_t expected = material == 50 ? 0x00ff00u : stripe ? 0x273857u : 0x69eeffu;
            ASSERT_EQ(p.colour, expected) << material << " " << iy;
        }
        EXPECT_TRUE(negativeStripe);
    }
}

// One hand-placed point: with seed 0 at the feet its delay is 0.337 and it is gone from 0.807.
MaterialiseCloud singlePoint(Vec3 position)
{
    MaterialiseCloud cloud;
    cloud.points.push_back({position, 0x808080, 0.0f});
    return cloud;
}

TEST(DrawMaterialise, NothingAtProgressOneOrMore)
{
    const MaterialiseCloud cloud = built(square(0.5f, 0.0f, 0x123456, 5));
    for (float progress : {1.0f, 1.5f, 100.0f}) {
        VertexList out(3); // what is there stays
        drawMaterialise(cloud, out, {}, 0.0f, progress, true);
        EXPECT_EQ(out.size(), 3u) << progress;
    }
}

TEST(DrawMaterialise, AtProgressZeroEveryPointIsInPlaceAtFullSize)
{
    const MaterialiseCloud cloud = built(square(0.5f, 0.0f, 0x123456, 5));
    const Vec3 origin{10.0f, 2.0f, -3.0f};
    for (float yaw : {0.0f, 1.5707964f}) {
        VertexList out;
        drawMaterialise(cloud, out, origin, yaw, 0.0f, false);
        ASSERT_EQ(out.size(), 36 * cloud.points.size());
        for (std::size_t i = 0; i < cloud.points.size(); ++i) {
            const Vec3 p = cloud.points[i].position;
            // In place, turned by yaw: the body's +z runs along (sin yaw, 0, cos yaw).
            const Vec3 place =
                origin + Vec3{p.x * std::cos(yaw) + p.z * std::sin(yaw), std::max(p.y, 0.51f * cloud.cell),
                              -p.x * std::sin(yaw) + p.z * std::cos(yaw)};
            Vec3 low{1e9f, 1e9f, 1e9f};
            Vec3 high{-1e9f, -1e9f, -1e9f};
            for (std::size_t k = 36 * i; k < 36 * i + 36; ++k) {
                const Vertex& v = out[k];
                EXPECT_EQ(v.colour, 0x123456u);
                EXPECT_EQ(v.material, 31.0f);
                low = {std::min(low.x, v.position.x), std::min(low.y, v.position.y), std::min(low.z, v.position.z)};
                high = {std::max(high.x, v.position.x), std::max(high.y, v.position.y), std::max(high.z, v.position.z)};
            }
            const Vec3 centre = (low + high) * 0.5f;
            EXPECT_NEAR(centre.x, place.x, 1e-5f);
            EXPECT_NEAR(centre.y, place.y, 1e-5f);
            EXPECT_NEAR(centre.z, place.z, 1e-5f);
            EXPECT_NEAR(high.y - low.y, 1.06f * cloud.cell, 1e-5f);
        }
    }
}

TEST(DrawMaterialise, PointsFlashLeaveShrinkAndVanish)
{
    const MaterialiseCloud cloud = singlePoint({0.0f, 0.0f, 0.0f});
    struct Case {
        float progress;
        std::size_t vertices;
        std::uint32_t colour;
        float material;
    };
    // Flash: x 1.5 within 0.026 of the delay; after it each channel falls by 1 - 0.45 m.
    const Case cases[] = {
        {-1.0f, 36, 0x808080, 31}, {0.2f, 36, 0x808080, 31},   {0.337f, 36, 0xc0c0c0, 3}, {0.36f, 36, 0xc0c0c0, 3},
        {0.5f, 36, 0x6c6c6c, 31},  {0.806f, 36, 0x464646, 31}, {0.808f, 0, 0, 0},         {0.95f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        VertexList out;
        drawMaterialise(cloud, out, {}, 0.0f, c.progress, false);
        ASSERT_EQ(out.size(), c.vertices) << c.progress;
        if (c.vertices > 0) {
            EXPECT_EQ(out[0].colour, c.colour) << c.progress;
            EXPECT_EQ(out[0].material, c.material) << c.progress;
        }
    }
    // Half way the point has drifted, sunk to half a cell above the feet and shrunk.
    VertexList out;
    drawMaterialise(cloud, out, {}, 0.0f, 0.75f, false);
    float top = -1e9f;
    float bottom = 1e9f;
    for (const Vertex& v : out) {
        top = std::max(top, v.position.y);
        bottom = std::min(bottom, v.position.y);
    }
    EXPECT_NEAR((top + bottom) / 2.0f, 0.51f * cloud.cell, 1e-6f);
    EXPECT_LT(top - bottom, 0.5f * 1.06f * cloud.cell);
}

TEST(DrawMaterialise, HalfWayLowPointsStayLongerThanHighOnes)
{
    const MaterialiseCloud cloud = built(square(1.9f, 0.0f, 0x123456, 5), 4700);
    auto drawn = [&](float progress) {
        VertexList out;
        drawMaterialise(cloud, out, {}, 0.0f, progress, false);
        return out.size() / 36;
    };
    EXPECT_EQ(drawn(0.5f), cloud.points.size()); // every delay is at most 0.421
    const std::size_t late = drawn(0.85f);
    EXPECT_GT(late, 0u);
    EXPECT_LT(late, cloud.points.size());
    EXPECT_LE(drawn(0.999f), late);
}

TEST(DrawMaterialise, ForwardsAddsTheRisingRingDissolvingDoesNot)
{
    const MaterialiseCloud cloud = built(square(0.5f, 0.0f, 0x123456, 5));
    const std::size_t points = 36 * cloud.points.size();
    // (1 - progress) x 1.24 - 0.12 must lie strictly within 0..1.
    for (float progress : {0.0f, 0.09f, 0.1f, 0.5f, 0.9f, 0.91f, 0.999f}) {
        VertexList forwards;
        VertexList dissolving;
        drawMaterialise(cloud, forwards, {}, 0.0f, progress, true);
        drawMaterialise(cloud, dissolving, {}, 0.0f, progress, false);
        const bool ring = progress >= 0.1f && progress <= 0.9f;
        ASSERT_EQ(forwards.size(), dissolving.size() + (ring ? ringVertices : 0u)) << progress;
        EXPECT_EQ(dissolving.size() % 36, 0u);
        EXPECT_LE(dissolving.size(), points);
        for (std::size_t i = 0; i < dissolving.size(); ++i)
            ASSERT_EQ(forwards[i].position, dissolving[i].position);
    }
    // At progress 0.5 the ring stands at half the body height, radius 0.537 x scale.
    MaterialiseCloud empty;
    empty.height = 3.82f;
    VertexList out;
    drawMaterialise(empty, out, {1.0f, 0.0f, 0.0f}, 0.0f, 0.5f, true);
    ASSERT_EQ(out.size(), ringVertices);
    EXPECT_NEAR(out[0].position.y, 1.91f, 1e-5f);
    const float radius = std::hypot(out[0].position.x - 1.0f, out[0].position.z);
    EXPECT_NEAR(radius, 2.0f * 0.537f - 0.007f, 1e-4f); // the inner edge of the band
    EXPECT_EQ(out[0].colour, 0x69eeffu);
    EXPECT_EQ(out[0].material, 3.0f);
    EXPECT_EQ(out.back().material, 4.0f);
}

} // namespace
} // namespace talq
