#include "overlay/Overlay.h"

#include "overlay/Controls.h"
#include "overlay/OverlayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using namespace talq;

namespace {

std::vector<GlyphCell> spacedCells(std::string_view text, OverlayRect box, float maxSize, int align, float spacing)
{
    std::vector<GlyphCell> cells;
    layoutSpacedText(text, box, maxSize, align, spacing, [&](const GlyphCell& c) { cells.push_back(c); });
    return cells;
}

std::vector<GlyphCell> runCells(std::u16string_view text, float anchorX, float size, int align, float width,
                                bool monospace = false)
{
    std::vector<GlyphCell> cells;
    layoutGlyphRun(text, anchorX, 100.0f, size, align, width, 1.0f, monospace, 0.758f, 0.225f,
                   [&](const GlyphCell& c) { cells.push_back(c); });
    return cells;
}

} // namespace

TEST(Overlay, UiSizeFromClientSize)
{
    struct Case {
        int w, h;
        float uiW, uiH;
    } cases[] = {
        {1280, 720, 1440, 810},
        {2320, 1620, 1160, 810},
        {1000, 1000, 1160, 1160},
        {1920, 810, 1920, 810},
    };
    for (const Case& c : cases) {
        UiSize ui = overlayUiSize(c.w, c.h);
        EXPECT_FLOAT_EQ(ui.width, c.uiW) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(ui.height, c.uiH) << c.w << "x" << c.h;
    }
    Overlay overlay;
    overlay.resize(2320, 1620);
    EXPECT_EQ(overlay.target.pixelWidth, 2320);
    EXPECT_FLOAT_EQ(overlay.target.uiWidth, 1160.0f);
    EXPECT_EQ(cairo_image_surface_get_width(overlay.target.surface.get()), 2320);
}

TEST(Overlay, BrushRecolouredAndOpacityClamped)
{
    Overlay overlay;
    struct Case {
        float opacity, alpha;
    } cases[] = {{1.7f, 1.0f}, {-0.3f, 0.0f}, {0.25f, 0.25f}, {NAN, 0.0f}};
    for (const Case& c : cases) {
        const SolidBrush& brush = overlay.solidBrush(0xFF8000, c.opacity);
        EXPECT_FLOAT_EQ(brush.alpha, c.alpha) << c.opacity;
        EXPECT_FLOAT_EQ(brush.red, 1.0f);
        EXPECT_FLOAT_EQ(brush.green, 128.0f / 255.0f);
        EXPECT_FLOAT_EQ(brush.blue, 0.0f);
    }
}

TEST(Overlay, HitTestSearchesFromTheLastRegion)
{
    Overlay overlay;
    EXPECT_EQ(overlay.hitTest(5, 5), -1);
    const int strip = cellStripControl;
    const int below = palmCellControl(2);
    const int above = palmCellControl(3);
    overlay.hitRegions = {{0, 0, 100, 50, strip}, {10, 10, 20, 20, below}, {10, 10, 20, 20, above}};
    struct Case {
        float x, y;
        int id;
    } cases[] = {
        {15, 15, above}, // overlapping: the region appended last wins
        {10, 10, above}, // top-left corner is inside
        {30, 15, strip}, // right edge of the small regions is outside
        {15, 30, strip}, // bottom edge likewise
        {99.9f, 49.9f, strip}, {100, 20, -1}, {20, 50, -1}, {-0.01f, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(overlay.hitTest(c.x, c.y), c.id) << c.x << "," << c.y;
    // The ID card list answers 0 for no hit.
    EXPECT_EQ(hitTestRegions(overlay.idCardRegions, 15, 15, 0), 0);
}

TEST(Overlay, SpacedTextFitsAndAligns)
{
    // "Talq" is upper-cased; span = 4 x 1.119 - 0.3 = 4.176 sizes, so a 412-wide box allows 98.7:
    // the maximum 33 holds.
    std::vector<GlyphCell> cells = spacedCells("Talq", {10, 20, 412, 52}, 33, 1, 0.3f);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0].code, 'T');
    EXPECT_EQ(cells[3].code, 'Q');
    EXPECT_FLOAT_EQ(cells[0].height, 33.0f);
    EXPECT_FLOAT_EQ(cells[0].width, 0.819f * 33.0f);
    EXPECT_FLOAT_EQ(cells[0].x, 10 + (412 - 4.176f * 33) * 0.5f);
    EXPECT_FLOAT_EQ(cells[0].y, 20 + (52 - 33) * 0.5f);
    EXPECT_FLOAT_EQ(cells[1].x - cells[0].x, 1.119f * 33.0f);
    EXPECT_FLOAT_EQ(cells[0].strokeWidth, 0.092f * 33.0f);

    // Too long: the whole text shrinks uniformly to fill the width; a thin stroke stops at 1.16.
    cells = spacedCells("ABCDEFGHIJ", {0, 0, 100, 30}, 33, 0, 0.3f);
    const float size = 100.0f / (10 * 1.119f - 0.3f);
    EXPECT_FLOAT_EQ(cells[0].height, size);
    EXPECT_FLOAT_EQ(cells[0].x, 0.0f);
    EXPECT_NEAR(cells[9].x + 1.119f * size - 0.3f * size, 100.0f, 1e-3f);
    EXPECT_FLOAT_EQ(cells[0].strokeWidth, 1.16f);

    // Right aligned: the last cell ends at the box's right edge.
    cells = spacedCells("AB", {0, 0, 200, 30}, 20, 2, 0.0f);
    EXPECT_FLOAT_EQ(cells[1].x + cells[1].width, 200.0f);

    // UTF-8 bytes stay as they are (and draw nothing); nothing at all for an empty text.
    cells = spacedCells("\xC3\x89", {0, 0, 200, 30}, 20, 0, 0.0f);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].code, 0xC3);
    EXPECT_TRUE(spacedCells("", {0, 0, 200, 30}, 20, 0, 0.0f).empty());
}

