/*
 * Pins down the numeric edge cases of the vector, colour and frame helpers, and the exact text
 * produced by the formatting helpers. Most expected values can be worked out by hand, so a failure
 * points at a changed rule such as rounding, clamping or row order rather than at drift. The last
 * test also covers the exception thrown for failed result codes.
 */
#include "geometry/Format.h"
#include "geometry/Maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

using namespace talq;

namespace {

// EXPECT_FLOAT_EQ allows a few units in the last place, so results such as 0.6 need not match bit
// for bit.
void expectVec(Vec3 actual, Vec3 expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.z, expected.z);
}

} // namespace

TEST(Maths, NormaliseKeepsZeroAndScalesOthers)
{
    expectVec(normalise({0, 0, 0}), {0, 0, 0});
    expectVec(normalise({3, 0, 4}), {0.6f, 0, 0.8f});
    // Below the length floor the vector shrinks instead of blowing up.
    expectVec(normalise({0.000001f, 0, 0}), {0.1f, 0, 0});
}

TEST(Maths, SaturateAndSmoothstep)
{
    struct Case {
        // For 0.25 the curve gives (3 - 0.5) x 0.0625 = 0.15625.
        float in, saturated, smooth;
    } cases[] = {
        {-1.0f, 0.0f, 0.0f},
        {0.5f, 0.5f, 0.5f},
        {2.0f, 1.0f, 1.0f},
        {0.25f, 0.25f, 0.15625f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(saturate(c.in), c.saturated) << c.in;
        EXPECT_FLOAT_EQ(smoothstep01(c.in), c.smooth) << c.in;
    }
    EXPECT_TRUE(std::isnan(saturate(std::numeric_limits<float>::quiet_NaN())));
}

TEST(Maths, LerpColourRoundsPerChannel)
{
    // Halfway is 127.5 per channel; adding 0.5 and truncating gives 128, or 0x80.
    EXPECT_EQ(lerpColour(0x000000, 0xFFFFFF, 0.5f), 0x808080u);
    // Mixing a colour with itself must return it, even if the two weighted parts sum to slightly
    // less than the whole.
    EXPECT_EQ(lerpColour(0x102030, 0x102030, 0.3f), 0x102030u);
    EXPECT_EQ(lerpColour(0xFF0000, 0x0000FF, 0.0f), 0xFF0000u);
    EXPECT_EQ(lerpColour(0xFF0000, 0x0000FF, 1.0f), 0x0000FFu);
    EXPECT_EQ(lerpColour(0x000000, 0x0A0000, 0.25f), 0x030000u); // 2.5 + 0.5 -> 3
    // Outside 0..1 each channel saturates instead of spilling into its neighbour.
    EXPECT_EQ(lerpColour(0x000000, 0x80FF00, 2.0f), 0xFFFF00u);
    // At t = -1 the sum is 2a - b: red falls to -255 and is held at 0, green rises to 510 and is
    // held at 255.
    EXPECT_EQ(lerpColour(0x00FF00, 0xFF0000, -1.0f), 0x00FF00u);
}

TEST(Maths, CrossAndComposeBasis)
{
    expectVec(cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
    Basis a;
    a.rows[0] = {0, 0, 1};
    a.rows[1] = {0, 1, 0};
    a.rows[2] = {-1, 0, 0};
    Basis b;
    b.rows[0] = {0, 1, 0};
    b.rows[1] = {1, 0, 0};
    b.rows[2] = {0, 0, 2};
    // The rows of b pick out rows of a: (0, 1, 0) selects a's second row, and (0, 0, 2) doubles
    // its third.
    Basis c = composeBasis(a, b);
    expectVec(c.rows[0], a.rows[1]);
    expectVec(c.rows[1], a.rows[0]);
    expectVec(c.rows[2], {-2, 0, 0});
}

TEST(Maths, FrameFromDirectionReplacesParallelHint)
{
    Vec3 hint{0, 1, 0};
    Basis f = frameFromDirection({0, 1, 0}, hint);
    expectVec(hint, {0, 0, 1});
    expectVec(f.rows[0], {0, 0, 1});
    expectVec(f.rows[1], {0, 1, 0});
    expectVec(f.rows[2], {-1, 0, 0});

    Vec3 zHint{0, 0, 1};
    // Here z is both the hint and the direction, so the replacement has to be x.
    frameFromDirection({0, 0, 1}, zHint);
    expectVec(zHint, {1, 0, 0});

    Vec3 keep{0, 1, 0};
    // The length of 2 must not reach the frame, and a hint at right angles must come back
    // unchanged.
    Basis g = frameFromDirection({2, 0, 0}, keep);
    expectVec(keep, {0, 1, 0});
    expectVec(cross(g.rows[0], g.rows[1]), g.rows[2]); // right-handed
    EXPECT_NEAR(vectorLength(g.rows[0]), 1.0f, 1e-6f);
}

TEST(Format, FamilyFormatsWithCRules)
{
    EXPECT_EQ(formatFailure("D3D", 5), "D3D failed (0x00000005)");
    EXPECT_EQ(formatFailure("Display", 0x887A0001u), "Display failed (0x887a0001)");
    EXPECT_EQ(formatInt("%d / 7", 3), "3 / 7");
    EXPECT_EQ(formatIntPair("avatar-%d-%d.png", 2, -1), "avatar-2--1.png");
    EXPECT_EQ(formatUintUlong("test-room-%lu-%llu", 4000000000u, 18446744073709551615ull),
              "test-room-4000000000-18446744073709551615");
    // 1.25 is exact in binary, so it is a true tie and goes to the even digit, 1.2.
    EXPECT_EQ(formatFloatPair("Walk to %.1f, %.1f", 1.25f, -3.0f), "Walk to 1.2, -3.0");
    EXPECT_EQ(formatIntFloatPairInt(" (world %d at %.2f, %.2f, stage %d)", 4, 1.5f, 2.0f, 3),
              " (world 4 at 1.50, 2.00, stage 3)");
    EXPECT_EQ(formatFloatTripleInt(" at %.2f %.2f %.2f stage %d", 1, 2, 3, 4), " at 1.00 2.00 3.00 stage 4");
    EXPECT_EQ(formatFloatFive("%.2f %.2f %.2f %.2f %.2f", 1, 2, 3, 4, 5), "1.00 2.00 3.00 4.00 5.00");
}

TEST(Format, LongOutputIsCutAt1023Characters)
{
    // The uncut result would have 2001 characters, so the cut falls inside the padding.
    std::string pad(2000, 'x');
    std::string format = pad + "%d";
    EXPECT_EQ(formatInt(format.c_str(), 1).size(), 1023u);
}

TEST(Format, CheckResultThrowsOnlyForNegativeCodes)
{
    EXPECT_NO_THROW(checkResult(0, "UI"));
    EXPECT_NO_THROW(checkResult(1, "UI"));
    try {
        // The cast makes the code negative, yet the message must show the same 32 bits in hex.
        checkResult(static_cast<std::int32_t>(0x80004005u), "End UI");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "End UI failed (0x80004005)");
    }
}
