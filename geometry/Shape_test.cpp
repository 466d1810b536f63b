/*
 * Checks how Shapes expand into triangles by building one-element ShapeLists and looking at the
 * vertices that come out. Each test takes a Shape from makeShape, sets vertexCount as a loader
 * would, and calls build. The smooth-normal tests build the same Shape with smoothNormals on and
 * off, so that the flat result serves as the reference for positions and for the normals that must
 * not change.
 */
#include "geometry/Shape.h"

#include <cmath>

#include <gtest/gtest.h>

namespace talq {
namespace {

// Fills param from index 0 and leaves the rest at 0; more than six values would run past the
// array. Colour and material are fixed so that a test can recognise them on the built vertices.
Shape makeShape(ShapeKind kind, std::initializer_list<float> params, Vec3 p1 = {1, 0, 0}, Vec3 p2 = {0, 1, 0},
                Vec3 p3 = {0, 0, 1})
{
    Shape s;
    s.kind = static_cast<std::uint32_t>(kind);
    s.p0 = {0, 0, 0};
    s.p1 = p1;
    s.p2 = p2;
    s.p3 = p3;
    s.colour = 0x336699;
    s.material = 12;
    int i = 0;
    for (float p : params)
        s.param[i++] = p;
    return s;
}

TEST(Shape, CountedAndBuiltVerticesPerKind)
{
    // counted is what shapeVertexCount reserves and built is what build fills. They differ where a
    // Shape leaves out triangles that the count still includes.
    struct Case {
        Shape shape;
        std::size_t counted;
        std::size_t built;
    };
    // Tubes count 12 vertices per segment: 9 segments give 108, of which 54 remain without caps.
    // The blob's 144 is 8 segments x (4 - 1) x 6, as the rows at its two poles need one triangle
    // per segment instead of two.
    const Case cases[] = {
        {makeShape(ShapeKind::triangle, {}), 3, 3},
        {makeShape(ShapeKind::quad, {}), 6, 6},
        {makeShape(ShapeKind::box, {}), 36, 36},
        {makeShape(ShapeKind::turnedBox, {0.3f}), 36, 36},
        {makeShape(ShapeKind::bar, {0.2f, 0}), 36, 36},
        {makeShape(ShapeKind::tube, {0.5f, 0.25f, 9, 0, 1}), 108, 108},
        {makeShape(ShapeKind::tube, {0.5f, 0.25f, 9, 0, 0}), 108, 54}, // no caps
        {makeShape(ShapeKind::tube, {0, 0.25f, 4, 0, 1}), 48, 24},     // a cone
        {makeShape(ShapeKind::arc, {1, 0.1f, 5, 3, 0}), 30, 30},
        {makeShape(ShapeKind::blob, {8, 4, 0.1f}, {1, 1, 1}), 144, 144},
        {makeShape(ShapeKind::spindle, {0.4f}), 30, 30},
        {makeShape(ShapeKind::panel, {0.5f}), 24, 24},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shapeVertexCount(c.shape), c.counted) << "kind " << c.shape.kind;
        ShapeList list;
        list.shapes = {c.shape};
        list.vertexCount = c.counted;
        VertexList vertices = list.build();
        EXPECT_EQ(vertices.size(), c.built) << "kind " << c.shape.kind;
        // The capacity stays at the counted number even when fewer vertices are built, which shows
        // that the list was allocated once and neither grew nor shrank.
        EXPECT_EQ(vertices.capacity(), c.counted) << "kind " << c.shape.kind;
        for (const Vertex& v : vertices) {
            EXPECT_EQ(v.colour, 0x336699u);
            EXPECT_EQ(v.material, 12.0f);
        }
    }
}

TEST(Shape, QuadIsTwoTrianglesSharingTheFirstPoint)
{
    ShapeList list;
    list.shapes = {makeShape(ShapeKind::quad, {}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0})};
    list.vertexCount = 6;
    VertexList v = list.build();
    ASSERT_EQ(v.size(), 6u);
    // The second triangle is v[3] to v[5] and must be p0, p2, p3, with p0 at the origin.
    EXPECT_EQ(v[3].position, (Vec3{0, 0, 0}));
    EXPECT_EQ(v[4].position, (Vec3{1, 1, 0}));
    EXPECT_EQ(v[5].position, (Vec3{0, 1, 0}));
}