TEST(Overlay, GlyphRunNarrowsBeforeItShrinks)
{
    const float size = 20.0f, pitch = (0.758f + 0.225f) * size;
    const float natural = pitch * 4 - size * 0.225f; // "MMMM"
    struct Case {
        float width, height, glyphWidth;
    } cases[] = {
        {1000.0f, size, size * 0.758f},                                              // fits: natural size
        {natural * 0.9f, size, size * 0.758f * 0.9f},                                // narrows only
        {natural * 0.78f, size, size * 0.758f * 0.78f},                              // at the limit
        {natural * 0.5f, size * 0.5f / 0.78f, size * 0.5f / 0.78f * 0.758f * 0.78f}, // then shrinks
    };
    for (const Case& c : cases) {
        std::vector<GlyphCell> cells = runCells(u"MMMM", 300.0f, size, 1, c.width);
        ASSERT_EQ(cells.size(), 4u);
        EXPECT_NEAR(cells[0].height, c.height, 1e-4f) << c.width;
        EXPECT_NEAR(cells[0].width, c.glyphWidth, 1e-4f) << c.width;
        EXPECT_NEAR(cells[0].y, 100.0f - c.height / 2, 1e-4f);
        const float fit = std::min(c.width / natural, 1.0f);
        // Centred on the anchor: the run spans fit x natural.
        EXPECT_NEAR(cells[0].x, 300.0f - fit * natural * 0.5f, 1e-3f) << c.width;
        EXPECT_NEAR(cells[1].x - cells[0].x, pitch * fit, 1e-4f);
    }
    // Stroke width: 0.101 of the height, at least 1.17.
    EXPECT_FLOAT_EQ(runCells(u"M", 0, 40, 0, 500)[0].strokeWidth, 40 * 0.101f);
    EXPECT_FLOAT_EQ(runCells(u"M", 0, 8, 0, 500)[0].strokeWidth, 1.17f);
}

TEST(Overlay, GlyphRunAdvancesAndFolding)
{
    const float size = 10.0f, pitch = (0.758f + 0.225f) * size;
    // "I" is 0.81 wide: it keeps the full glyph width, centred in its narrower cell.
    std::vector<GlyphCell> cells = runCells(u"AIb", 0.0f, size, 0, 1000.0f);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[2].code, 'B');
    EXPECT_FLOAT_EQ(cells[1].x, pitch + (0.81f - 1.0f) * pitch * 0.5f);
    EXPECT_FLOAT_EQ(cells[1].width, cells[0].width);
    EXPECT_FLOAT_EQ(cells[2].x, pitch + 0.81f * pitch);
    // Monospace: every unit one pitch.
    cells = runCells(u"AIb", 0.0f, size, 0, 1000.0f, true);
    EXPECT_FLOAT_EQ(cells[2].x, 2 * pitch);
    // Characters the font cannot show become "?"; a pair of surrogates is two.
    cells = runCells(u"\u0416\U0001F600", 0.0f, size, 0, 1000.0f);
    ASSERT_EQ(cells.size(), 3u);
    for (const GlyphCell& c : cells)
        EXPECT_EQ(c.code, '?');
    // Nothing for an empty text or a box of width 1 or less.
    EXPECT_TRUE(runCells(u"", 0.0f, size, 0, 100.0f).empty());
    EXPECT_TRUE(runCells(u"A", 0.0f, size, 0, 1.0f).empty());
}

