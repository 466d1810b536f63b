#pragma once
// Helpers of the overlay tests: an overlay at one pixel per unit and pixel reads.

#include "overlay/Overlay.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace talq {

// 1440 x 810 pixels: exactly one pixel per overlay unit.
inline void startTestFrame(Overlay& overlay)
{
    overlay.resize(1440, 810);
    overlay.beginDraw();
}

struct Pixel {
    std::uint8_t b = 0, g = 0, r = 0, a = 0; // premultiplied, memory order of the surface
    bool operator==(const Pixel&) const = default;
};

inline Pixel pixelAt(Overlay& overlay, int x, int y)
{
    cairo_surface_flush(overlay.target.surface.get());
    const unsigned char* data = cairo_image_surface_get_data(overlay.target.surface.get());
    const int stride = cairo_image_surface_get_stride(overlay.target.surface.get());
    const unsigned char* p = data + y * stride + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

inline std::vector<std::uint8_t> snapshot(Overlay& overlay)
{
    cairo_surface_flush(overlay.target.surface.get());
    const unsigned char* data = cairo_image_surface_get_data(overlay.target.surface.get());
    const int stride = cairo_image_surface_get_stride(overlay.target.surface.get());
    return std::vector<std::uint8_t>(data, data + static_cast<std::size_t>(stride) * overlay.target.pixelHeight);
}

// The ControlIds of the frame's regions, in the order they were appended.
inline std::vector<int> regionIds(const Overlay& overlay)
{
    std::vector<int> ids;
    for (const HitRegion& region : overlay.hitRegions)
        ids.push_back(region.id);
    return ids;
}

// The first region with the id, or nullptr.
inline const HitRegion* findRegion(const Overlay& overlay, int id)
{
    for (const HitRegion& region : overlay.hitRegions)
        if (region.id == id)
            return &region;
    return nullptr;
}

// Writes the frame over a slate background as name.png into the folder named by
// TALQ_PANEL_CAPTURES, when that is set.
inline void savePanelCapture(Overlay& overlay, const std::string& name)
{
    const char* dir = std::getenv("TALQ_PANEL_CAPTURES");
    if (dir == nullptr)
        return;
    cairo_surface_t* flat =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, overlay.target.pixelWidth, overlay.target.pixelHeight);
    cairo_t* cr = cairo_create(flat);
    cairo_set_source_rgb(cr, 0.23, 0.29, 0.35);
    cairo_paint(cr);
    cairo_set_source_surface(cr, overlay.target.surface.get(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(flat, (std::string(dir) + "/" + name + ".png").c_str());
    cairo_surface_destroy(flat);
}

// Pixels of the box (whole pixels, one per unit) that differ between two frames of one size.
inline int differingPixels(Overlay& a, Overlay& b, int x0, int y0, int width, int height)
{
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y0 + height, a.target.pixelHeight); ++y)
        for (int x = std::max(x0, 0); x < std::min(x0 + width, a.target.pixelWidth); ++x)
            n += pixelAt(a, x, y) == pixelAt(b, x, y) ? 0 : 1;
    return n;
}

// Which of the candidates the frame shows in the box (overlay units), each drawn as
// drawSpacedText draws it: the one whose drawing over a copy of the frame changes the fewest
// pixels of the box. A text drawn over itself changes only its antialiased edges.
inline std::string shownText(Overlay& frame, OverlayRect box, const std::vector<std::string>& candidates, float maxSize,
                             std::uint32_t colour, int align, float spacing)
{
    cairo_surface_flush(frame.target.surface.get());
    const float scale = static_cast<float>(frame.target.pixelWidth) / frame.target.uiWidth;
    const int x0 = std::max(static_cast<int>(box.x * scale) - 2, 0);
    const int y0 = std::max(static_cast<int>(box.y * scale) - 2, 0);
    const int x1 = std::min(static_cast<int>((box.x + box.width) * scale) + 2, frame.target.pixelWidth);
    const int y1 = std::min(static_cast<int>((box.y + box.height) * scale) + 2, frame.target.pixelHeight);
    Overlay copy;
    copy.resize(frame.target.pixelWidth, frame.target.pixelHeight);
    std::string best;
    int fewest = -1;
    for (const std::string& text : candidates) {
        copy.beginDraw();
        cairo_t* cr = copy.target.cairo.get();
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, frame.target.surface.get(), 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        copy.drawSpacedText(text, box, maxSize, colour, align, spacing, 1.0f);
        int changed = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Pixel a = pixelAt(frame, x, y);
                const Pixel b = pixelAt(copy, x, y);
                changed += std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) > 48 ? 1 : 0;
            }
        if (fewest < 0 || changed < fewest) {
            fewest = changed;
            best = text;
        }
    }
    return best;
}

// Pixels with any coverage.
inline int coveredPixels(Overlay& overlay)
{
    int n = 0;
    for (int y = 0; y < overlay.target.pixelHeight; ++y)
        for (int x = 0; x < overlay.target.pixelWidth; ++x)
            n += pixelAt(overlay, x, y).a != 0;
    return n;
}

} // namespace talq
