/*
 * Builds single hospital regions into the fixture's vertex list and checks the result by counting
 * vertices of a colour, averaging positions or looking up where a model was placed. A test sets
 * the camera and the game state first, since both feed the context that props() hands to a
 * builder, and clears the list before building again. Many checks rest on the exact number and
 * order of vertices, so reordering draw calls in a builder can break them without a visible
 * change. The wing tests also show that a pod treatment leaves the treatment rooms at rest.
 */
#include "scenery/HospitalTestFixture.h"

#include <cmath>

namespace talq {
namespace {

using testing::countColour;
using testing::HospitalTest;

// These repeat colours written in the builders, so a colour changed there must change here as
// well.
constexpr std::uint32_t capsuleBand = 0xEE704C;
constexpr std::uint32_t glow = 0x62EFEE;

// Front hall.

TEST_F(HospitalTest, CapsuleFliesItsArcWhereverTheCameraLooks)
{
    look({0, 1.6f, -40}, 3.14159265f); // looking out of the hall
    game.totalTime = 0.31f / 0.315f;   // g = 0.5 for side +1, capsule 0
    // The phase becomes 0.31 + 0.19 + 1, whose fraction is 0.5. That gives x = 14.65 - 5.1, y =
    // 7.59 - 0.975 + 0.55 and z = 8.85 - 32, the point expected below.
    buildFrontHallProps(props());
    const Vec3 expected{9.55f, 7.165f, -23.15f};
    Vec3 sum;
    std::size_t n = 0;
    for (const Vertex& v : list) {
        // The band is symmetric about the capsule's middle, so the mean of its vertices is that
        // middle. The 0.5 limit keeps the other capsules out of the sum.
        if (v.colour == capsuleBand && vectorLength(v.position - expected) < 0.5f) {
            sum = sum + v.position;
            ++n;
        }
    }
    ASSERT_GT(n, 0u);
    EXPECT_LT(vectorLength(sum / static_cast<float>(n) - expected), 0.01f);
    // Four capsules with ten-sided bands give twelve vertices a side. The full count shows that
    // none is dropped although the camera faces away.
    EXPECT_EQ(countColour(list, capsuleBand), 4u * 10u * 12u);
}

TEST_F(HospitalTest, SpringPipJumpsOnlyAfterAStageChange)
{
    look({0, 4, -30}, 0.0f);
    // Pulse and portal are varied together because a portal view takes the resting care record,
    // whose pulse is 0. Even a pulse of 0.6 then leaves the plain bob.
    auto pipHeight = [&](float pulse, bool throughPortal) {
        list.clear();
        game.care.careFlash = pulse;
        addSpringPip(props(throughPortal), {0, 4.34f, -20.98f}, 1.0f);
        // The pip's model adds 3 vertices, and the coil adds 64 * 8 * 2 triangles, which is 3072.
        EXPECT_EQ(list.size(), 3u + 3072u);
        return placements(20).at(0).y;
    };
    const float bob = 4.34f + 0.092f * std::sin(3.1f * game.totalTime);
    EXPECT_NEAR(pipHeight(0.0f, false), bob, 1e-4f);
    EXPECT_NEAR(pipHeight(0.6f, true), bob, 1e-4f);
    const float b = std::sin(0.4f * 6.2831855f * 1.62f) * 0.36f;
    EXPECT_NEAR(pipHeight(0.6f, false), bob + 0.48f * b, 1e-4f);
}

TEST_F(HospitalTest, WaitingPatientsSitAtTheirBenches)
{
    const struct {
        // A body has number 2k + 1, so 13, 17 and 15 are figure kinds 6, 8 and 7.
        int body;
        float x, z, yaw;
    } patients[] = {
        {13, -19.32f, -18, 0}, {17, -17.96f, -28, 3.14159265f}, {15, 19.32f, -18, 0}, {15, 19.32f, -28, 3.14159265f}};
    HospitalProps p = props();
    for (const auto& patient : patients) {
        list.clear();
        // The eye stands 6 in front of the patient and looks back at it, which keeps the figure in
        // view for either yaw.
        p.camera.eye = {patient.x, 1.6f, patient.z + (patient.yaw == 0.0f ? -6.0f : 6.0f)};
        p.camera.yaw = patient.yaw == 0.0f ? 0.0f : 3.14159265f;
        buildFrontHallProps(p);
        bool found = false;
        for (const Vec3 at : placements(patient.body)) {
            const float backZ = patient.z - 0.271f * std::cos(patient.yaw);
            found = found || (std::fabs(at.x - patient.x) < 0.03f && std::fabs(at.z - backZ) < 0.03f);
        }
        EXPECT_TRUE(found) << patient.x << ", " << patient.z;
    }
}

// Examination rooms.

TEST_F(HospitalTest, HaloWheelSpinsFastOnlyDuringItsExamination)
{
    look({8, 1.6f, -16}, 0.0f);
    // The first matching vertex belongs to arc 0, so its angle follows the wheel. The fastest case
    // reaches 2.11 * 1.1 = 2.32 radians, below pi, so atan2 does not wrap between the two samples.
    auto wheelAngle = [&](float t) {
        list.clear();
        game.totalTime = t;
        buildExamRoomProps(props());
        for (const Vertex& v : list) {
            if (v.colour == glow && v.material == 4.0f && std::fabs(v.position.z + 6.211f) < 1e-4f) {
                return std::atan2(v.position.y - 1.75f, v.position.x - 8.0f);
            }
        }
        ADD_FAILURE() << "no wheel";
        return 0.0f;
    };
    auto rate = [&] { return (wheelAngle(1.1f) - wheelAngle(1.0f)) / 0.1f; };
    EXPECT_NEAR(rate(), 0.57f, 0.01f);
    game.care.careStage = CareStage::Examination;
    // The stage alone must not speed up the wheel: with room 0 called, it keeps the slow rate.
    game.care.calledRoom = 0;
    EXPECT_NEAR(rate(), 0.57f, 0.01f);
    game.care.calledRoom = 1;
    EXPECT_NEAR(rate(), 2.11f, 0.01f);
}

TEST_F(HospitalTest, HologramRingsNarrowAwayFromTheMiddle)
{
    // Without models no pip is appended after the rod, so the list ends with the six rings and the
    // rod and can be indexed from its end.
    assetTable()[worldIndex(World::Bounceback)].models.clear();
    look({7, 1.6f, -12}, 0.0f);
    buildExamRoomProps(props());
    // A ring has 24 segments of 6 vertices, which is 144, and the rod takes the last 36.
    const std::size_t first = list.size() - 6u * 144u - 36u;
    const float radii[] = {0.161f, 0.204f, 0.247f, 0.204f, 0.161f, 0.118f};
    for (std::size_t i = 0; i < 6; ++i) {
        const Vec3 corner = list[first + 144u * i].position;
        // The sampled corner lies on the ring's inner edge, so half the 0.013 thickness is added
        // to reach the nominal radius.
        EXPECT_NEAR(testing::horizontalGap(corner, 7.45f, -7.83f) + 0.0065f, radii[i], 1e-4f) << i;
    }
}

// Treatment wings.

class HospitalWingTest : public HospitalTest {
protected:
    // The eight cube pieces: distance from the cube's centre along its first axis, and colour.
    void cube(float (&offset)[8], std::uint32_t (&colour)[8])
    {
        // The pieces are read as the first eight blocks of 36 vertices, so the wing builder must
        // append the cube before anything else.
        list.clear();
        game.totalTime = 0.0f;    // the first axis is +x
        look({22, 2, -14}, 0.0f); // surgeon out of range, cube in range
        buildEastWingProps(props());
        ASSERT_GE(list.size(), 8u * 36u);
        for (std::size_t i = 0; i < 8; ++i) {
            offset[i] = std::fabs(testing::meanPosition(list, 36u * i, 36u).x - 22.0f);
            colour[i] = list[36u * i].colour;
        }
    }
};

TEST_F(HospitalWingTest, HealingCubeOpensAndClosesPieceByPiece)
{
    float offset[8];
    std::uint32_t colour[8];
    cube(offset, colour);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(offset[i], 0.108f, 1e-4f);
        EXPECT_EQ(colour[i], 0xF0AC42u);
    }
    game.care.careStage = CareStage::TreatmentRunning;
    game.care.treatment = 2;
    game.care.careClock = 0.0f;
    cube(offset, colour);
    EXPECT_NEAR(offset[7], 0.201f, 1e-4f);
    // The clock is set as a share of the 12 second surgery. Going from 0.96 back to 0.8 below
    // works because the cube follows the clock and not its earlier poses.
    game.care.careClock = 0.96f * 12.0f;
    cube(offset, colour);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(offset[i], 0.077f, 1e-4f);
        EXPECT_EQ(colour[i], 0xFFC51Au);
    }
    game.care.careClock = 0.8f * 12.0f;
    cube(offset, colour);
    // At 0.8 the last piece is still on its way in and keeps the resting colour, which shows that
    // the pieces do not close together.
    EXPECT_GT(offset[7], 0.08f);
    EXPECT_EQ(colour[7], 0xF0AC42u);
    game.care.rapidCare = true; // a pod treatment leaves the cube at rest
    cube(offset, colour);
    EXPECT_NEAR(offset[0], 0.108f, 1e-4f);
}

