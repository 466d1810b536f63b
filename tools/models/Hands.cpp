// The two first-person gloves: a forearm cuff, a boxy palm and five digits laid along the
// client's knuckle points, so the fixed binding rule bends each at its knuckles. Both models use
// one shape language; model 0 is drawn mirrored as the left hand.

#include "tools/models/Models.h"

#include "traveller/HandModels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace talq::models {
namespace {

// Ids travel with each part into mesh.partOf and the painter. Digits take firstDigitPart + f, so 2
// to 6, and handPaint treats any id from 2 up as a digit; a new part that is not a digit needs an
// id below that and a shift of firstDigitPart.
enum HandPartId { cuffPart = 0, palmPart = 1, firstDigitPart = 2 };

// The index block is filled to exactly this many triangles, 96000 indices, whatever the parts
// produce.
constexpr std::uint32_t handTriangles = 32000;

P3 p3(Vec3 v) { return {v.x, v.y, v.z}; }

struct Lens {
    double x = 0, y = 0, radius = 0;
};
// Lens disc in the model's x-y plane, used only for painting; it adds no geometry. Any model
// number other than 1 gets the second, larger disc.
Lens lensOf(int model) { return model == 1 ? Lens{-0.071, 0.147, 0.057} : Lens{-0.085, 0.12, 0.09}; }

// Single source of the glove's shape: the surface query and the GLB builder both call it, and the
// painter walks the same parts, so geometry and texture stay in step. Each tube's s runs from
// wrist to tip, and its front depth faces +z, the palm side.
std::vector<Part> handParts(int model, const DigitPads& pads)
{
    std::vector<Part> parts;
    Part cuff = tubePart({{{-0.075, -0.95, 0.0}, 0.2, 0.12, 0.11},
                          {{-0.075, -0.62, 0.0}, 0.172, 0.105, 0.095},
                          {{-0.075, -0.26, 0.0}, 0.163, 0.095, 0.085},
                          {{-0.078, -0.07, 0.0}, 0.172, 0.09, 0.076}},
                         {0, 0, 1}, 2.6, 0.02, 0.05);
    cuff.rings = 32;
    cuff.segments = 56;
    // The parts share one texture. Cuff and palm split the upper half and the five digits split
    // the lower half; the rectangles must not overlap, since a later part paints over an earlier
    // one.
    cuff.u0 = 0.5, cuff.v0 = 0.0, cuff.u1 = 1.0, cuff.v1 = 0.5;
    cuff.id = cuffPart;
    parts.push_back(cuff);

    const auto& knuckles = handKnuckles[static_cast<std::size_t>(model)];
    // The palm's width comes from the outer knuckles, so it follows each model's own joint
    // positions. Row 0 is the little finger, row 3 the index finger and row 4 the thumb.
    const double left = knuckles[0][0].x - 0.045; // little-finger edge
    const double right = knuckles[3][0].x + 0.05; // index edge
    const double centre = 0.5 * (left + right);
    const double half = 0.5 * (right - left);
    // The full half width is reached only at y = 0.36. The exponent 3.4 gives flatter faces and
    // tighter corners than the cuff's 2.6.
    Part palm = tubePart({{{-0.076, -0.2, 0.0}, 0.168, 0.085, 0.07},
                          {{centre + 0.012, 0.0, 0.0}, half - 0.03, 0.1, 0.078},
                          {{centre, 0.2, 0.0}, half - 0.005, 0.104, 0.08},
                          {{centre, 0.36, 0.0}, half, 0.088, 0.07},
                          {{centre, 0.45, 0.0}, half - 0.01, 0.058, 0.05}},
                         {0, 0, 1}, 3.4, 0.05, 0.07);
    palm.rings = 64;
    palm.segments = 56;
    palm.u0 = 0.0, palm.v0 = 0.0, palm.u1 = 0.5, palm.v1 = 0.5;
    palm.id = palmPart;
    parts.push_back(palm);

    for (int f = 0; f < 5; ++f) {
        const auto& k = knuckles[static_cast<std::size_t>(f)];
        const bool thumb = f == 4;
        P3 k0 = p3(k[0]), k1 = p3(k[1]), k2 = p3(k[2]);
        P3 inward = unit3(k1 - k0);
        P3 outward = unit3(k2 - k1);
        // The tube starts behind the first knuckle, on the line of the first bone, so the digit's
        // rounded root lies back from the joint. Coinciding knuckles would make the direction zero
        // and drop this extension.
        P3 start = k0 - (thumb ? 0.09 : 0.07) * inward;
        const double tipLength = thumb ? 0.1 : (f == 0 ? 0.09 : 0.11);
        P3 tip = k2 + tipLength * outward;
        // A finger closes on the handle with its palm side; the thumb wraps round it whole.
        const double pad = 1.0 + pads[static_cast<std::size_t>(f)];
        const double width =
            thumb ? 0.05 * pad : std::array<double, 4>{0.042, 0.047, 0.05, 0.048}[static_cast<std::size_t>(f)];
        // A pad value of 0.1 takes a finger's front depth from 0.045 to 0.0495 and leaves its
        // width and back alone, while the thumb grows by the same factor on all three measures.
        const double front = thumb ? 0.046 * pad : 0.045 * pad;
        const double back = thumb ? 0.042 * pad : 0.042;
        auto section = [&](P3 c, double scale) { return Section{c, width * scale, front * scale, back * scale}; };
        // The thumb's depth axis is tilted so its cross-section turns against the fingers'. The
        // end rounding is as long as the tip's half width, width * 0.84, so the cap closes as a
        // round dome seen from the front; for the index finger that is about 0.040.
        Part digit =
            tubePart({section(start, 1.0), section(k0, 1.0), section(k1, 0.96), section(k2, 0.9), section(tip, 0.84)},
                     thumb ? P3{-0.45, 0.0, 0.9} : P3{0, 0, 1}, 2.4, 0.035, width * 0.84);
        digit.rings = 56;
        digit.segments = 36;
        // Digit 3 gets u from 0.6 to 0.8, with its root at v = 0.5 and its tip at v = 1.
        digit.u0 = 0.2 * f, digit.v0 = 0.5, digit.u1 = 0.2 * (f + 1), digit.v1 = 1.0;
        digit.id = firstDigitPart + f;
        parts.push_back(digit);
    }
    return parts;
}

// The defaults describe plain leather; handPaint overrides them only where metal or the lens
// shows.
struct Paints {
    std::array<double, 3> colour;
    double roughness = 0.7;
    double metalness = 0.05;
    bool flat = false; // no leather grain in the normal map
};

// Picks the surface for one texel by testing regions in order, and the order matters: fingertip
// caps come before the armour plates, so the back of a tip is steel and not plate. What matches
// nothing keeps the leather colour set first.
Paints handPaint(int model, int id, P3 p, P3 n, double theta, double s)
{
    (void)n;
    (void)theta;
    const Lens lens = lensOf(model);
    // Noise lies in 0 to 1 and only brightens the base colour slightly. The part id shifts the
    // seed so neighbouring parts do not repeat one pattern.
    const double grain = valueNoise(p.x * 90.0 + p.z * 40.0, p.y * 90.0, 17u + static_cast<std::uint32_t>(id));
    Paints out;
    out.colour = {0.12 + 0.03 * grain, 0.13 + 0.03 * grain, 0.16 + 0.035 * grain};
    if (id == cuffPart) {
        // Brass bands at the wrist and at the open end.
        if ((p.y > -0.2 && p.y < -0.16) || (p.y > -0.9 && p.y < -0.86)) {
            out.colour = {0.74, 0.56, 0.28};
            out.roughness = 0.3;
            out.metalness = 0.9;
        }
        return out;
    }
    if (id >= firstDigitPart && s > 0.86) {
        // Steel fingertip caps behind a brass seam (no blue: only the lens glows): at rest only the
        // tips rise into the view, and they read as the glove's fingers.
        const bool seam = s < 0.885;
        out.colour = seam ? std::array<double, 3>{0.74, 0.56, 0.28}
                          : std::array<double, 3>{0.54 + 0.03 * grain, 0.57 + 0.03 * grain, 0.62 + 0.03 * grain};
        out.roughness = seam ? 0.3 : 0.32;
        out.metalness = seam ? 0.9 : 0.75;
        // Only the seam drops the grain; the steel behind it keeps the pebbled normals.
        out.flat = seam;
        return out;
    }
    // Negative z is the back of the hand, as the front depth points along +z. The first 18 percent
    // of the length stays leather at the root.
    if (id >= firstDigitPart && p.z < -0.015 && s > 0.18) {
        // Armour plates over the back of each phalanx.
        out.colour = {0.22 + 0.02 * grain, 0.235 + 0.02 * grain, 0.27 + 0.02 * grain};
        out.roughness = 0.42;
        out.metalness = 0.6;
        return out;
    }
    // The z test keeps the disc on the palm's front face; without it the same x and y would also
    // paint a lens on the back of the hand.
    if (id == palmPart && p.z > 0.04) {
        const double d = std::hypot(p.x - lens.x, p.y - lens.y);
        if (d < lens.radius) {
            out.colour = {0.10, 0.60 + 0.04 * (1.0 - d / lens.radius), 0.92};
            out.roughness = 0.15;
            out.metalness = 0.2;
            out.flat = true;
        } else if (d < lens.radius + 0.014) {
            out.colour = {0.72, 0.54, 0.27};
            out.roughness = 0.3;
            out.metalness = 0.9;
            out.flat = true;
        }
    }
    return out;
}

// Writes the glTF scene by hand. Buffer views are numbered by their order here: 0 to 3 for
// positions, normals, texcoords and indices, 4 to 6 for the images. Accessors, images and textures
// refer to these numbers, so a view cannot be moved or inserted without renumbering them.
std::string handJson(std::size_t vertexCount, const Mesh& mesh, std::uint32_t binStart, const HandLayout& layout)
{
    // glTF requires min and max on the position accessor. The padding vertices are included, but
    // they sit inside the cuff and do not widen the box.
    P3 lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
    for (const P3& p : mesh.positions) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    auto f = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", static_cast<float>(v));
        return std::string(text);
    };
    // The layout holds offsets from the start of the file, while glTF counts from the start of the
    // binary chunk, hence the subtraction.
    auto view = [&](const ByteRange& r) {
        return "{\"buffer\":0,\"byteOffset\":" + std::to_string(r.offset - binStart) +
               ",\"byteLength\":" + std::to_string(r.length) + "}";
    };
    const std::string n = std::to_string(vertexCount);
    // Component type 5126 is float and 5123 is unsigned short, so they must match the arrays built
    // in buildHandGlb. The index count comes from the layout's byte length and thus includes the
    // degenerate triangles.
    std::string json =
        "{\"asset\":{\"version\":\"2.0\",\"generator\":\"TALQ models\"},\"buffers\":[{\"byteLength\":" +
        std::to_string(layout.fileSize - binStart) + "}],\"bufferViews\":[" + view(layout.positions) + "," +
        view(layout.normals) + "," + view(layout.texcoords) + "," + view(layout.indices) + "," +
        view(layout.normalImage) + "," + view(layout.baseImage) + "," + view(layout.metalImage) +
        "],\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" + n + ",\"type\":\"VEC3\",\"min\":[" +
        f(lo.x) + "," + f(lo.y) + "," + f(lo.z) + "],\"max\":[" + f(hi.x) + "," + f(hi.y) + "," + f(hi.z) +
        "]},{\"bufferView\":1,\"componentType\":5126,\"count\":" + n +
        ",\"type\":\"VEC3\"},{\"bufferView\":2,\"componentType\":5126,\"count\":" + n +
        ",\"type\":\"VEC2\"},{\"bufferView\":3,\"componentType\":5123,\"count\":" +
        std::to_string(layout.indices.length / 2) +
        ",\"type\":\"SCALAR\"}],\"images\":[{\"bufferView\":4,\"mimeType\":\"image/png\"},"
        "{\"bufferView\":5,\"mimeType\":\"image/jpeg\"},{\"bufferView\":6,\"mimeType\":\"image/png\"}],"
        "\"samplers\":[{}],\"textures\":[{\"sampler\":0,\"source\":0},{\"sampler\":0,\"source\":1},"
        "{\"sampler\":0,\"source\":2}],\"materials\":[{\"name\":\"glove\",\"normalTexture\":{\"index\":0},"
        "\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":1},\"metallicRoughnessTexture\":"
        "{\"index\":2}}}],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,"
        "\"TEXCOORD_0\":2},\"indices\":3,\"material\":0}]}],\"nodes\":[{\"mesh\":0}],\"scenes\":"
        "[{\"nodes\":[0]}],\"scene\":0}";
    return json;
}

} // namespace

