#pragma once
// The overlay's vector primitives, embedded artwork, layout-plan fills, palm beams and links,
// and the item icons. Everything is in overlay units through the shared brush.

#include "geometry/ItemKinds.h"
#include "overlay/Overlay.h"

#include <span>

namespace talq {

// Artwork slots of the Overlay and their embedded resources.
inline constexpr int artworkTitle = 0;  // resource 103
inline constexpr int artworkEmblem = 1; // resource 104
inline constexpr int artworkHair = 2;   // resource 105, 96 x 96 cells, 6 columns x 2 rows

// Overwrites the whole target with an opaque colour, ignoring the transform.
void clearTarget(Overlay& overlay, std::uint32_t colour);
void fillRect(Overlay& overlay, OverlayRect rect, std::uint32_t colour, float opacity);
void fillCircle(Overlay& overlay, float x, float y, float r, std::uint32_t colour, float opacity);
void strokeCircle(Overlay& overlay, float x, float y, float r, std::uint32_t colour, float opacity, float width);
// An ellipse outline; the pen stays round.
void strokeEllipse(Overlay& overlay, float x, float y, float rx, float ry, std::uint32_t colour, float opacity,
                   float width);
// One closed filled figure through the points (x, y; z is ignored).
void fillPolygon(Overlay& overlay, std::span<const Vec3> points, std::uint32_t colour, float opacity);
// A rectangle with corners rounded by the radii; a plain rectangle when a radius is not positive.
void fillRoundedRect(Overlay& overlay, OverlayRect rect, float radiusX, float radiusY, std::uint32_t colour,
                     float opacity);
void strokeRoundedRect(Overlay& overlay, OverlayRect rect, float radiusX, float radiusY, std::uint32_t colour,
                       float opacity, float width);
// One colour from one opacity to another, left to right when horizontal, else top to bottom.
void fillGradientRect(Overlay& overlay, OverlayRect rect, std::uint32_t colour, float opacityStart, float opacityEnd,
                      bool horizontal);

// The bitmap of an artwork slot, decoded from the embedded PNG on first use. Throws
// "Missing embedded artwork" when the resource is absent, "D3D failed (0x%08x)" when it cannot be
// decoded.
cairo_surface_t* loadArtwork(Overlay& overlay, int slot, int resourceId);
// Draws a bitmap (or its source rectangle, in bitmap pixels) into dest with linear filtering.
void drawBitmap(Overlay& overlay, cairo_surface_t* bitmap, OverlayRect dest, float opacity,
                const OverlayRect* source = nullptr);

// Fills a layout plan so that its point (centreX, 18) lands on (x, y): base triangles in the base
// colour, then accent triangles in the accent colour. The two fill paths are cached per plan.
void drawLayoutPlan(Overlay& overlay, const LayoutPlan& plan, float x, float y, float centreX, float scale,
                    std::uint32_t accentColour, std::uint32_t baseColour);

// A curved beam from the palm point to a card point, grown to `progress`, with a travelling dot.
void drawPalmBeam(Overlay& overlay, Vec3 palmPoint, Vec3 cardPoint, float progress, int index, bool hovered,
                  float clock);
// Three lines from a palm point to (x - 9, y), (x, y), (x + 9, y) and a dot on the palm point;
// nothing while the palm point is above or below the screen.
void drawPalmLink(Overlay& overlay, int palmPointIndex, float x, float y, float opacity);

// A point in icon units, x to the right and y downwards, about -1..1.
struct IconPoint {
    float u = 0.0f;
    float v = 0.0f;
};
// Joins consecutive points with separate lines; weapons use a thinner pen.
void drawIconPolyline(Overlay& overlay, std::span<const IconPoint> points, float x, float y, float size, int kind,
                      std::uint32_t colour);
// Stroke width of drawIconPolyline for an icon kind and size.
float iconStrokeWidth(int kind, float size);
// The picture of an item kind centred on (x, y); size is the icon's half-extent.
void drawItemIcon(Overlay& overlay, int kind, float x, float y, float size, std::uint32_t colour);

} // namespace talq
