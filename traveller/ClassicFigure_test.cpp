/*
 * Pins the Classic figure's builders to fixed points, vertex counts, colours and byte-for-byte
 * repeats. The tests call a builder on a default or hand-altered skeleton and inspect the vertices
 * it appends, so they depend on the order in which triangles are emitted as well as on their
 * shape. The coat, body, visor and head tests need no avatar. The arm tests also watch the
 * skeleton, because posing an arm writes to the avatar's joints while its vertices are appended.
 * Material numbers are compared exactly as floats, which works because small whole numbers have
 * exact float values.
 */
#include "traveller/ClassicFigure.h"

#include "gameplay/GameState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace talq {
namespace {

// Looks at positions and normals and ignores colour and material. An empty list passes, so a test
// that could end up with no vertices has to check for that separately.
bool allFinite(const VertexList& list)
{
    for (const Vertex& v : list)
        for (float c : {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z})
            if (!std::isfinite(c))
                return false;
    return true;
}

// The size comparison comes first so that memcmp can't run past the shorter list. Comparing bytes
// is stricter than comparing floats: 0.0 and -0.0 count as different here.
bool sameBytes(const VertexList& a, const VertexList& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vertex)) == 0;
}

void expectNear(Vec3 actual, Vec3 expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// A still coat: identity pelvis, origin 0, knees straight below the hips.
CoatParams stillCoat(const Skeleton& skeleton, float side)
{
    // The params keep a pointer to the skeleton, so the caller's skeleton must outlive them. The
    // tests hold it in a local declared before the params.
    CoatParams p;
    p.side = side;
    p.skeleton = &skeleton;
    // The sign of side mirrors the knee to x = -0.11 or +0.11, which keeps both halves
    // symmetrical.
    p.kneeOffset = {0.11f * side, -0.5f, 0.0f};
    return p;
}

TEST(ClassicCoat, SurfacePointsOfTheStillCoat)
{
    const Skeleton skeleton;
    struct Case {
        float u, v;
        Vec3 expected; // for side +1; x mirrors
    } cases[] = {
        {1.0f, 0.0f, {0.0207702f, -0.445736f, -0.194906f}}, // the front hem
        {1.0f, 1.0f, {0.0f, -0.506f, 0.212f}},              // the back hem, 0.06 lower
        {0.0f, 0.0f, {0.0020149f, 0.0f, -0.118990f}},       // the collar at the opening
    };
    for (float side : {-1.0f, 1.0f})
        for (const Case& c : cases) {
            // Both halves run through the same table: only x is multiplied by side, so a term that
            // forgets to mirror shows up on the -1 pass.
            const Vec3 p = coatPoint(stillCoat(skeleton, side), c.u, c.v);
            expectNear(p, {c.expected.x * side, c.expected.y, c.expected.z}, 2e-6f, "coat point");
        }
}

TEST(ClassicCoat, KneesPullOnlyTheirOwnHalf)
{
    const Skeleton skeleton;
    CoatParams forward = stillCoat(skeleton, 1.0f);
    // Front is -z. Moving the knee 0.1 forward must carry the front hem by more than half of that,
    // while the back hem has to stay where it was.
    forward.kneeOffset.z = -0.1f; // knee in front of the coat
    CoatParams still = stillCoat(skeleton, 1.0f);
    // The front half follows the knee forward; the back half (c >= 0) stays.
    EXPECT_LT(coatPoint(forward, 1.0f, 0.0f).z, coatPoint(still, 1.0f, 0.0f).z - 0.05f);
    EXPECT_FLOAT_EQ(coatPoint(forward, 1.0f, 1.0f).z, coatPoint(still, 1.0f, 1.0f).z);
    CoatParams behind = still;
    // The rear knee distance is the opposite case: at the back hem the full 0.08 arrives in z, and
    // at the front hem none of it does.
    behind.rearKnee = 0.08f;
    EXPECT_FLOAT_EQ(coatPoint(behind, 1.0f, 0.0f).z, coatPoint(still, 1.0f, 0.0f).z);
    EXPECT_NEAR(coatPoint(behind, 1.0f, 1.0f).z, coatPoint(still, 1.0f, 1.0f).z + 0.08f, 1e-6f);
}

TEST(ClassicCoat, HalfVertexCountsBySeams)
{
    const Skeleton skeleton;
    // The counts separate the surface from its seams: 1296 vertices are there in each case, 24 *
    // 36 more come without any seam (2160 in all), the front seam adds 9 * 36 and the side seams
    // add 18 * 36.
    struct Case {
        bool sideSeams, frontSeam;
        std::size_t vertices;
    } cases[] = {
        {false, true, 1296 + (24 + 9) * 36},  // 2484, as the figure draws it
        {true, false, 1296 + (24 + 18) * 36}, // 2808
        {false, false, 1296 + 24 * 36},
    };
    for (const Case& c : cases) {
        // The five default vertices stand for parts built earlier. A builder that cleared the list
        // would come out five short.
        VertexList list(5); // appends, never clears
        buildCoatSurface(list, stillCoat(skeleton, -1.0f), 0x123456, 50, c.sideSeams, c.frontSeam);
        EXPECT_EQ(list.size(), 5 + c.vertices) << c.sideSeams << c.frontSeam;
        EXPECT_TRUE(allFinite(list));
    }
}

TEST(ClassicColours, BodyColoursFromTheAppearance)
{
    Appearance look;
    look.base = 3;
    look.highlight = 5;
    const BodyColours c = makeBodyColours(look);
    EXPECT_EQ(c.base, 0xCCDBA8u);
    EXPECT_EQ(c.highlight, 0xFF9DB9u);
    EXPECT_EQ(c.coatTone, 0x4B5A3Bu);
    // The trim is blended towards the body's base colour with a weight that depends on the base
    // index: 0.52 for base 3, but 0.22 for base 0 below.
    EXPECT_EQ(c.coat, lerpColour(0x141B31, 0x4B5A3B, 0.29f));
    EXPECT_EQ(c.trim, lerpColour(0x8D776A, 0xCCDBA8, 0.52f));
    look.base = 0;
    EXPECT_EQ(makeBodyColours(look).trim, lerpColour(0x8D776A, 0xDFEBF5, 0.22f));
    look.base = -4; // out of range clamps into the tables
    look.highlight = 40;
    // Base -4 lands on the entry of index 0, the same 0xDFEBF5 that the trim of base 0 is blended
    // towards above.
    EXPECT_EQ(makeBodyColours(look).base, 0xDFEBF5u);
    EXPECT_EQ(makeBodyColours(look).highlight, 0xEFBD5Du);
}

TEST(ClassicColours, ScaledChannelsSaturate)
{
    // Channels are cut to whole numbers, not rounded: 148 * 1.72 = 254.56 gives 254, while 149 *
    // 1.72 = 256.28 is capped at 255 instead of spilling into the next channel.
    EXPECT_EQ(scaleColour(0x959594, 1.72f), 0xFFFFFEu); // 149 -> 255, 148 -> 254
    // The middle channel shows the truncation again: 2 * 1.47 = 2.94 stays 2, and 3 * 1.47 = 4.41
    // becomes 4.
    EXPECT_EQ(scaleColour(0x010203, 1.47f), 0x010204u);
}

TEST(ClassicBody, ZeroLengthBonesStayFinite)
{
    // With hip, knee and ankle in one place both bones have length zero, so a direction taken by
    // dividing by the length would turn into NaN and spread into the vertices.
    Skeleton skeleton;
    skeleton.joints[6] = skeleton.joints[7]; // hip on the knee
    skeleton.joints[8] = skeleton.joints[7]; // ankle on the knee
    VertexList list;
    addLimbSegment(list, skeleton, 6);
    // Needed beside the finite check, which an empty list would also pass.
    EXPECT_FALSE(list.empty());
    EXPECT_TRUE(allFinite(list));
}

TEST(ClassicBody, TorsoIsDeterministic)
{
    const BodyColours colours = makeBodyColours(decodeAppearance(5868));
    VertexList a, b;
    addClassicTorso(a, colours);
    addClassicTorso(b, colours);
    EXPECT_TRUE(sameBytes(a, b));
    // The middle neck band glows in the highlight colour.
    bool glowing = false;
    // Material and colour must match on the same vertex; a glowing part in another colour doesn't
    // count.
    for (const Vertex& v : a)
        glowing |= v.material == 56.0f && v.colour == colours.highlight;
    EXPECT_TRUE(glowing);
}

TEST(ClassicVisor, RingsAndBands)
{
    // The triangle count is the same for the three shapes: a fan of 36 around the centre, then 16
    // bands of 36 quads. (36 + 1152) * 3 = 3564 vertices. The assertion stops the test before the
    // fixed indices below could read past a shorter list.
    for (int digit : {0, 1, 2}) {
        const VisorShape shape = visorShapeFor(digit);
        VertexList list;
        addClassicVisor(list, shape, 0xABCDEF);
        ASSERT_EQ(list.size(), 3564u) << digit; // 36 + 16 x 72 triangles
        // Ring 0 collapses to the centre of the glass.
        expectNear(list[0].position, {0.0f, 0.0f, -0.151f}, 1e-6f, "centre");
        // The band from ring 10 to ring 11 ends on the rim at -0.0738764 whatever the exponent.
        const std::size_t band11 = 3 * (36 + 9 * 72);
        EXPECT_NEAR(list[band11 + 2].position.z, -0.0738764f, 1e-6f) << digit;
        // The band to ring 12 takes ring 12's dark frame colour on both its rings.
        const std::size_t band12 = band11 + 3 * 72;
        for (std::size_t i = band12; i < band12 + 3 * 72; ++i) {
            EXPECT_EQ(list[i].colour, 0x121826u);
            EXPECT_EQ(list[i].material, 51.0f);
        }
    }
    // A digit without a case of its own gets the default shape, whose exponent 2 makes a plain
    // ellipse.
    EXPECT_FLOAT_EQ(visorShapeFor(7).exponent, 2.0f);
}

TEST(ClassicHead, EarPiecesByLegacyDigit)
{
    // Face, hair style, hair colour and sway are held constant, so differences in size or glow
    // between two heads come from the digit alone. The visor has the same vertex count for each
    // digit, which leaves the ear pieces to explain the sizes.
    auto head = [](int digit) {
        Appearance look;
        look.legacyModel = digit;
        look.face = -1; // no expression
        VertexList list;
        buildHead(list, look, 0.0f, -1, 0);
        return list;
    };
    auto glowing = [](const VertexList& list) {
        std::size_t n = 0;
        for (const Vertex& v : list)
            n += v.material == 56.0f;
        return n;
    };
    const VertexList small = head(0);
    const VertexList plate = head(1);
    const VertexList large = head(2);
    EXPECT_EQ(glowing(small), 0u);
    EXPECT_EQ(glowing(plate), 0u);
    EXPECT_GT(glowing(large), 0u);
    // A box is six faces of two triangles, 36 vertices, and the plate is drawn on both sides.
    EXPECT_EQ(plate.size(), small.size() + 2 * 36); // one plate per side
    EXPECT_EQ(head(5).size(), small.size());        // other digits draw the default
}

/* Hands and arms */

TEST(ClassicHand, FullGripIgnoresTheClockAndOpenHandsSway)
{
    // At closure 1 the sway must vanish completely, since the two closed hands are compared byte
    // by byte at times 0 and 1.3. At closure 0 the same two times must give different vertices.
    const BodyColours colours = makeBodyColours(decodeAppearance(5868));
    for (std::uint8_t glove : {0, 1}) {
        HandFrame frame;
        frame.glove = glove;
        VertexList closed0, closed1, open0, open1;
        addClassicHand(closed0, frame, colours, 1.0f, 0.0f);
        addClassicHand(closed1, frame, colours, 1.0f, 1.3f);
        addClassicHand(open0, frame, colours, 0.0f, 0.0f);
        addClassicHand(open1, frame, colours, 0.0f, 1.3f);
        EXPECT_TRUE(sameBytes(closed0, closed1));
        EXPECT_FALSE(sameBytes(open0, open1));
        EXPECT_TRUE(allFinite(closed0));
    }
}

TEST(ClassicHand, GloveKeepsPadsAndDialGlow)
{
    const BodyColours colours = makeBodyColours(decodeAppearance(5868));
    HandFrame frame;
    frame.glove = 1;
    VertexList list;
    addClassicHand(list, frame, colours, 0.3f, 0.0f);
    std::size_t pads = 0, glow = 0, cloth = 0;
    for (const Vertex& v : list) {
        pads += v.colour == 0xE39A69u;
        glow += v.material == 56.0f;
        // A small box around (0, 0.06) on the +z side picks out the dial, whose vertices may keep
        // material 51 on a gloved hand. Moving the dial means moving these bounds with it.
        const bool dial =
            v.position.z > 0.025f && std::fabs(v.position.x) < 0.014f && std::fabs(v.position.y - 0.06f) < 0.014f;
        cloth += v.material == 51.0f && !dial; // outside the dial everything turns to leather
    }
    EXPECT_GT(pads, 0u);
    EXPECT_GT(glow, 0u);
    EXPECT_EQ(cloth, 0u);
}

TEST(ClassicArm, BlendKeepsTheBoneAndReachesTheTarget)
{
    // Weight 0.4 is the telling case: a plain mix of two different directions is shorter than
    // either, so the elbow would slip towards the shoulder unless the bone length is restored.
    for (float w : {0.0f, 0.4f, 1.0f}) {
        Skeleton skeleton;
        const float bone = vectorLength(skeleton.bindJoints[4] - skeleton.bindJoints[3]);
        blendArmJoint(skeleton, w, 3, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f});
        EXPECT_NEAR(vectorLength(skeleton.joints[4] - skeleton.joints[3]), bone, 1e-6f) << w;
        if (w == 1.0f)
            expectNear(skeleton.jointRotations[3].rows[1], {1.0f, 0.0f, 0.0f}, 1e-6f, "target row 1");
        if (w == 0.0f)
            expectNear(skeleton.joints[4], skeleton.bindJoints[4], 1e-6f, "unmoved elbow");
    }
}

