/*
 * Draws the strip at the top of the screen with the World's title, its panels, the VOX counter and
 * three meters, and the fading notice below it. drawHudPanel lays everything out around the
 * screen's centre line and hands the parts to the other draw methods. drawWorldPanels and
 * drawVoxEmblem are written to scale, because the destination cards use them too. Values come from
 * GameState on each call; apart from layout plans fetched from a cache, the pictures are drawn
 * anew each time.
 */
#include "overlay/Hud.h"

#include "constructs/LayoutPlan.h"
#include "constructs/Tables.h"
#include "gameplay/GameState.h"
#include "gameplay/Items.h"
#include "overlay/Icons.h"
#include "overlay/Overlay.h"
#include "overlay/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace talq {
namespace {

// Smoothstep with clamping: 0 up to v = 0, 1 from v = 1, level at both ends. The emblem's face
// relies on the clamp outside its reaction time.
float smooth(float v)
{
    v = std::clamp(v, 0.0f, 1.0f);
    return (3.0f - 2.0f * v) * v * v;
}

int dangerOf(World world) { return definitionOf(world).danger ? 1 : 0; }

} // namespace

// Thirteen digits with leading zeros: 1250 becomes 0000000001250. Amounts below zero read as zero
// and those above maxVox as maxVox, so the width holds for the counter's thirteen cells.
std::string voxText(std::int64_t vox)
{
    char text[32] = {};
    std::snprintf(text, sizeof text, "%013lld", static_cast<long long>(std::clamp<std::int64_t>(vox, 0, maxVox)));
    return text;
}

// Counts the leading zeros, at most 12: 1250 gives 9. Zero has no other digit to find and would
// give 13, so the cap keeps its last 0 bright.
int dimmedVoxDigits(std::int64_t vox)
{
    const std::string digits = voxText(vox);
    std::size_t lead = digits.find_first_not_of('0');
    return static_cast<int>(std::min<std::size_t>(lead == std::string::npos ? 13 : lead, 12));
}

// The full value of a meter, raised by its upgrade. Kinds are numbered as in drawMeter: 0 health,
// 1 shield, and energy for any other number.
float meterMaximum(const GameState& game, int kind)
{
    switch (kind) {
    case 0: return isUpgradeInstalled(game.wallet, shellArmour) ? 125.0f : 100.0f;
    case 1: return isUpgradeInstalled(game.wallet, shieldCoil) ? 125.0f : 100.0f;
    default: return isUpgradeInstalled(game.wallet, energyPack) ? 140.0f : 100.0f;
    }
}

void Overlay::drawHudPanel(const GameState& game)
{
    Overlay& overlay = *this;
    const float cx = overlay.target.uiWidth / 2;

    /* Soft dark glow behind the strip */
    for (int i = 0; i < 22; ++i) {
        // Stacks 22 faint plates, each 3 narrower per side and 0.93 shorter than the last. Where
        // all overlap they add up to about 0.79 opacity, and the edges fade out in steps. The
        // plates begin above the screen, so no upper edge shows.
        float fi = static_cast<float>(i);
        float top = -30.0f;
        float bottom = 147.0f - 0.93f * fi;
        fillRoundedRect(overlay, {cx - 295.0f + 3.0f * fi, top, 590.0f - 6.0f * fi, bottom - top}, 53.0f, 53.0f,
                        0x01091B, 0.069f);
    }

    /* Title between two gold rules */
    const std::string& title = definitionOf(game.world).title;
    // Estimated half-width of the title plus a gap. The rules run from here to 232 either side: 12
    // characters give 134.4.
    float w = static_cast<float>(title.size()) * 9.45f + 21.0f;
    for (float s : {-1.0f, 1.0f})
        overlay.drawLine(cx + s * w, 30.0f, cx + 232.0f * s, 30.0f, palette::brass, 1.0f, 0.54f);
    overlay.drawSpacedText(title, {cx - 190.0f, 15.0f, 380.0f, 31.0f}, 16.6f, palette::titleGold, 1, 0.3f, 1.0f);

    drawWorldPanels(game, static_cast<int>(game.world), cx - 220.0f, 70.0f, 1.02f, false);
    overlay.drawLine(cx + 8.0f, 57.0f, cx + 8.0f, 83.0f, palette::brass, 1.0f, 0.5f);

    /* VOX emblem and counter, pulsing on a gain and wobbling on a refusal */
    float p = voxPulse(game);
    float r = game.denyFlash;
    // The swing shrinks with denyFlash and is zero when it is, so the counter settles back on its
    // place. The emblem does not take part.
    float m = std::sin(51.0f * r) * 9.0f * r;
    if (p > 0.001f) {
        strokeCircle(overlay, cx + 40.0f, 70.0f, 13.0f + 6.0f * p, 0xFFDB78, 0.6f * p, 1.3f);
        fillGradientRect(overlay, {cx + 60.0f, 75.0f, 175.0f, 9.0f}, 0xFFCD56, 0.18f * p, 0.0f, false);
    }
    drawVoxEmblem(cx + 40.0f, 70.0f - 3.0f * p, 13.5f + 1.7f * p, overlay.emblemTimer);
    drawVoxCounter(game.wallet.vox, cx + 65.0f + m, 70.0f - 2.5f * p, 14.6f, p);

    /* Meters */
    drawMeter(cx - 226.0f, 108.0f, 0, static_cast<float>(game.health) / meterMaximum(game, 0));
    // Each value is divided by its own maximum, so a shield of 100 fills the bar, or 0.8 of it
    // once the upgrade raises the maximum to 125.
    drawMeter(cx - 54.0f, 108.0f, 1, game.shield / meterMaximum(game, 1));
    drawMeter(cx + 118.0f, 108.0f, 2, game.energy / meterMaximum(game, 2));
}

