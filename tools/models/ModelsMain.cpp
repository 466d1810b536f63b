// Writes the hand models (401, 402), the body models (411, 412) and the header of the body
// layout rows, and checks each with the client's own readers before it is used.
// Usage: talq_models <hand 401> <hand 402> <body 411> <body 412> <layout header>

#include "tools/models/Models.h"

#include "traveller/HandModels.h"
#include "traveller/TravellerModel.h"

#include <jpeglib.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace talq::models {

namespace {

// Installed as libjpeg's error_exit, which must not return: the library's own handler ends the
// process, while this one unwinds to the catch block in decodeImage, which frees the decoder.
[[noreturn]] void throwJpegError(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX] = {};
    (*info->err->format_message)(info, message);
    throw std::runtime_error(std::string("JPEG decoder: ") + message);
}

// Nearest texel as RGB in 0..1, with v = 0 at the top row as in the image. Coordinates outside
// 0..1 stick to the edge instead of wrapping; at width 1024, u = 1 gives 1024 and is clamped to
// 1023. The image must have at least one pixel.
std::array<double, 3> texel(const Image& image, float u, float v)
{
    int x = std::clamp(static_cast<int>(u * static_cast<float>(image.width)), 0, image.width - 1);
    int y = std::clamp(static_cast<int>(v * static_cast<float>(image.height)), 0, image.height - 1);
    std::size_t at =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 3;
    return {image.rgb[at] / 255.0, image.rgb[at + 1] / 255.0, image.rgb[at + 2] / 255.0};
}

// Works on the encoded file instead of the generator's meshes, so packing and image compression
// are tested too. The first failed check throws.
void checkHand(int model, const std::vector<std::uint8_t>& bytes)
{
    const int id = handResourceBase + model;
    HandMesh mesh = readHandModel(model, bytes); // the client's reader: layout, magic and indices
    const HandLayout& layout = handLayouts[static_cast<std::size_t>(model)];
    modelCheck(mesh.indices.size() == 96000, "hand indices");
    std::printf("%d: %zu indices, %zu positions at %u\n", id, mesh.indices.size(), mesh.vertices.size(),
                layout.positions.offset);
    for (const HandVertex& v : mesh.vertices)
        modelCheck(v.skin[0] >= 0 && v.skin[0] <= 16 && v.skin[1] >= 0 && v.skin[1] <= 16, "hand joints");

    const Image base = decodeImage(mesh.baseImage.data(), mesh.baseImage.size());
    // Centre and radius of the lens disc, seen along z. Vertices within 0.7 of the radius must be
    // blue, and those more than 0.03 outside it must not be. For model 1 these limits are 0.0399
    // and 0.087; the ring between them is left unchecked, so the colour may blend there.
    const double lx = model == 1 ? -0.071 : -0.085, ly = model == 1 ? 0.147 : 0.12, lr = model == 1 ? 0.057 : 0.09;
    int lens = 0;
    for (const HandVertex& v : mesh.vertices) {
        const double d = std::hypot(v.position.x - lx, v.position.y - ly);
        auto c = texel(base, v.u, v.v);
        // A vertex inside the disc but at or below z 0.075 matches neither branch and isn't
        // counted.
        if (v.position.z > 0.075f && d < 0.7 * lr) {
            modelCheck(c[2] - c[0] > 0.52 && c[1] - c[0] > 0.4, "lens texel not blue");
            ++lens;
        } else if (d > lr + 0.03) {
            modelCheck(c[2] - c[0] < 0.16, "glove texel glows");
        }
    }
    // Printed before the check below throws, to show how far the surface falls short of z 0.075.
    // It stays at -1 when no vertex lies inside the disc.
    if (lens <= 8) {
        float top = -1.0f;
        for (const HandVertex& v : mesh.vertices)
            if (std::hypot(v.position.x - lx, v.position.y - ly) < 0.7 * lr)
                top = std::max(top, v.position.z);
        std::fprintf(stderr, "palm surface at the lens reaches z %.3f\n", static_cast<double>(top));
    }
    modelCheck(lens > 8, "no palm surface on the lens");
    std::printf("%d: %d lens vertices blue, the glove is not\n", id, lens);
}

