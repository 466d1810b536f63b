// The destinations panel (seven World cards and the ID card button) and, in play, the aiming dot
// and the label over an open portal.

#include "overlay/Overlay.h"

#include "constructs/Tables.h"
#include "gameplay/CameraPose.h"
#include "gameplay/GameState.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/Portals.h"
#include "geometry/Format.h"
#include "geometry/Primitives.h"
#include "overlay/Controls.h"
#include "overlay/Icons.h"
#include "overlay/Palette.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace talq {
namespace {

// Four bytes a pixel: 400 x 4 = 1600 bytes a row, 313600 for the whole picture. The caller checks
// the size, because the copy below reads all 196 rows unconditionally.
constexpr int previewWidth = 400;
constexpr int previewHeight = 196;
constexpr int previewPitch = 1600;

// The card picture of a World: the preview's bytes copied into a surface of their own (the
// fourth byte of each pixel is ignored), so the bitmap never points into the caller's buffer.
SurfaceRef makeCardBitmap(std::span<const std::uint8_t> preview)
{
    SurfaceRef surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, previewWidth, previewHeight));
    // Cairo reports a failed creation through the surface's status and not with a null pointer, so
    // the status is checked before the pixels are touched.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(formatFailure("D3D", static_cast<std::uint32_t>(cairo_surface_status(surface.get()))));
    // Cairo requires a flush before its pixels are written directly and a mark_dirty afterwards;
    // without them it may work from stale contents.
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    // Copied row by row because the stride is cairo's choice and need not equal the preview's
    // pitch.
    for (int row = 0; row < previewHeight; ++row)
        std::memcpy(data + row * stride, preview.data() + row * previewPitch, previewPitch);
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

} // namespace

