/*
 * Draws the overlay's flat shapes, embedded pictures, layout plans, palm beams and item icons
 * through cairo. A solid shape takes the context from overlay.target, applies a brush from
 * overlay.solidBrush, builds a fresh path and fills or strokes it, so the target must exist first
 * and later calls paint over earlier ones. Item icons are tables of points in icon units, scaled
 * by a size, moved to a centre and passed on to Overlay::drawLine or fillPolygon. Decoded pictures
 * and plan paths are built on first use and then kept in the overlay's artwork and iconCache.
 */
#include "overlay/Icons.h"

#include "constructs/LayoutPlan.h"
#include "geometry/Format.h"
#include "overlay/Palette.h"
#include "resources/Resources.h"

#include <png.h>

#include <cmath>
#include <stdexcept>

namespace talq {
namespace {

constexpr std::uint32_t failureCode = 0x80004005u; // E_FAIL
// Tool handles keep this colour whatever colour the caller of drawItemIcon passes for the rest of
// the icon.
constexpr std::uint32_t handleColour = palette::brass;

// A failed gradient, an undecodable PNG and a surface that cannot be created end here with the
// same fixed code, so the message does not tell them apart.
[[noreturn]] void throwD3D() { throw std::runtime_error(formatFailure("D3D", failureCode)); }

// 0..1 with NaN as 0, unlike saturate: cairo must get a number.
float clampOpacity(float opacity) { return opacity > 1.0f ? 1.0f : opacity > 0.0f ? opacity : 0.0f; }
// 0..1 with NaN as 0, unlike saturate: cairo must get a number.

void pushPathPoint(std::vector<cairo_path_data_t>& data, cairo_path_data_type_t type, const Vec3& p)
{
    cairo_path_data_t header;
    header.header.type = type;
    // Cairo path data is a run of cells in which a header's length counts the header itself. Move
    // and line carry one point, so their length is 2; a close carries none, so its length is 1.
    header.header.length = 2;
    cairo_path_data_t point;
    point.point.x = p.x;
    point.point.y = p.y;
    data.push_back(header);
    data.push_back(point);
}

// Closed triangles of one accent flag, all turned to the same winding so the nonzero fill
// shows their union.
void buildPlanPath(PathData& path, const LayoutPlan& plan, std::uint8_t flag)
{
    for (const PlanTriangle& t : plan.triangles) {
        if (t.accent != flag)
            continue;
        Vec3 b = t.b, c = t.c;
        // Twice the signed area in x and y. With a (0,0), b (0,1), c (1,0) it is 0 * 0 - 1 * 1 =
        // -1, so b and c are swapped and it becomes +1. Without this, two overlapping triangles of
        // opposite winding would cancel to zero and leave a hole.
        const float area = (c.y - t.a.y) * (b.x - t.a.x) - (c.x - t.a.x) * (b.y - t.a.y);
        if (area < 0.0f)
            std::swap(b, c);
        pushPathPoint(path.data, CAIRO_PATH_MOVE_TO, t.a);
        pushPathPoint(path.data, CAIRO_PATH_LINE_TO, b);
        pushPathPoint(path.data, CAIRO_PATH_LINE_TO, c);
        cairo_path_data_t close;
        close.header.type = CAIRO_PATH_CLOSE_PATH;
        close.header.length = 1;
        path.data.push_back(close);
    }
    // Stays false when no triangle carries the flag, which lets fillPath skip a plan without
    // accents.
    path.built = !path.data.empty();
}

// The stored points are in plan units, so the caller sets the translation and scale before
// calling; drawLayoutPlan does so.
void fillPath(cairo_t* cr, const PathData& path, const SolidBrush& brush)
{
    if (!path.built)
        return;
    cairo_new_path(cr);
    appendPath(cr, path);
    applyBrush(cr, brush);
    // Set here explicitly because the union of overlapping triangles depends on the nonzero rule.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
}

// Deduces the point count from the array, so the tables below can change length without a separate
// count to maintain.
template <std::size_t N>
void polyline(Overlay& overlay, const IconPoint (&points)[N], float x, float y, float size, int kind,
              std::uint32_t colour)
{
    drawIconPolyline(overlay, std::span<const IconPoint>(points, N), x, y, size, kind, colour);
}

template <std::size_t N>
void filledIcon(Overlay& overlay, const IconPoint (&points)[N], float x, float y, float size, std::uint32_t colour)
{
    Vec3 placed[N];
    for (std::size_t i = 0; i < N; ++i)
        placed[i] = {x + size * points[i].u, y + size * points[i].v, 0.0f};
    // fillPolygon closes the outline itself, so tables drawn this way, axeBlade and pickHead, do
    // not repeat their first point.
    fillPolygon(overlay, placed, colour, 1.0f);
}

// Icon drawings in icon units.
constexpr IconPoint visorLens[] = {{-0.86f, -0.12f}, {-0.62f, -0.46f}, {0.62f, -0.46f}, {0.86f, -0.12f},
                                   {0.6f, 0.28f},    {0.16f, 0.28f},   {0.0f, 0.06f},   {-0.16f, 0.28f},
                                   {-0.6f, 0.28f},   {-0.86f, -0.12f}};
constexpr IconPoint visorScan[] = {{-0.46f, -0.1f}, {0.46f, -0.1f}};
constexpr IconPoint visorStrap[] = {{-0.86f, -0.12f}, {-0.96f, 0.42f}, {-0.7f, 0.7f}};

// Icon units have their zero at the icon's centre, u to the right and v downwards. At size 20 the
// point (0.82, -0.1) lies 16.4 right of the centre and 2 above it. The first point is repeated at
// the end because stroked polylines are not closed automatically.
constexpr IconPoint armourPlate[] = {{-0.7f, -0.76f}, {-0.24f, -0.6f}, {0.24f, -0.6f}, {0.7f, -0.76f},
                                     {0.82f, -0.1f},  {0.5f, 0.56f},   {0.0f, 0.86f},  {-0.5f, 0.56f},
                                     {-0.82f, -0.1f}, {-0.7f, -0.76f}};
constexpr IconPoint armourKeel[] = {{0.0f, -0.6f}, {0.0f, 0.86f}};
constexpr IconPoint armourChest[] = {{-0.6f, 0.04f}, {0.0f, 0.22f}, {0.6f, 0.04f}};

constexpr IconPoint sorterTop[] = {{-0.72f, -0.56f}, {0.72f, -0.56f}};
constexpr IconPoint sorterMiddle[] = {{-0.72f, 0.0f}, {0.28f, 0.0f}};
constexpr IconPoint sorterBottom[] = {{-0.72f, 0.56f}, {-0.14f, 0.56f}};
// The tip (0.66, 0.72) appears twice so that one unbroken polyline draws the shaft, goes out along
// the left barb, returns and draws the right barb.
constexpr IconPoint sorterArrow[] = {{0.66f, -0.14f}, {0.66f, 0.72f}, {0.38f, 0.44f}, {0.66f, 0.72f}, {0.94f, 0.44f}};

constexpr IconPoint strideFirst[] = {{-0.84f, -0.7f}, {-0.14f, 0.0f}, {-0.84f, 0.7f}};
constexpr IconPoint strideSecond[] = {{-0.14f, -0.7f}, {0.56f, 0.0f}, {-0.14f, 0.7f}};
constexpr IconPoint strideBar[] = {{0.82f, -0.7f}, {0.82f, 0.7f}};

constexpr IconPoint energyBody[] = {{-0.46f, -0.7f}, {0.46f, -0.7f}, {0.46f, 0.86f}, {-0.46f, 0.86f}, {-0.46f, -0.7f}};
constexpr IconPoint energyTerminal[] = {{-0.2f, -0.88f}, {0.2f, -0.88f}};

constexpr IconPoint shieldOutline[] = {{0.0f, -0.9f},   {0.76f, -0.6f},  {0.66f, 0.24f}, {0.0f, 0.9f},
                                       {-0.66f, 0.24f}, {-0.76f, -0.6f}, {0.0f, -0.9f}};

constexpr IconPoint axeBlade[] = {{-0.12f, -0.7f}, {0.2f, -0.72f}, {0.46f, -0.96f}, {0.72f, -0.6f},
                                  {0.72f, -0.04f}, {0.46f, 0.16f}, {0.2f, -0.14f},  {-0.12f, -0.2f}};

constexpr IconPoint thumb[] = {{-0.36f, 0.42f}, {-0.64f, 0.18f}, {-0.8f, -0.12f}};

constexpr IconPoint pickHead[] = {{-0.92f, -0.28f}, {-0.7f, -0.55f}, {-0.4f, -0.72f}, {-0.1f, -0.8f}, {0.2f, -0.8f},
                                  {0.5f, -0.72f},   {0.8f, -0.55f},  {0.95f, -0.3f},  {0.7f, -0.42f}, {0.45f, -0.52f},
                                  {0.15f, -0.56f},  {-0.1f, -0.56f}, {-0.4f, -0.5f},  {-0.7f, -0.38f}};

constexpr IconPoint gunGrip[] = {{0.56f, 0.02f}, {0.7f, 0.66f}, {0.4f, 0.66f}, {0.3f, 0.02f}};
constexpr IconPoint gunGuard[] = {{0.3f, 0.24f}, {0.08f, 0.24f}, {0.02f, 0.02f}};
constexpr IconPoint repeaterMagazine[] = {{-0.06f, 0.02f}, {-0.12f, 0.5f}, {-0.36f, 0.5f}, {-0.3f, 0.02f}};
// Starts at -0.61, where drawGun ends the shortened body of kinds 20 and 21; the two values must
// move together.
constexpr IconPoint carbineBarrel[] = {{-0.61f, -0.16f}, {-0.98f, -0.16f}};
constexpr IconPoint carbineStock[] = {{0.8f, -0.3f}, {0.98f, -0.22f}, {0.98f, 0.2f}, {0.8f, 0.02f}};
constexpr IconPoint rifleScope[] = {{-0.34f, -0.3f}, {-0.24f, -0.52f}, {0.36f, -0.52f}, {0.46f, -0.3f}};
constexpr IconPoint scatterBarrel[] = {{-0.88f, -0.14f}, {-0.3f, -0.14f}};
constexpr IconPoint scatterFlare[] = {{-0.98f, -0.42f}, {-0.88f, -0.3f}, {-0.88f, 0.02f}, {-0.98f, 0.14f}};

constexpr IconPoint sabreBlade[] = {{-0.42f, 0.5f},  {-0.02f, 0.02f}, {0.38f, -0.46f}, {0.84f, -0.9f},
                                    {0.62f, -0.42f}, {0.24f, -0.02f}, {-0.26f, 0.62f}};
constexpr IconPoint sabreGuard[] = {{-0.66f, 0.34f}, {-0.18f, 0.8f}};
constexpr IconPoint sabreHilt[] = {{-0.42f, 0.58f}, {-0.84f, 0.94f}};

constexpr IconPoint edgeAxeShaft[] = {{0.0f, -0.86f}, {0.0f, 0.92f}};
// Left open on purpose of shape: both ends lie on the shaft at u = 0, which forms the missing
// side. The spike below works the same way.
constexpr IconPoint edgeAxeBlade[] = {{0.0f, -0.72f}, {0.5f, -0.92f}, {0.78f, -0.46f}, {0.5f, 0.02f}, {0.0f, -0.2f}};
constexpr IconPoint edgeAxeSpike[] = {{0.0f, -0.58f}, {-0.48f, -0.46f}, {0.0f, -0.34f}};

constexpr IconPoint plusAcross[] = {{-0.63f, 0.0f}, {0.63f, 0.0f}};
constexpr IconPoint plusDown[] = {{0.0f, -0.63f}, {0.0f, 0.63f}};

void drawHandle(Overlay& overlay, float x, float y, float size)
{
    overlay.drawLine(x, y - 0.11f * size, x, y + 0.86f * size, handleColour, 0.16f * size, 1.0f);
}

void drawGun(Overlay& overlay, int kind, float x, float y, float size, std::uint32_t colour)
{
    // Kinds 20 and 21 get a shorter body, which leaves room for the thin barrel line from -0.61 to
    // -0.98. The body therefore has to be built per call and not kept as a constant table.
    const float start = kind == 20 || kind == 21 ? -0.61f : -0.88f;
    const IconPoint body[] = {{start, -0.3f}, {0.8f, -0.3f}, {0.8f, 0.02f}, {start, 0.02f}, {start, -0.3f}};
    polyline(overlay, body, x, y, size, kind, colour);
    polyline(overlay, gunGrip, x, y, size, kind, colour);
    polyline(overlay, gunGuard, x, y, size, kind, colour);
    if (kind == 17)
        polyline(overlay, repeaterMagazine, x, y, size, kind, colour);
    if (kind == 20 || kind == 21) {
        polyline(overlay, carbineBarrel, x, y, size, kind, colour);
        polyline(overlay, carbineStock, x, y, size, kind, colour);
    }
    // Kind 21 is drawn as kind 20 plus this scope, so changes to the carbine parts show in both
    // icons.
    if (kind == 21)
        polyline(overlay, rifleScope, x, y, size, kind, colour);
    if (kind == 29) {
        polyline(overlay, scatterBarrel, x, y, size, kind, colour);
        polyline(overlay, scatterFlare, x, y, size, kind, colour);
    }
}

} // namespace

void clearTarget(Overlay& overlay, std::uint32_t colour)
{
    cairo_t* cr = overlay.target.cairo.get();
    const SolidBrush& brush = overlay.solidBrush(colour, 1.0f);
    cairo_save(cr);
    // SOURCE replaces the pixels, alpha included, where the default operator would blend over the
    // old frame. The save and restore around it keep the operator from leaking into later drawing.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    applyBrush(cr, brush);
    cairo_paint(cr);
    cairo_restore(cr);
}

void fillRect(Overlay& overlay, OverlayRect rect, std::uint32_t colour, float opacity)
{
    cairo_t* cr = overlay.target.cairo.get();
    applyBrush(cr, overlay.solidBrush(colour, opacity));
    // The current path is part of the context, so it is emptied first; otherwise segments left by
    // an earlier call would be filled too.
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr);
}

