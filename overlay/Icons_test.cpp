/*
 * Draws primitives, layout plans, icons and artwork into a test frame and checks the result by
 * reading pixels back. A drawing test calls startTestFrame on its own Overlay, makes its draw
 * calls, then uses pixelAt for single points, coveredPixels for how much was touched, or snapshot
 * to compare whole frames. Expected pixels list their bytes as blue, green, red, alpha, so colour
 * 0xFFEDC7 reads back as C7, ED, FF, FF. The cache tests look at iconCache and artwork instead,
 * which the Overlay keeps between draws.
 */
#include "overlay/Icons.h"
#include "overlay/OverlayTestSupport.h"

#include "constructs/LayoutPlan.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace talq;

namespace {

// The reversed flag swaps two corners of the second copy, so it has an effect only together with
// twice.
LayoutPlan oneTriangle(bool reversed, bool twice)
{
    LayoutPlan plan;
    const Vec3 a{10, 10, 0}, b{40, 10, 0}, c{10, 40, 0};
    plan.triangles.push_back({a, b, c, 0});
    if (twice)
        plan.triangles.push_back(reversed ? PlanTriangle{a, c, b, 0} : PlanTriangle{a, b, c, 0});
    return plan;
}

} // namespace

TEST(Icons, PlanWithoutAccentsBuildsOneGeometry)
{
    Overlay overlay;
    startTestFrame(overlay);
    // The geometry cache is keyed by the plan's address, so both plans are held by reference; the
    // lookups below would miss with a copy.
    const LayoutPlan& swords = cachedLayoutPlan(4, planCategory, 0); // no accent triangles
    const LayoutPlan& house = cachedLayoutPlan(0, planCategory, 0);
    drawLayoutPlan(overlay, swords, 100, 100, 22, 1, 0x081526, 0xFFEDC7);
    drawLayoutPlan(overlay, house, 200, 100, 22, 1, 0x081526, 0xFFEDC7);
    // Drawing the house again must reuse its entry: three draws, two cached plans.
    drawLayoutPlan(overlay, house, 300, 100, 22, 1, 0x081526, 0xFFEDC7);
    ASSERT_EQ(overlay.iconCache.size(), 2u);
    EXPECT_TRUE(overlay.iconCache.at(&swords).base.built);
    EXPECT_FALSE(overlay.iconCache.at(&swords).accent.built);
    EXPECT_TRUE(overlay.iconCache.at(&house).accent.built);
    // A resize keeps the plan geometry.
    overlay.resize(800, 600);
    EXPECT_EQ(overlay.iconCache.size(), 2u);
}

TEST(Icons, TrianglesFillAlikeWhicheverWayTheyWind)
{
    // The same triangle twice, once reversed: with the winding fill both must still show.
    LayoutPlan single = oneTriangle(false, false), opposed = oneTriangle(true, true);
    // If both copies shared one path under a nonzero winding rule, +1 and -1 would cancel to 0 and
    // leave a hole, so equal snapshots prove that direction does not matter.
    Overlay a, b;
    startTestFrame(a);
    startTestFrame(b);
    drawLayoutPlan(a, single, 500, 300, 22, 2, 0x000000, 0xFFEDC7);
    drawLayoutPlan(b, opposed, 500, 300, 22, 2, 0x000000, 0xFFEDC7);
    EXPECT_EQ(snapshot(a), snapshot(b));
    // Plan point (22, 18) lands on (500, 300); the triangle's corner (10, 10) on (476, 284).
    EXPECT_EQ(pixelAt(b, 480, 290), (Pixel{0xC7, 0xED, 0xFF, 0xFF}));
    // At scale 2, x = 474 is plan x = 22 - 26 / 2 = 9, just left of the triangle's edge at 10.
    EXPECT_EQ(pixelAt(b, 474, 290).a, 0);
}

TEST(Icons, AccentDrawsOverBase)
{
    Overlay overlay;
    startTestFrame(overlay);
    // The Schematic house: accent door (19.5, 20, 5, 10) over the base wall.
    drawLayoutPlan(overlay, cachedLayoutPlan(0, planCategory, 0), 400, 400, 22, 3, 0x081526, 0xFFEDC7);
    // At scale 3 the door spans x = 400 + (19.5 - 22) * 3 = 392.5 to 407.5 and y = 406 to 436, so
    // (400, 418) is inside it. The wall sample at x = 379 is plan x = 15, left of the door.
    EXPECT_EQ(pixelAt(overlay, 400, 400 + 3 * 6), (Pixel{0x26, 0x15, 0x08, 0xFF}));         // door
    EXPECT_EQ(pixelAt(overlay, 400 - 3 * 7, 400 + 3 * 6), (Pixel{0xC7, 0xED, 0xFF, 0xFF})); // wall
}