// Measures the finished file, whereas tuneGrip measures bare surface points; main therefore tests
// the grip as the client will load it.
FingerWrap wrapOf(const std::vector<std::uint8_t>& glb)
{
    HandMesh mesh = readHandModel(1, glb);
    std::vector<Vec3> positions;
    for (const HandVertex& v : mesh.vertices)
        positions.push_back(v.position);
    return fingerWrapDistances(positions, fullGripPose());
}

// Each digit's palm side is thickened or thinned until the closed fist holds the handle at
// the middle of the window the grip asks for (18 to 24.5 mm from the axis).
DigitPads tuneGrip()
{
    constexpr double target = 0.02125;
    DigitPads pads{};
    for (std::size_t digit = 0; digit < 5; ++digit) {
        // Rebuilds the hand for each trial. Digits already tuned keep their pads and later ones
        // are still at zero.
        auto distance = [&](double pad) {
            DigitPads trial = pads;
            trial[digit] = pad;
            return static_cast<double>(
                fingerWrapDistances(handSurfacePositions(1, trial), fullGripPose()).whole[digit]);
        };
        // Bisection relies on the distance falling as the pad grows. The check establishes the
        // bracket, and each step keeps lo too far from the axis and hi at or inside the target. 24
        // halvings shrink the 3.1 range to about 2e-7.
        double lo = -0.6, hi = 2.5; // thinner is farther from the axis
        modelCheck(distance(lo) > target && distance(hi) < target,
                   "digit " + std::to_string(digit) + " cannot reach the grip");
        for (int i = 0; i < 24; ++i) {
            double mid = 0.5 * (lo + hi);
            (distance(mid) > target ? lo : hi) = mid;
        }
        // Snaps the pad to a multiple of 1/4096, much coarser than the search error, so tiny
        // numeric differences rarely change the result: 0.3 becomes 1229/4096, about 0.30005.
        pads[digit] = std::round(0.5 * (lo + hi) * 4096.0) / 4096.0;
    }
    return pads;
}

// The row must be the one buildBodyGlb filled for these bytes, since the reader finds the arrays
// through it.
void checkBody(int slot, const std::vector<std::uint8_t>& bytes, const TravellerLayout& row)
{
    const int id = travellerModelResourceBase + slot;
    TravellerArrays arrays = readTravellerResource(bytes, row);
    TravellerModel model;
    buildTravellerMesh(model, slot == 0, row.modelHeight, arrays.positions, arrays.normals, arrays.texcoords,
                       static_cast<std::uint32_t>(arrays.positions.size() / 3), arrays.indices,
                       static_cast<std::uint32_t>(arrays.indices.size()));
    modelCheck(model.triangles.size() > 30000, "body triangles");
    // Counts only expressions that own vertices, so an empty list makes the total fall short.
    int expressions = 0;
    for (const VertexList& e : model.expressions)
        expressions += e.empty() ? 0 : 1;
    modelCheck(expressions == visorExpressionCount, "visor expressions");
    int wristBound[2] = {0, 0};
    for (const TravellerModelVertex& v : model.vertices) {
        const Vec3 p = v.position;
        // Coat and hands share this height band and are told apart by x alone: up to 0.24 is coat,
        // beyond 0.25 is hand.
        if (p.y > 0.76f && p.y < 0.96f && std::fabs(p.x) < 0.24f)
            modelCheck(v.skin.jointB == 1, "coat vertex not bound to the chest");
        for (int side = 0; side < 2; ++side) {
            // Mirrors x so one test serves both sides: x = -0.3 on side 1 becomes 0.3. Positive x
            // belongs to joint 5, negative x to joint 11.
            const float sx = side == 0 ? 1.0f : -1.0f;
            if (sx * p.x > 0.25f && p.y > 0.76f && p.y < 0.955f) {
                modelCheck(v.skin.jointB == (side == 0 ? 5 : 11) && v.skin.weight > 0.999f,
                           "hand vertex not on the wrist");
                ++wristBound[side];
            }
        }
    }
    // Without a minimum count, a body with no vertices in the hand regions would pass the loop
    // above.
    modelCheck(wristBound[0] > 300 && wristBound[1] > 300, "wrist-bound vertices");
    const Image image = decodeImage(arrays.image.data(), arrays.image.size());
    modelCheck(image.width > 0, "body image");
    std::printf("%d: %zu triangles, %d expressions, %d and %d wrist-bound vertices, %zu bytes\n", id,
                model.triangles.size(), expressions, wristBound[0], wristBound[1], bytes.size());
}

} // namespace