TEST_F(HospitalWingTest, WardShowsItsBedsNurseAndTheTravellersBed)
{
    look({0, 3, 10}, 0.0f);
    buildSeabreezeWard(props());
    const std::vector<Vec3> nurse = placements(9);
    ASSERT_EQ(nurse.size(), 1u);
    EXPECT_NEAR(nurse[0].x, 7.089f, 0.03f);
    EXPECT_NEAR(nurse[0].z, 18.401f, 0.03f);
    EXPECT_EQ(placements(16).size(), 2u); // sleepers in beds 0 and 4
    EXPECT_EQ(countColour(list, 0x89FFAF), 0u);

    list.clear();
    game.care.careStage = CareStage::TreatmentRunning;
    game.care.treatment = 1;
    game.care.bedChoice = 4;
    game.care.careClock = 4.0f;
    buildSeabreezeWard(props());
    // The traveller lies in bed 4, so the sleeper there gives way and one is left.
    EXPECT_EQ(placements(16).size(), 1u);
    EXPECT_GT(countColour(list, 0x89FFAF), 0u);
    const std::size_t withCover = countColour(list, 0x889EEE);

    list.clear();
    game.care.rapidCare = true;
    buildSeabreezeWard(props());
    // Other things share the cover's colour, so the test compares the two counts and expects them
    // to differ by exactly the cover.
    EXPECT_EQ(countColour(list, 0x889EEE) + 6u * (6u * 8u - 6u) * 12u, withCover); // no cover of six rolls
}

TEST_F(HospitalWingTest, TonicDrinkIsServedForTheLastPartOnly)
{
    look({-20, 1.6f, 12}, -0.5f);
    game.care.careStage = CareStage::TreatmentRunning;
    game.care.treatment = 0;
    auto drink = [&](float stageTime) {
        list.clear();
        game.care.careClock = stageTime;
        buildWestWingProps(props());
        return countColour(list, 0xA5DF53);
    };
    // Half of the 3 second treatment is still too early, while 0.6 of it already shows the drink.
    EXPECT_EQ(drink(0.5f * 3.0f), 0u);
    EXPECT_EQ(drink(0.6f * 3.0f), 18u * 12u);
    game.care.rapidCare = true;
    EXPECT_EQ(drink(3.0f), 0u);
}

} // namespace
} // namespace talq
