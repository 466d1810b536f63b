/*
 * Turns PNG bytes in memory into 8-bit RGBA pixels and writes such pixels to a PNG file. An error
 * inside libpng leaves it as a C++ exception from onPngError, so both functions free their libpng
 * structs on that path too: decodePng then rethrows, writePng reports false. Decoding pulls its
 * input through readFromSpan, which moves a ReadSource along the caller's bytes.
 */
#include "platform/Image.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace talq {
namespace {

// Refers to the caller's bytes without owning them. offset never passes bytes.size(), so the
// subtraction in readFromSpan cannot wrap.
struct ReadSource {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
};

void readFromSpan(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<ReadSource*>(png_get_io_ptr(png));
    // With 100 bytes and offset 90, a request for 20 exceeds the 10 left and is refused before
    // anything is copied.
    if (count > source->bytes.size() - source->offset)
        png_error(png, "truncated");
    std::memcpy(out, source->bytes.data() + source->offset, count);
    source->offset += count;
}

// libpng must not get control back from its error handler, hence the throw.
[[noreturn]] void onPngError(png_structp, png_const_charp) { throw std::runtime_error("Invalid PNG image"); }
void onPngWarning(png_structp, png_const_charp) {}

} // namespace

Image decodePng(std::span<const std::uint8_t> bytes)
{
    // The length test comes first because png_sig_cmp reads 8 bytes.
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
        throw std::runtime_error("Invalid PNG image");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (!png)
        throw std::runtime_error("Invalid PNG image");
    png_infop info = png_create_info_struct(png);
    Image image;
    try {
        if (!info)
            throw std::runtime_error("Invalid PNG image");
        ReadSource source{bytes, 0};
        png_set_read_fn(png, &source, readFromSpan);
        png_read_info(png, info);
        // Palettes and low-bit greys are expanded, 16-bit samples cut to 8 and opaque alpha added
        // where there is none: an 8-bit grey of 50 becomes 50, 50, 50, 255.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        image.width = png_get_image_width(png, info);
        image.height = png_get_image_height(png, info);
        // Checked before allocating: the largest accepted image takes 16384 * 16384 * 4 bytes,
        // which is 1 GiB.
        if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384)
            throw std::runtime_error("Invalid PNG image");
        image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
        std::vector<png_bytep> rows(image.height);
        for (std::uint32_t y = 0; y < image.height; ++y)
            rows[y] = image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

bool writePng(const std::string& path, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (ok) {
        try {
            png_init_io(png, file);
            png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            for (std::uint32_t y = 0; y < height; ++y)
                png_write_row(png, const_cast<png_bytep>(rgba + static_cast<std::size_t>(y) * width * 4));
            png_write_end(png, nullptr);
        } catch (const std::exception&) {
            ok = false;
        }
    }
    png_destroy_write_struct(&png, &info);
    // fclose runs first so the file is closed even after a failure, and its result counts because
    // buffered data may fail to reach the disk only then.
    return std::fclose(file) == 0 && ok;
}

} // namespace talq
