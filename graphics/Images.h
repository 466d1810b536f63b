#pragma once
// Images in memory to RGBA pixels, and BGRA pixels to PNG files. No GL.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace talq {

struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba; // width x height x 4, top row first
    // Mip levels 1 down to 1 x 1, one after another, each max(1, side / 2) of the one before;
    // empty until addMipLevels makes them.
    std::vector<std::uint8_t> mipLevels;
};

// Decodes a PNG or JPEG held in memory (grey, palette, 16-bit and CMYK become 8-bit RGBA; no
// gamma change). With atlasCheck a size other than 1024 x 1024 throws "Invalid Construct -
// atlas size", read from the header before any pixel is decoded. Other failures throw
// "D3D failed (0x%08x)".
DecodedImage decodeImage(std::span<const std::uint8_t> bytes, bool atlasCheck);

// Fills mipLevels when both sides are powers of two (nothing otherwise). Each texel averages
// its 2 x 2 block as the software rasteriser's mipmap generation does: each row's pair first,
// (a + b + 1) / 2 rounded down, then the two results alike; a side of 1 pairs a texel with
// itself. No GL, so it may run on the worker that decoded the image.
void addMipLevels(DecodedImage& image);

// decodeImage with its mip levels.
DecodedImage decodeTexture(std::span<const std::uint8_t> bytes, bool atlasCheck);

// zlib levels for writePng: the library default, and the fast level of frame captures (same
// pixels, larger files).
inline constexpr int pngDefaultCompression = 6;
inline constexpr int pngFastCompression = 1;

// Writes 32-bit BGRA pixels (stride width x 4, top row first) as an 8-bit RGBA PNG, alpha kept;
// an existing file is replaced. Failures throw "D3D failed (0x%08x)".
void writePng(const std::filesystem::path& path, const std::vector<std::uint8_t>& bgra, std::uint32_t width,
              std::uint32_t height, int compressionLevel = pngDefaultCompression);

} // namespace talq
