// Writes the program's generated textures as PNG files:
//   talq_textures icon <out.png>   the 64 x 64 program icon, the TALQ portal ring
//   talq_textures alloy <out.png>  the 1024 x 1024 alloy surface: brushed metal with panel seams
#include "tools/PngFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Renders one of two square images chosen by name and hands it to the shared PNG writer. Both
// painters return the same kind of value, a side length with its pixels, so the entry point needs
// no knowledge of which one ran. Neither reads any input, so each name gives the same picture on
// every run.
struct Texture {
    int size = 0;
    // Holds size * size * 4 bytes, row by row from the top; the writer relies on this.
    std::vector<std::uint8_t> rgba;
};

std::uint32_t nextRandom(std::uint32_t& state)
{
    // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus.
    state = state * 1664525u + 1013904223u;
    return state;
}

Texture iconTexture()
{
    Texture t{64, std::vector<std::uint8_t>(64 * 64 * 4, 0)};
    for (int y = 0; y < t.size; ++y) {
        for (int x = 0; x < t.size; ++x) {
            float dx = (static_cast<float>(x) + 0.5f - 32.0f) / 32.0f;
            float dy = (static_cast<float>(y) + 0.5f - 32.0f) / 32.0f;
            float r = std::sqrt(dx * dx + dy * dy);
            std::uint8_t* p = &t.rgba[(y * t.size + x) * 4];
            // Outside this radius the pixel keeps its initial zeros and stays transparent.
            if (r < 0.96f) {
                float ring = std::fabs(r - 0.68f);
                // Falls in a straight line from 1 at radius 0.68 to 0 at 0.54 and 0.82; full glow
                // gives (105, 238, 255), so no channel overflows a byte.
                float glow = ring < 0.14f ? 1.0f - ring / 0.14f : 0.0f;
                p[0] = static_cast<std::uint8_t>(18 + 87 * glow);
                p[1] = static_cast<std::uint8_t>(24 + 214 * glow);
                p[2] = static_cast<std::uint8_t>(44 + 211 * glow);
                p[3] = 255;
            }
        }
    }
    return t;
}

Texture alloyTexture()
{
    const int size = 1024;
    Texture t{size, std::vector<std::uint8_t>(size * size * 4)};
    // Brushed streaks: random values blurred along each row by a running average.
    std::uint32_t seed = 413;
    std::vector<float> streak(size * size);
    for (int y = 0; y < size; ++y) {
        float running = 0.0f;
        for (int x = 0; x < size * 2; ++x) {
            // Dropping the low 8 bits leaves 24, which a float holds exactly, so r lies in [0, 1).
            float r = static_cast<float>(nextRandom(seed) >> 8) / 16777216.0f;
            running = running * 0.94f + r * 0.06f;
            // Only the second half of the run is kept, once the average has forgotten its zero
            // start.
            if (x >= size)
                streak[y * size + (x - size)] = running;
        }
    }
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float v = 0.62f + (streak[y * size + x] - 0.5f) * 0.5f;
            // Panel seams every 256 texels.
            int sx = x % 256;
            int sy = y % 256;
            if (sx < 2 || sy < 2)
                v *= 0.55f;
            else if (sx < 4 || sy < 4)
                v *= 1.12f;
            // A mid streak of 0.5 gives 158 on plain metal, 87 in a seam and 177 on the bright
            // line beside it.
            int c = static_cast<int>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
            std::uint8_t* p = &t.rgba[(y * size + x) * 4];
            p[0] = static_cast<std::uint8_t>(c);
            p[1] = static_cast<std::uint8_t>(c);
            p[2] = static_cast<std::uint8_t>(std::min(255, c + 6));
            p[3] = 255;
        }
    }
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    // The count is tested first, so argv[1] is compared only when it exists.
    if (argc != 3 || (std::strcmp(argv[1], "icon") != 0 && std::strcmp(argv[1], "alloy") != 0)) {
        std::fprintf(stderr, "usage: talq_textures icon|alloy <out.png>\n");
        return 2;
    }
    Texture t = std::strcmp(argv[1], "icon") == 0 ? iconTexture() : alloyTexture();
    return talq::writeRgbaPng(argv[2], t.size, t.size, t.rgba) ? 0 : 1;
}