// Chooses the decoder by signature; anything not recognised as PNG goes to the JPEG decoder. Both
// paths give tightly packed RGB and throw on failure.
Image decodeImage(const std::uint8_t* bytes, std::size_t size)
{
    Image image;
    if (size >= 8 && std::memcmp(bytes, "\x89PNG", 4) == 0) {
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        modelCheck(png_image_begin_read_from_memory(&png, bytes, size) != 0, "PNG header");
        // Must be set before PNG_IMAGE_SIZE, which depends on it. Dropping alpha without a
        // background colour blends onto the buffer, which resize has filled with black.
        png.format = PNG_FORMAT_RGB;
        image.width = static_cast<int>(png.width);
        image.height = static_cast<int>(png.height);
        image.rgb.resize(PNG_IMAGE_SIZE(png));
        modelCheck(png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0, "PNG data");
        return image;
    }
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    // jpeg_std_error fills in every handler, so the override comes after it, and before the create
    // call, which can already report errors.
    info.err = jpeg_std_error(&errors);
    errors.error_exit = throwJpegError;
    try {
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
        jpeg_read_header(&info, TRUE);
        // Reading the header sets the default colour space and starting the decoder uses it, so
        // the choice belongs between them. The output size is valid only after the start.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        image.width = static_cast<int>(info.output_width);
        image.height = static_cast<int>(info.output_height);
        image.rgb.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3);
        // Each read advances output_scanline, which both picks the next row and ends the loop.
        while (info.output_scanline < info.output_height) {
            JSAMPROW row =
                &image.rgb[static_cast<std::size_t>(info.output_scanline) * static_cast<std::size_t>(image.width) * 3];
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
    } catch (...) {
        jpeg_destroy_decompress(&info);
        throw;
    }
    jpeg_destroy_decompress(&info);
    return image;
}

} // namespace talq::models

int main(int argc, char** argv)
{
    using namespace talq;
    using namespace talq::models;
    if (argc != 6) {
        std::fprintf(stderr, "usage: talq_models <401> <402> <411> <412> <layout header>\n");
        return 2;
    }
    try {
        // Tuned on model 1 only, then used for both hands.
        const DigitPads pads = tuneGrip();
        for (int model = 0; model < 2; ++model) {
            std::vector<std::uint8_t> glb = buildHandGlb(model, pads);
            // Checked before writing, so a bad model never reaches its path; files written earlier
            // in the run remain.
            checkHand(model, glb);
            if (model == 1) {
                const FingerWrap wrap = wrapOf(glb);
                const std::array<float, 5>& d = wrap.whole;
                std::printf("402: closest digit surfaces to the handle axis %.2f, %.2f, %.2f, %.2f, %.2f mm\n",
                            1000.0 * d[0], 1000.0 * d[1], 1000.0 * d[2], 1000.0 * d[3], 1000.0 * d[4]);
                // Tuning aimed only at the whole-digit distances; the fingertips are held to the
                // window here alone.
                for (const auto* distances : {&wrap.whole, &wrap.tip})
                    for (float distance : *distances)
                        modelCheck(distance > 0.018f && distance < 0.0245f, "a digit misses the grip window");
            }
            modelCheck(writeFile(argv[1 + model], glb), std::string("cannot write ") + argv[1 + model]);
        }
        std::array<TravellerLayout, 2> rows{};
        for (int slot = 0; slot < 2; ++slot) {
            std::vector<std::uint8_t> glb = buildBodyGlb(slot, rows[static_cast<std::size_t>(slot)]);
            checkBody(slot, glb, rows[static_cast<std::size_t>(slot)]);
            modelCheck(writeFile(argv[3 + slot], glb), std::string("cannot write ") + argv[3 + slot]);
        }
        // Needs both rows, which the loop above fills, so the header is written only once both
        // bodies have passed.
        std::string header = travellerLayoutHeader(rows);
        modelCheck(writeFile(argv[5], std::vector<std::uint8_t>(header.begin(), header.end())),
                   std::string("cannot write ") + argv[5]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "talq_models: %s\n", error.what());
        return 1;
    }
    return 0;
}