namespace {

void roundedRectPath(cairo_t* cr, OverlayRect rect, float rx, float ry)
{
    cairo_new_path(cr);
    // Radii are capped at half the side so opposite corners cannot overlap. A 40 by 10 rectangle
    // with radii of 8 keeps rx = 8 but gets ry = 5.
    rx = std::min(rx, rect.width / 2);
    ry = std::min(ry, rect.height / 2);
    // The negated comparisons also catch NaN. Zero must not reach the scale below, since a scale
    // of zero puts the context into an error state.
    if (!(rx > 0.0f) || !(ry > 0.0f)) {
        cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
        return;
    }
    // Quarter ellipses at the corners: a unit arc drawn under a scale.
    const double corners[4][3] = {
        {rect.x + rect.width - rx, rect.y + ry, -pi / 2},
        {rect.x + rect.width - rx, rect.y + rect.height - ry, 0.0},
        {rect.x + rx, rect.y + rect.height - ry, pi / 2},
        {rect.x + rx, rect.y + ry, pi},
    };
    // The corners run from top right through bottom right and bottom left to top left. cairo_arc
    // joins its start to the current point with a line, which supplies the straight sides, and the
    // final close adds the top one. Restoring inside the loop keeps the path but drops the scale,
    // so a later stroke has an even width.
    for (const auto& c : corners) {
        cairo_save(cr);
        cairo_translate(cr, c[0], c[1]);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0.0, 0.0, 1.0, c[2], c[2] + pi / 2);
        cairo_restore(cr);
    }
    cairo_close_path(cr);
}

} // namespace

