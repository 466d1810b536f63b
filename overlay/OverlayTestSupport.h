#pragma once
// Helpers of the overlay tests: an overlay at one pixel per unit and pixel reads.

#include "overlay/Overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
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

// Which of the candidates the frame shows in the box (overlay units), each drawn in `colour` as
// drawSpacedText draws it: the one whose coverage is nearest to the frame's. The frame's coverage
// of a pixel is how far it lies from the box's background (its most common pixel) toward the
// text colour.
inline std::string shownText(Overlay& frame, OverlayRect box, const std::vector<std::string>& candidates, float maxSize,
                             std::uint32_t colour, int align, float spacing)
{
    const float scale = static_cast<float>(frame.target.pixelWidth) / frame.target.uiWidth;
    const int x0 = std::max(static_cast<int>(box.x * scale) - 2, 0);
    const int y0 = std::max(static_cast<int>(box.y * scale) - 2, 0);
    const int x1 = std::min(static_cast<int>((box.x + box.width) * scale) + 2, frame.target.pixelWidth);
    const int y1 = std::min(static_cast<int>((box.y + box.height) * scale) + 2, frame.target.pixelHeight);
    const auto pixelsOf = [&](Overlay& overlay) {
        std::vector<Pixel> pixels;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                pixels.push_back(pixelAt(overlay, x, y));
        return pixels;
    };
    const std::vector<Pixel> shown = pixelsOf(frame);
    std::map<std::uint32_t, int> counts;
    Pixel background;
    int most = 0;
    for (const Pixel& p : shown) {
        const std::uint32_t key =
            static_cast<std::uint32_t>(p.b) | p.g << 8 | p.r << 16 | static_cast<std::uint32_t>(p.a) << 24;
        if (++counts[key] > most) {
            most = counts[key];
            background = p;
        }
    }
    const float text[4] = {static_cast<float>(colour & 0xFF), static_cast<float>(colour >> 8 & 0xFF),
                           static_cast<float>(colour >> 16 & 0xFF), 255.0f};
    const float base[4] = {static_cast<float>(background.b), static_cast<float>(background.g),
                           static_cast<float>(background.r), static_cast<float>(background.a)};
    float length = 0.0f;
    for (int c = 0; c < 4; ++c)
        length += (text[c] - base[c]) * (text[c] - base[c]);
    std::vector<float> coverage;
    for (const Pixel& p : shown) {
        const float value[4] = {static_cast<float>(p.b), static_cast<float>(p.g), static_cast<float>(p.r),
                                static_cast<float>(p.a)};
        float along = 0.0f;
        for (int c = 0; c < 4; ++c)
            along += (value[c] - base[c]) * (text[c] - base[c]);
        coverage.push_back(std::clamp(along / length, 0.0f, 1.0f));
    }
    Overlay ink;
    ink.resize(frame.target.pixelWidth, frame.target.pixelHeight);
    std::string best;
    float nearest = -1.0f;
    for (const std::string& candidate : candidates) {
        ink.beginDraw();
        ink.drawSpacedText(candidate, box, maxSize, colour, align, spacing, 1.0f);
        const std::vector<Pixel> drawn = pixelsOf(ink);
        float difference = 0.0f;
        for (std::size_t i = 0; i < drawn.size(); ++i)
            difference += std::fabs(coverage[i] - static_cast<float>(drawn[i].a) / 255.0f);
        if (nearest < 0.0f || difference < nearest) {
            nearest = difference;
            best = candidate;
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
