// Writes the alloy surface texture: 1024 x 1024 brushed metal with soft panel seams, the
// character texture the world shader samples for alloy and trim materials.
#include <png.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Builds a grey metal pixel buffer in memory, then encodes it with libpng to the path given on the
// command line. The generator fills a field of row-blurred noise, a second pass turns each noise
// value into brightness and cuts the seams, and the finished rows are written from top to bottom.
// The seed is fixed and the generator's state runs on from row to row, so the order of the loops
// is part of the result.
std::uint32_t nextRandom(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: talq_alloy <out.png>\n");
        return 2;
    }
    const int size = 1024;
    // Brushed streaks: one random value per row, blurred along the row by a running average.
    std::uint32_t seed = 413;
    std::vector<float> streak(size * size);
    for (int y = 0; y < size; ++y) {
        float running = 0.0f;
        // The first 1024 steps of each row only warm up the average, which starts at zero; without
        // them the left edge would fade in from dark.
        for (int x = 0; x < size * 2; ++x) {
            float r = static_cast<float>(nextRandom(seed) >> 8) / 16777216.0f;
            running = running * 0.94f + r * 0.06f;
            if (x >= size)
                streak[y * size + (x - size)] = running;
        }
    }
    std::vector<std::uint8_t> rgba(size * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // A streak of 0.5 gives 0.62, stored as 158 with blue at 164; on a seam 0.62 * 0.55 =
            // 0.341 gives 87.
            float v = 0.62f + (streak[y * size + x] - 0.5f) * 0.5f;
            // Panel seams every 256 texels.
            int sx = x % 256;
            int sy = y % 256;
            // Texels 0 and 1 of a panel are dark, 2 and 3 bright. The dark test comes first, so it
            // wins where a seam crosses a bright line.
            if (sx < 2 || sy < 2)
                v *= 0.55f;
            else if (sx < 4 || sy < 4)
                v *= 1.12f;
            int c = static_cast<int>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
            std::uint8_t* p = &rgba[(y * size + x) * 4];
            p[0] = static_cast<std::uint8_t>(c);
            p[1] = static_cast<std::uint8_t>(c);
            p[2] = static_cast<std::uint8_t>(std::min(255, c + 6));
            p[3] = 255;
        }
    }
    FILE* file = std::fopen(argv[1], "wb");
    if (!file)
        return 1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return 1;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y)
        png_write_row(png, &rgba[y * size * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 ? 0 : 1;
}