void fillRoundedRect(Overlay& overlay, OverlayRect rect, float radiusX, float radiusY, std::uint32_t colour,
                     float opacity)
{
    // Written as a negated test so that NaN sizes are rejected along with zero and negative ones.
    if (!(rect.width > 0.0f) || !(rect.height > 0.0f))
        return;
    cairo_t* cr = overlay.target.cairo.get();
    applyBrush(cr, overlay.solidBrush(colour, opacity));
    roundedRectPath(cr, rect, radiusX, radiusY);
    cairo_fill(cr);
}

void strokeRoundedRect(Overlay& overlay, OverlayRect rect, float radiusX, float radiusY, std::uint32_t colour,
                       float opacity, float width)
{
    if (!(rect.width > 0.0f) || !(rect.height > 0.0f))
        return;
    cairo_t* cr = overlay.target.cairo.get();
    applyBrush(cr, overlay.solidBrush(colour, opacity));
    roundedRectPath(cr, rect, radiusX, radiusY);
    // The stroke is centred on the outline, so half of the width falls outside the rectangle: a
    // width of 2 paints 1 unit on either side.
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

void fillCircle(Overlay& overlay, float x, float y, float r, std::uint32_t colour, float opacity)
{
    cairo_t* cr = overlay.target.cairo.get();
    applyBrush(cr, overlay.solidBrush(colour, opacity));
    cairo_new_path(cr);
    // A radius of -5 draws the same circle as 5.
    cairo_arc(cr, x, y, std::fabs(r), 0.0, 2.0 * pi);
    cairo_fill(cr);
}

void strokeCircle(Overlay& overlay, float x, float y, float r, std::uint32_t colour, float opacity, float width)
{
    // Going through strokeEllipse means that a radius of zero draws nothing and a negative one
    // counts by its size.
    strokeEllipse(overlay, x, y, r, r, colour, opacity, width);
}

void strokeEllipse(Overlay& overlay, float x, float y, float rx, float ry, std::uint32_t colour, float opacity,
                   float width)
{
    if (rx == 0.0f || ry == 0.0f)
        return; // a degenerate transform would leave the context failed
    cairo_t* cr = overlay.target.cairo.get();
    applyBrush(cr, overlay.solidBrush(colour, opacity));
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, std::fabs(rx), std::fabs(ry));
    cairo_arc(cr, 0.0, 0.0, 1.0, 0.0, 2.0 * pi);
    // The path keeps its transformed points, but the pen follows the transform in force when
    // stroking. Restoring first gives an even line; stroking under the scale would stretch it by
    // rx and ry.
    cairo_restore(cr);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

void fillPolygon(Overlay& overlay, std::span<const Vec3> points, std::uint32_t colour, float opacity)
{
    if (points.empty())
        return;
    cairo_t* cr = overlay.target.cairo.get();
    applyBrush(cr, overlay.solidBrush(colour, opacity));
    cairo_new_path(cr);
    cairo_move_to(cr, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i)
        cairo_line_to(cr, points[i].x, points[i].y);
    cairo_close_path(cr);
    // Under this rule, areas that a self-crossing outline covers twice stay empty. The fill rule
    // is context state, so it is put back to WINDING afterwards for fills such as fillRect that do
    // not set it themselves.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

void fillGradientRect(Overlay& overlay, OverlayRect rect, std::uint32_t colour, float opacityStart, float opacityEnd,
                      bool horizontal)
{
    cairo_t* cr = overlay.target.cairo.get();
    // The gradient line runs from the rectangle's left edge to its right edge, or from top to
    // bottom, so opacityStart belongs to the left or top side.
    const double x1 = horizontal ? rect.x + rect.width : rect.x;
    const double y1 = horizontal ? rect.y : rect.y + rect.height;
    cairo_pattern_t* pattern = cairo_pattern_create_linear(rect.x, rect.y, x1, y1);
    // Cairo reports failure through an error object and not a null pointer, so the status has to
    // be asked for, and destroying the object is valid even then.
    if (cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS) {
        cairo_pattern_destroy(pattern);
        throwD3D();
    }
    // The colour is packed as 0xRRGGBB: 0xFF8000 gives r = 1.0, g = 128 / 255 = 0.502 and b = 0.
    // Opacity comes separately through the two stops.
    const double r = ((colour >> 16) & 0xFFu) / 255.0, g = ((colour >> 8) & 0xFFu) / 255.0,
                 b = (colour & 0xFFu) / 255.0;
    cairo_pattern_add_color_stop_rgba(pattern, 0.0, r, g, b, clampOpacity(opacityStart));
    cairo_pattern_add_color_stop_rgba(pattern, 1.0, r, g, b, clampOpacity(opacityEnd));
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr);
    // Gives up the local reference; the context holds its own for as long as the pattern is its
    // source.
    cairo_pattern_destroy(pattern);
}

// Returns a pointer that overlay.artwork keeps owning, so callers must not destroy it. The cache
// goes by slot alone: once a slot is filled, resourceId is ignored, and each slot needs to be tied
// to one resource.
cairo_surface_t* loadArtwork(Overlay& overlay, int slot, int resourceId)
{
    // at() throws std::out_of_range for a bad slot; a negative one becomes a huge index and is
    // caught the same way.
    SurfaceRef& bitmap = overlay.artwork.at(static_cast<std::size_t>(slot));
    if (bitmap)
        return bitmap.get();
    std::span<const std::uint8_t> bytes = findResource(resourceId);
    if (bytes.empty())
        throw std::runtime_error("Missing embedded artwork");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        throwD3D();
    // Bytes in the order B, G, R, A match cairo's native 32-bit ARGB pixels on a little-endian
    // machine, so libpng can decode straight into the surface.
    image.format = PNG_FORMAT_BGRA;
    SurfaceRef surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(image.width), static_cast<int>(image.height)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        // The begin call allocated decoder state that is released by hand on this early exit; a
        // completed finish call releases it itself.
        png_image_free(&image);
        throwD3D();
    }
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards,
    // so that it does not work from stale data.
    cairo_surface_flush(surface.get());
    unsigned char* pixels = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    if (!png_image_finish_read(&image, nullptr, pixels, stride, nullptr)) {
        png_image_free(&image);
        throwD3D();
    }
    // Cairo keeps colour premultiplied by alpha.
    for (png_uint_32 y = 0; y < image.height; ++y) {
        unsigned char* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (png_uint_32 x = 0; x < image.width; ++x) {
            unsigned char* p = row + 4 * x;
            const unsigned a = p[3];
            // Adding 127 rounds to nearest: colour 201 at alpha 128 gives (25728 + 127) / 255 =
            // 101, where plain division would give 100. The alpha byte at index 3 is left as it
            // is.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<unsigned char>((p[c] * a + 127) / 255);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    // Stored last, so a failed decode leaves the slot empty and the next call tries again.
    bitmap = std::move(surface);
    return bitmap.get();
}

void drawBitmap(Overlay& overlay, cairo_surface_t* bitmap, OverlayRect dest, float opacity, const OverlayRect* source)
{
    // Besides having nothing to show, a zero width or height would make the scale below impossible
    // to invert and leave the context in an error state.
    if (bitmap == nullptr || dest.width == 0.0f || dest.height == 0.0f)
        return;
    OverlayRect src{0.0f, 0.0f, static_cast<float>(cairo_image_surface_get_width(bitmap)),
                    static_cast<float>(cairo_image_surface_get_height(bitmap))};
    if (source != nullptr)
        src = *source;
    if (!(src.width > 0.0f) || !(src.height > 0.0f))
        return;
    cairo_t* cr = overlay.target.cairo.get();
    // A sub-surface keeps the filter from sampling beyond the source rectangle.
    SurfaceRef cell(cairo_surface_create_for_rectangle(bitmap, src.x, src.y, src.width, src.height));
    cairo_save(cr);
    cairo_translate(cr, dest.x, dest.y);
    // From here on the units are source pixels: a 64 pixel wide source drawn 32 wide gets a scale
    // of 0.5, and the clip of src.width by src.height covers exactly the destination.
    cairo_scale(cr, dest.width / src.width, dest.height / src.height);
    cairo_set_source_surface(cr, cell.get(), 0.0, 0.0);
    // Filter and extend belong to the pattern that set_source_surface has just created, so they
    // have to be set after it. PAD repeats the edge pixels, which keeps bilinear filtering from
    // fading the borders into transparency.
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0.0, 0.0, src.width, src.height);
    // Paint covers the whole clip region, and the padded source has no end, so this clip is what
    // confines the picture to its destination.
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, clampOpacity(opacity));
    cairo_restore(cr);
}

