/*
 * Checks hospital figures by building them into a vertex list, then counting vertices of a telling
 * colour, comparing sizes and heights, or reading where a model was placed. Tests set the clock or
 * the care state on the game object where they need it, before they build. Placement checks are
 * made straight after building the figure they concern. The care glyph is tested apart, on lists
 * of its own.
 */
#include "scenery/HospitalTestFixture.h"

#include <cmath>

namespace talq {
namespace {

using testing::countColour;
using testing::HospitalTest;

constexpr std::uint32_t shutEye = 0x27202B;
constexpr std::uint32_t shadow = 0x836A50;
constexpr std::uint32_t soundArc = 0xFFC51A;

class HospitalFigureTest : public HospitalTest {
protected:
    // Clears the list first and returns a copy, so an earlier result stays intact for comparison
    // after the next call. The gait is 0, which leaves the legs still.
    VertexList figure(int kind, Vec3 point, bool seated = false, bool throughPortal = false)
    {
        list.clear();
        addHospitalFigure(props(throughPortal), kind, point, 3.14159265f, seated, 0.0f, 0.0f);
        return list;
    }
};

TEST_F(HospitalFigureTest, NapKeepsItsEyesShutWhileOthersBlink)
{
    for (const float t : {0.0f, 1.0f, 2.5f, 7.7f}) {
        game.totalTime = t;
        EXPECT_GT(countColour(figure(8, {0, 0, 4}), shutEye), 0u) << t;
    }
    game.totalTime = 1.0f; // kind 6 is between blinks
    EXPECT_EQ(countColour(figure(6, {0, 0, 4}), shutEye), 0u);
    // Gives t = 2.31, so the blink sum is 0.79 * 6 + 2.31 + 7 = 14.05, which is 0.21 past four
    // periods of 3.46.
    game.totalTime = 0.21f - 0.79f * 6.0f - 7.0f + 3.46f * 4.0f; // the middle of a kind 6 blink
    EXPECT_GT(countColour(figure(6, {0, 0, 4}), shutEye), 0u);
}

TEST_F(HospitalFigureTest, SeatedFigureSitsBackAndLowerWithoutAShadow)
{
    const VertexList standing = figure(7, {0, 0, 4});
    // The shadow tube has 18 sides, with 12 vertices for each.
    EXPECT_EQ(countColour(standing, shadow), 18u * 12u);
    const VertexList seated = figure(7, {0, 0, 4}, true);
    EXPECT_EQ(countColour(seated, shadow), 0u);
    const std::vector<Vec3> body = placements(15);
    ASSERT_EQ(body.size(), 1u);
    // Yaw pi: the back axis is -z, so the seat moves the figure 0.271 m toward -z.
    EXPECT_NEAR(body[0].z, 4.0f + 0.271f, 0.02f);
    EXPECT_NEAR(body[0].y, -0.211f, 0.01f);
}

TEST_F(HospitalFigureTest, FiguresBehindTheEyeCostNothingAndFarOnesLoseDetail)
{
    EXPECT_TRUE(figure(3, {0, 0, -5}).empty());
    EXPECT_TRUE(figure(3, {0, 0, 34}).empty());
    const std::size_t near = figure(3, {0, 0, 5}).size();
    const std::size_t far = figure(3, {0, 0, 9}).size();
    EXPECT_GT(near, far);
    EXPECT_GT(far, 0u);
    EXPECT_EQ(placements(6).size(), 1u); // head model
    EXPECT_EQ(placements(7).size(), 1u); // body model
}

TEST_F(HospitalFigureTest, OnlyTheCalledExaminerGestures)
{
    game.care.careStage = CareStage::Examination;
    game.care.careClock = 1.0f;
    game.care.calledRoom = 0;
    // Three arcs of 24 segments, with 6 vertices for each segment.
    EXPECT_EQ(countColour(figure(1, {0, 0, 4}), soundArc), 3u * 24u * 6u);
    EXPECT_EQ(countColour(figure(1, {0, 0, 4}, false, true), soundArc), 0u);

    // Room 1 belongs to kind 2, so kind 1 must now stand exactly as it does with no stage running.
    game.care.calledRoom = 1;
    const VertexList examinerAtRest = figure(1, {0, 0, 4});
    EXPECT_EQ(countColour(examinerAtRest, soundArc), 0u);
    const VertexList gesturing = figure(2, {0, 0, 4});
    game.care.careStage = CareStage::None;
    const VertexList idleExaminer = figure(1, {0, 0, 4});
    const VertexList idle = figure(2, {0, 0, 4});
    ASSERT_EQ(examinerAtRest.size(), idleExaminer.size());
    for (std::size_t i = 0; i < idle.size(); ++i) {
        ASSERT_EQ(examinerAtRest[i].position.y, idleExaminer[i].position.y);
    }
    // A gesture moves vertices but does not change their number, so the two lists can be compared
    // index by index.
    ASSERT_EQ(gesturing.size(), idle.size());
    bool moved = false;
    for (std::size_t i = 0; i < idle.size(); ++i) {
        moved = moved || std::fabs(gesturing[i].position.y - idle[i].position.y) > 0.01f;
    }
    EXPECT_TRUE(moved);
}

TEST_F(HospitalFigureTest, CareGlyphIsAPlusOfTwoBars)
{
    VertexList glyph;
    addCareGlyph(glyph, 5, {1, 2, 3}, 1.0f, 0x123456, {1, 0, 0}, {0, 1, 0});
    // Two bars of 36 vertices each.
    EXPECT_EQ(glyph.size(), 72u);
    float lowest = 10.0f;
    float highest = -10.0f;
    for (const Vertex& v : glyph) {
        lowest = std::min(lowest, v.position.y);
        highest = std::max(highest, v.position.y);
    }
    EXPECT_NEAR(lowest, 2.0f - 0.72f, 1e-4f);
    EXPECT_NEAR(highest, 2.0f + 0.72f, 1e-4f);
    VertexList other;
    addCareGlyph(other, 2, {1, 2, 3}, 1.0f, 0x123456, {1, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(other.empty());
}

} // namespace
} // namespace talq
