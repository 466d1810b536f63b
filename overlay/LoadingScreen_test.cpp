/*
 * Checks the loading screen and the dissolve by reading back the pixels they draw. Frames are 1440
 * x 810 at one pixel per unit, so layout numbers can be used directly as pixel positions. Several
 * tests draw two frames that differ in one input and require the changed pixels to stay where that
 * input may act. A minimum count of changed pixels keeps such a test from passing when nothing is
 * drawn.
 */
#include "overlay/LoadingScreen.h"
#include "overlay/OverlayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace talq;

namespace {

// 1440 x 810 units at one pixel per unit: cx = 720, cy = 386, r = 106.92, bar line Y = 567.92.
void loadingFrame(Overlay& overlay, float progress, float clock, float visibility, float connection,
                  const char* status = "")
{
    overlay.resize(1440, 810);
    overlay.drawLoadingScreen(progress, clock, visibility, connection, status);
    // Flushes the drawing to the surface before a test reads its pixels.
    overlay.endDraw();
}

// 0x020910 at full opacity, in the B, G, R, A order of the surface.
const Pixel cover{0x10, 0x09, 0x02, 0xFF};

} // namespace

TEST(LoadingScreen, CellThresholds)
{
    struct Case {
        int c, r;
        float t;
    } cases[] = {
        {0, 0, 0.68848001f}, {34, 19, 0.13720006f}, {67, 38, 0.87522740f}, {10, 30, 0.65853210f}, {50, 5, 0.68061399f},
    };
    // One step of the 16-bit jitter is 0.31 / 65535 = 4.7e-6, so the tolerance admits float
    // rounding but not a hash that is off by one.
    for (const Case& c : cases)
        EXPECT_NEAR(cellThreshold(c.c, c.r), c.t, 2e-6f) << c.c << "," << c.r;
    for (int c = 0; c < dissolveColumns; ++c)
        for (int r = 0; r < dissolveRows; ++r) {
            const float t = cellThreshold(c, r);
            // 0.7072 is just above the square root of 0.5, the distance from the grid's centre to
            // its corner.
            ASSERT_TRUE(t >= 0.0f && t < 0.91f * 0.7072f + 0.31f) << c << "," << r;
        }
}

TEST(LoadingScreen, StarsStayPutAndOnlyTwinkle)
{
    int stars = 0;
    forEachLoadingStar(1440, 810, [&](int i, float x, float y, float size) {
        ++stars;
        EXPECT_TRUE(i >= 0 && i < 196);
        EXPECT_FALSE(std::fabs(x - 720) < 278 && std::fabs(y - 386) < 158);
        EXPECT_TRUE(size >= 1.0f && size <= 2.7f);
    });
    // The clear box is 556 x 316, about 15% of the screen, so roughly 30 of the 196 stars should
    // be skipped.
    EXPECT_GT(stars, 150);
    EXPECT_LT(stars, 196);

    Overlay a, b;
    // Only the clock differs between the two frames, so any difference must come from the twinkle.
    loadingFrame(a, 1, 1.0f, 1, 0);
    loadingFrame(b, 1, 1.5f, 1, 0);
    // Every changed pixel lies on a star square (one pixel of anti-aliasing around it).
    int changed = 0;
    for (int y = 0; y < 810; ++y)
        for (int x = 0; x < 1440; ++x) {
            if (pixelAt(a, x, y) == pixelAt(b, x, y))
                continue;
            ++changed;
            bool onStar = false;
            forEachLoadingStar(1440, 810, [&](int, float sx, float sy, float size) {
                onStar = onStar || (x >= sx - 1 && x <= sx + size && y >= sy - 1 && y <= sy + size);
            });
            ASSERT_TRUE(onStar) << x << "," << y;
        }
    EXPECT_GT(changed, 100);
}

