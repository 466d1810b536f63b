#pragma once
// The 2D layer over every frame: HUD, panels, ID card and loading screen, all drawn in overlay
// units with the built-in stroke font and a few vector primitives into a Cairo image surface.
// The compositor blends that surface (premultiplied BGRA, see OverlayTarget) over the frame.

#include "geometry/Glyphs.h"
#include "geometry/Maths.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talq {

struct GameState;
struct LayoutPlan;
struct TravellerAvatar;

// What the overlay shows; only Player::setUiMode changes it.
enum class UiMode : std::int32_t {
    Play = 0,         // HUD and portal label
    Destinations = 1, // destinations panel
    IdCard = 2,       // ID card screen, full screen
    Hands = 3,        // hands quick-select panel
    Palm = 6,         // palm inventory panel
};

// One clickable rectangle in overlay units: (x, y) top-left corner, and a ControlId.
struct HitRegion {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    int id = 0;
};

// A box in overlay units.
struct OverlayRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// The one shared solid colour, 0..1 per channel, straight (not premultiplied) alpha.
struct SolidBrush {
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    float alpha = 1.0f;
};

// Overlay units for a client size: 810 units high, or 1160 wide when the window is narrower
// than 1160 : 810.
struct UiSize {
    float width = 1440.0f;
    float height = 810.0f;
};
UiSize overlayUiSize(int clientWidth, int clientHeight);

struct CairoSurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoContextRelease {
    void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};
using SurfaceRef = std::unique_ptr<cairo_surface_t, CairoSurfaceRelease>;
using ContextRef = std::unique_ptr<cairo_t, CairoContextRelease>;

// The render target of the overlay: an ARGB32 image surface of the client size in pixels
// (premultiplied, B G R A bytes in memory), its drawing context, the UI size and the shared
// brush. `dirty` is set whenever a frame is drawn; the compositor uploads the pixels and clears it.
struct OverlayTarget {
    SurfaceRef surface;
    ContextRef cairo;
    int pixelWidth = 0;
    int pixelHeight = 0;
    float uiWidth = 1440.0f;
    float uiHeight = 810.0f;
    SolidBrush brush;
    // Overlay positions of the first-person palm lenses (0, 1) and palm module spots (2..8),
    // written each frame by the first-person view.
    std::array<Vec3, 9> palmPoints{};
    bool dirty = false;
};

// A cached stroke path: a glyph in grid units or a plan in plan units.
struct PathData {
    bool built = false;
    std::vector<cairo_path_data_t> data;
};
using GlyphSlots = std::array<PathData, 128>;

// The two fill paths of a layout plan, base triangles and accent triangles.
struct PlanGeometry {
    PathData base;
    PathData accent;
};

struct Overlay {
    OverlayTarget target;
    UiMode uiMode = UiMode::Play;
    int hoverId = -1;                      // ControlId under the mouse, -1 for none
    bool hudHidden = false;                // verification runs only
    GlyphSlots glyphs;                     // by 7-bit font code, built on first use
    std::vector<HitRegion> hitRegions;     // HUD and panel controls of the current frame
    std::array<SurfaceRef, 7> cardBitmaps; // destination card pictures, by World
    // Borrowed 400 x 196 BGRA previews, by World (1600 bytes a row; any other size: no picture).
    // The Player points them at the renderer's previews before the panels draw; they are read
    // only while a card bitmap is made, which copies the bytes.
    std::array<std::span<const std::uint8_t>, 7> cardPreviews{};
    std::map<const LayoutPlan*, PlanGeometry> iconCache;
    std::array<SurfaceRef, 3> artwork; // title artwork, emblem picture, hair-style sprites
    std::vector<HitRegion> idCardRegions;
    float emblemTimer = 0.0f; // seconds left of the VOX emblem reaction

    // New client size: a new target surface, the UI size, and the bitmaps released.
    void resize(int clientWidth, int clientHeight);
    // Starts a frame: the target becomes fully transparent and the transform maps overlay units
    // to pixels. Throws "UI failed (0x80004005)" before the first resize.
    void beginDraw();
    // Ends a frame; a drawing error throws "End UI failed (0x%08x)".
    void endDraw();

    // The shared brush recoloured; opacity clamped to 0..1. Good until the next call.
    const SolidBrush& solidBrush(std::uint32_t colour, float opacity);
    // The last region containing the point, or -1.
    int hitTest(float x, float y) const;

    // Evenly spaced capitals fitted into the box; align 0 left, 1 centre, 2 right; spacing is
    // the extra gap between characters as a fraction of the size.
    void drawSpacedText(std::string text, OverlayRect box, float maxSize, std::uint32_t colour, int align,
                        float spacing, float opacity);
    // Proportional (or monospaced) UTF-8 text, narrowed to fit the box before it shrinks.
    void drawText(std::string text, OverlayRect box, int fontSize, std::uint32_t colour, int weight, int align,
                  float opacity, bool monospace);
    void drawLine(float x0, float y0, float x1, float y1, std::uint32_t colour, float width, float opacity);