TEST(Icons, PalmLinkNeedsTheGuidePointOnScreen)
{
    // Both limits are inclusive: a palm point exactly on the top edge (0) or on the bottom edge
    // (810) still draws, and 5 above or 1 below does not.
    struct Case {
        float y;
        bool drawn;
    } cases[] = {{-5, false}, {0, true}, {400, true}, {810, true}, {811, false}};
    for (const Case& c : cases) {
        Overlay overlay;
        startTestFrame(overlay);
        overlay.target.palmPoints[1] = {300, c.y, 0};
        drawPalmLink(overlay, 1, 700, 300, 0.42f);
        EXPECT_EQ(coveredPixels(overlay) > 0, c.drawn) << c.y;
    }
    Overlay overlay;
    startTestFrame(overlay);
    // An index such as -1 must be turned away before it reaches the palmPoints array. Both calls
    // share one frame, so a single count of 0 covers them.
    drawPalmLink(overlay, 9, 700, 300, 1);
    drawPalmLink(overlay, -1, 700, 300, 1);
    EXPECT_EQ(coveredPixels(overlay), 0);
}

TEST(Icons, StrokeWidths)
{
    // At size 40 the widths are 0.092 * 40 = 3.68 and, for kind 16, 0.065 * 40 = 2.6. At size 10
    // those factors would give 0.92 and 0.65, yet both rows expect 1.45, the lower limit.
    struct Case {
        int kind;
        float size, width;
    } cases[] = {
        {9, 10, 1.45f}, {16, 10, 1.45f}, {0, 40, 3.68f}, {16, 40, 2.6f}, {28, 40, 3.68f}, {18, 40, 3.68f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(iconStrokeWidth(c.kind, c.size), c.width) << c.kind;
}

TEST(Icons, EveryKindDrawsInsideItsFrame)
{
    for (int kind = 0; kind < 32; ++kind) {
        Overlay overlay;
        startTestFrame(overlay);
        drawItemIcon(overlay, kind, 200, 200, 40, 0x65E5F4);
        int inside = 0, outside = 0;
        for (int y = 140; y < 260; ++y)
            for (int x = 140; x < 260; ++x) {
                // 1.15 * 40 = 46, so the frame runs from 154 up to but not including 246 on both
                // axes.
                const bool in = x >= 154 && x < 246 && y >= 154 && y < 246; // 1.15 half-extents
                if (pixelAt(overlay, x, y).a)
                    ++(in ? inside : outside);
            }
        EXPECT_GT(inside, 80) << kind;
        EXPECT_EQ(outside, 0) << kind;
        // The loops scan just 120 x 120 pixels; comparing with the count for the whole target also
        // catches strokes that land farther away.
        EXPECT_EQ(coveredPixels(overlay), inside) << kind;
    }
}

TEST(Icons, HandlesAndRivetKeepTheirGold)
{
    Overlay overlay;
    startTestFrame(overlay);
    drawItemIcon(overlay, 10, 200, 200, 40, 0x65E5F4);
    // In icon units the samples are (0, 0.75), (0.05, -0.625) and (-0.5, -0.5). The first two must
    // ignore the colour passed in, and the head must take it.
    EXPECT_EQ(pixelAt(overlay, 200, 230), (Pixel{0x72, 0xBD, 0xE6, 0xFF})); // handle
    EXPECT_EQ(pixelAt(overlay, 202, 175), (Pixel{0x72, 0xBD, 0xE6, 0xFF})); // rivet
    EXPECT_EQ(pixelAt(overlay, 180, 180), (Pixel{0xF4, 0xE5, 0x65, 0xFF})); // head
}

TEST(Icons, GradientRunsFromStartToEnd)
{
    Overlay overlay;
    startTestFrame(overlay);
    fillGradientRect(overlay, {0, 0, 100, 100}, 0xFFFFFF, 0, 1, false);
    fillGradientRect(overlay, {200, 0, 100, 100}, 0xFFFFFF, 1, 0, true);
    // Pixels are sampled at their centres, so the end rows do not reach exactly 0 or 255: row 0 is
    // about 0.005 * 255 = 1.3 and row 99 about 253.7. Hence the tolerances.
    EXPECT_LE(pixelAt(overlay, 50, 0).a, 2);
    EXPECT_GE(pixelAt(overlay, 50, 99).a, 252);
    EXPECT_NEAR(pixelAt(overlay, 50, 50).a, 128, 2);
    EXPECT_GE(pixelAt(overlay, 200, 50).a, 252);
    EXPECT_LE(pixelAt(overlay, 299, 50).a, 3);
}

TEST(Icons, ArtworkLoadsOnceAndIsReleasedOnResize)
{
    Overlay overlay;
    startTestFrame(overlay);
    cairo_surface_t* title = loadArtwork(overlay, artworkTitle, 103);
    ASSERT_NE(title, nullptr);
    // Getting the same pointer back shows that the second call was answered from the slot without
    // decoding again.
    EXPECT_EQ(loadArtwork(overlay, artworkTitle, 103), title);
    EXPECT_EQ(cairo_image_surface_get_width(title), cairo_image_surface_get_height(title));
    cairo_surface_t* hair = loadArtwork(overlay, artworkHair, 105);
    EXPECT_EQ(cairo_image_surface_get_width(hair), 6 * 96);
    EXPECT_EQ(cairo_image_surface_get_height(hair), 2 * 96);
    EXPECT_NE(loadArtwork(overlay, artworkEmblem, 104), nullptr);
    // The slots own the surfaces, so title and hair must not be used after this call.
    overlay.resize(1280, 720);
    for (const SurfaceRef& slot : overlay.artwork)
        EXPECT_FALSE(slot);
    try {
        // The resize has to come first: a filled emblem slot would be returned from the cache and
        // the unknown resource id would not be looked up.
        loadArtwork(overlay, artworkEmblem, 4242);
        // FAIL returns from the test, so it is reached only when nothing was thrown.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Missing embedded artwork");
    }
}

TEST(Icons, BitmapsDrawWithOpacityAndSourceCells)
{
    Overlay overlay;
    startTestFrame(overlay);
    cairo_surface_t* emblem = loadArtwork(overlay, artworkEmblem, 104);
    drawBitmap(overlay, emblem, {100, 100, 64, 64}, 1);
    drawBitmap(overlay, emblem, {300, 100, 64, 64}, 0.5f);
    // Both samples hit the same spot of the emblem, 32 across and 6 down, so their alphas differ
    // only by the opacity: 0.5 * 255 = 127.5.
    const Pixel full = pixelAt(overlay, 132, 106), half = pixelAt(overlay, 332, 106);
    EXPECT_EQ(full.a, 255);
    EXPECT_NEAR(half.a, 128, 2);
    EXPECT_EQ(pixelAt(overlay, 99, 132).a, 0);
    EXPECT_EQ(pixelAt(overlay, 165, 132).a, 0);

    // One 96 x 96 cell of the sprite sheet: nothing of its neighbours bleeds in.
    Overlay cell;
    startTestFrame(cell);
    // Column 1, row 1 of the sheet, a cell with neighbours on its left, right and top. Linear
    // filtering could pull in their pixels along the edges.
    const OverlayRect source{96, 96, 96, 96};
    drawBitmap(cell, loadArtwork(cell, artworkHair, 105), {10, 10, 96, 96}, 1, &source);
    EXPECT_GT(coveredPixels(cell), 1000);
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 130; ++x)
            if (x < 10 || y < 10 || x >= 106 || y >= 106) {
                ASSERT_EQ(pixelAt(cell, x, y).a, 0) << x << "," << y;
            }
}

TEST(Icons, PalmBeamGrowsWithItsProgress)
{
    // The beam ends at B(progress): the card point only once it has fully grown.
    const Vec3 palm{100, 700, 0}, card{600, 300, 0};
    Overlay half, full;
    startTestFrame(half);
    startTestFrame(full);
    drawPalmBeam(half, palm, card, 0.5f, 0, false, 0.0f);
    drawPalmBeam(full, palm, card, 1.0f, 0, true, 0.0f);
    // Sampled one pixel short of the card point, where only the fully grown curve arrives.
    EXPECT_GT(pixelAt(full, 599, 300).a, 0);
    EXPECT_EQ(pixelAt(half, 599, 300).a, 0);
    // Quadratic curve through the control point (235, 538): B(0.5) = (292.5, 519).
    EXPECT_GT(pixelAt(half, 292, 519).a, 0);
    EXPECT_GT(coveredPixels(full), coveredPixels(half));
}
