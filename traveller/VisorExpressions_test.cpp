#include "traveller/VisorExpressions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

namespace talq {
namespace {

TEST(VisorFaces, StrokeCountsPerFace)
{
    const int expected[faceCount] = {2, 2, 9, 4, 4, 24, 8, 4, 12, 26, 3, 4, 2, 4, 4, 6, 2, 6, 12, 4};
    int total = 0;
    for (int face = 0; face < faceCount; ++face) {
        EXPECT_EQ(faceStrokes(face).count, expected[face]) << face;
        total += faceStrokes(face).count;
    }
    EXPECT_EQ(total, 142);
    for (int face : {-1, 20, 1000})
        EXPECT_EQ(faceStrokes(face).count, 0) << face;
}

// The mirror image of a stroke about x = 0, with its ends in either order.
bool mirrored(const FaceStroke& a, const FaceStroke& b)
{
    auto near = [](float p, float q) { return std::fabs(p - q) < 1e-5f; };
    return (near(a.x0, -b.x0) && near(a.y0, b.y0) && near(a.x1, -b.x1) && near(a.y1, b.y1)) ||
           (near(a.x0, -b.x1) && near(a.y0, b.y1) && near(a.x1, -b.x0) && near(a.y1, b.y0));
}

TEST(VisorFaces, EyesMirrorExceptTheWinkAndTheBrow)
{
    for (int face = 0; face < faceCount; ++face) {
        if (face == 2 || face == 16)
            continue; // drawn once across the visor
        const FaceStrokes f = faceStrokes(face);
        const int half = f.count / 2;
        bool symmetric = f.count % 2 == 0;
        for (int i = 0; i < half && symmetric; ++i)
            symmetric = mirrored(f.strokes[static_cast<std::size_t>(i)], f.strokes[static_cast<std::size_t>(half + i)]);
        EXPECT_EQ(symmetric, face != 10 && face != 14) << face;
    }
    // Face 14's brow: the outer end is raised 0.17 on the +x eye and lowered 0.17 on the -x eye.
    const FaceStrokes brow = faceStrokes(14);
    EXPECT_NEAR(brow.strokes[1].x1, -0.89f - 0.33f, 1e-6f);
    EXPECT_NEAR(brow.strokes[1].y1, 0.48f - 0.17f, 1e-6f);
    EXPECT_NEAR(brow.strokes[3].x1, 0.89f + 0.33f, 1e-6f);
    EXPECT_NEAR(brow.strokes[3].y1, 0.48f + 0.17f, 1e-6f);
    // Face 10: a bar on the -x eye, an arch on the +x eye.
    const FaceStrokes wink = faceStrokes(10);
    EXPECT_FLOAT_EQ(wink.strokes[0].x0, -0.89f);
    EXPECT_FLOAT_EQ(wink.strokes[0].width, 0.39f);
    EXPECT_FLOAT_EQ(wink.strokes[1].width, 0.22f);
    // Only face 2 is drawn as fixed-width bars.
    for (int face = 0; face < faceCount; ++face) {
        const FaceStrokes strokes = faceStrokes(face); // the view borrows it
        for (const FaceStroke& s : strokes.view())
            EXPECT_EQ(s.bar, face == 2) << face;
    }
}

TEST(ClassicVisorExpression, MappingFollowsTheVisor)
{
    const Vec3 centre = projectOnClassicVisor(visorShapeFor(0), 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(centre.x, 0.0f);
    EXPECT_FLOAT_EQ(centre.y, 0.0f);
    EXPECT_NEAR(centre.z, -0.1536f, 1e-6f);
    // Every face stays well inside the outline: within 0.6 of the half-width across.
    for (int digit : {0, 1, 2}) {
        const VisorShape shape = visorShapeFor(digit);
        for (int face = 0; face < faceCount; ++face) {
            const FaceStrokes strokes = faceStrokes(face); // the view borrows it
            for (const FaceStroke& s : strokes.view())
                for (float x : {s.x0, s.x1})
                    EXPECT_LE(std::fabs(projectOnClassicVisor(shape, x, 0.0f).x), 0.6f * shape.radiusX);
        }
    }
}

TEST(ClassicVisorExpression, PiecesByStrokeLength)
{
    // A tube piece is 10 segments of 2 triangles; each ball end 8 x 24.
    const std::size_t piece = 60;
    const std::size_t balls = 2 * 192;
    struct Case {
        float length;
        std::size_t pieces;
    } cases[] = {{0.25f, 1}, {0.26f, 2}, {0.5f, 2}, {1.0f, 4}, {0.0f, 1}};
    Appearance look;
    look.highlight = 4;
    for (const Case& c : cases) {
        VertexList list;
        addClassicVisorStroke({visorShapeFor(0), &list, look}, {0.0f, 0.0f, c.length, 0.0f, 0.2f});
        EXPECT_EQ(list.size(), c.pieces * piece + balls) << c.length;
        for (const Vertex& v : list) {
            ASSERT_EQ(v.colour, highlightColours[4]);
            ASSERT_EQ(v.material, 57.0f);
            ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.normal.x));
        }
    }
}

// A flat square visor of two triangles at depth z around the eye height.
struct FlatVisor {
    std::vector<Vec3> positions;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    void addPlane(float z, float half, float eye)
    {
        const auto base = static_cast<std::uint32_t>(positions.size());
        positions.insert(
            positions.end(),
            {{-half, eye - half, z}, {half, eye - half, z}, {half, eye + half, z}, {-half, eye + half, z}});
        triangles.push_back({base, base + 1, base + 2});
        triangles.push_back({base, base + 2, base + 3});
    }
};

TEST(TexturedVisorExpression, ProjectsOntoTheFrontMostTriangle)
{
    const float eye = 1.665f;
    FlatVisor visor;
    visor.addPlane(-0.08f, 0.1f, eye);
    const VisorTarget one{visor.positions, visor.triangles, eye, nullptr};
    const Vec3 p = projectOnVisor(one, 1.0f, -0.5f);
    EXPECT_NEAR(p.x, 0.038f, 1e-6f);
    EXPECT_NEAR(p.y, eye - 0.019f, 1e-6f);
    EXPECT_NEAR(p.z, -0.0816f, 1e-6f);

    visor.addPlane(-0.09f, 0.1f, eye); // a second plane in front wins
    const VisorTarget two{visor.positions, visor.triangles, eye, nullptr};
    EXPECT_NEAR(projectOnVisor(two, 0.0f, 0.0f).z, -0.0916f, 1e-6f);
}

TEST(TexturedVisorExpression, UncoveredPointsFailTheModel)
{
    const float eye = 1.6f;
    FlatVisor small;
    small.addPlane(-0.08f, 0.02f, eye); // smaller than the glyph area
    FlatVisor behind;
    behind.addPlane(0.01f, 0.1f, eye); // covers the area, but behind z = 0
    FlatVisor broken;
    broken.positions = {{0, 0, -0.1f}};
    broken.triangles = {{0, 7, 9}}; // indices past the positions are skipped
    for (const FlatVisor* visor : {&small, &behind, &broken}) {
        VertexList list;
        const VisorTarget target{visor->positions, visor->triangles, eye, &list};
        try {
            drawVisorExpression(16, target);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Traveller display is outside the visor");
        }
    }
}

TEST(TexturedVisorExpression, EveryFaceFitsAVisorThatCoversTheGlyphs)
{
    const float eye = 1.684f;
    FlatVisor visor;
    visor.addPlane(-0.07f, 0.06f, eye);
    for (int face = 0; face < faceCount; ++face) {
        VertexList list;
        drawVisorExpression(face, {visor.positions, visor.triangles, eye, &list});
        EXPECT_FALSE(list.empty()) << face;
        for (const Vertex& v : list) {
            ASSERT_EQ(v.colour, 0u);
            ASSERT_EQ(v.material, 57.0f);
        }
    }
}

} // namespace
} // namespace talq
