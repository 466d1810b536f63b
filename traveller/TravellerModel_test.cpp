/*
 * Tests the body model from its position rules up to full skinning, on geometry small enough to
 * follow by hand. The weight and region tests need only a model's kind, joints or eye height,
 * while the mesh and skinning tests build the seven-vertex Fixture and change single values in it.
 * Failure cases compare the exact exception text, which tells a bad vertex, a visor gap and a
 * layout mismatch apart. The skinning tests start from a skeleton whose joints equal the model's
 * bind joints, so a difference comes from the skinning itself.
 */
#include "traveller/TravellerModel.h"

#include "traveller/VisorExpressions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace talq {
namespace {

// A small Female model authored at 1.86 m (scale 1): a flat visor plate in front of the eyes
// (z -0.08 once negated) and one torso triangle.
struct Fixture {
    // Authored z is positive and becomes the negative front side when built. The plate is centred
    // on the Female eye height of 1.665, and all its corners lie outside the narrow eye band, so
    // it is found by overlap.
    std::vector<float> positions = {
        -0.1f, 1.6f, 0.08f, 0.1f,  1.6f, 0.08f, 0.1f, 1.73f, 0.08f, -0.1f, 1.73f, 0.08f, // visor plate
        0.0f,  1.3f, 0.1f,  0.01f, 1.3f, 0.1f,  0.0f, 1.31f, 0.1f,                       // torso
    };
    std::vector<float> normals = std::vector<float>(21, 0.0f);
    // The plate's corners have different texcoords, so a mixed-up vertex shows in the colour
    // check.
    std::vector<float> texcoords = {0, 0, 1, 0, 1, 1, 0, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    std::vector<std::uint32_t> indices = {0, 1, 2, 0, 2, 3, 4, 5, 6};

    void build(TravellerModel& model) const
    {
        buildTravellerMesh(model, true, 1.86f, positions, normals, texcoords, 7, indices,
                           static_cast<std::uint32_t>(indices.size()));
    }
};

// Leaves jointRotations at their defaults, which the rest-pose test relies on to turn nothing.
Skeleton restSkeleton(const TravellerModel& model)
{
    Skeleton s;
    s.bindJoints = model.bindJoints;
    s.joints = model.bindJoints;
    return s;
}

TEST(TravellerSkin, WeightsByHeightAndSide)
{
    TravellerModel female;
    female.female = 1;
    modelBindPose(female);
    // At y = 1.558 the neck ramp gives (1.558 - 1.56 + 0.037) / 0.07 = 0.5. At y = 0.5 the knee
    // ramp gives 0.4, which smoothstep turns into 0.352. The points at x = 0.3 and -0.3 must
    // differ only in the side of their joints.
    struct Case {
        Vec3 p;
        SkinBinding expected;
    } cases[] = {
        {{0.0f, 1.558f, 0.0f}, {1, 2, 0.5f}},      {{0.3f, 1.0f, 0.0f}, {4, 5, 0.53944f}},
        {{-0.3f, 1.0f, 0.0f}, {10, 11, 0.53944f}}, {{0.0f, 1.0f, 0.0f}, {0, 1, 0.040515f}},
        {{0.1f, 0.5f, 0.0f}, {6, 7, 0.352f}},      {{0.1f, 0.4f, 0.0f}, {6, 7, 1.0f}},
        {{0.1f, 0.1f, 0.0f}, {7, 8, 1.0f}},
    };
    for (const Case& c : cases) {
        SkinBinding got = skinWeights(female, c.p);
        EXPECT_EQ(got.jointA, c.expected.jointA) << c.p.x << " " << c.p.y;
        EXPECT_EQ(got.jointB, c.expected.jointB) << c.p.x << " " << c.p.y;
        EXPECT_NEAR(got.weight, c.expected.weight, 1e-5f) << c.p.x << " " << c.p.y;
    }
}

TEST(TravellerSkin, RegionsInOrder)
{
    TravellerModel female, male;
    female.female = 1;
    female.eyeHeight = 1.665f;
    male.eyeHeight = 1.684f;
    // Pairs of points that differ in one respect: z moves the first from visor to head top, and
    // sex or side turns a palm into an arm. Height 0.59 lies between the two leg limits, 0.535 and
    // 0.6.
    struct Case {
        const TravellerModel* model;
        Vec3 p;
        int region;
    } cases[] = {
        {&female, {0.0f, 1.665f, -0.05f}, 2}, {&female, {0.0f, 1.665f, 0.05f}, 3}, {&female, {0.0f, 1.5f, 0.0f}, 0},
        {&female, {0.33f, 0.95f, 0.1f}, 4},   {&male, {0.33f, 0.95f, 0.1f}, 1},    {&female, {-0.33f, 0.95f, 0.1f}, 1},
        {&female, {0.1f, 0.59f, 0.0f}, 5},    {&male, {0.1f, 0.59f, 0.0f}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bodyRegion(*c.model, c.p), c.region) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST(TravellerSkin, TexcoordsPackAsClampedUnorm16)
{
    EXPECT_EQ(packTexcoord(1.0f, 0.0f), 0xFFFFu);
    EXPECT_EQ(packTexcoord(0.5f, 0.5f), 32768u | 32768u << 16);
    // Checks both clamps at once: u below 0 leaves the low half empty and v above 1 fills the high
    // half.
    EXPECT_EQ(packTexcoord(-0.1f, 1.7f), 0xFFFFu << 16);
    EXPECT_EQ(packTexcoord(std::nanf(""), 0.0f), 0u);
}

TEST(TravellerMesh, ScalesNegatesZAndTurnsTheWinding)
{
    Fixture f;
    f.positions[12] = 0.0f;
    TravellerModel model;
    // Male this time, at an authored height of 1.8, so that the scale is not 1 and the other bind
    // pose is used.
    buildTravellerMesh(model, false, 1.8f, f.positions, f.normals, f.texcoords, 7, f.indices, 9);
    const float c = 1.86f / 1.8f;
    EXPECT_FLOAT_EQ(model.vertices[1].position.x, 0.1f * c);
    EXPECT_FLOAT_EQ(model.vertices[1].position.z, -0.08f * c);
    EXPECT_EQ(model.triangles[0], (std::array<std::uint32_t, 3>{0, 2, 1}));
    EXPECT_EQ(model.female, 0);
    EXPECT_FLOAT_EQ(model.eyeHeight, 1.684f);
    EXPECT_FLOAT_EQ(model.bindJoints[2].y, 1.59f);
    // Joint 11 is the mirrored wrist, so its x is the negated 0.328.
    EXPECT_FLOAT_EQ(model.bindJoints[11].x, -0.328f);
}

TEST(TravellerMesh, EveryExpressionLiesOnTheFrontMostVisor)
{
    Fixture f;
    TravellerModel model;
    f.build(model);
    for (const VertexList& e : model.expressions) {
        ASSERT_FALSE(e.empty());
        EXPECT_EQ(e.size() % 3, 0u);
        for (const Vertex& v : e)
            EXPECT_EQ(v.material, 57.0f);
    }
    std::vector<Vec3> positions;
    for (const TravellerModelVertex& v : model.vertices)
        positions.push_back(v.position);
    // No output list is needed, because projectOnVisor is only asked for a point. The expected z
    // is 1.6 mm in front of the plate at -0.08.
    VisorTarget target{positions, model.triangles, model.eyeHeight, nullptr};
    EXPECT_NEAR(projectOnVisor(target, 0.0f, 0.0f).z, -0.0816f, 1e-6f);
    // A second plate in front of the first wins.
    std::vector<Vec3> stacked = positions;
    std::vector<std::array<std::uint32_t, 3>> triangles = model.triangles;
    for (int i = 0; i < 4; ++i) {
        Vec3 v = positions[static_cast<std::size_t>(i)];
        v.z = -0.1f;
        stacked.push_back(v);
    }
    // Indices 7 to 10 are the four corners just appended, a copy of the plate 2 cm further
    // forward.
    triangles.push_back({7, 8, 9});
    triangles.push_back({7, 9, 10});
    VisorTarget front{stacked, triangles, model.eyeHeight, nullptr};
    EXPECT_NEAR(projectOnVisor(front, 0.5f, 0.3f).z, -0.1016f, 1e-6f);
    try {
        projectOnVisor(target, 3.0f, 0.0f); // 0.114 m to the side, off the plate
        // Reached only if the call above did not throw.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Traveller display is outside the visor");
    }
}

TEST(TravellerMesh, RefusesIndicesPastTheVerticesPointsOutsideTheFigureAndAVisorGap)
{
    Fixture past;
    // With seven vertices, 7 is the first index past the end.
    past.indices[7] = 7;
    Fixture narrow; // the plate no longer reaches the outer glyph points
    // Elements 0 and 9 are the x of the plate's two left corners. These positions are valid, so
    // the build gets as far as drawing and fails there.
    for (std::size_t i : {0, 9})
        narrow.positions[i] = -0.03f;
    // A visor corner of no depth, far behind or off to the side: the strokes would be drawn from it.
    Fixture noDepth, farBehind, offSide, torsoAway;
    // The bad values are NaN, huge and infinite, on different axes and corners, because each must
    // fail the same reach test.
    noDepth.positions[2] = std::nanf("");
    farBehind.positions[5] = 1e30f;
    offSide.positions[6] = -INFINITY;
    // Just past the 10 m limit, and on the torso, to show that the test covers more than the
    // visor.
    torsoAway.positions[12] = 10.01f;
    struct Case {
        const Fixture* fixture;
        std::string error;
    } cases[] = {{&past, "Invalid Traveller vertex"},      {&noDepth, "Invalid Traveller vertex"},
                 {&farBehind, "Invalid Traveller vertex"}, {&offSide, "Invalid Traveller vertex"},
                 {&torsoAway, "Invalid Traveller vertex"}, {&narrow, "Traveller display is outside the visor"}};
    for (const Case& c : cases) {
        TravellerModel model;
        try {
            c.fixture->build(model);
            ADD_FAILURE() << c.error;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.error);
        }
    }
}

TEST(TravellerMesh, ResourceRowsAreCheckedBeforeReading)
{
    TravellerLayout row;
    // The ranges follow one another from byte 20 and the image ends exactly at 200, so the last
    // one also tests the upper border. Each vertex array holds three vertices.
    row.resourceSize = 200;
    row.modelHeight = 1.7f;
    row.indices = {20, 12};
    row.positions = {32, 36};
    row.texcoords = {68, 24};
    row.normals = {92, 36};
    row.image = {128, 72};
    std::vector<std::uint8_t> bytes(200, 0);
    std::memcpy(bytes.data(), "glTF", 4);
    TravellerArrays arrays = readTravellerResource(bytes, row);
    EXPECT_EQ(arrays.positions.size(), 9u);
    EXPECT_EQ(arrays.indices.size(), 3u);
    EXPECT_EQ(arrays.image.size(), 72u);

    const std::string rebuild = "Rebuild Traveller layout for these GLBs";
    // From here each variant breaks one rule: the file size, the magic, an image ending at 208 of
    // 200 bytes, texcoords for two vertices instead of three, and an index range of 10 bytes.
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    std::vector<std::uint8_t> badMagic = bytes;
    badMagic[3] = 'X';
    TravellerLayout outside = row;
    outside.image = {128, 80};
    TravellerLayout uneven = row;
    uneven.texcoords = {68, 16};
    TravellerLayout ragged = row;
    ragged.indices = {20, 10};
    struct Case {
        const std::vector<std::uint8_t>* bytes;
        const TravellerLayout* row;
    } cases[] = {{&longer, &row}, {&badMagic, &row}, {&bytes, &outside}, {&bytes, &uneven}, {&bytes, &ragged}};
    for (const Case& c : cases) {
        try {
            readTravellerResource(*c.bytes, *c.row);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), rebuild);
        }
    }
}

TEST(TravellerSkinning, RestPoseKeepsTheTorsoAndPacksTheMaterial)
{
    Fixture f;
    TravellerModel model;
    f.build(model);
    Skeleton skeleton = restSkeleton(model);
    // Covers all 64 pairs, so an overlap between the packed hair and base fields would show.
    for (int base = 0; base < 8; ++base) {
        for (int hair = 0; hair < 8; ++hair) {
            Appearance look;
            look.base = base;
            look.face = 4;
            look.highlight = 3;
            VertexList out;
            skinTravellerModel(model, out, skeleton, look, hair);
            // Three body triangles give nine vertices, and the expression follows them.
            ASSERT_EQ(out.size(), 9 + model.expressions[4].size());
            for (std::size_t i = 0; i < 9; ++i) {
                const Vertex& v = out[i];
                EXPECT_EQ(std::floor(v.material), 61.0f);
                // Body vertices come out triangle by triangle, so this finds the model vertex
                // behind each.
                const std::size_t source = model.triangles[i / 3][i % 3];
                const int region = bodyRegion(model, model.vertices[source].position);
                // Multiplying the fraction by 512 recovers the packed integer.
                EXPECT_EQ(std::lround((v.material - 61.0f) * 512.0f), region * 64 + hair * 8 + base);
                EXPECT_EQ(v.colour, model.vertices[source].texcoord);
            }
            EXPECT_EQ(out[9].colour, 0xDDFF99u); // the face takes the highlight colour
        }
    }
    // Far from the head and the hips, the rest pose changes nothing.
    VertexList out;
    skinTravellerModel(model, out, skeleton, Appearance{}, 0);
    // Output 6 is the first corner of the torso triangle. At y = 1.3 it is below the head pull-in
    // and above the hip correction.
    EXPECT_EQ(out[6].position, (Vec3{0.0f, 1.3f, -0.1f}));
    // The largest packing stays below the next material code.
    EXPECT_LT(61.0f + 383.0f / 512.0f, 62.0f);
}

TEST(TravellerSkinning, TheFaceFollowsTheHead)
{
    Fixture f;
    TravellerModel model;
    f.build(model);
    Skeleton skeleton = restSkeleton(model);
    // Moves only the posed joint and leaves its bind position, so the offset between them carries
    // the face.
    skeleton.joints[2] = skeleton.joints[2] + Vec3{0.0f, 0.0f, 0.5f};
    VertexList rest, moved;
    Appearance look;
    look.face = 7;
    skinTravellerModel(model, rest, restSkeleton(model), look, 0);
    skinTravellerModel(model, moved, skeleton, look, 0);
    ASSERT_EQ(rest.size(), moved.size());
    // Starts after the nine body vertices, since only the expression hangs wholly on joint 2 and
    // must move by the full 0.5.
    for (std::size_t i = 9; i < rest.size(); ++i)
        EXPECT_NEAR(moved[i].position.z - rest[i].position.z, 0.5f, 1e-5f);
}

} // namespace
} // namespace talq
