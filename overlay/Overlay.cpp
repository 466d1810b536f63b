/*
 * Owns the overlay's Cairo target and the drawing primitives that the screens build on. resize
 * must come first, since it creates the surface and context; beginDraw then clears the surface and
 * sets the scale, and endDraw flushes it and reports errors. Text is laid out into cells, by
 * layoutSpacedText or through drawGlyphRun, and strokeGlyph strokes each cell from a path cached
 * per font code. Text and lines share one brush, recoloured by solidBrush.
 */
#include "overlay/Overlay.h"

#include "geometry/Format.h"

#include <new>
#include <stdexcept>

namespace talq {
namespace {

constexpr std::uint32_t failureCode = 0x80004005u; // E_FAIL

void pushPoint(std::vector<cairo_path_data_t>& data, cairo_path_data_type_t type, double x, double y)
{
    cairo_path_data_t header;
    header.header.type = type;
    // Cairo counts the header itself, so a header and one point make 2; a wrong length would
    // misplace the next header.
    header.header.length = 2;
    cairo_path_data_t point;
    point.point.x = x;
    point.point.y = y;
    data.push_back(header);
    data.push_back(point);
}

// Open polylines of a glyph string, in grid units.
void buildGlyphPath(PathData& slot, std::string_view strokes)
{
    slot.data.clear();
    forEachGlyphPoint(strokes, [&](int column, int row, bool continuesRun) {
        pushPoint(slot.data, continuesRun ? CAIRO_PATH_LINE_TO : CAIRO_PATH_MOVE_TO, column, row);
    });
    // Set last, so that a failed allocation leaves the slot unbuilt. A glyph without strokes still
    // counts as built and is not parsed again.
    slot.built = true;
}

} // namespace

UiSize overlayUiSize(int clientWidth, int clientHeight)
{
    // The default size avoids dividing by zero below.
    if (clientWidth <= 0 || clientHeight <= 0)
        return {};
    const float w = static_cast<float>(clientWidth), h = static_cast<float>(clientHeight);
    // 1920 x 1080 gives 1440 x 810; a square 1000 x 1000 window would get only 810, so it is
    // raised to 1160 x 1160. The aspect ratio is kept either way.
    const float uiWidth = std::max(810.0f * w / h, 1160.0f);
    return {uiWidth, uiWidth * h / w};
}

void Overlay::resize(int clientWidth, int clientHeight)
{
    // Only bitmaps are dropped: the glyph and icon paths are in their own units and do not depend
    // on the client size.
    for (SurfaceRef& bitmap : cardBitmaps)
        bitmap.reset();
    for (SurfaceRef& bitmap : artwork)
        bitmap.reset();
    // With the old context gone first, a failure below leaves none behind and beginDraw throws
    // instead of drawing on a stale target.
    target.cairo.reset();
    target.surface.reset();
    const UiSize ui = overlayUiSize(clientWidth, clientHeight);
    target.uiWidth = ui.width;
    target.uiHeight = ui.height;
    target.pixelWidth = std::max(clientWidth, 0);
    target.pixelHeight = std::max(clientHeight, 0);
    SurfaceRef surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, target.pixelWidth, target.pixelHeight));
    // Cairo returns an object in an error state rather than null, so the status has to be tested.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(formatFailure("UI", failureCode));
    ContextRef cairo(cairo_create(surface.get()));
    if (cairo_status(cairo.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(formatFailure("UI", failureCode));
    target.surface = std::move(surface);
    target.cairo = std::move(cairo);
    target.dirty = false;
}

void Overlay::beginDraw()
{
    cairo_t* cr = target.cairo.get();
    if (cr == nullptr)
        throw std::runtime_error(formatFailure("UI", failureCode));
    // The context outlives the frame; without this reset each frame's scale would multiply the
    // last one.
    cairo_identity_matrix(cr);
    cairo_save(cr);
    // SOURCE replaces the pixels, where the default operator would blend a transparent colour and
    // change nothing. The save and restore keep it from reaching later drawing.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    // One factor serves both axes because overlayUiSize keeps the aspect ratio: 1920 pixels over
    // 1440 units is 1.333.
    const double scale = target.pixelWidth / static_cast<double>(target.uiWidth);
    cairo_scale(cr, scale, scale);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 10.0);
    target.dirty = true;
}

void Overlay::endDraw()
{
    cairo_t* cr = target.cairo.get();
    if (cr == nullptr)
        throw std::runtime_error(formatFailure("End UI", failureCode));
    cairo_surface_flush(target.surface.get());
    // An error in any earlier call on the context sticks, so one check here covers the whole
    // frame.
    const cairo_status_t status = cairo_status(cr);
    if (status != CAIRO_STATUS_SUCCESS) {
        // A Cairo context stays failed; start the next frame on a fresh one.
        target.cairo.reset(cairo_create(target.surface.get()));
        throw std::runtime_error(formatFailure("End UI", static_cast<std::uint32_t>(status)));
    }
}

const SolidBrush& Overlay::solidBrush(std::uint32_t colour, float opacity)
{
    target.brush.red = static_cast<float>((colour >> 16) & 0xFFu) / 255.0f;
    target.brush.green = static_cast<float>((colour >> 8) & 0xFFu) / 255.0f;
    target.brush.blue = static_cast<float>(colour & 0xFFu) / 255.0f;
    // Written so that NaN fails both comparisons and becomes 0.
    target.brush.alpha = opacity > 1.0f ? 1.0f : opacity > 0.0f ? opacity : 0.0f;
    return target.brush;
}

