#pragma once
// PNG decoding and encoding through libpng.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace talq {

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba; // 4 bytes a pixel, top row first
};

// Decodes PNG bytes into RGBA; throws std::runtime_error "Invalid PNG image" when they are not one.
Image decodePng(std::span<const std::uint8_t> bytes);

// Writes RGBA pixels (top row first) as a PNG file with alpha; false when the file cannot be written.
bool writePng(const std::string& path, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba);

} // namespace talq
