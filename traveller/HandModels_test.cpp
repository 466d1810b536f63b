#include "traveller/HandModels.h"

#include "resources/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace talq {
namespace {

TEST(HandSkin, BindsByWristZoneFingerBandsAndKnuckleZones)
{
    struct Case {
        int model;
        Vec3 p;
        SkinBinding expected;
    } cases[] = {
        {0, {0.0f, -0.3f, 0.0f}, {0, 1, 0.0f}},
        {0, {0.0f, -0.1f, 0.0f}, {0, 1, 0.884103f}},
        {0, {-0.057f, 0.403f, 0.0f}, {1, 8, 0.5f}}, // on the middle knuckle: half way
        {1, {-0.047f, 0.432f, 0.0f}, {1, 8, 0.5f}},
        {0, {-0.054f, 0.9f, 0.0f}, {10, 10, 0.0f}}, // past the last knuckle: the tip alone
        {0, {0.25f, 0.2f, 0.0f}, {15, 16, 0.0f}},   // thumb
        {0, {-0.3f, 0.5f, 0.0f}, {3, 4, 0.0f}},     // little finger
        {1, {0.0f, -0.065f, 0.0f}, {1, 8, 0.0f}},   // the wrist zone ends below -0.065
        {1, {0.02f, 0.4f, 0.0f}, {1, 8, 0.20288f}}, // the middle band is wider on model 1
        {0, {0.02f, 0.4f, 0.0f}, {1, 11, 0.46672f}},
    };
    for (const Case& c : cases) {
        SkinBinding got = handSkinWeights(c.model, c.p);
        EXPECT_EQ(got.jointA, c.expected.jointA) << c.model << " " << c.p.x << " " << c.p.y;
        EXPECT_EQ(got.jointB, c.expected.jointB) << c.model << " " << c.p.x << " " << c.p.y;
        EXPECT_NEAR(got.weight, c.expected.weight, 1e-4f) << c.model << " " << c.p.x << " " << c.p.y;
    }
}

// A tiny hand file: 3 vertices and one triangle in a layout of its own.
struct TinyHand {
    HandLayout layout;
    std::vector<std::uint8_t> bytes;

