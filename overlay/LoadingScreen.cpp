/*
 * Paints two full-screen effects: the loading screen, and a grid of cells that opens to uncover
 * what lies beneath. drawLoadingScreen begins its own frame and layers it back to front, ending
 * with a cover that hides the rest at visibility 0. drawScreenDissolve draws into a frame the
 * caller has already begun, and its covered cells use the same 0x020910 as that cover. Neither
 * keeps a timer: the motion follows from the times and progress passed in.
 */
#include "overlay/LoadingScreen.h"

#include "geometry/Maths.h"
#include "overlay/Icons.h"
#include "overlay/Palette.h"

#include <cmath>

namespace talq {
namespace {

// Clamping first holds out-of-range input at 0 or 1; 0.25 gives 2.5 * 0.0625 = 0.156.
float smooth(float v)
{
    const float x = saturate(v);
    return (3.0f - 2.0f * x) * x * x;
}

} // namespace

void Overlay::drawLoadingScreen(float loadProgress, float clock, float visibility, float connectionProgress,
                                std::string statusText)
{
    const float W = target.uiWidth, H = target.uiHeight;
    // forEachLoadingStar computes the same centre for its clear box, so the two must change
    // together.
    const float cx = W / 2.0f, cy = H / 2.0f - 19.0f;
    beginDraw();
    clearTarget(*this, 0x050A14);

    fillGradientRect(*this, {0.0f, 0.0f, W, H / 2.0f}, 0x142C53, 0.04f, 0.52f, false);
    fillGradientRect(*this, {0.0f, H / 2.0f, W, H / 2.0f}, 0x142C53, 0.52f, 0.04f, false);

    forEachLoadingStar(W, H, [&](int i, float x, float y, float size) {
        const std::uint32_t colour = i % 4 == 0 ? palette::brass : 0x98DAFFu;
        // Opacity swings between 0.02 and 0.34, and the index shifts the phase so that the stars
        // do not twinkle in step.
        fillRect(*this, {x, y, size, size}, colour, 0.16f * std::sin(static_cast<float>(i) + 1.9f * clock) + 0.18f);
    });

    for (float sx : {-1.0f, 1.0f}) {
        for (float sy : {-1.0f, 1.0f}) {
            // X is 39 or W - 39 and Y is 33 or H - 33; lines from neighbouring corners meet half
            // way.
            const float X = cx + sx * (cx - 39.0f), Y = H / 2.0f + sy * (H / 2.0f - 33.0f);
            drawLine(X - 21.0f * sx, Y, X, Y - 21.0f * sy, palette::brass, 1.1f, 0.81f);
            drawLine(X - 21.0f * sx, Y, cx, Y, palette::brass, 1.0f, 0.54f);
            drawLine(X, Y - 21.0f * sy, X, H / 2.0f, palette::brass, 1.0f, 0.54f);
        }
    }

    const float r = std::min(0.132f * H, 109.0f);
    drawBitmap(*this, loadArtwork(*this, artworkTitle, 103), {cx - r, cy - 43.0f - r, 2.0f * r, 2.0f * r}, 1.0f);

    drawSpacedText("TALQ", {cx - 206.0f, cy - 43.0f + r + 22.0f, 412.0f, 52.0f}, 33.0f, 0xF2BF64, 1, 0.81f, 1.0f);

    // The title and bars hang off the artwork's radius: at H = 810 this is 386 - 43 + 106.92 + 118
    // = 567.92.
    const float Y = cy - 43.0f + r + 118.0f;
    drawLine(cx - 208.0f, Y, cx + 208.0f, Y, palette::brass, 1.0f, 0.29f);
    if (loadProgress > 0.0f)
        fillRect(*this, {cx - 208.0f, Y - 1.0f, 416.0f * loadProgress, 2.0f}, 0xF2BF64, 1.0f);
    drawLine(cx - 208.0f, Y + 13.0f, cx + 208.0f, Y + 13.0f, palette::cyan, 1.0f, 0.28f);
    if (connectionProgress > 0.0f)
        fillRect(*this, {cx - 208.0f, Y + 12.0f, 416.0f * std::min(connectionProgress, 1.0f), 2.0f}, palette::cyan,
                 1.0f);

    if (!statusText.empty())
        drawText(std::move(statusText), {cx - 340.0f, Y + 29.0f, 680.0f, 27.0f}, 15, 0xA7C0C5, 530, 1, 1.0f, false);

    if (visibility < 1.0f)
        fillRect(*this, {0.0f, 0.0f, W, H}, 0x020910, 1.0f - visibility);
}

float cellThreshold(int column, int row)
{
    // Measured from the cell's centre as a fraction of the grid, so 68 and 39 must match
    // dissolveColumns and dissolveRows. Cell (0, 0) has d = 0.693 and opens at 0.630 + 0.058 of
    // jitter = 0.688.
    const float dx = (static_cast<float>(column) + 0.5f) / 68.0f - 0.5f;
    const float dy = (static_cast<float>(row) + 0.5f) / 39.0f - 0.5f;
    const float d = std::sqrt(dx * dx + dy * dy);
    // Unsigned 32-bit arithmetic: the shifts must be logical and the shift count stays 4..19.
    const std::uint32_t a =
        static_cast<std::uint32_t>(column) * 747796405u - static_cast<std::uint32_t>(row) * 689452012u - 1403630843u;
    const std::uint32_t e = ((a >> ((a >> 28) + 4u)) ^ a) * 277803737u;
    const std::uint32_t h = (e ^ (e >> 22)) % 65536u;
    return 0.91f * d + 0.31f * static_cast<float>(h) / 65535.0f;
}

void drawScreenDissolve(Overlay& overlay, float t)
{
    if (!(t < dissolveDuration))
        return;
    const float W = overlay.target.uiWidth, H = overlay.target.uiHeight;
    // Thresholds stay below 0.91 * 0.693 + 0.31 = 0.941, so by 1.15 s every cell is open and its
    // glow has faded.
    if (t < 1.15f) {
        const float cw = W / static_cast<float>(dissolveColumns), ch = H / static_cast<float>(dissolveRows);
        // Covered cells first, as one path: their union fills without seams between neighbours.
        cairo_t* cr = overlay.target.cairo.get();
        cairo_new_path(cr);
        for (int c = 0; c < dissolveColumns; ++c)
            for (int r = 0; r < dissolveRows; ++r)
                if (t - cellThreshold(c, r) < 0.0f)
                    cairo_rectangle(cr, static_cast<float>(c) * cw, static_cast<float>(r) * ch, cw + 0.62f, ch + 0.62f);
        applyBrush(cr, overlay.solidBrush(0x020910, 1.0f));
        // Neighbours overlap by 0.62 units; an even-odd fill would leave holes there.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
        // Then the glowing edges of the cells about to open or just opened.
        for (int c = 0; c < dissolveColumns; ++c) {
            for (int r = 0; r < dissolveRows; ++r) {
                const float v = t - cellThreshold(c, r);
                if (v > 0.21f || !(v > -0.052f))
                    continue;
                const float x = static_cast<float>(c) * cw, y = static_cast<float>(r) * ch;
                // The glow rises just before the cell opens and falls to 0 at v = 0.2; v = 0.1
                // gives 0.5.
                const float D = (1.0f - smooth(5.0f * v)) * smooth(22.0f * (v + 0.052f));
                const std::uint32_t colour = (31 * r + 11 * c) % 19 == 0 ? 0xFADA91u : 0x71E6FBu;
                fillRect(overlay, {x, y, cw + 0.62f, ch + 0.62f}, colour, 0.34f * D);
                // The top and left edge lines, butt-capped, are exactly these rectangles.
                fillRect(overlay, {x, y - 0.8f, cw, 1.6f}, colour, D);
                fillRect(overlay, {x - 0.7f, y, 1.4f, ch}, colour, 0.74f * D);
            }
        }
    }
    // Two separate pulses: the first ends at 1.186 s, the second starts at 1.274 s.
    const float f1 = saturate(1.0f - std::fabs(1.12f - t) / 0.066f);
    const float f2 = saturate(1.0f - std::fabs(1.32f - t) / 0.046f);
    const float flash = 0.52f * smooth(f1) + 0.32f * smooth(f2);
    if (flash > 0.0f)
        fillRect(overlay, {0.0f, 0.0f, W, H}, 0x010B13, flash);
    // The line enters at 0.94 s and passes the bottom near 1.48 s; by dissolveDuration its
    // trailing band is off the screen too.
    const float y = (t - 0.94f) * H * 1.85f;
    fillGradientRect(overlay, {0.0f, y - 54.0f, W, 54.0f}, palette::cyan, 0.0f, 0.09f, false);
    overlay.drawLine(0.0f, y, W, y, palette::cyan, 1.0f, 0.48f);
}

} // namespace talq