void Overlay::drawNotice(const GameState& game)
{
    if (game.noticeTimer <= 0.0f || game.notice.empty())
        return;
    Overlay& overlay = *this;
    const float cx = overlay.target.uiWidth / 2;
    // Full strength until half a second is left, then a straight fade: 0.25 left gives 0.5.
    const float fade = std::clamp(game.noticeTimer / 0.5f, 0.0f, 1.0f);
    // Half the plate's width, estimated from the length: 20 characters give 128. From 52
    // characters on it stays at 290.
    const float halfWidth = std::min(static_cast<float>(game.notice.size()) * 5.2f + 24.0f, 290.0f);
    fillRoundedRect(overlay, {cx - halfWidth, 150.0f, 2.0f * halfWidth, 28.0f}, 14.0f, 14.0f, 0x01091B, 0.62f * fade);
    // Short gold rules either side, as around the World's title.
    for (float s : {-1.0f, 1.0f})
        overlay.drawLine(cx + s * (halfWidth + 8.0f), 164.0f, cx + s * (halfWidth + 48.0f), 164.0f, palette::brass,
                         1.0f, 0.54f * fade);
    overlay.drawSpacedText(game.notice, {cx - halfWidth + 12.0f, 154.0f, 2.0f * halfWidth - 24.0f, 20.0f}, 13.5f,
                           palette::titleGold, 1, 0.2f, fade);
}

// Draws four panels in a row, with x as the centre of the first. With tiles each gets a coloured
// plate, as on the destination cards; without them the plans stand directly on the HUD strip in
// colours of their own.
void Overlay::drawWorldPanels(const GameState& game, int worldIndex, float x, float y, float scale, bool tiles)
{
    Overlay& overlay = *this;
    const World world = static_cast<World>(worldIndex);
    // Panel centres before scaling. With the half-widths of 20 and 35 below, the tiles span -20 to
    // 20, 23 to 63, 63 to 133 and 137 to 207.
    static constexpr float offsets[4] = {0.0f, 43.0f, 98.0f, 172.0f};
    const int occupancy = constructOccupancy(game, world);
    const int danger = dangerOf(world);
    const int places = placesPerConstruct(world);
    for (int i = 0; i < 4; ++i) {
        float px = x + offsets[i] * scale;
        float hw = i < 2 ? 20.0f : 35.0f;
        std::uint32_t base = 0;
        std::uint32_t accent = 0;
        if (tiles) {
            base = palette::text;
            if (danger >= 2)
                accent = i == 1 ? 0x991E22 : 0x52232A;
            else if (danger == 1)
                accent = 0x864519;
            else
                accent = i == 1 ? 0x088460 : 0x095749;
            float radius = 3.0f * scale;
            fillRoundedRect(overlay, {px - hw * scale, y - 18.0f * scale, 2.0f * hw * scale, 36.0f * scale}, radius,
                            radius, accent, 0.96f);
        } else {
            accent = 0x081526;
            base = 0xFFEDC7;
            if (i == 1)
                base = danger == 0 ? 0x39F68B : danger == 1 ? 0xFFB331 : 0xFF3029;
        }
        // Occupancy is part of the lookup, so the plan follows a change in the number of visitors.
        const LayoutPlan& plan = cachedLayoutPlan(static_cast<int>(world), i, occupancy);
        float centreX = 22.0f;
        if (i >= 2) {
            // Panel 2 shows the occupancy and panel 3 the places. A number of two digits is wider,
            // so its plan is centred on 28 and not 21.
            int shown = i == 2 ? occupancy : places;
            centreX = shown >= 10 ? 28.0f : 21.0f;
        }
        drawLayoutPlan(overlay, plan, px, y, centreX, scale * 0.887f, accent, base);
    }
}