TEST(Shape, SmoothBlobNormalsFollowTheEllipsoid)
{
    ShapeList list;
    Shape blob = makeShape(ShapeKind::blob, {6, 5, 0.2f}, {1, 2, 0.5f});
    // Off the origin, so normals taken from the world position instead of the offset from the
    // centre would fail.
    blob.p0 = {3, 1, -2};
    list.shapes = {blob};
    list.vertexCount = shapeVertexCount(blob);
    VertexList flat = list.build();
    list.smoothNormals = true;
    VertexList smooth = list.build();
    ASSERT_EQ(flat.size(), smooth.size());
    for (std::size_t i = 0; i < smooth.size(); ++i) {
        Vec3 d = smooth[i].position - blob.p0;
        // An ellipsoid's normal is the offset divided by each squared radius: radii 1, 2 and 0.5
        // give 1, 4 and 0.25.
        Vec3 expected = normalise({d.x / 1.0f, d.y / 4.0f, d.z / 0.25f});
        EXPECT_NEAR(smooth[i].normal.x, expected.x, 1e-5f);
        EXPECT_NEAR(smooth[i].normal.y, expected.y, 1e-5f);
        EXPECT_NEAR(smooth[i].normal.z, expected.z, 1e-5f);
        EXPECT_EQ(smooth[i].position, flat[i].position);
    }

    Shape thin = blob; // a radius at 1e-4 or below keeps the flat normals
    // smoothNormals is still on here. The vertex count also still holds, since segments and rings
    // are unchanged.
    thin.p1.z = 1e-4f;
    list.shapes = {thin};
    VertexList kept = list.build();
    list.smoothNormals = false;
    VertexList reference = list.build();
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i].normal, reference[i].normal);
}

TEST(Shape, SmoothTubeNormalsOnlyFromTenSegments)
{
    // Tube along +x from radius 0.5 to 0.25 over length 2.
    ShapeList list;
    list.smoothNormals = true;
    Shape nine = makeShape(ShapeKind::tube, {0.5f, 0.25f, 9, 0, 1}, {2, 0, 0});
    list.shapes = {nine};
    list.vertexCount = shapeVertexCount(nine);
    VertexList smoothNine = list.build();
    list.smoothNormals = false;
    VertexList flatNine = list.build();
    ASSERT_EQ(smoothNine.size(), 108u);
    for (std::size_t i = 0; i < smoothNine.size(); ++i)
        EXPECT_EQ(smoothNine[i].normal, flatNine[i].normal);

    Shape twelve = makeShape(ShapeKind::tube, {0.5f, 0.25f, 12, 0, 1}, {2, 0, 0});
    list.shapes = {twelve};
    list.vertexCount = shapeVertexCount(twelve);
    list.smoothNormals = true;
    VertexList smooth = list.build();
    list.smoothNormals = false;
    VertexList flat = list.build();
    ASSERT_EQ(smooth.size(), 144u);
    int sides = 0, caps = 0;
    for (std::size_t i = 0; i < smooth.size(); ++i) {
        const Vertex& v = smooth[i];
        // The taper tilts the side normals only slightly along x, to about 0.12, while a cap's
        // normal lies along the axis. The 0.99 limit therefore separates the two.
        if (std::fabs(flat[i].normal.x) >= 0.99f) { // a cap keeps its flat normal
            EXPECT_EQ(v.normal, flat[i].normal);
            ++caps;
            continue;
        }
        Vec3 q{0, v.position.y, v.position.z};
        float radial = vectorLength(q);
        if (radial <= 1e-5f)
            continue;
        // The radius drops by 0.25 over a length of 2, so the slope runs along (2, -0.25) in axial
        // and radial terms. (0.25, 2) is perpendicular to it, as 0.5 - 0.5 = 0.
        Vec3 expected = normalise(Vec3{0.25f, 0, 0} + q / radial * 2.0f);
        EXPECT_NEAR(v.normal.x, expected.x, 1e-5f);
        EXPECT_NEAR(v.normal.y, expected.y, 1e-5f);
        EXPECT_NEAR(v.normal.z, expected.z, 1e-5f);
        ++sides;
    }
    // 12 segments x 6 vertices for the sides and as many for the caps. The full 72 also shows that
    // no side vertex was skipped for lying on the axis.
    EXPECT_EQ(sides, 72);
    EXPECT_EQ(caps, 72);
}

} // namespace
} // namespace talq
