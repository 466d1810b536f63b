// The material atlas "surface.jpg": a 1024 x 1024 detail texture around mid grey. The top-left
// quarter carries the floor pattern, the bottom-right quarter the wall pattern; The Schematic
// uses the whole picture as one tile. Written by libjpeg with fixed settings.
#include "tools/content/Content.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

// Unsigned arithmetic wraps by definition, so a negative lattice coordinate is as valid as a
// positive one and the same x, y and seed give the same bits on every platform.
std::uint32_t hash2(std::int32_t x, std::int32_t y, std::uint32_t seed)
{
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

double hashUnit(std::int32_t x, std::int32_t y, std::uint32_t seed)
{
    // Dropping 8 bits leaves a 24-bit integer, and dividing by 2^24 gives a value from 0 up to but
    // not including 1, with no rounding in a double.
    return static_cast<double>(hash2(x, y, seed) >> 8) * (1.0 / 16777216.0);
}

// Smooth value noise with the cell size in pixels.
double valueNoise(double x, double y, double cell, std::uint32_t seed)
{
    double gx = x / cell;
    double gy = y / cell;
    // floor rather than a plain cast: the needle pattern passes negative coordinates, and
    // truncation towards zero would put them in the wrong cell with a negative fraction.
    double fx = std::floor(gx);
    double fy = std::floor(gy);
    auto ix = static_cast<std::int32_t>(fx);
    auto iy = static_cast<std::int32_t>(fy);
    double tx = gx - fx;
    double ty = gy - fy;
    // The curve has zero slope at 0 and 1, so neighbouring cells join without a crease; a fraction
    // of 0.25 becomes 0.15625.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    double a = hashUnit(ix, iy, seed);
    double b = hashUnit(ix + 1, iy, seed);
    double c = hashUnit(ix, iy + 1, seed);
    double d = hashUnit(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

double fractal(double x, double y, double cell, std::uint32_t seed)
{
    double sum = 0;
    double weight = 0.5;
    for (int octave = 0; octave < 4; ++octave) {
        // Each octave halves the cell and the weight. The seed step of 17 gives it its own lattice
        // values, so the layers do not repeat one another where their grid points meet.
        sum += weight * valueNoise(x, y, cell, seed + static_cast<std::uint32_t>(octave) * 17u);
        cell *= 0.5;
        weight *= 0.5;
    }
    // The weights 0.5, 0.25, 0.125 and 0.0625 add up to 0.9375, so the division brings the sum
    // back to the 0..1 range.
    return sum / 0.9375;
}

// Pattern values in 0..1 around 0.5 for a point of a 512-pixel quarter.
double floorValue(int pattern, double x, double y, std::uint32_t seed)
{
    double grain = fractal(x, y, 64, seed) - 0.5;
    switch (pattern) {
    case 1: { // planks
        double row = std::floor(y / 64);
        double offset = hashUnit(0, static_cast<std::int32_t>(row), seed) * 256;
        // Each 64-pixel row gets its own shift, which staggers the plank ends. fmod keeps the sign
        // of its argument, so x must not be negative here.
        double u = std::fmod(x + offset, 256.0);
        double seam = (std::fmod(y, 64.0) < 3 || u < 3) ? -0.22 : 0.0;
        // Scaling x down and y up stretches the 24-unit noise cell to 160 pixels along the plank
        // and 12 across it.
        double streak = valueNoise(x * 0.15, y * 2.0, 24, seed + 5) - 0.5;
        return 0.5 + seam + 0.25 * streak + 0.15 * grain;
    }
    case 2: { // fine grid
        bool line = std::fmod(x, 64.0) < 2 || std::fmod(y, 64.0) < 2;
        return 0.5 + (line ? 0.2 : 0.0) + 0.12 * grain;
    }
    case 3: { // flagstones
        double cell = 128;
        double cx = std::floor(x / cell);
        double cy = std::floor(y / cell);
        // The hash takes the stone's indices, not the pixel's, so a whole 128-pixel stone shares
        // one tone.
        double tone = hashUnit(static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy), seed) - 0.5;
        bool joint = std::fmod(x, cell) < 4 || std::fmod(y, cell) < 4;
        return 0.5 + (joint ? -0.25 : 0.16 * tone) + 0.2 * grain;
    }
    case 4: { // marble veins
        double vein = std::fabs(detSin((x + y) * 0.012 + 6.0 * fractal(x, y, 128, seed)));
        double t = 1.0 - vein;
        // The sixth power keeps the dark vein narrow: t = 1 takes off the full 0.22, while t = 0.5
        // takes off only 0.22 / 64.
        double t3 = t * t * t;
        return 0.56 - 0.22 * t3 * t3 + 0.08 * grain;
    }
    case 5: { // forest floor: moss in soft patches, needle litter, a few dark leaves; no lines
        double moss = fractal(x * 0.7, y * 0.7, 160, seed + 11) - 0.5;
        double needles = valueNoise(x * 3.0 + y * 1.3, y * 0.4 - x * 0.9, 12, seed + 13) - 0.5;
        double leaf = hashUnit(static_cast<std::int32_t>(x / 9), static_cast<std::int32_t>(y / 7), seed + 17);
        return 0.5 + 0.3 * moss + 0.12 * needles + 0.12 * grain - (leaf > 0.93 ? 0.12 : 0.0);
    }
    default: { // square tiles
        bool joint = std::fmod(x, 128.0) < 3 || std::fmod(y, 128.0) < 3;
        return 0.5 + (joint ? -0.2 : 0.0) + 0.14 * grain;
    }
    }
}

double wallValue(int pattern, double x, double y, std::uint32_t seed)
{
    double grain = fractal(x, y, 48, seed + 99) - 0.5;
    switch (pattern) {
    case 1: { // bricks
        double row = std::floor(y / 32);
        // Odd rows move by half of the 64-pixel brick, so the upright joints of one row meet the
        // middle of the bricks in the next.
        double u = std::fmod(x + (static_cast<int>(row) % 2) * 32.0, 64.0);
        bool joint = std::fmod(y, 32.0) < 3 || u < 3;
        return 0.5 + (joint ? -0.23 : 0.0) + 0.18 * grain;
    }
    case 2: { // bark and grain
        double streak = valueNoise(x * 3.0, y * 0.2, 40, seed + 7) - 0.5;
        return 0.5 + 0.35 * streak + 0.12 * grain;
    }
    case 3: { // ribs
        double rib = 0.5 + 0.5 * detCos(x * contentPi / 32.0);
        return 0.42 + 0.18 * rib + 0.12 * grain;
    }
    default: { // panels with rivets
        bool seam = std::fmod(x, 256.0) < 3 || std::fmod(y, 128.0) < 3;
        double rx = std::fmod(x, 256.0) - 12;
        double ry = std::fmod(y, 128.0) - 12;
        bool rivet = rx * rx + ry * ry < 16;
        return 0.5 + (seam ? -0.2 : 0.0) + (rivet ? 0.2 : 0.0) + 0.1 * grain;
    }
    }
}

// encodeJpeg points the compressor at this manager, so it must live until the compressor has been
// destroyed.
struct ThrowingErrors {
    jpeg_error_mgr manager{};
};

// libjpeg expects error_exit not to return. The throw leaves the encoder, and encodeJpeg cleans up
// before it passes the exception on.
[[noreturn]] void throwJpegError(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX] = {};
    (*info->err->format_message)(info, message);
    throw std::runtime_error(std::string("JPEG encoder: ") + message);
}

} // namespace

