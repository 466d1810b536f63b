/*
 * Decodes PNG and JPEG bytes into tightly packed 8-bit RGBA, adds mip levels, and writes BGRA
 * pixels out as PNG. decodeImage picks the decoder from the leading bytes, and decodeTexture
 * follows it with addMipLevels. Both libraries report errors by longjmp; each decoder catches that
 * at its own setjmp, frees the library state and only then throws, so no C++ exception passes
 * through library frames. With atlasCheck set, an image that is not 1024 x 1024 is refused before
 * its pixels are decoded.
 */
#include "graphics/Images.h"

#include "geometry/Format.h"

#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace talq {
namespace {

constexpr std::uint32_t unknownFormat = 0x88982F50u; // no decoder for the bytes
constexpr std::uint32_t badImage = 0x88982F60u;      // the decoder refused the bytes
constexpr std::uint32_t pathNotFound = 0x80070003u;
constexpr std::uint32_t writeFault = 0x8007001Du;
constexpr std::uint32_t badSize = 0x80070057u;

[[noreturn]] void failWith(std::uint32_t code) { throw std::runtime_error(formatFailure("D3D", code)); }

[[noreturn]] void atlasSizeWrong() { throw std::runtime_error("Invalid Construct - atlas size"); }

// Decoders run with longjmp error exits; nothing with a destructor may live between setjmp
// and the library calls, so pixel buffers are sized before the jump point is armed.

struct PngReader {
    // The bytes are borrowed and must outlive the decoding. offset never passes their end, which
    // keeps the subtraction in pngRead from wrapping.
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
};

void pngRead(png_structp png, png_bytep out, png_size_t count)
{
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    // With 10 bytes and offset 8, a request for 3 exceeds the 2 left. png_error does not return,
    // so the copy below runs only when enough bytes remain.
    if (count > reader->bytes.size() - reader->offset)
        png_error(png, "truncated");
    std::memcpy(out, reader->bytes.data() + reader->offset, count);
    reader->offset += count;
}

// Replaces libpng's warning output with silence; errors still take the default path to the jump
// point.
void pngQuiet(png_structp, png_const_charp) {}

DecodedImage decodePng(std::span<const std::uint8_t> bytes, bool atlasCheck)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, pngQuiet);
    if (!png)
        failWith(badImage);
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        failWith(badImage);
    }
    PngReader reader{bytes, 0};
    DecodedImage image;
    std::vector<png_bytep> rows;
    // 0 while reading the header, 1 for a wrong atlas size, 2 for a decoder failure.
    volatile int outcome = 2;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (outcome == 1)
            atlasSizeWrong();
        failWith(badImage);
    }
    png_set_read_fn(png, &reader, pngRead);
    // Larger dimensions make png_read_info fail, before any pixel memory is sized from the header.
    png_set_user_limits(png, 16384, 16384);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    if (atlasCheck && (width != 1024 || height != 1024)) {
        outcome = 1;
        png_error(png, "atlas size");
    }
    // The transforms below bring every PNG colour type to four 8-bit channels: 16-bit samples are
    // cut to 8, palettes and greys become RGB, and tRNS transparency becomes alpha.
    int colourType = png_get_color_type(png, info);
    if (png_get_bit_depth(png, info) == 16)
        png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    // Images still without alpha get an opaque 255 as their fourth byte.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Applies the transforms to the info structure, so it must follow them and precede the row
    // size check.
    png_read_update_info(png, info);
    // The row pointers below are spaced width * 4 bytes apart. Any other row size would make
    // libpng write across row boundaries.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4)
        png_error(png, "layout");
    image.width = width;
    image.height = height;
    image.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = image.rgba.data() + static_cast<std::size_t>(y) * width * 4;
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so a file cut off after its pixel data is refused too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

// manager must stay the first member: libjpeg knows only its address, and jpegFail casts that back
// to the whole structure to reach jump.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg's own handler ends the process; this one returns to the decoder's jump point.
void jpegFail(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    std::longjmp(errors->jump, 1);
}

// Drops warnings and trace messages. Damage that libjpeg only warns about therefore still yields
// an image.
void jpegQuiet(j_common_ptr, int) {}

DecodedImage decodeJpeg(std::span<const std::uint8_t> bytes, bool atlasCheck)
{
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    // The handlers are installed before jpeg_create_decompress, since that call can already report
    // an error.
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFail;
    errors.manager.emit_message = jpegQuiet;
    DecodedImage image;
    std::vector<std::uint8_t> cmykRow;
    volatile int outcome = 2;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        if (outcome == 1)
            atlasSizeWrong();
        failWith(badImage);
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (atlasCheck && (info.image_width != 1024 || info.image_height != 1024)) {
        outcome = 1;
        // Jumps to the setjmp above to share its cleanup; outcome then selects the atlas message.
        std::longjmp(errors.jump, 1);
    }
    bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // libjpeg does not convert CMYK to RGB, so those images are read as CMYK and converted below.
    // Others are written directly as RGBA with opaque alpha.
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    image.width = info.output_width;
    image.height = info.output_height;
    image.rgba.assign(static_cast<std::size_t>(image.width) * image.height * 4, 0);
    cmykRow.resize(static_cast<std::size_t>(image.width) * 4);
    while (info.output_scanline < info.output_height) {
        std::uint8_t* row = image.rgba.data() + static_cast<std::size_t>(info.output_scanline) * image.width * 4;
        JSAMPROW target = cmyk ? cmykRow.data() : row;
        // Advances output_scanline, which both ends the loop and selects the next destination row.
        jpeg_read_scanlines(&info, &target, 1);
        if (cmyk) {
            // Adobe writes CMYK inverted: each stored value is 255 - ink.
            for (std::uint32_t x = 0; x < image.width; ++x) {
                // Stored values already count light instead of ink, so colour times black gives
                // RGB: 200 with k 128 becomes 200 * 128 / 255 = 100.
                unsigned k = cmykRow[x * 4 + 3];
                for (int c = 0; c < 3; ++c)
                    row[x * 4 + c] = static_cast<std::uint8_t>(cmykRow[x * 4 + c] * k / 255);
                row[x * 4 + 3] = 255;
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

} // namespace

// Goes by content, not by any file name. Input that is empty or too short for a signature fails as
// an unknown format.
DecodedImage decodeImage(std::span<const std::uint8_t> bytes, bool atlasCheck)
{
    static const std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), pngSignature, 8) == 0)
        return decodePng(bytes, atlasCheck);
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return decodeJpeg(bytes, atlasCheck);
    failWith(unknownFormat);
}

