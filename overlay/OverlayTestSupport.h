#pragma once
// Helpers of the overlay tests: an overlay at one pixel per unit and pixel reads.

#include "overlay/Overlay.h"

#include <cstdint>
#include <cstring>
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
