/*
 * Encodes a caller's pixel buffer through libpng, row by row, and reports any failure as false.
 */
#pragma once
// Writes 8-bit RGBA pixels (top row first, no padding) as a PNG file: the build-time generators'
// one PNG writer.

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace talq {

// The buffer must hold at least width * height * 4 bytes; its size is not checked here.
inline bool writeRgbaPng(const char* path, int width, int height, const std::vector<std::uint8_t>& rgba)
{
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error in any libpng call below jumps back here, where the encoder and the file are
    // released.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png,
                      const_cast<png_bytep>(&rgba[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // A failed close counts as a failed write, since buffered bytes may only reach the disk then.
    return std::fclose(file) == 0;
}

} // namespace talq
