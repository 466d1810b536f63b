/*
 * Builds small meshes with the primitives and compares them with positions, normals and vertex
 * counts worked out by hand. Many checks read fixed indices, so they pin the order in which
 * triangles are appended as well as their shape. The shared helpers compare vectors per component,
 * reduce a list to its bounding box, or test that flat normals face away from an inner point.
 * Tests share no mesh state and can run in any order.
 */
#include "geometry/Primitives.h"

#include <cmath>
#include <string_view>

#include <gtest/gtest.h>

namespace talq {
namespace {

void expectNear(Vec3 actual, Vec3 expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Starts inverted so that the first vertex replaces both bounds; an empty list leaves low at 1e9
// and high at -1e9.
struct Extent {
    Vec3 low{1e9f, 1e9f, 1e9f};
    Vec3 high{-1e9f, -1e9f, -1e9f};
};

Extent extentOf(const VertexList& list)
{
    Extent e;
    for (const Vertex& v : list) {
        e.low = {std::min(e.low.x, v.position.x), std::min(e.low.y, v.position.y), std::min(e.low.z, v.position.z)};
        e.high = {std::max(e.high.x, v.position.x), std::max(e.high.y, v.position.y), std::max(e.high.z, v.position.z)};
    }
    return e;
}

// Every flat triangle's normal points away from the given interior point.
void expectOutward(const VertexList& list, Vec3 inside)
{
    // One normal per triangle is enough because flat triangles repeat it on all three corners. The
    // strict comparison also rejects a zero normal, while an empty list passes unchecked.
    for (std::size_t i = 0; i + 2 < list.size(); i += 3) {
        Vec3 centroid = (list[i].position + list[i + 1].position + list[i + 2].position) / 3.0f;
        EXPECT_GT(dot(list[i].normal, centroid - inside), 0.0f) << "triangle " << i / 3;
    }
}

TEST(Primitives, TriangleStoresCornersFlatNormalColourAndMaterial)
{
    VertexList list(1); // never touched
    addTriangle(list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0x123456, 7);
    ASSERT_EQ(list.size(), 4u);
    for (int i = 1; i < 4; ++i) {
        expectNear(list[i].normal, {0, 0, 1});
        EXPECT_EQ(list[i].colour, 0x123456u);
        EXPECT_EQ(list[i].material, 7.0f);
    }
    expectNear(list[2].position, {1, 0, 0});
    // The first two corners coincide, so b - a and the cross product are zero. The list held 4
    // vertices, so this triangle starts at index 4.
    addTriangle(list, {1, 1, 1}, {1, 1, 1}, {2, 2, 2}, 0, 0);
    expectNear(list[4].normal, {0, 0, 0}); // degenerate: zero normal, no division by zero
}

TEST(Primitives, BoxFirstAndLastTriangles)
{
    VertexList list;
    // Unit half-axes put the corners at +-1. Six faces of two triangles make 36 vertices, and the
    // last triangle starts at 33.
    addBox(list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0xffffff, 2);
    ASSERT_EQ(list.size(), 36u);
    expectNear(list[0].position, {-1, -1, -1});
    expectNear(list[1].position, {-1, 1, -1});
    expectNear(list[2].position, {1, 1, -1});
    expectNear(list[0].normal, {0, 0, -1});
    expectNear(list[33].position, {1, -1, -1});
    expectNear(list[34].position, {1, 1, 1});
    expectNear(list[35].position, {1, -1, 1});
    expectNear(list[35].normal, {1, 0, 0});
    expectOutward(list, {0, 0, 0});

    VertexList skewed; // non-orthogonal right-handed axes still face outward
    // The axes count as right-handed because dot(u, cross(v, w)) is 2.03, above zero; swapping two
    // of them would turn the faces inward.
    addBox(skewed, {5, 1, 2}, {1, 0.3f, 0}, {0, 2, 0.5f}, {0.2f, 0, 1}, 0, 0);
    expectOutward(skewed, {5, 1, 2});
}

TEST(Primitives, TurnedBoxTurnsAboutY)
{
    VertexList list;
    // The half extents are (2, 1, 0.5). A quarter turn swaps the x and z ones, giving (0.5, 1, 2).
    addTurnedBox(list, {0, 0, 0}, {4, 2, 1}, 0, 0, 1.5707964f);
    Extent e = extentOf(list);
    expectNear(e.low, {-0.5f, -1, -2});
    expectNear(e.high, {0.5f, 1, 2});
    expectOutward(list, {0, 0, 0});
}

TEST(Primitives, BarSpansWidthAndDepth)
{
    struct Case {
        Vec3 a, b;
        float width, depth;
        Vec3 low, high;
    };
    // The first row passes depth 0 and so gets the width of 2 both ways; the second flattens y to
    // +-0.25. In the vertical row the width runs along x and the depth along z.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 10}, 2, 0, {-1, -1, 0}, {1, 1, 10}},
        {{0, 0, 0}, {0, 0, 10}, 2, 0.5f, {-1, -0.25f, 0}, {1, 0.25f, 10}},
        {{0, 0, 0}, {0, 3, 0}, 2, 0.5f, {-1, 0, -0.25f}, {1, 3, 0.25f}}, // vertical: hint (0, 0, 1)
    };
    for (const Case& c : cases) {
        VertexList list;
        addBar(list, c.a, c.b, c.width, 0, 4, c.depth);
        ASSERT_EQ(list.size(), 36u);
        Extent e = extentOf(list);
        expectNear(e.low, c.low);
        expectNear(e.high, c.high);
        expectOutward(list, (c.a + c.b) / 2.0f);
    }
}

TEST(Primitives, ArcBandSegmentsAndNormals)
{
    VertexList list;
    addArc(list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 0.2f, 0, 0, 0, 3, 0);
    EXPECT_TRUE(list.empty());
    addArc(list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 0.2f, 3, 0, 0, 1.5f, 0.1f);
    ASSERT_EQ(list.size(), 18u);
    for (const Vertex& v : list)
        expectNear(v.normal, {0, 0, -1});
    // Half the width of 0.2 lies on each side of radius 1, giving 0.9 and 1.1. A sweep of 1.5 over
    // 3 segments steps 0.5, so the first segment runs from angle 0.1 to 0.6.
    expectNear(list[0].position, {0.9f * std::cos(0.1f), 0.9f * std::sin(0.1f), 0});
    expectNear(list[2].position, {1.1f * std::cos(0.6f), 1.1f * std::sin(0.6f), 0});
}

TEST(Primitives, PanelQuadrantsWindOppositely)
{
    VertexList list;
    addPanel(list, {1, 2, 3}, {1, 0, 0}, {0, 1, 0}, 2, 0, 24);
    ASSERT_EQ(list.size(), 24u);
    // Each quadrant holds two triangles, hence t / 2 below. The sign is the product of the
    // quadrant's two signs, so neighbouring quadrants face opposite ways.
    const float expectedZ[4] = {1, -1, -1, 1}; // quadrants (-,-), (-,+), (+,-), (+,+)
    for (int t = 0; t < 8; ++t) {
        expectNear(list[3 * t].position, {1, 2, 3});
        expectNear(list[3 * t].normal, {0, 0, expectedZ[t / 2]});
    }
    expectNear(list[1].position, {-1, 2, 3});
    expectNear(list[2].position, {1 - 0.44f, 2 - 0.44f, 3});
}

// A tiny stand-alone font, so the expected sizes don't depend on the default glyph table. It has
// no lower-case entries, which lets the case test show that letters are folded before the lookup.
std::string_view testGlyphs(int code)
{
    switch (code) {
    case '-': return "0575";
    case 'A': return "0A40 408A 0686";
    default: return {};
    }
}

TEST(Primitives, StrokeTextDash)
{
    VertexList list;
    addStrokeText(list, "-", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 0xabcdef, 10, testGlyphs);
    ASSERT_EQ(list.size(), 6u);
    Extent e = extentOf(list);
    // At scale 1 the dash reaches 4 * 0.074 + 0.061 = 0.357 to the left and 3 * 0.074 + 0.061 =
    // 0.283 to the right, so it is not symmetric about the origin.
    expectNear(e.low, {-0.357f, -0.061f, 0});
    expectNear(e.high, {0.283f, 0.061f, 0});
    for (const Vertex& v : list) {
        EXPECT_EQ(v.material, 3.0f);
        EXPECT_EQ(v.colour, 0xabcdefu);
        expectNear(v.normal, {0, 0, -1}); // faces along -cross(right, up)
    }
}

TEST(Primitives, StrokeTextSizingAdvanceAndCase)
{
    VertexList list;
    addStrokeText(list, "", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 0, 10, testGlyphs);
    EXPECT_TRUE(list.empty());

    // "?-": the first character has no strokes but still advances; width 1 makes r = 0.5.
    addStrokeText(list, "?-", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 0, 1, testGlyphs);
    ASSERT_EQ(list.size(), 6u);
    float advance = 0.87f * 0.5f;
    float second = advance / 2.0f; // line centred: origins at -advance/2 and +advance/2
    Extent e = extentOf(list);
    // The dash's origin is at 0.2175 and its reach is halved by r, so it should span about 0.039
    // to 0.359. Without the advance for the first character it would be centred on 0 instead.
    EXPECT_NEAR(e.low.x, second - (4 * 0.074f + 0.061f) * 0.5f, 1e-5f);
    EXPECT_NEAR(e.high.x, second + (3 * 0.074f + 0.061f) * 0.5f, 1e-5f);

    VertexList lower, upper; // lower case draws the upper-case glyph; a space lifts the pen
    addStrokeText(lower, "a", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 0, 10, testGlyphs);
    addStrokeText(upper, "A", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 0, 10, testGlyphs);
    EXPECT_EQ(lower.size(), 18u);
    ASSERT_EQ(lower.size(), upper.size());
    for (std::size_t i = 0; i < lower.size(); ++i)
        expectNear(lower[i].position, upper[i].position);
}

TEST(Primitives, TransformsMapPositionsAndNormals)
{
    VertexList source;
    addTriangle(source, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0x010203, 9);
    Basis turn; // quarter turn about +y: x -> -z, z -> x
    turn.rows[0] = {0, 0, -1};
    turn.rows[2] = {1, 0, 0};
    // Two vertices already in the list shift the appended triangle to index 2 and give the
    // in-place transform something it must leave alone.
    VertexList list(2);
    appendTransformed(list, source, {10, 0, 0}, turn, 2);
    ASSERT_EQ(list.size(), 5u);
    // The rows are the images of the x, y and z axes: (1, 0, 0) becomes (0, 0, -1), is doubled,
    // then moved by 10 along x.
    expectNear(list[2].position, {10, 0, -2});
    expectNear(list[3].position, {10, 2, 0});
    expectNear(list[4].position, {12, 0, 0});
    expectNear(list[2].normal, turn.rows[0] * source[0].normal.x + turn.rows[1] * source[0].normal.y +
                                   turn.rows[2] * source[0].normal.z);
    EXPECT_EQ(list[4].colour, 0x010203u);
    EXPECT_EQ(list[4].material, 9.0f);

    VertexList copy = list;
    // A first index equal to the size is an empty range, so nothing may move.
    transformVertices(list, list.size(), {5, 5, 5}, turn, 3);
    for (std::size_t i = 0; i < list.size(); ++i)
        expectNear(list[i].position, copy[i].position);
    // A default Basis acts as the identity, so only the scale shows: (10, 0, -2) becomes (5, 0,
    // -1).
    transformVertices(list, 2, {0, 0, 0}, Basis{}, 0.5f);
    expectNear(list[2].position, {5, 0, -1});
    expectNear(list[1].position, copy[1].position);
}

TEST(Primitives, PortalPointAndPointAbove)
{
    // portalPoint is a template that reads just these two fields, so a local record will do. At a
    // quarter turn cos is 0 and sin is 1.
    struct TestPortal {
        Vec3 position{1, 2, 3};
        float yaw = 1.5707964f;
    } portal;
    expectNear(portalPoint(portal, 1, 0.5f, 0), {1, 2.5f, 2}); // along (cos, 0, -sin)
    expectNear(portalPoint(portal, 0, 0, 2), {3, 2, 3});       // across (sin, 0, cos)
    expectNear(pointAbove({1, 2, 3}, 0.5f), {1, 2.5f, 3});
}

TEST(Primitives, TubeTriangles)
{
    VertexList list;
    // Each segment takes 12 consecutive vertices: 0 to 5 for the side, 6 to 8 for the cap at a, 9
    // to 11 for the cap at b.
    addTube(list, {0, 0, 0}, {0, 0, 10}, 1, 2, 4, 0, 0, 0, true);
    ASSERT_EQ(list.size(), 48u);
    expectNear(list[0].position, {-1, 0, 0});
    expectNear(list[1].position, {0, -1, 0});
    expectNear(list[2].position, {0, -2, 10});
    // The cross product is (-10, -10, -1) with length about 14.18. The wider tolerance allows for
    // expected values rounded to three decimals.
    expectNear(list[0].normal, {-0.705f, -0.705f, -0.071f}, 2e-3f);
    expectNear(list[6].position, {0, 0, 0});
    expectNear(list[7].position, {0, -1, 0});
    expectNear(list[8].position, {-1, 0, 0});
    expectNear(list[6].normal, {0, 0, -1});
    expectNear(list[9].normal, {0, 0, 1});
    expectOutward(list, {0, 0, 5});

    struct Count {
        float radiusA, radiusB;
        int segments;
        bool caps;
        std::size_t vertices;
    };
    // A radius not above 0.0001 drops its side triangle and its cap, so the capped cone has 3 * (3
    // + 3) = 18 vertices and the uncapped one 5 * 3 = 15.
    const Count counts[] = {{0, 1, 3, true, 18},
                            {1, 0, 5, false, 15},
                            {1, 1, 6, false, 36},
                            {0.00005f, 0.00005f, 8, true, 0},
                            {1, 1, 0, true, 0}};
    for (const Count& c : counts) {
        VertexList l;
        addTube(l, {0, 0, 0}, {0, 1, 0}, c.radiusA, c.radiusB, c.segments, 0, 0, 0, c.caps);
        EXPECT_EQ(l.size(), c.vertices) << c.radiusA << " " << c.radiusB << " " << c.segments;
    }
}

TEST(Primitives, SpindleIsTwoFiveSidedCones)
{
    VertexList list;
    addSpindle(list, {0, 1, 0}, 0.5f, 0, 0);
    ASSERT_EQ(list.size(), 30u);
    Extent e = extentOf(list);
    EXPECT_NEAR(e.low.y, 0.5f, 1e-6f);
    EXPECT_NEAR(e.high.y, 1.5f, 1e-6f);
    expectOutward(list, {0, 1, 0});
}

TEST(Primitives, LatheTubeCapsAndCount)
{
    VertexList list;
    // With 4 segments the first cap fills 0 to 11, the band 12 to 35 and the last cap 36 to 47.
    addLatheTube(list, {0, 0, 0}, {0, 10, 0}, 1, 2, 0, 0, 4);
    ASSERT_EQ(list.size(), 48u);
    expectNear(list[0].position, {0, 0, 0});
    expectNear(list[1].position, {0, 0, -1});
    expectNear(list[2].position, {1, 0, 0});
    expectNear(list[0].normal, {0, -1, 0});
    expectNear(list[36].position, {0, 10, 0}); // last cap fan
    expectNear(list[37].normal, {0, -1, 0});
    // Smooth side normals point away from the axis, tilted down by the taper.
    Vec3 n = list[13].normal;
    EXPECT_NEAR(vectorLength(n), 1.0f, 1e-5f);
    EXPECT_LT(n.y, 0.0f);

    VertexList moved; // the axis follows the segment
    addLatheTube(moved, {1, 1, 1}, {1, 1, 6}, 1, 1, 0, 0, 8);
    Extent e = extentOf(moved);
    EXPECT_NEAR(e.low.z, 1.0f, 1e-5f);
    EXPECT_NEAR(e.high.z, 6.0f, 1e-5f);
}

TEST(Primitives, LatheWobbleProfileAndLimits)
{
    const LathePoint profile[2] = {{0, 1, 2, 0, 0}, {1, 1, 2, 0, 0}};
    VertexList list;
    addLathe(list, profile, 0, 0, 4, 0.5f);
    ASSERT_EQ(list.size(), 48u);
    expectNear(list[1].position, {0, 0, -3}); // theta 0: 1.5 radiusZ
    // Index 7 opens the third of four fan triangles, half a turn from index 1, where the wobble
    // shrinks the radius instead of growing it.
    expectNear(list[7].position, {0, 0, 1});  // theta pi: 0.5 radiusZ

    VertexList single;
    addLathe(single, std::span<const LathePoint>(profile, 1), 0, 0, 6, 0);
    // A single ring has no band and gets one cap: 3 * 6 = 18.
    EXPECT_EQ(single.size(), 18u);
    VertexList none;
    addLathe(none, profile, 0, 0, 0, 0);
    addLathe(none, {}, 0, 0, 8, 0);
    EXPECT_TRUE(none.empty());
    VertexList many;
    addLathe(many, profile, 0, 0, 40, 0);
    EXPECT_EQ(many.size(), 12u * 32u);
}

TEST(Primitives, BlobCountsAndClamps)
{
    struct Case {
        int segments, rings;
        std::size_t vertices;
    };
    // Counts follow (6 R - 6) S after clamping S: 1 and 2 segments count as 3, giving 18, and 33
    // counts as 32, giving 192. Fewer than 2 rings give nothing.
    const Case cases[] = {{4, 2, 24}, {4, 3, 48}, {4, 1, 0},    {4, 0, 0},  {4, -1, 0},
                          {1, 2, 18}, {2, 2, 18}, {33, 2, 192}, {8, 4, 144}};
    for (const Case& c : cases) {
        VertexList list;
        addBlob(list, {0, 0, 0}, {1, 1, 1}, 0, 0, c.segments, c.rings, 0.2f);
        EXPECT_EQ(list.size(), c.vertices) << c.segments << " x " << c.rings;
    }
    VertexList list;
    addBlob(list, {0, 0, 0}, {1, 2, 1}, 0, 0, 8, 6, 0.2f);
    expectOutward(list, {0, 0, 0});
}

TEST(Primitives, BlobJitterIsSeededByHorizontalPosition)
{
    VertexList a, b, c;
    addBlob(a, {1.5f, 2, -3}, {1, 0.5f, 1}, 0, 0, 7, 5, 0.3f);
    addBlob(b, {1.5f, 7, -3}, {1, 0.5f, 1}, 0, 0, 7, 5, 0.3f);
    // Negating x and z together must keep the same lumps, just as changing the height does for b.
    addBlob(c, {-1.5f, 2, 3}, {1, 0.5f, 1}, 0, 0, 7, 5, 0.3f);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.size(), c.size());
    bool lumpy = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        expectNear(b[i].position - Vec3{0, 5, 0}, a[i].position, 1e-5f);
        expectNear(c[i].position - Vec3{-1.5f, 2, 3}, a[i].position - Vec3{1.5f, 2, -3}, 1e-5f);
        // Doubling y undoes the 0.5 radius, so an unjittered vertex would have r = 1. Without this
        // check, a blob that ignored jitter would pass the comparisons above.
        float r = vectorLength(Vec3{a[i].position.x - 1.5f, (a[i].position.y - 2) * 2, a[i].position.z + 3});
        lumpy = lumpy || std::fabs(r - 1.0f) > 0.01f;
    }
    EXPECT_TRUE(lumpy);
}

TEST(Primitives, EllipsoidNormalsAreSmooth)
{
    VertexList list;
    addEllipsoid(list, {1, 0, 0}, {2, 2, 2}, 0, 0, 6, 4);
    ASSERT_EQ(list.size(), 108u);
    for (const Vertex& v : list) {
        // With equal radii the ellipsoid normal is simply the direction from the centre, which
        // differs at each corner of a triangle as a flat normal would not.
        expectNear(v.normal, normalise(v.position - Vec3{1, 0, 0}));
        EXPECT_NEAR(vectorLength(v.position - Vec3{1, 0, 0}), 2.0f, 1e-5f);
    }
}

} // namespace
} // namespace talq