TEST(LoadingScreen, BarsFollowTheProgress)
{
    // Exact colours work because the sampled rows, 567 and 580, lie wholly inside bars that span
    // 566.92 to 568.92 and 579.92 to 581.92.
    const Pixel gold{0x64, 0xBF, 0xF2, 0xFF}, cyan{0xF4, 0xE5, 0x65, 0xFF};
    Overlay half, full, over;
    loadingFrame(half, 0.5f, 0, 1, 0.5f);
    loadingFrame(full, 1, 0, 1, 1.0f);
    loadingFrame(over, 1, 0, 1, 1.7f);
    // Half of 416 units from x = 512 ends at 720, so 718 is filled and 722 is not; a full bar ends
    // at 928.
    EXPECT_EQ(pixelAt(half, 600, 567), gold);
    EXPECT_EQ(pixelAt(half, 718, 567), gold);
    EXPECT_NE(pixelAt(half, 722, 567), gold);
    EXPECT_EQ(pixelAt(half, 700, 580), cyan);
    EXPECT_NE(pixelAt(half, 740, 580), cyan);
    EXPECT_EQ(pixelAt(full, 926, 567), gold);
    EXPECT_EQ(pixelAt(full, 926, 580), cyan);
    // A connection progress of 1.7 fills the cyan bar exactly, no further.
    EXPECT_EQ(snapshot(over), snapshot(full));
    EXPECT_NE(pixelAt(full, 930, 580), cyan);
}

TEST(LoadingScreen, StatusTextStaysInItsLine)
{
    Overlay quiet, status;
    loadingFrame(quiet, 1, 0, 1, 0.3f);
    loadingFrame(status, 1, 0, 1, 0.3f, "Connection lost. Reconnecting...");
    // The text box is (380, Y + 29, 680, 27).
    int changed = 0;
    for (int y = 0; y < 810; ++y)
        for (int x = 0; x < 1440; ++x)
            if (!(pixelAt(quiet, x, y) == pixelAt(status, x, y))) {
                ++changed;
                // Y + 29 is 596.92 and the box ends at 623.92, so rows 596 to 623 may change.
                ASSERT_TRUE(x >= 380 && x < 1060 && y >= 596 && y < 624) << x << "," << y;
            }
    EXPECT_GT(changed, 200);
}

TEST(LoadingScreen, VisibilityDarkensTheWholeScreen)
{
    Overlay gone, faded;
    loadingFrame(gone, 0.3f, 2, 0, 0.5f, "Both places are taken. Waiting for a place...");
    for (int y = 0; y < 810; y += 9)
        for (int x = 0; x < 1440; x += 9)
            ASSERT_EQ(pixelAt(gone, x, y), cover) << x << "," << y;
    loadingFrame(faded, 0.3f, 2, 0.5f, 0.5f);
    EXPECT_EQ(pixelAt(faded, 700, 10).a, 255);
    EXPECT_NE(pixelAt(faded, 720, 386), cover);
}

TEST(LoadingScreen, DissolveUncoversTheScreen)
{
    Overlay overlay;
    startTestFrame(overlay);
    // At 0 s no cell has opened and the scan line is still far above the top edge.
    drawScreenDissolve(overlay, 0.0f);
    for (int y = 0; y < 810; ++y)
        for (int x = 0; x < 1440; ++x)
            ASSERT_EQ(pixelAt(overlay, x, y), cover) << x << "," << y;

    // Half way the centre is open while the corners are still covered.
    overlay.beginDraw();
    // The centre cell (34, 19) opened at 0.137 s and its glow has ended, while corner cell (0, 0)
    // waits until 0.688 s.
    drawScreenDissolve(overlay, 0.5f);
    EXPECT_EQ(pixelAt(overlay, 720, 405).a, 0);
    EXPECT_EQ(pixelAt(overlay, 3, 3), cover);

    // From 1.15 s only the scan band is left (no flash at 1.2 s): its line at (1.2 - 0.94) x 810 x 1.85.
    overlay.beginDraw();
    drawScreenDissolve(overlay, 1.2f);
    EXPECT_EQ(pixelAt(overlay, 20, 20).a, 0);
    EXPECT_EQ(pixelAt(overlay, 1400, 700).a, 0);
    EXPECT_GT(pixelAt(overlay, 700, 389).a, 100);

    // The flash at 1.12 s covers everything.
    overlay.beginDraw();
    drawScreenDissolve(overlay, 1.12f);
    // The first flash peaks here at opacity 0.52, and 0.52 * 255 = 132.6. The sampled corner cell
    // is already open and the scan band is lower down, so neither adds to it.
    EXPECT_NEAR(pixelAt(overlay, 20, 20).a, 133, 2);

    overlay.beginDraw();
    // The end time itself counts as finished, so the frame must stay empty.
    drawScreenDissolve(overlay, dissolveDuration);
    EXPECT_EQ(coveredPixels(overlay), 0);
}