TEST(ClassicArm, OnlyTheRaisedArmMoves)
{
    const BodyColours colours = makeBodyColours(decodeAppearance(5868));
    // Joints 5 and 11 end the +x and -x arm chains that start at 3 and 9. The table says which
    // chain must move for an open panel or a held item, with -1 meaning empty hands.
    struct Case {
        OpenPanel openPanel;
        std::int32_t heldItem;
        bool plusMoves, minusMoves;
    } cases[] = {
        // Panels raise one hand.
        {OpenPanel::None, -1, false, false},
        {OpenPanel::Destinations, -1, true, false},
        {OpenPanel::Hands, -1, false, true},
        // Swung items: the -x arm.
        {OpenPanel::None, 0, false, true},
        {OpenPanel::None, 25, false, true},
        // Everything else: +x.
        {OpenPanel::None, 16, true, false},
        {OpenPanel::None, 3, true, false},
    };
    for (const Case& c : cases) {
        GameState state;
        state.openPanel = c.openPanel;
        state.panelClock = 1.0f;
        TravellerAvatar avatar;
        avatar.heldItem = c.heldItem;
        // Copied before the arms are built, because posing changes the avatar in place. The avatar
        // is new for each case, so no pose carries over.
        const Skeleton before = avatar.traveller.skeleton;
        VertexList list;
        addTravellerArm(list, avatar, 3, colours, &state);
        addTravellerArm(list, avatar, 9, colours, &state);
        const Skeleton& after = avatar.traveller.skeleton;
        const int panel = static_cast<int>(c.openPanel);
        // Exact comparison is intended: an arm that isn't posed must keep its joints untouched,
        // not merely close.
        EXPECT_EQ(!(after.joints[5] == before.joints[5]), c.plusMoves) << panel << " " << c.heldItem;
        EXPECT_EQ(!(after.joints[11] == before.joints[11]), c.minusMoves) << panel << " " << c.heldItem;
        EXPECT_TRUE(allFinite(list));
    }
}

