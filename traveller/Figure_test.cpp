/*
 * Builds whole traveller figures through buildTraveller and checks the vertices it appends. Parts
 * are told apart by their material number: 55 for the Classic visor glass, 61 for the fake
 * textured models, 53 for hair. The installed model set is shared state outside the tests, so a
 * test that needs models holds an InstalledModels guard, and the others count on none being set.
 * Comparisons between two figures go vertex by vertex, which works because pose and placement
 * change neither the number nor the order of vertices.
 */
#include "traveller/Figure.h"

#include "gameplay/GameState.h"
#include "traveller/Hair.h"
#include "traveller/Skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace talq {
namespace {

// The size test comes first so that memcmp can't read past the shorter list. Comparing bytes is
// stricter than comparing floats: 0.0 and -0.0 count as different.
bool sameBytes(const VertexList& a, const VertexList& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vertex)) == 0;
}

// The material is held as a float, but small whole numbers are exact in a float, so == is reliable
// here.
std::size_t countMaterial(const VertexList& list, float material)
{
    std::size_t n = 0;
    for (const Vertex& v : list)
        n += v.material == material;
    return n;
}

// Stand-in models: each skinned slot appends one triangle of material 61 whose colour names the slot.
struct FakeModels : TexturedTravellerModels {
    // A test may clear a flag while the models are installed; the next figure built then sees that
    // slot as empty.
    bool loaded[2] = {true, true};
    bool hasModel(int slot) const override { return loaded[slot]; }
    std::array<Vec3, skeletonJointCount> bindJoints(int) const override { return defaultSkeleton(); }
    float eyeHeight(int) const override { return 1.665f; }
    bool female(int slot) const override { return slot == 0; }
    void skin(int slot, VertexList& out, const Skeleton&, const Appearance&, std::int32_t) const override
    {
        // Slot 0 gives colour 100 and slot 1 gives 101. With three vertices per call, a count of 3
        // shows that skin ran exactly once.
        for (int i = 0; i < 3; ++i)
            out.push_back({{0, 1, 0}, {0, 0, -1}, static_cast<std::uint32_t>(100 + slot), 61.0f});
    }
};

// Installs models for one test and removes them again.
struct InstalledModels {
    // Declare the models before this guard. Locals are destroyed in reverse order, so the pointer
    // is cleared while the models still exist.
    explicit InstalledModels(const TexturedTravellerModels* m) { setTexturedTravellerModels(m); }
    // Also runs when a failed ASSERT leaves the test early, so the next test still starts without
    // models.
    ~InstalledModels() { setTexturedTravellerModels(nullptr); }
};

// Each call uses a fresh avatar, so no pose carries over from one figure to the next.
VertexList figure(std::int32_t code, const GameState* state = nullptr, float yaw = 0.0f, Vec3 at = {})
{
    TravellerAvatar avatar;
    avatar.traveller.appearanceCode = code;
    avatar.yaw = yaw;
    VertexList list;
    buildTraveller(list, avatar, state, at);
    return list;
}

TEST(TravellerFigure, DefaultProfileIsTheClassicFemaleFigureWithoutModels)
{
    TravellerAvatar avatar;
    avatar.traveller.appearanceCode = defaultAppearance; // 5868
    // Seven vertices are already in the list to show that buildTraveller appends. They are cut off
    // again before counting, and triangleCount must leave them out too.
    VertexList list(7);
    buildTraveller(list, avatar, nullptr, {});
    const VertexList built(list.begin() + 7, list.end());
    EXPECT_EQ(avatar.triangleCount * 3, static_cast<std::int32_t>(built.size()));
    EXPECT_EQ(built.size(), 61464u);            // the idle Classic figure with Pixie hair and face 1
    EXPECT_GT(countMaterial(built, 55.0f), 0u); // the Classic visor glass
    EXPECT_EQ(countMaterial(built, 61.0f), 0u);
    // The hair is of the female set: Pixie, not Quiff.
    VertexList pixie, quiff;
    buildHair(pixie, 0.0f, 0, 0, true);
    buildHair(quiff, 0.0f, 0, 0, false);
    // This proves the female set was used only because the two styles differ in size, which the
    // next check confirms.
    EXPECT_EQ(countMaterial(built, 53.0f), pixie.size());
    EXPECT_NE(pixie.size(), quiff.size());
    // The face is drawn: face 1's two slanted bars glow on the visor.
    EXPECT_GT(countMaterial(built, 57.0f), 0u);
}

