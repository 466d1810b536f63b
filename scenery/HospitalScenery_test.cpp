/*
 * Checks the hospital scenery from its plain rules up to a whole frame. Some tests call the
 * region, door and duration rules directly with tables of cases, and one compares the scenery's
 * door rule with the gameplay rule in every care stage. The fixture tests set the care fields and
 * the camera, build one fixture, and then count vertices by colour or read back model placements.
 * Several of them build the same scene again through the portal, where the resting care record
 * must hide the current visit.
 */
#include "scenery/HospitalTestFixture.h"
#include "scenery/Scenery.h"

#include "gameplay/Bounceback.h"

#include <cmath>

namespace talq {
namespace {

using testing::countColour;
using testing::hospitalModelColour;
using testing::HospitalTest;

// The cases sit on and beside the limits. At z = 12 the exam rooms have just dropped out, at z =
// -27 they have not begun, and x = -1 is outside the east wing while 0.5 is inside both side
// wings.
TEST(HospitalRegions, CameraPositionChoosesTheRegionBuilders)
{
    struct Case {
        float x, z;
        bool hall, exam, west, ward, east;
    };
    const Case cases[] = {
        {0, 5, false, true, true, true, true},      {0, 12, false, false, true, true, true},
        {0, 0, true, true, false, false, false},    {-30, 5, false, true, true, false, false},
        {22, 20, false, false, false, false, true}, {0, -27, true, false, false, false, false},
        {0.5f, 3, false, true, true, true, true},   {-1, 3, false, true, true, true, false},
    };
    for (const Case& c : cases) {
        const HospitalRegions r = hospitalRegionsAt(c.x, c.z);
        EXPECT_EQ(r.frontHall, c.hall) << c.x << ", " << c.z;
        EXPECT_EQ(r.examRooms, c.exam) << c.x << ", " << c.z;
        EXPECT_EQ(r.westWing, c.west) << c.x << ", " << c.z;
        EXPECT_EQ(r.ward, c.ward) << c.x << ", " << c.z;
        EXPECT_EQ(r.eastWing, c.east) << c.x << ", " << c.z;
    }
}

TEST_F(HospitalTest, ViewConeKeepsThingsAheadAndAroundTheEye)
{
    const HospitalProps p = props(); // eye (0, 1.6, 0) looking along +z
    // At the eye itself the distance is 0, so a positive radius is enough to pass even with no
    // range.
    EXPECT_TRUE(inViewCone(p, camera.eye, 0.01f, 0.0f));
    EXPECT_TRUE(inViewCone(p, {0, 1.6f, -1.1f}, 1.0f, 30.0f));
    // The limit behind the eye for radius 1 lies between 1.1 and 1.2, where -d equals 0.21 * d -
    // 1.38.
    EXPECT_FALSE(inViewCone(p, {0, 1.6f, -1.2f}, 1.0f, 30.0f));
    EXPECT_TRUE(inViewCone(p, {0, 1.6f, 30.0f}, 1.0f, 30.0f));
    EXPECT_FALSE(inViewCone(p, {0, 1.6f, 31.5f}, 1.0f, 30.0f));
    // The point is about 20 away but just 1 ahead, and 1 is less than 0.21 * 20 - 0.69, about 3.5.
    EXPECT_FALSE(inViewCone(p, {20.0f, 1.6f, 1.0f}, 0.5f, 30.0f)); // well off to the side
}

// The public door list and rule are what gameplay walls off: every listed doorway blocks while
// shut, and both rules agree in every care stage.
TEST(HospitalLayout, DoorsStandWhereGameplayBlocksTheDoorway)
{
    GameState shut;
    for (int r = 0; r < roomDoorCount; ++r) {
        const Vec3 door{roomDoors[static_cast<std::size_t>(r)][0], 0.0f, roomDoors[static_cast<std::size_t>(r)][1]};
        EXPECT_FALSE(hospitalDoorClear(shut, door, 0.32f)) << r;
        // One unit further along z the same shut door no longer blocks, so the listed centres must
        // match the gameplay positions closely.
        EXPECT_TRUE(hospitalDoorClear(shut, door + Vec3{0.0f, 0.0f, 1.0f}, 0.32f)) << r;
    }
    // These loops cover 7 stages, 2 called rooms and 4 treatments, where 3 means none chosen. A
    // change to either door rule has to be made in both.
    for (int stage = 0; stage <= 6; ++stage) {
        for (int called = 0; called <= 1; ++called) {
            for (int treatment = 0; treatment <= 3; ++treatment) {
                GameState game;
                game.care.careStage = static_cast<CareStage>(stage);
                game.care.calledRoom = called;
                game.care.treatment = treatment;
                for (int r = 0; r < roomDoorCount; ++r) {
                    EXPECT_EQ(careDoorMayOpen(careStateOf(game), r), hospitalDoorOpen(game, r))
                        << stage << " " << called << " " << treatment << " room " << r;
                }
            }
        }
    }
}

TEST(HospitalCare, StageSecondsFollowTheStageAndTreatment)
{
    const CareRules rules;
    struct Case {
        int stage, treatment;
        bool pod;
        float seconds;
    };
    // The case with stage 5 and no treatment gives 0, and the pod flag has no effect in stage 4.
    // With treatment 1, the pod cuts 8 seconds to 1.
    const Case cases[] = {{1, 3, false, 2.5f},  {3, 3, false, 4.0f}, {5, 0, false, 3.0f}, {5, 1, false, 8.0f},
                          {5, 2, false, 12.0f}, {5, 1, true, 1.0f},  {5, 3, false, 0.0f}, {0, 1, false, 0.0f},
                          {2, 1, false, 0.0f},  {4, 2, true, 0.0f},  {6, 2, false, 0.0f}};
    for (const Case& c : cases) {
        CareState care;
        care.careStage = c.stage;
        care.treatment = c.treatment;
        care.podChosen = c.pod;
        EXPECT_FLOAT_EQ(careStageSeconds(care, rules), c.seconds) << c.stage << " " << c.treatment;
    }
}

TEST_F(HospitalTest, PropIsTurnedScaledAndPlacedWhenInView)
{
    placeHospitalProp(props(), propCart, {0, 0, 10}, 3.14159265f / 2.0f, 2.0f);
    ASSERT_EQ(list.size(), 3u);
    // Props start at model number 20, so the cart, prop 8, is model 28.
    EXPECT_EQ(list[0].colour, hospitalModelColour(28));
    // The model's corner (1, 0, 0) turned by a quarter turn and doubled lies at -2 along z.
    EXPECT_NEAR(list[1].position.x, 0.0f, 1e-5f);
    EXPECT_NEAR(list[1].position.z, 8.0f, 1e-5f);
    list.clear();
    placeHospitalProp(props(), propCart, {0, 0, -10}, 0.0f, 1.0f); // behind the eye
    EXPECT_TRUE(list.empty());
    // Palms are drawn to 28 m (plus radius), other props to 34 m.
    placeHospitalProp(props(), propLeafyPalm, {0, 0.6f, 31}, 0.0f, 1.0f);
    EXPECT_TRUE(list.empty());
    placeHospitalProp(props(), propCart, {0, 0.6f, 31}, 0.0f, 1.0f);
    EXPECT_EQ(list.size(), 3u);
}

TEST_F(HospitalTest, EveryRegionBuildsFromAnyStateWithOrWithoutModels)
{
    const Vec3 eyes[] = {{0, 1.6f, -38}, {0, 1.6f, -10}, {0, 1.6f, 5}, {-22, 1.6f, 15}, {22, 1.6f, 15}, {0, 30, 6}};
    for (int stage = 0; stage <= 6; ++stage) {
        game.care.careStage = static_cast<CareStage>(stage);
        // The remainder cycles through all treatments including none, so stage 5 runs treatment 1,
        // there with the pod. Stage 2 is the one built as a portal view.
        game.care.treatment = stage % 4;
        game.care.rapidCare = stage == 5;
        game.care.careClock = 0.7f * static_cast<float>(stage);
        game.totalTime = 3.3f * static_cast<float>(stage);
        for (const Vec3 eye : eyes) {
            for (const float yaw : {0.0f, 2.0f, -2.5f}) {
                look(eye, yaw);
                VertexList first;
                VertexList second;
                // Building twice from the same input must give the same vertices, which would fail
                // if a builder kept state from one call to the next.
                buildHospitalProps(first, game, camera, stage == 2);
                buildHospitalProps(second, game, camera, stage == 2);
                ASSERT_EQ(first.size(), second.size());
                for (std::size_t i = 0; i < first.size(); ++i) {
                    // One infinite or NaN coordinate makes the sum non-finite, so a single test
                    // covers all three.
                    ASSERT_TRUE(std::isfinite(first[i].position.x + first[i].position.y + first[i].position.z));
                    ASSERT_EQ(first[i].position.x, second[i].position.x);
                }
            }
        }
    }
    assetTable()[worldIndex(World::Bounceback)].models.clear();
    GameState fresh;
    VertexList empty;
    look({0, 1.6f, 0}, 0.0f);
    buildHospitalProps(empty, fresh, camera, false);
    // With no models the directly built shapes remain, and they must still come as whole
    // triangles.
    EXPECT_EQ(empty.size() % 3, 0u);
}

// Doors, lamps and return rings.

TEST_F(HospitalTest, DoorLeavesSlideOutAndVanishWhenFullyOpen)
{
    look({-8, 1.6f, -24}, 0.0f);
    game.care.doorOpen[0] = 0.997f;
    buildHospitalDoors(props());
    // Model 26 is the door leaf, prop 6. The filter below keeps the leaves of room 0, whose door
    // stands at (-8, -14).
    std::vector<Vec3> leaves = placements(26);
    std::vector<float> xs;
    for (const Vec3 p : leaves) {
        if (std::fabs(p.z + 14.0f) < 1e-4f && std::fabs(p.x + 8.0f) < 4.0f) {
            xs.push_back(p.x);
        }
    }
    ASSERT_EQ(xs.size(), 2u);
    EXPECT_NEAR(xs[0], -8.0f - 3.08f, 1e-3f);
    EXPECT_NEAR(xs[1], -8.0f + 3.08f, 1e-3f);

    list.clear();
    // A step from 0.997 to 0.998 is enough to drop both leaves, which pins the opening at which
    // they count as gone.
    game.care.doorOpen[0] = 0.998f;
    buildHospitalDoors(props());
    for (const Vec3 p : placements(26)) {
        EXPECT_FALSE(std::fabs(p.z + 14.0f) < 1e-3f && std::fabs(p.x + 8.0f) < 4.0f);
    }
}

TEST_F(HospitalTest, LampsFollowTheDoorRuleAndRestThroughThePortal)
{
    look({0, 10, -20}, 0.0f); // every door in view and within range
    game.care.careStage = CareStage::TreatmentOffered;
    game.care.calledRoom = 1;
    game.care.treatment = 2;
    // All doors are forced fully open, which hides the leaves but must not change the lamps: they
    // follow the door rule and not the opening.
    game.care.doorOpen.fill(1.0f);
    buildHospitalDoors(props());
    // Rooms 1, 3 and 6 may open: two lamp boxes each.
    EXPECT_EQ(countColour(list, 0x69EC91), 3u * 72u);
    EXPECT_EQ(countColour(list, 0xFD7849), 7u * 72u);
    EXPECT_TRUE(placements(26).empty());

    list.clear();
    game.care.careStage = CareStage::Treated;
    // The game is now at its last stage with doors open, yet the portal view must show ten red
    // lamps, shut doors and no return rings.
    buildHospitalDoors(props(true));
    EXPECT_EQ(countColour(list, 0x69EC91), 0u);
    EXPECT_EQ(countColour(list, 0xFD7849), 10u * 72u);
    EXPECT_EQ(placements(26).size(), 20u); // closed leaves at every door
    EXPECT_EQ(countColour(list, 0x62EFEE), 0u);
}

TEST_F(HospitalTest, ReturnRingsRiseOnlyOnceTreated)
{
    look({0, 1.6f, 20}, 0.0f);
    game.care.treatment = 1;
    // Called comes after Treated so that the test also sees the rings go away again.
    for (const CareStage stage : {CareStage::TreatmentRunning, CareStage::Treated, CareStage::Called}) {
        list.clear();
        game.care.careStage = stage;
        buildHospitalDoors(props());
        const std::size_t rings = countColour(list, 0x62EFEE);
        EXPECT_EQ(rings, stage == CareStage::Treated ? 3u * 8u * 32u * 6u : 0u);
    }
}

// Atrium and pod.

TEST_F(HospitalTest, RotorHasAHubAndFourTrianglesPerBlade)
{
    for (const int blades : {0, 5, 8}) {
        list.clear();
        addRotor(props(), {0, 0, 5}, 2.0f, 0.3f, blades);
        // The hub takes 156 vertices and a blade four triangles, so five blades give 156 + 60 =
        // 216. A negative count, tested below, adds no blades.
        EXPECT_EQ(list.size(), 156u + 12u * static_cast<std::size_t>(blades));
    }
    list.clear();
    addRotor(props(), {0, 0, 5}, 2.0f, 0.3f, -2);
    EXPECT_EQ(list.size(), 156u);
}

TEST_F(HospitalTest, PodRingsLiftOnceOverThePodTreatment)
{
    look({0, 1.6f, -3}, 0.0f);
    game.care.careStage = CareStage::TreatmentRunning;
    game.care.treatment = 1;
    game.care.rapidCare = true;
    // The sampled height is that of the first vertex in the list, so the lowest ring has to be the
    // first thing the pod builder appends.
    auto lowestRing = [&](float stageTime) {
        list.clear();
        game.care.careClock = stageTime;
        buildCarePod(props());
        return list[0].position.y;
    };
    EXPECT_NEAR(lowestRing(0.0f), 0.24f, 1e-4f);
    // The pod treatment lasts 1 second, so 0.5 is its midpoint, where the lift peaks at 2.19
    // before the ring returns to 0.24.
    EXPECT_NEAR(lowestRing(0.5f), 0.24f + 2.19f, 1e-3f);
    EXPECT_NEAR(lowestRing(1.0f), 0.24f, 1e-3f);
    EXPECT_GT(list.size(), 3u * 48u * 6u); // sparks while running
    // Without the pod the same running stage leaves the rings down and adds no sparks, so the list
    // holds the three rings alone.
    game.care.rapidCare = false;
    EXPECT_NEAR(lowestRing(0.5f), 0.24f, 1e-4f);
    EXPECT_EQ(list.size(), 3u * 48u * 6u);
}

TEST_F(HospitalTest, PriceTokensStandInARowBesideThePod)
{
    look({0, 1.6f, -3}, 0.0f);
    game.care.careStage = CareStage::TreatmentOffered;
    game.care.treatment = 2; // price 3
    buildCarePod(props());
    const std::size_t rings = 3u * 48u * 6u;
    ASSERT_GT(list.size(), rings);
    // The vertex count of a token is worked out from the list, and the next check makes sure that
    // six equal tokens fill the rest exactly.
    const std::size_t each = (list.size() - rings) / 6u;
    ASSERT_EQ(rings + 6u * each, list.size());
    const float zs[] = {5.067f, 5.364f, 5.661f};
    for (std::size_t token = 0; token < 6; ++token) {
        const Vec3 centre = testing::meanPosition(list, rings + token * each, each);
        // The first three tokens stand on the -x side and the last three on the +x side, both rows
        // in the same z order.
        EXPECT_NEAR(centre.x, token < 3 ? -1.583f : 1.583f, 0.03f);
        EXPECT_NEAR(centre.z, zs[token % 3], 0.03f);
    }
    list.clear();
    buildCarePod(props(true));
    EXPECT_EQ(list.size(), rings);
}

} // namespace
} // namespace talq