void Overlay::drawVoxCounter(std::int64_t vox, float x, float centreY, float size, float pulse)
{
    Overlay& overlay = *this;
    const std::string digits = voxText(vox);
    const auto dim = static_cast<std::size_t>(dimmedVoxDigits(vox)); // the last digit is always bright
    cairo_t* cr = overlay.target.cairo.get();
    for (std::size_t i = 0; i < 13; ++i) {
        bool dimmed = i < dim;
        // During a pulse the bright digits change colour; the dimmed leading zeros keep theirs.
        std::uint32_t colour = dimmed ? 0xCFB886 : pulse > 0.0f ? palette::text : 0xFFDB82;
        float opacity = dimmed ? 0.87f : 1.0f;
        // Stroke width follows the size but not below 1.04, which for dimmed digits takes effect
        // under a size of about 11.2.
        float stroke = std::max((dimmed ? 0.093f : 0.113f) * size, 1.04f);
        // Digits sit in fixed cells 0.923 x size apart, so the number does not shift as it
        // changes.
        strokeGlyph(overlay.glyphs, cr, overlay.solidBrush(colour, opacity), fontCode(static_cast<char16_t>(digits[i])),
                    x + static_cast<float>(i) * 0.923f * size, centreY - size / 2, 0.923f * 0.725f * size, size,
                    stroke);
    }
}

// Draws a box with a small face on its left side. Coordinates are multiples of size around (x, y),
// with y downwards. A time of 0 gives the resting face, which the cards use.
void Overlay::drawVoxEmblem(float x, float y, float size, float time)
{
    Overlay& overlay = *this;
    const float s = size;
    auto pt = [&](float a, float b) { return Vec3{x + a * s, y + b * s, 0.0f}; };

    // The three sides share their corner points, so they meet without gaps. The highlight covers
    // the upper part of the left side and must be drawn after it.
    const Vec3 top[] = {pt(-1, -0.62f), pt(-0.11f, -1.04f), pt(1, -0.65f), pt(0.12f, -0.23f)};
    const Vec3 left[] = {pt(-1, -0.62f), pt(0.12f, -0.23f), pt(0.12f, 1), pt(-1, 0.6f)};
    const Vec3 right[] = {pt(0.12f, -0.23f), pt(1, -0.65f), pt(1, 0.58f), pt(0.12f, 1)};
    const Vec3 highlight[] = {pt(-1, -0.62f), pt(0.12f, -0.23f), pt(0.12f, 0.06f), pt(-1, 0.45f)};
    fillPolygon(overlay, top, 0xFFE893, 1.0f);
    fillPolygon(overlay, left, 0xFFC242, 1.0f);
    fillPolygon(overlay, right, 0xE9901B, 1.0f);
    fillPolygon(overlay, highlight, 0xFFD15E, 1.0f);
    overlay.drawLine(x - s, y - 0.62f * s, x + 0.12f * s, y - 0.23f * s, 0xFFF5CE, std::max(0.065f * s, 0.72f), 1.0f);
    overlay.drawLine(x + 0.12f * s, y - 0.23f * s, x + 0.12f * s, y + s, 0xFFEC96, std::max(0.052f * s, 0.72f), 1.0f);
    overlay.drawLine(x + 0.12f * s, y - 0.23f * s, x + s, y - 0.65f * s, 0xFFF3B4, std::max(0.055f * s, 0.72f), 1.0f);

    /* Face: a blink and a gasp while the reaction runs */
    const float u = 0.76f - time;
    // As time falls from 0.76, u rises from 0. The blink is full from 0.085 to 0.115 and over by
    // 0.207. The gasp is full from 0.14 to 0.51 and over by 0.70, so at time 0 both are back to
    // zero.
    const float blink = smooth(u / 0.085f) * (1.0f - smooth((u - 0.115f) / 0.092f));
    const float gasp = smooth(u / 0.14f) * (1.0f - smooth((u - 0.51f) / 0.19f));
    // Maps face coordinates onto the left side: -0.44 is its middle, and 0.35 x a follows the
    // slope of its upper edge, a drop of 0.39 over 1.12.
    auto face = [&](float a, float b) { return Vec3{x + (a - 0.44f) * s, y + (0.35f * a + 0.18f + b) * s, 0.0f}; };

    const float eyeW = 0.13f * s;
    // A full blink narrows the eyes from 0.28 to 0.068 of the size, so they never vanish.
    const float eyeH = (0.28f - 0.212f * blink) * s;
    for (float a : {-0.26f, 0.26f}) {
        Vec3 c = face(a, -0.17f);
        fillRoundedRect(overlay, {c.x - eyeW / 2, c.y - eyeH / 2, eyeW, eyeH}, 0.05f * s, 0.05f * s, 0x44230D, 1.0f);
    }
    Vec3 previous{};
    // The mouth is a chain of 16 lines whose points blend two shapes. Without a gasp it is an open
    // arc that dips in the middle; at full gasp the points run once round an ellipse and end where
    // they began.
    for (int k = 0; k <= 16; ++k) {
        float f = static_cast<float>(k) / 16.0f;
        float a = 0.115f * std::cos(2.0f * pi * f) * gasp + (f - 0.5f) * 0.54f * (1.0f - gasp);
        float b =
            0.145f * std::sin(pi * f) * (1.0f - gasp) + 0.117f + (0.144f * std::sin(2.0f * pi * f) + 0.083f) * gasp;
        Vec3 p = face(a, b);
        // The first point has no predecessor to join to.
        if (k > 0)
            overlay.drawLine(previous.x, previous.y, p.x, p.y, 0x44230D, std::max(0.087f * s, 0.72f), 1.0f);
        previous = p;
    }
}