void drawLayoutPlan(Overlay& overlay, const LayoutPlan& plan, float x, float y, float centreX, float scale,
                    std::uint32_t accentColour, std::uint32_t baseColour)
{
    // The key is the plan's address, not its content. A plan must stay at its address and keep its
    // triangles while cached, because later edits would not be picked up.
    auto found = overlay.iconCache.find(&plan);
    if (found == overlay.iconCache.end()) {
        PlanGeometry geometry;
        buildPlanPath(geometry.base, plan, 0);
        buildPlanPath(geometry.accent, plan, 1);
        found = overlay.iconCache.emplace(&plan, std::move(geometry)).first;
    }
    if (scale == 0.0f)
        return;
    cairo_t* cr = overlay.target.cairo.get();
    cairo_save(cr);
    // Puts the plan point (centreX, 18) on (x, y). With y = 100 and scale 2 the origin moves to
    // 64, and 64 + 18 * 2 = 100.
    cairo_translate(cr, x - centreX * scale, y - 18.0f * scale);
    cairo_scale(cr, scale, scale);
    fillPath(cr, found->second.base, overlay.solidBrush(baseColour, 1.0f));
    // The accent goes second so that it covers the base where the two overlap.
    fillPath(cr, found->second.accent, overlay.solidBrush(accentColour, 1.0f));
    cairo_restore(cr);
}