namespace {

// A power of two has a single bit set: 8 & 7 is 0, while 6 & 5 is 4. Zero would pass the bit test
// and is excluded first.
bool powerOfTwo(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// One level from the one above it (width x height, both powers of two).
void halveLevel(const std::uint8_t* above, std::uint32_t width, std::uint32_t height, std::uint8_t* level)
{
    const std::uint32_t levelWidth = std::max(1u, width / 2);
    const std::uint32_t levelHeight = std::max(1u, height / 2);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    // With a width of 1 the step is 0, so the texel is paired with itself and no read leaves the
    // row; down does the same for a height of 1.
    const std::size_t across = width > 1 ? 4 : 0;       // the right texel of a pair
    const std::size_t down = height > 1 ? rowBytes : 0; // the lower row of a pair
    for (std::uint32_t y = 0; y < levelHeight; ++y) {
        const std::uint8_t* upper = above + (height > 1 ? 2 * static_cast<std::size_t>(y) : 0) * rowBytes;
        const std::uint8_t* lower = upper + down;
        std::uint8_t* out = level + static_cast<std::size_t>(y) * levelWidth * 4;
        for (std::uint32_t x = 0; x < levelWidth; ++x) {
            const std::size_t left = 2 * across * x;
            for (std::size_t c = 0; c < 4; ++c) {
                // Averages each pair and then the two results, rounding halves up every time.
                // Texels 0, 1 over 0, 0 give top 1 and bottom 0, and finally 1, where a plain
                // average of the four would give 0.
                const unsigned top = (upper[left + c] + upper[left + across + c] + 1u) >> 1;
                const unsigned bottom = (lower[left + c] + lower[left + across + c] + 1u) >> 1;
                out[4 * x + c] = static_cast<std::uint8_t>((top + bottom + 1u) >> 1);
            }
        }
    }
}

} // namespace

// Fills mipLevels with every level below the full image, largest first and without gaps, down to 1
// x 1. Images whose sides are not powers of two, or whose buffer has the wrong size, are left
// unchanged.
void addMipLevels(DecodedImage& image)
{
    if (!powerOfTwo(image.width) || !powerOfTwo(image.height) ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        return;
    // The total is computed first so the buffer is sized once and the level pointers stay valid. A
    // 4 x 2 image needs 2 x 1 and 1 x 1, or 8 + 4 = 12 bytes.
    std::size_t bytes = 0;
    for (std::uint32_t w = image.width, h = image.height; w > 1 || h > 1;) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        bytes += static_cast<std::size_t>(w) * h * 4;
    }
    image.mipLevels.resize(bytes);
    const std::uint8_t* above = image.rgba.data();
    std::uint8_t* level = image.mipLevels.data();
    for (std::uint32_t w = image.width, h = image.height; w > 1 || h > 1;) {
        halveLevel(above, w, h, level);
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        // w and h now describe the level just written. It becomes the source of the next one,
        // which starts right behind it.
        above = level;
        level += static_cast<std::size_t>(w) * h * 4;
    }
}

DecodedImage decodeTexture(std::span<const std::uint8_t> bytes, bool atlasCheck)
{
    DecodedImage image = decodeImage(bytes, atlasCheck);
    addMipLevels(image);
    return image;
}

// Writes tightly packed BGRA rows, top row first, as an 8-bit RGBA PNG, replacing an existing
// file. Empty dimensions or a buffer of another size are refused before the file is opened.
void writePng(const std::filesystem::path& path, const std::vector<std::uint8_t>& bgra, std::uint32_t width,
              std::uint32_t height, int compressionLevel)
{
    if (width == 0 || height == 0 || bgra.size() != static_cast<std::size_t>(width) * height * 4)
        failWith(badSize);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        failWith(pathNotFound);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, pngQuiet);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        failWith(writeFault);
    }
    // Built before setjmp so that no allocation happens between the jump point and the library
    // calls. The cast only satisfies libpng's signature; it does not modify the rows.
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(bgra.data() + static_cast<std::size_t>(y) * width * 4);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        failWith(writeFault);
    }
    png_init_io(png, file);
    // Out-of-range levels are clamped: 12 becomes 9 and -1 becomes 0.
    png_set_compression_level(png, std::clamp(compressionLevel, 0, 9));
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Swaps blue and red as rows are written, so the caller's buffer keeps its BGRA order.
    png_set_bgr(png);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only here, so a failed close counts as a failed write.
    if (std::fclose(file) != 0)
        failWith(writeFault);
}

} // namespace talq