// The input holds width * height * 3 interleaved bytes without row padding; ycc says whether they
// are already YCbCr or still RGB.
std::vector<std::uint8_t> encodeJpeg(const std::uint8_t* pixels, int width, int height, bool ycc, int quality)
{
    // The plain C code paths of the library give the same bytes on every processor.
    setenv("JSIMD_FORCENONE", "1", 1);
    jpeg_compress_struct info{};
    ThrowingErrors errors;
    // The error manager goes in before jpeg_create_compress, which can itself report an error. The
    // default error_exit ends the process, so it is replaced right after jpeg_std_error has set
    // it.
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = throwJpegError;
    unsigned char* buffer = nullptr;
    unsigned long bufferSize = 0;
    std::vector<std::uint8_t> out;
    try {
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &buffer, &bufferSize);
        info.image_width = static_cast<JDIMENSION>(width);
        info.image_height = static_cast<JDIMENSION>(height);
        info.input_components = 3;
        info.in_color_space = ycc ? JCS_YCbCr : JCS_RGB;
        // The defaults depend on in_color_space, so that is set first; quality, DCT method and
        // Huffman choice come afterwards because this call would overwrite them.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, quality, TRUE);
        info.dct_method = JDCT_ISLOW;
        info.optimize_coding = FALSE;
        jpeg_start_compress(&info, TRUE);
        // jpeg_write_scanlines advances next_scanline, which ends the loop. At 1024 pixels a row
        // takes 3072 bytes, so row 2 starts at byte 6144.
        while (info.next_scanline < info.image_height) {
            auto row = const_cast<JSAMPROW>(
                &pixels[static_cast<std::size_t>(info.next_scanline) * static_cast<std::size_t>(width) * 3]);
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        // The destination sets buffer and bufferSize to the final data in jpeg_finish_compress, so
        // the copy has to come after it and before the free.
        out.assign(buffer, buffer + bufferSize);
    } catch (...) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        throw;
    }
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

std::vector<std::uint8_t> writeAtlasJpeg(const AtlasStyle& style)
{
    const int size = 1024;
    std::vector<std::uint8_t> ycc(static_cast<std::size_t>(size) * size * 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The top-right and bottom-left quarters keep this value and come out as flat grey:
            // 127.5 rounds to the even 128.
            double value = 0.5;
            if (style.floorPattern < 0) {
                // One tile over the whole picture: a drafting grid.
                bool major = (x % 128) < 3 || (y % 128) < 3;
                bool minor = (x % 32) < 1 || (y % 32) < 1;
                value = 0.5 + (major ? 0.24 : minor ? 0.1 : 0.0) + 0.1 * (fractal(x, y, 96, style.seed) - 0.5);
            } else if (x < 512 && y < 512) {
                value = floorValue(style.floorPattern, x, y, style.seed);
            } else if (x >= 512 && y >= 512) {
                value = wallValue(style.wallPattern, x - 512, y - 512, style.seed);
            }
            // Contrast scales the distance from mid grey, and 0.5 leaves it unchanged. With 0.45
            // the factor is 0.9, so 0.3 becomes 0.32.
            value = 0.5 + (value - 0.5) * (style.contrast * 2.0);
            auto luma = static_cast<int>(std::nearbyint(std::clamp(value, 0.0, 1.0) * 255.0));
            std::size_t at = (static_cast<std::size_t>(y) * size + static_cast<std::size_t>(x)) * 3;
            ycc[at] = static_cast<std::uint8_t>(luma);
            // 128 is the neutral chroma value, so the picture carries brightness only.
            ycc[at + 1] = 128;
            ycc[at + 2] = 128;
        }
    }

    std::vector<std::uint8_t> out = encodeJpeg(ycc.data(), size, size, true, 82);
    contentCheck(out.size() <= 1048576, "material atlas above 1 MiB");
    return out;
}

} // namespace talq