int hitTestRegions(const std::vector<HitRegion>& regions, float x, float y, int none)
{
    // Searches backwards so that a later region wins where two overlap. Left and top edges are
    // inside, right and bottom outside, so adjoining regions never share a point.
    for (auto it = regions.rbegin(); it != regions.rend(); ++it)
        if (it->x <= x && x < it->x + it->width && it->y <= y && y < it->y + it->height)
            return it->id;
    return none;
}

int Overlay::hitTest(float x, float y) const { return hitTestRegions(hitRegions, x, y, -1); }

void applyBrush(cairo_t* cairo, const SolidBrush& brush)
{
    cairo_set_source_rgba(cairo, brush.red, brush.green, brush.blue, brush.alpha);
}

void appendPath(cairo_t* cairo, const PathData& path)
{
    if (path.data.empty())
        return;
    // A borrowed view without a copy; Cairo only reads the data, which makes the const_cast
    // acceptable. The count is in array elements, headers included.
    cairo_path_t view{CAIRO_STATUS_SUCCESS, const_cast<cairo_path_data_t*>(path.data.data()),
                      static_cast<int>(path.data.size())};
    cairo_append_path(cairo, &view);
}

void strokeGlyph(GlyphSlots& glyphs, cairo_t* cairo, const SolidBrush& brush, int code, float x, float y, float width,
                 float height, float strokeWidth)
{
    // Bytes from signed chars arrive negative: test the low byte, never index with it unchecked.
    const unsigned index = static_cast<unsigned>(code) & 0xFFu;
    // The bit 7 test keeps the index within the 128 slots. The height is a divisor below, and a
    // zero width would give a transform that cannot be inverted, which puts the context in an
    // error state.
    if ((index & 0x80u) != 0 || index == ' ' || !(height >= 0.1f) || width == 0.0f)
        return;
    PathData& slot = glyphs[index];
    if (!slot.built) {
        try {
            buildGlyphPath(slot, glyphStrokes(static_cast<int>(index)));
        } catch (const std::bad_alloc&) {
            slot = PathData{}; // retried on the next call
            return;
        }
    }
    if (slot.data.empty())
        return;
    cairo_save(cairo);
    cairo_translate(cairo, x, y);
    // Maps the 8 x 10 glyph grid onto the cell.
    cairo_scale(cairo, width / 8.0, height / 10.0);
    cairo_new_path(cairo);
    appendPath(cairo, slot);
    applyBrush(cairo, brush);
    // The pen is scaled with the grid, so this cancels the vertical factor: a stroke of 2 at
    // height 20 becomes 1 grid unit, drawn 2 units thick on horizontal lines.
    cairo_set_line_width(cairo, strokeWidth * 10.0 / height);
    cairo_stroke(cairo);
    cairo_restore(cairo);
}

void drawGlyphRun(GlyphSlots& glyphs, cairo_t* cairo, const SolidBrush& brush, std::u16string_view text, float anchorX,
                  float centreY, float size, int align, float width, float strokeFactor, bool monospace, float advance,
                  float spacing)
{
    layoutGlyphRun(text, anchorX, centreY, size, align, width, strokeFactor, monospace, advance, spacing,
                   [&](const GlyphCell& cell) {
                       strokeGlyph(glyphs, cairo, brush, cell.code, cell.x, cell.y, cell.width, cell.height,
                                   cell.strokeWidth);
                   });
}

void Overlay::drawSpacedText(std::string text, OverlayRect box, float maxSize, std::uint32_t colour, int align,
                             float spacing, float opacity)
{
    cairo_t* cr = target.cairo.get();
    // Four letters at spacing 0.81 span 4 * 1.629 - 0.81 = 5.706 sizes; a box 412 wide would allow
    // 72, so a maxSize of 33 decides.
    layoutSpacedText(text, box, maxSize, align, spacing, [&](const GlyphCell& cell) {
        const SolidBrush& brush = solidBrush(colour, opacity);
        strokeGlyph(glyphs, cr, brush, cell.code, cell.x, cell.y, cell.width, cell.height, cell.strokeWidth);
    });
}

void Overlay::drawText(std::string text, OverlayRect box, int fontSize, std::uint32_t colour, int weight, int align,
                       float opacity, bool monospace)
{
    // The tighter limit wins: font size 15 in a box 27 high gives min(21.06, 10.65) = 10.65.
    const float size = std::min(box.height * 0.78f, static_cast<float>(fontSize) * 0.71f);
    // Weight has just two looks: 530 draws plain strokes, 600 and above strokes 8% thicker.
    const float strokeFactor = weight < 600 ? 1.0f : 1.08f;
    const std::u16string wide = utf8ToUtf16(text);
    const SolidBrush& brush = solidBrush(colour, opacity);
    // Align 0, 1 or 2 puts the anchor at the box's left edge, centre or right edge, and
    // layoutGlyphRun shifts the text back by the same share of its width.
    drawGlyphRun(glyphs, target.cairo.get(), brush, wide, box.x + box.width * 0.5f * static_cast<float>(align),
                 box.y + box.height * 0.5f, size, align, box.width, strokeFactor, monospace, 0.758f, 0.225f);
}

void Overlay::drawLine(float x0, float y0, float x1, float y1, std::uint32_t colour, float width, float opacity)
{
    cairo_t* cr = target.cairo.get();
    applyBrush(cr, solidBrush(colour, opacity));
    // Drops any path left on the context, which would otherwise be stroked along with this line.
    cairo_new_path(cr);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

} // namespace talq