void drawPalmBeam(Overlay& overlay, Vec3 palmPoint, Vec3 cardPoint, float progress, int index, bool hovered,
                  float clock)
{
    const std::uint32_t colour = hovered ? palette::brass : palette::cyan;
    // The control point of a quadratic curve lies 27% of the way to the card and a fifth of the UI
    // height above the palm, which makes the beam rise before it bends towards the card.
    const float cx = palmPoint.x + 0.27f * (cardPoint.x - palmPoint.x);
    const float cy = palmPoint.y - 0.2f * overlay.target.uiHeight;
    auto bezier = [&](float t) {
        const float a = (1.0f - t) * (1.0f - t), b = 2.0f * t * (1.0f - t), c = t * t;
        return Vec3{a * palmPoint.x + b * cx + c * cardPoint.x, a * palmPoint.y + b * cy + c * cardPoint.y, 0.0f};
    };
    // The beam dims as it extends: without hover, strength falls from 0.51 at progress 0 to 0.18
    // at progress 1, and hovering adds 0.44.
    const float strength = (1.0f - progress) * 0.33f + 0.18f + (hovered ? 0.44f : 0.0f);
    Vec3 previous = bezier(0.0f);
    for (int k = 1; k <= 24; ++k) {
        // The 24 segments share the range from 0 to progress, so the beam grows out of the palm
        // and reaches the card at progress 1. Opacity also falls along the way, to 0.41 of the
        // strength at t = 1.
        const float t = static_cast<float>(k) * progress / 24.0f;
        const Vec3 next = bezier(t);
        overlay.drawLine(previous.x, previous.y, next.x, next.y, colour, 1.0f, (1.0f - 0.59f * t) * strength);
        previous = next;
    }
    // The index shifts the phase so that dots of neighbouring beams do not travel in step. The
    // sine is zero at both ends of the lap, which hides the jump when the phase wraps, and
    // multiplying by progress keeps the dot on the drawn part.
    const float phase = std::fmod(0.29f * static_cast<float>(index) + 0.73f * clock, 1.0f);
    const Vec3 dot = bezier(phase * progress);
    fillCircle(overlay, dot.x, dot.y, hovered ? 2.7f : 1.6f, colour, 0.84f * std::sin(pi * phase));
}