void Overlay::drawMeter(float x, float y, int kind, float fraction)
{
    Overlay& overlay = *this;
    // The default colour serves the bolt of kind 2. A kind outside 0 to 2 gets this colour and a
    // bar without an icon.
    std::uint32_t colour = 0xFFCF5A;
    if (kind == 0) {
        colour = 0xFF606F;
        fillCircle(overlay, x - 3.6f, y - 2.0f, 4.65f, colour, 1.0f);
        fillCircle(overlay, x + 3.6f, y - 2.0f, 4.65f, colour, 1.0f);
        const Vec3 heart[] = {{x - 8, y, 0}, {x, y + 8, 0}, {x + 8, y, 0}, {x, y - 2, 0}};
        fillPolygon(overlay, heart, colour, 1.0f);
    } else if (kind == 1) {
        colour = 0x43DAFF;
        const Vec3 shield[] = {{x - 7, y - 5, 0}, {x, y - 8, 0}, {x + 7, y - 5, 0},
                               {x + 6, y + 3, 0}, {x, y + 8, 0}, {x - 6, y + 3, 0}};
        fillPolygon(overlay, shield, colour, 1.0f);
    } else if (kind == 2) {
        const Vec3 bolt[] = {{x + 3, y - 9, 0}, {x - 7, y + 1, 0}, {x - 0.6f, y + 1, 0},
                             {x - 3, y + 9, 0}, {x + 7, y - 2, 0}, {x + 1, y - 2, 0}};
        fillPolygon(overlay, bolt, colour, 1.0f);
    }
    const OverlayRect track{x + 13.0f, y - 4.0f, 104.0f, 8.0f};
    fillRoundedRect(overlay, track, 4.0f, 4.0f, 0x050E20, 0.95f);
    strokeRoundedRect(overlay, track, 4.0f, 4.0f, 0xEEC777, 0.53f, 0.9f);
    // The fill sits 1.6 inside the track: 104 - 3.2 = 100.8 at full, 50.4 at half. Fractions above
    // 1 are cut to the track, and an empty meter draws no fill.
    if (fraction > 0.0f)
        fillRoundedRect(overlay, {x + 14.6f, y - 2.5f, 100.8f * std::min(fraction, 1.0f), 5.0f}, 2.5f, 2.5f, colour,
                        1.0f);
}

} // namespace talq
