// Writes the program icon: a 64 x 64 PNG of the TALQ portal ring.
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

// Computes a 64 x 64 image from each pixel's distance to the centre, then encodes it with libpng
// to the path given as the only argument. Pixels beyond the disc keep the zeros the buffer starts
// with, so the corners stay transparent.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: talq_icon <out.png>\n");
        return 2;
    }
    const int size = 64;
    std::vector<std::uint8_t> rgba(size * size * 4, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The half pixel samples at pixel centres, which keeps the image symmetrical about 32.
            float dx = (static_cast<float>(x) + 0.5f - 32.0f) / 32.0f;
            float dy = (static_cast<float>(y) + 0.5f - 32.0f) / 32.0f;
            float r = std::sqrt(dx * dx + dy * dy);
            std::uint8_t* p = &rgba[(y * size + x) * 4];
            if (r < 0.96f) {
                float ring = std::fabs(r - 0.68f);
                // The glow peaks at radius 0.68 and reaches zero 0.14 away. At 0.715 it is 0.75,
                // giving the colour (83, 184, 202).
                float glow = ring < 0.14f ? 1.0f - ring / 0.14f : 0.0f;
                p[0] = static_cast<std::uint8_t>(18 + 87 * glow);
                p[1] = static_cast<std::uint8_t>(24 + 214 * glow);
                p[2] = static_cast<std::uint8_t>(44 + 211 * glow);
                p[3] = 255;
            }
        }
    }
    FILE* file = std::fopen(argv[1], "wb");
    if (!file)
        return 1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return 1;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y)
        png_write_row(png, &rgba[y * size * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered bytes, so a late write error still gives exit code 1.
    return std::fclose(file) == 0 ? 0 : 1;
}