    // The HUD strip (overlay/Hud.cpp); drawWorldPanels takes a World index 0..6.
    void drawHudPanel(const GameState& game);
    void drawWorldPanels(const GameState& game, int world, float x, float y, float scale, bool tiles);
    void drawVoxCounter(std::int64_t vox, float x, float centreY, float size, float pulse);
    void drawVoxEmblem(float x, float y, float size, float time);
    void drawMeter(float x, float y, int kind, float fraction);
    // The game's notice text centred under the HUD strip while its timer runs, fading out over
    // its last half second.
    void drawNotice(const GameState& game);
    // The destinations panel: seven World cards fanning in from the palm and the ID card button
    // (overlay/Destinations.cpp). Appends the World cards and the ID card button (overlay/Controls.h).
    void drawDestinationCards(const GameState& game);
    // In play: the aiming dot and the label over the open portal.
    void drawPortalLabel(const GameState& game);
    // The palm inventory: module callouts, the cell strip and the details line
    // (overlay/PalmInventory.cpp). Appends the module slots, the cell strip, the sort toggle, the
    // tools and the occupied cells (modules, then items), in that order (overlay/Controls.h).
    void drawPalmInventory(const GameState& game);
    // The hands quick-select: a badge per holdable entry (overlay/QuickSelect.cpp). Appends the
    // empty hand, the tools and the weapons (overlay/Controls.h).
    void drawQuickSelect(const GameState& game);
    // The ID card screen over the Traveller preview (overlay/IdCard.cpp); rebuilds idCardRegions.
    void drawIdCard(const TravellerAvatar& avatar, const std::string& cardText, const GameState& game);
    // The loading and connection screen as a frame of its own (begins the frame; the caller ends it).
    void drawLoadingScreen(float loadProgress, float clock, float visibility, float connectionProgress,
                           std::string statusText);
};

// The same search as Overlay::hitTest over any region list, `none` when nothing contains the point.
int hitTestRegions(const std::vector<HitRegion>& regions, float x, float y, int none);

// Sets the brush as the context's source.
void applyBrush(cairo_t* cairo, const SolidBrush& brush);

// One glyph in the cell whose top-left corner is (x, y); strokeWidth in overlay units for a
// horizontal line. Draws nothing for codes with bit 7 set, a space, or a height below 0.1.
void strokeGlyph(GlyphSlots& glyphs, cairo_t* cairo, const SolidBrush& brush, int code, float x, float y, float width,
                 float height, float strokeWidth);

// The worker of Overlay::drawText over UTF-16 text.
void drawGlyphRun(GlyphSlots& glyphs, cairo_t* cairo, const SolidBrush& brush, std::u16string_view text, float anchorX,
                  float centreY, float size, int align, float width, float strokeFactor, bool monospace, float advance,
                  float spacing);

// Where each glyph of a text goes: font code, cell and stroke width in overlay units.
struct GlyphCell {
    int code = 0;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float strokeWidth = 0.0f;
};

// The cells of Overlay::drawSpacedText, for each byte of the upper-cased text.
template <typename Emit>
void layoutSpacedText(std::string_view text, OverlayRect box, float maxSize, int align, float spacing, Emit&& emit)
{
    if (text.empty())
        return;
    const float n = static_cast<float>(text.size());
    const float span = n * (0.819f + spacing) - spacing;
    const float size = std::min(box.width / std::max(span, 0.1f), maxSize);
    const float advance = (0.819f + spacing) * size;
    const float strokeWidth = std::max(0.092f * size, 1.16f);
    float x = box.x + (box.width - span * size) * static_cast<float>(align) * 0.5f;
    const float y = box.y + (box.height - size) * 0.5f;
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 'a' && byte <= 'z')
            byte = static_cast<unsigned char>(byte - 'a' + 'A');
        emit(GlyphCell{byte, x, y, 0.819f * size, size, strokeWidth});
        x += advance;
    }
}

// The cells of drawGlyphRun.
template <typename Emit>
void layoutGlyphRun(std::u16string_view text, float anchorX, float centreY, float size, int align, float width,
                    float strokeFactor, bool monospace, float advance, float spacing, Emit&& emit)
{
    if (text.empty() || width <= 1.0f)
        return;
    float units = 0.0f;
    for (char16_t unit : text)
        units += monospace ? 1.0f : glyphAdvance(fontCode(unit));
    const float pitch = (advance + spacing) * size;
    const float natural = std::max(pitch * units - size * spacing, 1.0f);
    const float fit = std::min(width / natural, 1.0f);
    const float squeeze = std::max(fit, 0.78f);
    const float height = size * fit / squeeze;
    float x = anchorX - fit * natural * 0.5f * static_cast<float>(align);
    const float fittedPitch = pitch * fit;
    const float top = centreY - height / 2.0f;
    const float glyphWidth = height * advance * squeeze;
    const float strokeWidth = std::max(height * 0.101f, 1.17f) * strokeFactor;
    for (char16_t unit : text) {
        const int code = fontCode(unit);
        const float w = monospace ? 1.0f : glyphAdvance(code);
        emit(GlyphCell{code, x + (w - 1.0f) * fittedPitch * 0.5f, top, glyphWidth, height, strokeWidth});
        x += w * fittedPitch;
    }
}

// Appends a cached path to the current path under the current transform.
void appendPath(cairo_t* cairo, const PathData& path);

} // namespace talq