TEST(ClassicArm, OtherTravellersHoldNothingUp)
{
    // Without a game state no arm is posed, whatever the avatar holds.
    const BodyColours colours = makeBodyColours(decodeAppearance(5868));
    // Item 0 does raise the -x arm when a game state is given, so the null state alone must be
    // what keeps the joints still.
    TravellerAvatar avatar;
    avatar.heldItem = 0;
    const Skeleton before = avatar.traveller.skeleton;
    VertexList list;
    addTravellerArm(list, avatar, 3, colours, nullptr);
    addTravellerArm(list, avatar, 9, colours, nullptr);
    for (std::size_t j = 0; j < skeletonJointCount; ++j)
        EXPECT_TRUE(avatar.traveller.skeleton.joints[j] == before.joints[j]) << j;
}

TEST(ClassicArm, TheMinusHandIsATanGlove)
{
    const BodyColours colours = makeBodyColours(decodeAppearance(5868));
    TravellerAvatar avatar;
    VertexList list;
    addTravellerArm(list, avatar, 9, colours, nullptr);
    // Everything after the cuff is the hand.
    VertexList arm;
    // Building the same upper arm separately measures how many vertices precede the forearm
    // pieces. Those take another 14 * 12 = 168, and the hand begins after them; a change to either
    // part shifts this index.
    const Skeleton& sk = avatar.traveller.skeleton;
    addClassicUpperArm(arm, sk.joints[9], sk.joints[10], sk.jointRotations[9].rows[0], colours);
    const std::size_t handStart = arm.size() + 14 * 12;
    // Without a vertex past handStart the loop below would pass without checking anything.
    ASSERT_GT(list.size(), handStart);
    for (std::size_t i = handStart; i < list.size(); ++i) {
        if (list[i].material == 56.0f)
            continue;
        ASSERT_EQ(list[i].colour, 0xD69974u) << i;
        ASSERT_EQ(list[i].material, 54.0f) << i;
    }
}

} // namespace
} // namespace talq