// Draws the panel for the current panelClock and appends a hit region for each control that has
// nearly arrived. Regions are added and never cleared here, so the caller empties the list before
// each frame.
void Overlay::drawDestinationCards(const GameState& game)
{
    Overlay& overlay = *this;
    const float W = target.uiWidth;
    const float H = target.uiHeight;
    const float T = game.panelClock;
    const Vec3 palm = target.palmPoints[0];
    // The row spans 6 x 1.055 + 1 = 7.33 card widths. With the width capped at 0.9 W / 7 that is
    // about 0.94 W, so it fits across; the height cap takes over on very wide screens.
    const float cw = std::min(0.41f * H, 0.9f * W / 7.0f);
    const float ch = 0.706f * cw;

    for (int i = 0; i < 7; ++i) {
        // Cards start 0.024 apart and take 0.205 each: card 0 runs from 0.115 to 0.32, card 6 from
        // 0.259 to 0.464.
        const float e = smoothstep01((T - 0.115f - 0.024f * static_cast<float>(i)) / 0.205f);
        if (e < 0.025f)
            continue;
        const World world = static_cast<World>(i);
        const ConstructDefinition& definition = definitionOf(world);
        const bool current = game.world == world;
        const bool hovered = hoverId == worldCardControl(world);

        /* Flight from the palm to the card's place in the row */
        const float tx = W / 2 + static_cast<float>(i - 3) * 1.055f * cw;
        const float ty = 0.444f * H;
        if (H > palm.y)
            drawPalmBeam(overlay, palm, {tx, ty + ch / 2, 0.0f}, e, i, hovered, game.totalTime);
        // Grows from a twentieth of full size. Half of w and h is subtracted below, so growth and
        // hover both spread from the card's centre.
        const float k = (0.95f * e + 0.05f) * (hovered ? 1.038f : 1.0f);
        const float w = cw * k;
        const float h = ch * k;
        // The sideways move lags the upward one: at e = 0.5 the card has covered 0.385 of the way
        // across but half the height, plus a lift of 0.07 H. Both extras vanish at e = 1, so the
        // card lands exactly on its place.
        const float x = palm.x + (tx - palm.x) * e * (0.46f * e + 0.54f) - w / 2;
        const float y = palm.y + (ty - palm.y) * e - std::sin(pi * e) * 0.07f * H - h / 2;
        if (e > 0.88f)
            hitRegions.push_back({x, y, w, h, worldCardControl(world)});

        /* Picture, shade and frame */
        fillRect(overlay, {x - 2, y - 2, w + 4, h + 4}, 0x010B1A, 0.89f);
        // The surface is built on the first frame with a preview of the right size and reused from
        // then on. An empty or wrongly sized preview leaves the card with its dark backing and
        // frame.
        SurfaceRef& bitmap = cardBitmaps[static_cast<std::size_t>(i)];
        const std::span<const std::uint8_t> preview = cardPreviews[static_cast<std::size_t>(i)];
        if (!bitmap && preview.size() == previewBytes)
            bitmap = makeCardBitmap(preview);
        if (bitmap)
            drawBitmap(overlay, bitmap.get(), {x, y, w, h}, 1.0f);
        // The shade starts 40.5% down and deepens towards the bottom, which leaves the upper
        // picture clear and gives the title and category a dark ground.
        fillGradientRect(overlay, {x, y + 0.405f * h, w, 0.595f * h}, 0x020819, 0.0f, 1.0f, false);
        if (hovered)
            strokeRoundedRect(overlay, {x, y, w, h}, 2, 2, 0xFFDF80, 0.96f, 2.25f);
        else
            strokeRoundedRect(overlay, {x, y, w, h}, 2, 2, current ? palette::cyan : palette::brass, 0.96f, 1.05f);

        /* Panels, fare, title and category once the card has mostly arrived */
        if (e < 0.45f)
            continue;
        // Card contents are laid out for a width of 352 and scaled by u, so they grow with the
        // card during flight and hover.
        const float u = w / 352.0f;
        drawWorldPanels(game, i, x + 31 * u, y + 31 * u, u, true);
        fillRoundedRect(overlay, {x + w - 78 * u, y + 13 * u, 66 * u, 36 * u}, 3, 3, 0x061220, 0.95f);
        drawVoxEmblem(x + w - 58 * u, y + 31 * u, 10.2f * u, 0.0f);
        drawSpacedText(std::to_string(worldFare(world)), {x + w - 44 * u, y + 18 * u, 25 * u, 26 * u}, 15 * u,
                       palette::text, 1, 0.29f, 1.0f);
        drawSpacedText(definition.title, {x + 0.021f * w, y + 0.683f * h, 0.958f * w, 0.15f * h}, 0.047f * w,
                       current ? palette::cyan : 0xFFE4A1, 1, 0.17f, 1.0f);
        drawSpacedText(definition.category, {x, y + 0.836f * h, w, 0.116f * h}, 0.035f * w,
                       current ? 0xBEFEFF : 0xE6EFFF, 1, 0.25f, 1.0f);
    }

    /* The ID card button below the row */
    const float b = smoothstep01((T - 0.24f) / 0.17f);
    // The button fades in from 0.24 to 0.41 on the panel clock, independently of the cards.
    if (b < 0.025f)
        return;
    // Rests with its centre 72 below the cards' bottom edge and rises the last 28 units as b
    // reaches 1.
    const float yc = 0.444f * H + ch / 2 + 72 + (1 - b) * 28;
    const float bx = W / 2 - 87;
    const OverlayRect button{bx, yc - 25, 174, 50};
    if (b > 0.55f)
        hitRegions.push_back({button.x, button.y, button.width, button.height, idCardButton});
    const bool hovered = hoverId == idCardButton;
    if (hovered)
        drawPalmLink(overlay, 0, W / 2, yc + 25, 0.42f);
    fillRoundedRect(overlay, button, 25, 25, 0x04142A, 0.9f * b);
    strokeRoundedRect(overlay, button, 25, 25, hovered ? palette::cyan : palette::brass, 0.78f * b, 1.3f);
    const std::uint32_t iconColour = hovered ? palette::cyan : 0xFFE6AD;
    const float ix = W / 2 - 58;
    // Draws the ring of a power symbol from 32 short chords. Each step is 5.20319 / 32 = 0.1626
    // radians, so the chords meet end to end. The arc leaves about 1.08 radians open at the top,
    // where the upright stroke below stands.
    for (int k = 0; k < 32; ++k) {
        const float a0 = static_cast<float>(k) * 5.20319f / 32.0f - 1.0308f;
        const float a1 = a0 + 0.1626f;
        drawLine(ix + 10 * std::cos(a0), yc + 10 * std::sin(a0), ix + 10 * std::cos(a1), yc + 10 * std::sin(a1),
                 iconColour, 2.0f, 1.0f);
    }
    drawLine(ix, yc - 12, ix, yc, iconColour, 2.3f, 1.0f);
    drawSpacedText("ID card", {W / 2 - 39, yc - 13, 103, 26}, 12, iconColour, 1, 0.23f, b);
}

