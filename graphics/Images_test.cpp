/*
 * Round trips through writePng and decodeImage, and JPEGs made in memory by libjpeg, check pixel
 * order, size checks and failure texts. PNG cases write to the temporary folder, read the bytes
 * back and compare them with the BGRA source, so writer and reader are tested as a pair. JPEG
 * cases skip the disk and feed encodeJpeg's bytes straight to the decoder. Failure cases compare
 * the exception's text, which failureOf turns into a string.
 */
#include "graphics/Images.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace talq {
namespace {

// The upper half has red 230 and the lower half red 20, with green and blue fixed, so a decoded
// picture shows whether its rows come top first. The standard libjpeg error handler exits the
// process, so an encoding error here ends the test run.
std::vector<std::uint8_t> encodeJpeg(std::uint32_t width, std::uint32_t height)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(width * 3);
    while (info.next_scanline < height) {
        for (std::uint32_t x = 0; x < width; ++x) {
            row[x * 3] = info.next_scanline < height / 2 ? 230 : 20;
            row[x * 3 + 1] = 40;
            row[x * 3 + 2] = 90;
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    // jpeg_mem_dest sets buffer and size to their final values only in jpeg_finish_compress, so
    // the copy must come after it. The library allocates the buffer with malloc and leaves it to
    // the caller, hence the free.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the failure text, or an empty string when decoding succeeds. Only runtime_error is
// caught; another exception type would fail the test by itself.
std::string failureOf(const std::vector<std::uint8_t>& bytes, bool atlasCheck)
{
    try {
        decodeImage(bytes, atlasCheck);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(Images, PngRoundTripKeepsChannelsAndAlpha)
{
    // 3 x 2 BGRA: alpha 0 and 128 must survive.
    std::vector<std::uint8_t> bgra = {10, 20, 30, 0,   40, 50, 60, 128, 70, 80, 90, 255,
                                      1,  2,  3,  255, 4,  5,  6,  128, 7,  8,  9,  0};
    std::filesystem::path file = std::filesystem::temp_directory_path() / "talq-images-test.png";
    writePng(file, bgra, 3, 2);
    DecodedImage image = decodeImage(readFile(file), false);
    std::filesystem::remove(file);
    ASSERT_EQ(image.width, 3u);
    ASSERT_EQ(image.height, 2u);
    // BGRA goes in and RGBA comes out, so bytes 0 and 2 of a pixel trade places: the first pixel
    // 10, 20, 30, 0 must return as 30, 20, 10, 0.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(image.rgba[i * 4 + 0], bgra[i * 4 + 2]) << i; // R
        EXPECT_EQ(image.rgba[i * 4 + 1], bgra[i * 4 + 1]) << i;
        EXPECT_EQ(image.rgba[i * 4 + 2], bgra[i * 4 + 0]) << i; // B
        EXPECT_EQ(image.rgba[i * 4 + 3], bgra[i * 4 + 3]) << i;
    }
}

TEST(Images, EveryCompressionLevelWritesTheSamePixels)
{
    // A frame-like picture: smooth gradients with fine noise, so the levels really differ.
    const std::uint32_t w = 96;
    const std::uint32_t h = 64;
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(w) * h * 4);
    std::uint32_t seed = 7;
    for (std::size_t i = 0; i < bgra.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The gradient reaches at most 95 x 2 = 190 and the noise adds 0 to 7, so the sum stays
        // below 256 and never wraps. Alpha varies along with the colours.
        bgra[i] = static_cast<std::uint8_t>((i / 4 % w) * 2 + (seed >> 29));
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    std::vector<std::uintmax_t> sizes;
    // -3 and 42 lie outside zlib's levels and must still give a readable file with the same
    // pixels. The order matters: sizes[1] is the fast level and sizes[2] level 0.
    for (int level : {pngDefaultCompression, pngFastCompression, 0, 9, -3, 42}) {
        const std::filesystem::path file = folder / ("talq-level-" + std::to_string(level) + ".png");
        writePng(file, bgra, w, h, level);
        sizes.push_back(std::filesystem::file_size(file));
        DecodedImage image = decodeImage(readFile(file), false);
        std::filesystem::remove(file);
        ASSERT_EQ(image.width, w) << level;
        ASSERT_EQ(image.height, h) << level;
        for (std::size_t i = 0; i < bgra.size(); i += 4) {
            ASSERT_EQ(image.rgba[i], bgra[i + 2]) << level << " at " << i;
            ASSERT_EQ(image.rgba[i + 1], bgra[i + 1]) << level << " at " << i;
            ASSERT_EQ(image.rgba[i + 2], bgra[i]) << level << " at " << i;
            ASSERT_EQ(image.rgba[i + 3], bgra[i + 3]) << level << " at " << i;
        }
    }
    EXPECT_GT(sizes[2], sizes[1]); // level 0 stores, so the level really reaches zlib
}

TEST(Images, AtlasSizeIsCheckedFromTheHeader)
{
    std::vector<std::uint8_t> jpeg = encodeJpeg(1024, 512);
    EXPECT_EQ(failureOf(jpeg, true), "Invalid Construct - atlas size");
    DecodedImage image = decodeImage(jpeg, false);
    EXPECT_EQ(image.width, 1024u);
    EXPECT_EQ(image.height, 512u);
    EXPECT_NEAR(image.rgba[0], 230, 6); // top half first
    EXPECT_EQ(image.rgba[3], 255);
    // Index 511 x 1024 x 4 is the red byte that starts the last row, in the dark half. The
    // tolerance of 6 is there because JPEG is lossy.
    EXPECT_NEAR(image.rgba[(511u * 1024u) * 4u], 20, 6);
    EXPECT_EQ(decodeImage(encodeJpeg(1024, 1024), true).height, 1024u);
}

TEST(Images, BrokenImagesFailWithoutEndingTheProcess)
{
    std::vector<std::uint8_t> jpeg = encodeJpeg(64, 64);
    // Three bytes keep the JPEG start marker, so the data is taken for a JPEG and fails inside the
    // decoder. The PNG likewise has its full signature but a header chunk cut after one of its 13
    // bytes.
    std::vector<std::uint8_t> badJpeg(jpeg.begin(), jpeg.begin() + 3);
    badJpeg.insert(badJpeg.end(), 300, 0x5A);
    std::vector<std::uint8_t> badPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0,
                                        0,    0,   13,  'I', 'H',  'D',  'R',  1};
    std::vector<std::uint8_t> neither = {'G', 'I', 'F', '8', '9', 'a'};
    for (const auto& bytes : {badJpeg, badPng, neither, std::vector<std::uint8_t>{}}) {
        std::string text = failureOf(bytes, false);
        EXPECT_EQ(text.rfind("D3D failed (0x", 0), 0u) << text;
    }
}

TEST(Images, WritingIntoAMissingFolderFails)
{
    std::vector<std::uint8_t> bgra(4, 255);
    std::filesystem::path file = std::filesystem::temp_directory_path() / "talq-no-such-folder" / "x.png";
    try {
        writePng(file, bgra, 1, 1);
        FAIL() << "written";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("D3D"), std::string::npos);
    }
    // A 2 x 1 picture needs 8 bytes and bgra holds 4, so the call must throw rather than read past
    // the end.
    EXPECT_THROW(writePng(std::filesystem::temp_directory_path() / "talq-short.png", bgra, 2, 1), std::runtime_error);
}

} // namespace
} // namespace talq