    TinyHand()
    {
        layout.positions = {16, 36};
        layout.normals = {52, 36};
        layout.texcoords = {88, 24};
        layout.indices = {112, 6};
        layout.normalImage = {120, 4};
        layout.baseImage = {124, 4};
        layout.metalImage = {128, 4};
        layout.fileSize = 132;
        bytes.assign(layout.fileSize, 0);
        std::memcpy(bytes.data(), "glTF", 4);
        const float positions[9] = {0, -0.5f, 0, 0.1f, -0.5f, 0, 0, 0.9f, 0};
        std::memcpy(&bytes[16], positions, sizeof positions);
        const std::uint16_t indices[3] = {0, 1, 2};
        std::memcpy(&bytes[112], indices, 6);
    }
    void setIndex(int i, std::uint16_t value)
    {
        std::uint16_t indices[3];
        std::memcpy(indices, &bytes[112], 6);
        indices[i] = value;
        std::memcpy(&bytes[112], indices, 6);
    }
};

std::string refusal(const std::vector<std::uint8_t>& bytes, const HandLayout& layout)
{
    try {
        readHandModel(1, bytes, layout);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(HandModel, ReadsVerticesWithTheirSkin)
{
    TinyHand hand;
    HandMesh mesh = readHandModel(1, hand.bytes, hand.layout);
    ASSERT_EQ(mesh.vertices.size(), 3u);
    EXPECT_EQ(mesh.indices, (std::vector<std::uint16_t>{0, 1, 2}));
    EXPECT_EQ(mesh.vertices[2].skin[0], 10.0f); // the middle finger's tip at (0, 0.9)
    EXPECT_EQ(mesh.vertices[2].skin[1], 10.0f);
    EXPECT_EQ(mesh.baseImage.size(), 4u);
}

TEST(HandModel, RefusesADamagedFileOrLayout)
{
    const std::string rebuild = "Rebuild hand layout for these GLBs";
    TinyHand longer;
    longer.bytes.push_back(0);
    TinyHand badMagic;
    badMagic.bytes[0] = 'g';
    badMagic.bytes[1] = 'L';
    TinyHand pastEnd;
    pastEnd.setIndex(1, 3); // an index equal to the vertex count
    TinyHand rowOutside;
    rowOutside.layout.metalImage = {128, 8};
    TinyHand countsDisagree;
    countsDisagree.layout.texcoords = {88, 16};
    EXPECT_EQ(refusal(longer.bytes, longer.layout), rebuild);
    EXPECT_EQ(refusal(badMagic.bytes, badMagic.layout), rebuild);
    EXPECT_EQ(refusal(pastEnd.bytes, pastEnd.layout), rebuild);
    EXPECT_EQ(refusal(rowOutside.bytes, rowOutside.layout), rebuild);
    EXPECT_EQ(refusal(countsDisagree.bytes, countsDisagree.layout), rebuild);
}

TEST(HandModel, EmbeddedModelsMatchTheirLayout)
{
    for (int model = 0; model < 2; ++model) {
        std::span<const std::uint8_t> bytes = loadResource(static_cast<std::uint16_t>(handResourceBase + model));
        HandMesh mesh = readHandModel(model, bytes);
        EXPECT_EQ(mesh.indices.size(), 96000u);
        EXPECT_EQ(mesh.vertices.size(), model == 0 ? 22544u : 18723u);
    }
    // The right hand's positions are read straight from byte 1708.
    std::span<const std::uint8_t> right = loadResource(402);
    HandMesh mesh = readHandModel(1, right);
    float first[3];
    std::memcpy(first, right.data() + 1708, sizeof first);
    EXPECT_EQ(first[0], mesh.vertices[0].position.x);
    EXPECT_EQ(first[1], mesh.vertices[0].position.y);
    EXPECT_EQ(first[2], mesh.vertices[0].position.z);
}

TEST(HandModel, TheRightFistClosesOnTheHandleWithEveryDigit)
{
    // As the check run reads it: 18,723 positions from byte 1708 of resource 402.
    std::span<const std::uint8_t> right = loadResource(402);
    std::vector<Vec3> positions(18723);
    std::memcpy(positions.data(), right.data() + 1708, positions.size() * sizeof(Vec3));
    const FingerWrap wrap = fingerWrapDistances(positions, fullGripPose());
    for (std::size_t digit = 0; digit < 5; ++digit) {
        EXPECT_GT(wrap.whole[digit], 0.018f) << digit; // outside the solid 18 mm core
        EXPECT_LT(wrap.whole[digit], 0.0245f) << digit;
        EXPECT_GT(wrap.tip[digit], 0.018f) << digit; // the end of the digit closes on the wrap
        EXPECT_LT(wrap.tip[digit], 0.0245f) << digit;
        EXPECT_GE(wrap.tip[digit], wrap.whole[digit]) << digit;
    }

    // The four fingers held straight out of the palm: their roots still lie on the wrap, their
    // ends do not; the thumb closes as before.
    HandPose straight = fullGripPose();
    for (std::size_t joint = 2; joint < 14; ++joint)
        straight.joints[joint] = straight.joints[1];
    const FingerWrap open = fingerWrapDistances(positions, straight);
    for (std::size_t digit = 0; digit < 4; ++digit)
        EXPECT_GT(open.tip[digit], 0.03f) << digit;
    EXPECT_FLOAT_EQ(open.tip[4], wrap.tip[4]);

    // The forearm and points bound to the palm alone never count.
    std::vector<Vec3> sleeveAndPalm = {{-0.05f, -0.3f, 0.2f}, {-0.05f, 0.1f, 0.1f}};
    const FingerWrap none = fingerWrapDistances(sleeveAndPalm, fullGripPose());
    EXPECT_EQ(none.whole, (std::array<float, 5>{1, 1, 1, 1, 1}));
    EXPECT_EQ(none.tip, (std::array<float, 5>{1, 1, 1, 1, 1}));
}

TEST(HandConstants, ViewLensHandleAndLight)
{
    GameState game;
    game.shownItem = -1; // the empty hand
    game.itemRaise = 0.0f;
    HandPose rest = handPose(game, 1, 16.0f / 9.0f, 0.6f);
    HandConstants c = handConstants(game, 1, rest, 16.0f / 9.0f, 0.6f);
    EXPECT_NEAR(c.viewport[0], 0.9375f, 1e-6f);
    EXPECT_NEAR(c.viewport[1], 1.666667f, 1e-6f);
    EXPECT_EQ(c.viewport[2], rest.scale);
    EXPECT_EQ(c.viewport[3], 1.0f);
    EXPECT_EQ(c.palm, (std::array<float, 4>{-0.071f, 0.147f, 0.057f, 0.66f}));
    EXPECT_EQ(handConstants(game, 0, handPose(game, 0, 1.0f, 0.6f), 1.0f, 0.6f).palm[0], -0.085f);
    // Bone rows: scaled axes and the placed origin, row r of joint j at 3 j + r.
    const JointFrame& thumbTip = rest.joints[16];
    EXPECT_EQ(c.bones[48],
              (std::array<float, 4>{rest.scale * thumbTip.x.x, rest.scale * thumbTip.y.x, rest.scale * thumbTip.z.x,
                                    rest.scale * thumbTip.origin.x + rest.offset.x}));

    struct Case {
        int hand;
        float heldRaise;
        float lens;
        float contact;
    } cases[] = {{1, 0.39f, -1, 0.0f}, {1, 0.6f, 0.0f, 1.0f}, {1, 0.7f, 0.0f, 1.0f}, {0, 0.6f, 0.0f, 0.0f}};
    for (const Case& k : cases) {
        HandPose pose = rest;
        pose.heldRaise = k.heldRaise;
        HandConstants h = handConstants(game, k.hand, pose, 1.0f, 0.6f);
        if (k.lens >= 0) {
            EXPECT_NEAR(h.palm[3], k.lens, 1e-6f) << k.heldRaise;
        }
        EXPECT_NEAR(h.handle[3], k.contact, 1e-6f) << k.hand << " " << k.heldRaise;
    }

    // The palm light: a VOX catch at its peak on the right, a reach for a set target on the left.
    GameState catching;
    catching.voxPopups.push_back({{}, 0.615f});
    EXPECT_NEAR(handConstants(catching, 1, rest, 1.0f, 0.6f).light[3], 1.0f, 1e-5f);
    GameState reaching;
    reaching.reach = 1.0f;
    EXPECT_EQ(handConstants(reaching, 0, rest, 1.0f, 0.6f).light[3], 0.0f); // no target
    reaching.target.index = 0;
    EXPECT_EQ(handConstants(reaching, 0, rest, 1.0f, 0.6f).light[3], 1.0f);
}

} // namespace
} // namespace talq