TEST(Overlay, GlyphPenFollowsTheCellScale)
{
    // "-" runs from (0, 5) to (7, 5): at height 10 and stroke width 2 it covers rows 104 and 105.
    Overlay overlay;
    startTestFrame(overlay);
    strokeGlyph(overlay.glyphs, overlay.target.cairo.get(), overlay.solidBrush(0xFFFFFF, 1), '-', 100, 100, 16, 10, 2);
    EXPECT_EQ(pixelAt(overlay, 105, 104).a, 255);
    EXPECT_EQ(pixelAt(overlay, 105, 105).a, 255);
    EXPECT_EQ(pixelAt(overlay, 105, 103).a, 0);
    EXPECT_EQ(pixelAt(overlay, 105, 106).a, 0);
    EXPECT_EQ(pixelAt(overlay, 113, 104).a, 255); // column 7 of 8 at width 16 ends at x = 114
    EXPECT_EQ(pixelAt(overlay, 114, 104).a, 0);
    overlay.endDraw();
}

TEST(Overlay, GlyphsDrawOnlyWhatTheTableHolds)
{
    Overlay zero, letter;
    startTestFrame(zero);
    startTestFrame(letter);
    strokeGlyph(zero.glyphs, zero.target.cairo.get(), zero.solidBrush(0xFFFFFF, 1), '0', 50, 50, 30, 40, 2);
    strokeGlyph(letter.glyphs, letter.target.cairo.get(), letter.solidBrush(0xFFFFFF, 1), 'O', 50, 50, 30, 40, 2);
    EXPECT_GT(coveredPixels(zero), 100);
    EXPECT_EQ(snapshot(zero), snapshot(letter));

    Overlay blank;
    startTestFrame(blank);
    cairo_t* cr = blank.target.cairo.get();
    const SolidBrush& brush = blank.solidBrush(0xFFFFFF, 1);
    for (int code : {int('o'), int(' '), 200, -56, 0})
        strokeGlyph(blank.glyphs, cr, brush, code, 50, 50, 30, 40, 2);
    strokeGlyph(blank.glyphs, cr, brush, 'A', 50, 50, 30, 0.09f, 2); // below the minimum height
    blank.drawSpacedText("\xD0\x96", {0, 0, 400, 60}, 30, 0xFFFFFF, 0, 0.2f, 1);
    blank.drawText("", {0, 0, 400, 60}, 30, 0xFFFFFF, 500, 0, 1, false);
    blank.drawText("WIDE", {0, 0, 1, 60}, 30, 0xFFFFFF, 500, 0, 1, false);
    EXPECT_EQ(coveredPixels(blank), 0);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
}

TEST(Overlay, TextFoldsUnknownCharactersToQuestionMarks)
{
    Overlay cyrillic, question, lower, upper;
    for (Overlay* o : {&cyrillic, &question, &lower, &upper})
        startTestFrame(*o);
    cyrillic.drawText("\xD0\x96\xD0\xB4", {100, 100, 300, 40}, 30, 0xFFFFFF, 500, 1, 1, false);
    question.drawText("??", {100, 100, 300, 40}, 30, 0xFFFFFF, 500, 1, 1, false);
    EXPECT_GT(coveredPixels(question), 50);
    EXPECT_EQ(snapshot(cyrillic), snapshot(question));
    lower.drawSpacedText("talq", {100, 100, 300, 40}, 30, 0xF2BF64, 1, 0.8f, 1);
    upper.drawSpacedText("TALQ", {100, 100, 300, 40}, 30, 0xF2BF64, 1, 0.8f, 1);
    EXPECT_EQ(snapshot(lower), snapshot(upper));
}

TEST(Overlay, FrameIsClearedAndMarkedDirty)
{
    Overlay overlay;
    EXPECT_THROW(overlay.beginDraw(), std::runtime_error);
    startTestFrame(overlay);
    overlay.drawLine(10, 10, 200, 10, 0xFFFFFF, 3, 1);
    EXPECT_TRUE(overlay.target.dirty);
    overlay.endDraw();
    EXPECT_GT(coveredPixels(overlay), 0);
    overlay.target.dirty = false;
    overlay.beginDraw();
    EXPECT_TRUE(overlay.target.dirty);
    EXPECT_EQ(coveredPixels(overlay), 0);
    // The transform maps overlay units to pixels: 1440 units over 720 pixels.
    overlay.resize(720, 405);
    overlay.beginDraw();
    overlay.drawLine(0, 100, 1440, 100, 0xFFFFFF, 4, 1);
    EXPECT_EQ(pixelAt(overlay, 600, 49).a, 255);
    EXPECT_EQ(pixelAt(overlay, 600, 52).a, 0);
    overlay.endDraw();
}