void drawPalmLink(Overlay& overlay, int palmPointIndex, float x, float y, float opacity)
{
    if (palmPointIndex < 0 || palmPointIndex >= static_cast<int>(overlay.target.palmPoints.size()))
        return;
    const Vec3 p = overlay.target.palmPoints[static_cast<std::size_t>(palmPointIndex)];
    // The positive form inside the negation also rejects a NaN height; palm points above or below
    // the UI draw no link.
    if (!(p.y >= 0.0f && p.y <= overlay.target.uiHeight))
        return;
    constexpr std::uint32_t colour = palette::cyan;
    // Two faint side lines end 9 units left and right of the target and flank the stronger middle
    // line, giving the link a fan shape.
    overlay.drawLine(p.x, p.y, x - 9.0f, y, colour, 0.8f, 0.3f * opacity);
    overlay.drawLine(p.x, p.y, x, y, colour, 1.45f, opacity);
    overlay.drawLine(p.x, p.y, x + 9.0f, y, colour, 0.8f, 0.3f * opacity);
    fillCircle(overlay, p.x, p.y, 2.55f, colour, 0.91f);
}

// Weapon icons get thinner lines for their finer detail. At size 20 a weapon computes 1.3 and is
// raised to the minimum of 1.45, while another icon gets 1.84.
float iconStrokeWidth(int kind, float size) { return std::max(size * (isWeaponKind(kind) ? 0.065f : 0.092f), 1.45f); }