TEST(TravellerFigure, ModelSlotsByAppearance)
{
    FakeModels models;
    const InstalledModels installed(&models);
    struct Case {
        std::int32_t code;
        int slot; // -1 Classic
    } cases[] = {{4428, 1}, {5868, 0}, {7236, 0}, {0, -1}, {36, -1}, {4355, -1}, {-9, -1}};
    for (const Case& c : cases) {
        const VertexList list = figure(c.code);
        const bool classic = countMaterial(list, 55.0f) > 0;
        // The visor glass marks a Classic figure, so it must be present exactly when the case
        // expects no slot.
        EXPECT_EQ(classic, c.slot < 0) << c.code;
        if (c.slot >= 0) {
            ASSERT_EQ(countMaterial(list, 61.0f), 3u) << c.code;
            for (const Vertex& v : list)
                if (v.material == 61.0f)
                    EXPECT_EQ(v.colour, static_cast<std::uint32_t>(100 + c.slot)) << c.code;
        }
    }
    // An empty slot gives the Classic figure.
    models.loaded[1] = false;
    // The guard holds a pointer to the same object, so no new install is needed. Code 5868 uses
    // slot 0 and must be unaffected.
    EXPECT_GT(countMaterial(figure(4428), 55.0f), 0u);
    EXPECT_EQ(countMaterial(figure(4428), 61.0f), 0u);
    EXPECT_EQ(countMaterial(figure(5868), 61.0f), 3u);
}

TEST(TravellerFigure, TexturedHairSitsOnTheModelsHead)
{
    FakeModels models;
    const InstalledModels installed(&models);
    const VertexList list = figure(5868);
    // Without this check a figure with no hair would pass, as the loop would test nothing.
    ASSERT_GT(countMaterial(list, 53.0f), 0u);
    for (const Vertex& v : list)
        if (v.material == 53.0f) {
            EXPECT_GT(v.position.y, 1.2f); // around the eye height of 1.665, none on the body
            EXPECT_LT(v.position.y, 2.1f);
        }
}

TEST(TravellerFigure, PlacementTurnsByYawThenMoves)
{
    const VertexList still = figure(4428);
    // Half a turn about the vertical negates x and z and keeps y.
    const VertexList turned = figure(4428, nullptr, 3.14159265f);
    const VertexList moved = figure(4428, nullptr, 0.0f, {2.0f, 0.5f, -3.0f});
    ASSERT_EQ(still.size(), turned.size());
    ASSERT_EQ(still.size(), moved.size());
    // A step of 97 samples vertices from across the figure; the size checks above keep the index
    // in range for the other lists.
    for (std::size_t i = 0; i < still.size(); i += 97) {
        const Vec3 p = still[i].position;
        EXPECT_NEAR(turned[i].position.x, -p.x, 1e-5f);
        EXPECT_NEAR(turned[i].position.y, p.y, 1e-5f);
        EXPECT_NEAR(turned[i].position.z, -p.z, 1e-5f);
        EXPECT_NEAR(moved[i].position.x, p.x + 2.0f, 1e-5f);
        EXPECT_NEAR(moved[i].position.z, p.z - 3.0f, 1e-5f);
    }
    EXPECT_TRUE(sameBytes(still, figure(4428))); // the same pose gives the same bytes
}

TEST(TravellerFigure, HeadTiltsWithTheViewPitchUpToAMaximum)
{
    // buildTraveller leaves its pose in the avatar, so the head joint's rotation can be read back
    // after the build.
    auto headRotation = [](float pitch) {
        GameState state;
        state.pitch = pitch;
        TravellerAvatar avatar;
        avatar.traveller.appearanceCode = 5868;
        VertexList list;
        buildTraveller(list, avatar, &state, {});
        return avatar.traveller.skeleton.jointRotations[2];
    };
    TravellerAvatar untilted;
    // The reference pose comes straight from animateSkeleton, so no view pitch is in it.
    animateSkeleton(untilted.traveller.skeleton, 0, 0.0f, 0.0f, 1.0f, 0.0f, true);
    const Basis level = untilted.traveller.skeleton.jointRotations[2];
    const Basis tilted = headRotation(1.5f);
    // The largest tilt is 0.384 radians, about 22 degrees. Pitches of 1.5 and 1.2 are both beyond
    // it and must give the same head pose.
    const Basis expected = multiply(rotationX(-0.384f), level);
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(tilted.rows[r].y, expected.rows[r].y, 1e-5f);
        EXPECT_NEAR(tilted.rows[r].z, expected.rows[r].z, 1e-5f);
    }
    const Basis atLimit = headRotation(1.2f);
    EXPECT_NEAR(atLimit.rows[1].z, tilted.rows[1].z, 1e-6f);
}

TEST(TravellerFigure, WalkingMovesTheCoatAndLegs)
{
    TravellerAvatar avatar;
    avatar.traveller.appearanceCode = 36;
    VertexList idle, walking;
    buildTraveller(idle, avatar, nullptr, {});
    avatar.animKind = 1;
    avatar.walkPhase = 0.25f;
    buildTraveller(walking, avatar, nullptr, {});
    // Walking may move vertices but not add or remove them.
    ASSERT_EQ(idle.size(), walking.size());
    EXPECT_FALSE(sameBytes(idle, walking));
    // A NaN position would also make the bytes differ and satisfy the check above, so finiteness
    // is tested on its own.
    for (const Vertex& v : walking)
        ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
}

} // namespace
} // namespace talq
