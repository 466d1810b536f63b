// PNG writing of a 1280 x 720 frame at the default and the fast compression level: the cost a
// capture pays after its read-back. The mip levels of a 1024 x 1024 texture made on the CPU.
#include "graphics/Images.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace talq {
namespace {

// Sky-like gradients, shaded blocks and a little noise, like a rendered World frame.
std::vector<std::uint8_t> sampleFrame(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
    std::uint32_t seed = 12345;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
            const float shade = 0.5f + 0.5f * std::sin(static_cast<float>(x / 40 + y / 30));
            const std::uint8_t noise = static_cast<std::uint8_t>(seed >> 29);
            bgra[i] = static_cast<std::uint8_t>(120 + y / 8 + noise);
            bgra[i + 1] = static_cast<std::uint8_t>(60 + 120 * shade + noise);
            bgra[i + 2] = static_cast<std::uint8_t>(40 + x / 10);
            bgra[i + 3] = 255;
        }
    return bgra;
}

void BM_WriteFramePng(benchmark::State& state)
{
    const std::vector<std::uint8_t> frame = sampleFrame(1280, 720);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "talq-bench-frame.png";
    for (auto _ : state)
        writePng(file, frame, 1280, 720, static_cast<int>(state.range(0)));
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}
BENCHMARK(BM_WriteFramePng)
    ->Arg(pngDefaultCompression)
    ->Arg(pngFastCompression)
    ->ArgName("level")
    ->Unit(benchmark::kMillisecond);

void BM_AddMipLevels(benchmark::State& state)
{
    DecodedImage image;
    image.width = 1024;
    image.height = 1024;
    image.rgba = sampleFrame(1024, 1024);
    for (auto _ : state) {
        image.mipLevels.clear();
        addMipLevels(image);
        benchmark::DoNotOptimize(image.mipLevels.data());
    }
}
BENCHMARK(BM_AddMipLevels)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace talq