void drawIconPolyline(Overlay& overlay, std::span<const IconPoint> points, float x, float y, float size, int kind,
                      std::uint32_t colour)
{
    const float width = iconStrokeWidth(kind, size);
    // Starting at 1 pairs each point with the one before it, so an empty or single-point span
    // draws nothing.
    for (std::size_t i = 1; i < points.size(); ++i)
        overlay.drawLine(x + size * points[i - 1].u, y + size * points[i - 1].v, x + size * points[i].u,
                         y + size * points[i].v, colour, width, 1.0f);
}

// The point (x, y) is the icon's centre, and size is about half its extent, since the tables reach
// roughly from -1 to 1. A kind without a case of its own falls to the plus sign at the end.
void drawItemIcon(Overlay& overlay, int kind, float x, float y, float size, std::uint32_t colour)
{
    switch (kind) {
    case 0: // Survey visor
        polyline(overlay, visorLens, x, y, size, kind, colour);
        polyline(overlay, visorScan, x, y, size, kind, colour);
        polyline(overlay, visorStrap, x, y, size, kind, colour);
        break;
    case 1: // Shell armour
        polyline(overlay, armourPlate, x, y, size, kind, colour);
        polyline(overlay, armourKeel, x, y, size, kind, colour);
        polyline(overlay, armourChest, x, y, size, kind, colour);
        break;
    case 2: // Portal relay
        strokeEllipse(overlay, x, y, 0.51f * size, 0.88f * size, colour, 1.0f, 0.16f * size);
        break;
    case 3: // Item sorter
        polyline(overlay, sorterTop, x, y, size, kind, colour);
        polyline(overlay, sorterMiddle, x, y, size, kind, colour);
        polyline(overlay, sorterBottom, x, y, size, kind, colour);
        polyline(overlay, sorterArrow, x, y, size, kind, colour);
        break;
    case 4: // Stride drive
        polyline(overlay, strideFirst, x, y, size, kind, colour);
        polyline(overlay, strideSecond, x, y, size, kind, colour);
        polyline(overlay, strideBar, x, y, size, kind, colour);
        break;
    case 5: // Energy pack: a cell with three charge bars
        polyline(overlay, energyBody, x, y, size, kind, colour);
        polyline(overlay, energyTerminal, x, y, size, kind, colour);
        for (int i = 0; i < 3; ++i) {
            // Gives bars at 0.5, 0.08 and -0.34, from the bottom up, inside the body that spans
            // -0.7 to 0.86.
            const float v = 0.5f - 0.42f * static_cast<float>(i);
            const IconPoint bar[] = {{-0.24f, v}, {0.24f, v}};
            polyline(overlay, bar, x, y, size, kind, colour);
        }
        break;
    case 6: // Shield coil: a shield with the coil's windings
        polyline(overlay, shieldOutline, x, y, size, kind, colour);
        for (int i = 0; i < 3; ++i) {
            // The windings start at -0.4, -0.08 and 0.24, and each dips by 0.16 in the middle.
            const float v = -0.4f + 0.32f * static_cast<float>(i);
            const IconPoint winding[] = {{-0.36f, v}, {0.0f, v + 0.16f}, {0.36f, v}};
            polyline(overlay, winding, x, y, size, kind, colour);
        }
        break;
    case 8: // axe
        // The handle comes before the blade so that the blade covers its upper end; the pickaxe
        // follows the same order.
        drawHandle(overlay, x, y, size);
        filledIcon(overlay, axeBlade, x, y, size, colour);
        break;
    case 9: { // empty hand
        strokeCircle(overlay, x, y + 0.35f * size, 0.38f * size, colour, 1.0f, 0.08f * size);
        for (float g : {-1.5f, -0.5f, 0.5f, 1.5f}) {
            // Fingers fan out from base to tip, and the inner ones are longer: g = 0.5 puts the
            // tip at 0.065 - 0.91 = -0.845, g = 1.5 at 0.195 - 0.91 = -0.715.
            const IconPoint finger[] = {{0.26f * g, 0.12f}, {0.34f * g, 0.13f * std::fabs(g) - 0.91f}};
            polyline(overlay, finger, x, y, size, kind, colour);
        }
        polyline(overlay, thumb, x, y, size, kind, colour);
        break;
    }
    case 10: // pickaxe
        drawHandle(overlay, x, y, size);
        filledIcon(overlay, pickHead, x, y, size, colour);
        fillCircle(overlay, x + 0.05f * size, y - 0.63f * size, 0.094f * size, handleColour, 1.0f);
        break;
    case 16:
    case 17:
    case 20:
    case 21:
    case 29: drawGun(overlay, kind, x, y, size, colour); break;
    case 24: // Edge sabre
        polyline(overlay, sabreBlade, x, y, size, kind, colour);
        polyline(overlay, sabreGuard, x, y, size, kind, colour);
        polyline(overlay, sabreHilt, x, y, size, kind, colour);
        break;
    case 25: // Edge axe
        polyline(overlay, edgeAxeShaft, x, y, size, kind, colour);
        polyline(overlay, edgeAxeBlade, x, y, size, kind, colour);
        polyline(overlay, edgeAxeSpike, x, y, size, kind, colour);
        break;
    default:
        polyline(overlay, plusAcross, x, y, size, kind, colour);
        polyline(overlay, plusDown, x, y, size, kind, colour);
        break;
    }
}

} // namespace talq