// Draws the dot at the screen centre, then the label if the portal is fully open, far enough ahead
// and low enough on screen. Each failed test returns early, so the dot can appear without the
// label.
void Overlay::drawPortalLabel(const GameState& game)
{
    Overlay& overlay = *this;
    const float W = target.uiWidth;
    const float H = target.uiHeight;
    if (reachWeight(game) > 0.001f)
        return;

    /* Aiming dot */
    fillCircle(overlay, W / 2, H / 2, 3.9f, 0x06101C, 0.72f);
    fillCircle(overlay, W / 2, H / 2, 2.4f,
               game.glove.gloveHolding || game.glove.gloveArmed ? palette::cyan : palette::text, 0.96f);

    /* The open portal's label, projected from the frame's top */
    if (!game.portal.open || portalOpenFade(game) < 1.0f)
        return;
    const Camera camera = eyePose(game);
    const Vec3 d = portalPoint(game.portal, 0.0f, 3.94f, 0.0f) - camera.eye;
    // Depth along the view direction. The test below drops portals behind the eye or nearer than
    // 1.2 and keeps the division by f away from zero; written as a negation, it also drops a NaN.
    const float f = dot(d, cameraForward(camera));
    if (!(f > 1.2f))
        return;
    // Overlay units per world unit at depth f. With H = 810, a view angle of 1.2 and f = 10 this
    // is about 59.2, so a point 2.34 above the eye lands 138.5 above the centre.
    const float o = H / (2 * std::tan(camera.viewAngle / 2) * f);
    const float ux = W / 2 + dot(d, cameraRight(camera)) * o;
    const float ly = H / 2 - dot(d, cameraUp(camera)) * o;
    // The plate reaches 14 above ly, so it starts below 124 and clears the HUD meters, whose icons
    // end at 117.
    if (!(ly > 138))
        return;
    // A destination that is not built in gives an empty text; the plate then shrinks and carries
    // just the countdown.
    std::string text = "ID card";
    if (!game.portal.leadsHome)
        text = isBuiltInWorld(game.portal.destination) ? definitionOf(game.portal.destination).title : "";
    // Width is estimated from the character count: "ID card" gives 11 x 14.4 + 41 = 199.4. The
    // name takes v - 76 on the left, and the countdown a box of 46 at the right.
    const float v = static_cast<float>(text.size() + 4) * 14.4f + 41;
    fillRoundedRect(overlay, {ux - v / 2, ly - 14, v, 28}, 3, 3, 0x041127, 0.82f);
    drawSpacedText(text, {ux - v / 2 + 11, ly - 12, v - 76, 24}, 12.3f, palette::brass, 0, 0.22f, 1.0f);
    // Rounded up, so the count reads 1 until the 30 seconds have run out: an age of 12.2 gives 18.
    const int seconds = static_cast<int>(std::ceil(30.0f - game.portal.age));
    drawSpacedText(std::to_string(seconds) + "S", {ux + v / 2 - 57, ly - 12, 46, 24}, 12, palette::text, 2, 0.16f,
                   1.0f);
}

} // namespace talq