// Returns the vertices in the order buildHandGlb writes them, without the padding at the end.
std::vector<Vec3> handSurfacePositions(int model, const DigitPads& pads)
{
    Mesh mesh;
    for (const Part& part : handParts(model, pads))
        addPart(mesh, part);
    std::vector<Vec3> out;
    for (const P3& p : mesh.positions)
        out.push_back({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
    return out;
}

// Builds the mesh, pads it to the layout's fixed counts, paints and encodes the textures, then
// places every block at its preset offset.
std::vector<std::uint8_t> buildHandGlb(int model, const DigitPads& pads)
{
    const HandLayout& layout = handLayouts[static_cast<std::size_t>(model)];
    // Twelve bytes are three floats.
    const std::size_t vertexCount = layout.positions.length / 12;
    const std::vector<Part> parts = handParts(model, pads);
    Mesh mesh;
    for (const Part& part : parts)
        addPart(mesh, part);
    // Checked before padding, which can only add. The rings and segments above give 15832 vertices
    // and 30328 triangles; raising them needs room in the layout.
    modelCheck(mesh.positions.size() <= vertexCount, "hand vertices exceed the layout");
    modelCheck(mesh.indices.size() <= handTriangles * 3, "hand triangles exceed the layout");

    // Padding: copies of one point inside the cuff (bound to the forearm alone) and
    // degenerate triangles on it.
    const std::uint32_t pad = static_cast<std::uint32_t>(mesh.positions.size());
    // All four vertex arrays grow together, since the mesh is indexed in parallel.
    while (mesh.positions.size() < vertexCount) {
        mesh.positions.push_back({-0.075, -0.9, 0.0});
        mesh.normals.push_back({0, 0, 1});
        mesh.texcoords.push_back({0.75, 0.05});
        mesh.partOf.push_back(cuffPart);
    }
    // With 30328 real triangles this adds 1672 that have three equal corners and draw nothing.
    while (mesh.indices.size() < handTriangles * 3)
        mesh.indices.push_back(pad);

    std::vector<float> positions, normals, texcoords;
    for (std::size_t i = 0; i < vertexCount; ++i) {
        positions.insert(positions.end(),
                         {static_cast<float>(mesh.positions[i].x), static_cast<float>(mesh.positions[i].y),
                          static_cast<float>(mesh.positions[i].z)});
        normals.insert(normals.end(), {static_cast<float>(mesh.normals[i].x), static_cast<float>(mesh.normals[i].y),
                                       static_cast<float>(mesh.normals[i].z)});
        texcoords.insert(texcoords.end(),
                         {static_cast<float>(mesh.texcoords[i][0]), static_cast<float>(mesh.texcoords[i][1])});
    }
    // The file stores 16-bit indices, so vertex numbers must stay below 65536.
    std::vector<std::uint16_t> indices(mesh.indices.begin(), mesh.indices.end());

    Image base{1024, 1024, std::vector<std::uint8_t>(1024 * 1024 * 3, 0)};
    Image bumps = base, metal = base;
    // The image order here, base, metal, normal, is the order of the three colours the painter
    // returns.
    paintParts({&base, &metal, &bumps}, parts, [&](int id, P3 p, P3 n, double theta, double s) {
        Paints paint = handPaint(model, id, p, n, theta, s);
        // glTF reads roughness from green and metalness from blue. The third colour is the
        // undisturbed normal, pointing straight out.
        Colours out{paint.colour, std::array<double, 3>{0.0, paint.roughness, paint.metalness},
                    std::array<double, 3>{0.5, 0.5, 1.0}};
        if (paint.flat)
            return out;
        // Pebbled leather and a stitch line along each digit's sides.
        double gx = valueNoise(p.x * 160.0, p.y * 160.0 + p.z * 70.0, 5u) - 0.5;
        // The shifted position and other seed keep this tilt independent of gx. Each moves its
        // channel by at most 0.08 around 0.5.
        double gy = valueNoise(p.x * 160.0 + 9.0, p.y * 160.0 + p.z * 70.0, 6u) - 0.5;
        double stitch = 0.0;
        if (id >= firstDigitPart) {
            // Angular distance from the nearer of theta = 0 and theta = pi, the two sides of the
            // digit. At pi / 2, the middle of the front, it is pi / 2, far outside the 0.06 strip.
            double side = std::fabs(std::fmod(theta + 0.5 * pi, pi) - 0.5 * pi);
            // Sixty stitches run along the digit, each drawn for 55 percent of its step.
            if (side < 0.06 && std::fmod(s * 60.0, 1.0) < 0.55)
                stitch = 0.18;
        }
        out[2] = {0.5 + 0.16 * gx + stitch, 0.5 + 0.16 * gy, 1.0};
        return out;
    });

    const std::uint32_t binStart = layout.positions.offset;
    std::vector<GlbBlock> blocks = {
        {bytesOf(positions), layout.positions.offset, layout.positions.length},
        {bytesOf(normals), layout.normals.offset, layout.normals.length},
        {bytesOf(texcoords), layout.texcoords.offset, layout.texcoords.length},
        {bytesOf(indices), layout.indices.offset, layout.indices.length},
        {encodePng(bumps, false), layout.normalImage.offset, layout.normalImage.length},
        {encodeJpeg(base, 90), layout.baseImage.offset, layout.baseImage.length},
        {encodePng(metal, false), layout.metalImage.offset, layout.metalImage.length},
    };
    // Encoded image sizes depend on the painted content, so a block can outgrow its slot; this
    // check reports which one and by how much before writeGlb makes its own.
    for (const GlbBlock& b : blocks)
        modelCheck(b.bytes.size() <= b.slot, "hand " + std::to_string(model) + " block at " + std::to_string(b.offset) +
                                                 " needs " + std::to_string(b.bytes.size()) + " bytes of " +
                                                 std::to_string(b.slot));
    const std::string json = handJson(vertexCount, mesh, binStart, layout);
    // The 28 bytes are the 12-byte file header and two 8-byte chunk headers; what remains before
    // the binary data is the JSON chunk's fixed length.
    return writeGlb(json, binStart - 28, blocks, layout.fileSize);
}

} // namespace talq::models
