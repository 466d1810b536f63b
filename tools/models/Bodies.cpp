// The Female and Male suit figures: lofted sections for the torso, a helmet head with a glass
// visor, limbs along the client's rest skeleton and mittens at the wrists (which the skinning
// folds away). Authored in the client's space (1.86 m, facing -z), written back to glTF space.

#include "tools/models/Models.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace talq::models {
namespace {

// bodyPaint picks colours by these values and also adds them to its noise seed, so reordering them
// changes the grain in the texture.
enum BodyPartId { torsoPart, headPart, neckPart, upperArmPart, forearmPart, mittenPart, thighPart, shinPart, footPart };

P3 p3(Vec3 v) { return {v.x, v.y, v.z}; }

// Heights in metres in the client's 1.86 m space. The eye height places the head, the neck top and
// the visor; the crotch height places the bottom of the torso and the tops of the thighs.
struct BodyShape {
    bool female = true;
    double eye = 1.665;
    double crotch = 0.618;
    // Only the male section list multiplies by this, and not for its top ring at 1.46. Changing it
    // for the female has no effect.
    double width = 1.0; // torso width factor
};

// A cross-section centred on x = 0. Front and back depths are separate, so a chest can stand out
// further than the back behind it.
Section ring(double y, double halfWidth, double front, double back, double z = 0.0)
{
    return Section{{0.0, y, z}, halfWidth, front, back};
}

// Gives a part one cell of a 4 by 4 grid over the texture, 256 pixels square in the 1024 image.
void placeCell(Part& part, int column, int row)
{
    part.u0 = 0.25 * column;
    part.u1 = 0.25 * (column + 1);
    part.v0 = 0.25 * row;
    part.v1 = 0.25 * (row + 1);
}

// The order of the result matters: torso, head, neck, then six limbs on the +x side and the same
// six on the -x side. buildBodyGlb works out the side of a limb from its index alone.
std::vector<Part> bodyParts(const BodyShape& shape, const std::array<Vec3, skeletonJointCount>& joints)
{
    std::vector<Part> parts;
    const double w = shape.width;
    // The torso starts just above the crotch, at 0.648 for the female and 0.586 for the male, and
    // the thighs reach up into it.
    const double low = shape.crotch + 0.03;
    // The torso stays inside the line past which the arm zone begins below 1.2 m.
    // Female: a narrow waist between full hips and a bust; Male: a straight waist under a broad,
    // deep chest and square shoulders.
    const std::vector<Section> torsoPath =
        shape.female ? std::vector<Section>{ring(low, 0.152, 0.086, 0.096),  ring(0.8, 0.158, 0.095, 0.108),
                                            ring(0.93, 0.138, 0.086, 0.094), ring(1.05, 0.118, 0.088, 0.084),
                                            ring(1.12, 0.122, 0.108, 0.088), ring(1.19, 0.12, 0.124, 0.092),
                                            ring(1.26, 0.152, 0.118, 0.092), ring(1.38, 0.168, 0.098, 0.088),
                                            ring(1.46, 0.072, 0.058, 0.058)}
                     : std::vector<Section>{ring(low, 0.138 * w, 0.086, 0.092), ring(0.8, 0.138 * w, 0.094, 0.1),
                                            ring(0.93, 0.13 * w, 0.09, 0.092),  ring(1.05, 0.136 * w, 0.1, 0.094),
                                            ring(1.12, 0.138 * w, 0.11, 0.098), ring(1.19, 0.128 * w, 0.118, 0.1),
                                            ring(1.26, 0.168 * w, 0.118, 0.1),  ring(1.38, 0.19 * w, 0.106, 0.096),
                                            ring(1.46, 0.082, 0.066, 0.066)};
    Part torso = tubePart(torsoPath, {0, 0, -1}, 2.6, 0.06, 0.05);
    torso.rings = 84;
    torso.segments = 64;
    // Torso, head and neck share the top quarter of the texture, split at u 0.45 and 0.9. The rows
    // below are left for the limbs, so these ranges must not grow past v 0.25.
    torso.u0 = 0.0, torso.u1 = 0.45, torso.v0 = 0.0, torso.v1 = 0.25;
    torso.id = torsoPart;
    parts.push_back(torso);

    const double e = shape.eye;
    // All rings are set relative to the eye height, so the helmet moves together with the visor
    // that bodyPaint draws around the same height.
    Part head =
        tubePart({ring(e - 0.15, 0.065, 0.07, 0.07, 0.005), ring(e - 0.07, 0.094, 0.112, 0.1),
                  ring(e, 0.1, 0.122, 0.105), ring(e + 0.06, 0.096, 0.112, 0.102), ring(e + 0.13, 0.05, 0.05, 0.05)},
                 {0, 0, -1}, 2.3, 0.05, 0.07);
    head.rings = 64;
    head.segments = 64;
    head.u0 = 0.45, head.u1 = 0.9, head.v0 = 0.0, head.v1 = 0.25;
    head.id = headPart;
    parts.push_back(head);

    // Runs from 1.42, below the torso's top ring at 1.46, to 0.05 above the head's lowest ring.
    // Both ends are buried, so no gap shows.
    Part neck = tubePart({ring(1.42, 0.055, 0.05, 0.05), ring(e - 0.1, 0.05, 0.048, 0.05)}, {0, 0, -1}, 2.0, 0.0, 0.0);
    neck.rings = 12;
    neck.segments = 32;
    neck.u0 = 0.9, neck.u1 = 1.0, neck.v0 = 0.0, neck.v1 = 0.25;
    neck.id = neckPart;
    parts.push_back(neck);

    // Counts the limbs to hand out texture cells. Twelve limbs fill rows 1 to 3 exactly; a
    // thirteenth would land in row 4, outside the texture.
    int cell = 0;
    auto limb = [&](std::vector<Section> path, P3 depthAxis, int rings, int segments, int id, double startRound,
                    double endRound) {
        Part part = tubePart(std::move(path), depthAxis, 2.2, startRound, endRound);
        part.rings = rings;
        part.segments = segments;
        part.id = id;
        // Cell 6, the upper arm on the -x side, goes to column 2 of row 2, which is u 0.5 to 0.75
        // and v 0.5 to 0.75.
        placeCell(part, cell % 4, 1 + cell / 4);
        ++cell;
        parts.push_back(part);
    };
    for (int side = 0; side < 2; ++side) {
        // Each side owns six joints in a row, in the order shoulder, elbow, wrist, hip, knee,
        // ankle: 3 to 8 on the +x side and 9 to 14 on the other.
        const std::size_t b = side == 0 ? 3 : 9;
        const double sx = side == 0 ? 1.0 : -1.0;
        P3 shoulder = p3(joints[b]), elbow = p3(joints[b + 1]), wrist = p3(joints[b + 2]);
        P3 hip = p3(joints[b + 3]), knee = p3(joints[b + 4]), ankle = p3(joints[b + 5]);
        // Each segment runs on past its joint into the next with the same section there, and both
        // bind by position, so elbows and knees bend as one sleeve instead of two capsules.
        P3 down = unit3(elbow - shoulder), along = unit3(wrist - elbow);
        // Scales only the thickness. Lengths come from the joints, so they stay in step with the
        // skeleton.
        const double arm = shape.female ? 1.0 : 1.12;
        // The upper arm runs 0.04 past the elbow and the forearm starts 0.04 before it, both 0.046
        // thick there. Only the free ends are rounded; the ends hidden in the neighbouring segment
        // get 0.
        limb({{shoulder + 0.01 * down, 0.06 * arm, 0.058 * arm, 0.058 * arm},
              {elbow, 0.046 * arm, 0.046 * arm, 0.046 * arm},
              {elbow + 0.04 * along, 0.044 * arm, 0.044 * arm, 0.044 * arm}},
             {0, 0, -1}, 32, 32, upperArmPart, 0.06, 0.0);
        limb({{elbow - 0.04 * down, 0.046 * arm, 0.046 * arm, 0.046 * arm},
              {elbow + 0.1 * along, 0.045 * arm, 0.046 * arm, 0.044 * arm},
              {wrist, 0.035 * arm, 0.037 * arm, 0.037 * arm}},
             {0, 0, -1}, 28, 32, forearmPart, 0.0, 0.03);
        // The mitten hangs wholly outside |x| 0.25 and between 0.8 and the wrist.
        P3 mittenTop{wrist.x + sx * 0.008, wrist.y - 0.012, wrist.z};
        // The lower end is a fixed height, not an offset from the wrist, so moving the wrist joint
        // changes the length of the mitten. The sx factor leans it outward on both sides.
        P3 mittenEnd{wrist.x + sx * 0.018, 0.805, wrist.z};
        limb({{mittenTop, 0.03, 0.045, 0.045}, {mittenEnd, 0.026, 0.04, 0.04}}, {0, 0, -1}, 24, 24, mittenPart, 0.012,
             0.026);
        // The thigh takes its x and z from the hip joint but its height from the crotch. It begins
        // 0.13 above the torso's lowest ring, which hides the seam when the leg swings.
        P3 thighTop{hip.x + sx * 0.004, shape.crotch + 0.16, hip.z};
        const P3 shinDir = unit3(ankle - knee), thighDir = unit3(knee - thighTop);
        const double leg = shape.female ? 1.0 : 1.06;
        limb({{thighTop, 0.08 * leg, 0.082 * leg, 0.082 * leg},
              {thighTop + 0.45 * (knee - thighTop), 0.072 * leg, 0.074 * leg, 0.074 * leg},
              {knee, 0.057 * leg, 0.059 * leg, 0.059 * leg},
              {knee + 0.05 * shinDir, 0.056 * leg, 0.058 * leg, 0.058 * leg}},
             {0, 0, -1}, 36, 32, thighPart, 0.05, 0.0);
        // The same overlap as at the elbow: the shin starts 0.05 above the knee along the thigh's
        // direction, with the thickness the thigh has at the knee.
        limb({{knee - 0.05 * thighDir, 0.057 * leg, 0.059 * leg, 0.059 * leg},
              {knee + 0.15 * (ankle - knee), 0.055 * leg, 0.06 * leg, 0.056 * leg},
              {ankle + P3{0, -0.045, 0}, 0.042 * leg, 0.044 * leg, 0.044 * leg}},
             {0, 0, -1}, 32, 32, shinPart, 0.0, 0.03);
        // The foot runs from the heel at z 0.055 forward to the toe at z -0.16. Its path is nearly
        // parallel to -z, so the depth axis has to be up here instead of the -z used for the other
        // parts.
        limb({{{ankle.x, 0.06, 0.055}, 0.046, 0.045, 0.045},
              {{ankle.x + sx * 0.004, 0.07, -0.04}, 0.05, 0.05, 0.05},
              {{ankle.x + sx * 0.01, 0.045, -0.16}, 0.045, 0.028, 0.035}},
             {0, 1, 0}, 20, 24, footPart, 0.03, 0.04);
    }
    return parts;
}

// Chooses a colour from the part id and the position in the client's space, as channels from 0 to
// 1. Bands are set by body height, not by texture position, so they stay level however a part is
// unwrapped.
std::array<double, 3> bodyPaint(const BodyShape& shape, int id, P3 p, P3 n, double theta, double s)
{
    (void)n;
    (void)theta;
    (void)s;
    // Mixing z into the first coordinate keeps the grain changing along the sides of the body,
    // where x hardly varies. The id in the seed gives each kind of part its own pattern.
    const double grain = valueNoise(p.x * 140.0 + p.z * 60.0, p.y * 140.0, 31u + static_cast<std::uint32_t>(id));
    const std::array<double, 3> navy{0.15 + 0.02 * grain, 0.19 + 0.02 * grain, 0.43 + 0.03 * grain};
    const std::array<double, 3> trim{0.82, 0.84, 0.88};
    const std::array<double, 3> boot{0.11, 0.11, 0.13};
    switch (id) {
    case headPart: {
        // This test must come before the cap test. The visor reaches 0.093 below the eye, which is
        // 1.572 for the female and 1.591 for the male, so it lies wholly above 1.57 and the cap
        // would cover it.
        if (std::fabs(p.x) < 0.083 && std::fabs(p.y - shape.eye) < 0.093 && p.z < -0.041)
            return {0.03, 0.045, 0.07}; // visor glass
        if (p.y > 1.57)
            return {0.62, 0.62, 0.65}; // cap under the hair
        return {0.74 + 0.03 * grain, 0.77 + 0.03 * grain, 0.82 + 0.03 * grain};
    }
    case neckPart: return {0.2, 0.22, 0.28};
    case mittenPart: return {0.18, 0.19, 0.23};
    case footPart: return boot;
    // The lower shin takes the colour of the foot, so the two parts read as one boot up to 0.3.
    case shinPart: return p.y < 0.3 ? boot : navy;
    case torsoPart: {
        // Tested before the front check, so belt and collar go all the way round.
        if ((p.y > 0.92 && p.y < 0.955) || p.y > 1.42)
            return trim; // belt and collar
        const bool front = p.z < 0.0;
        if (shape.female) {
            // two piped seams that run in from the hips to the collar
            const double line = 0.105 - 0.07 * std::clamp((p.y - 0.955) / 0.465, 0.0, 1.0);
            if (front && p.y > 0.955 && std::fabs(std::fabs(p.x) - line) < 0.007)
                return trim;
            return navy;
        }
        // the front seam under a chest yoke
        if (std::fabs(p.x) < 0.008 || (front && p.y > 1.29 && p.y < 1.315))
            return trim;
        return navy;
    }
    case forearmPart:
        if (std::fabs(p.y - 1.03) < 0.018)
            return trim;
        return navy;
    default: return navy;
    }
}

// Writes the glTF description with fixed index numbers. The buffer views are indices, positions,
// texture coordinates, normals and image, in that order, and the accessors, attributes and image
// refer to them by number, so a change of order has to be made in all of these places.
std::string bodyJson(std::size_t vertexCount, std::size_t indexCount, const Mesh& mesh, std::uint32_t binStart,
                     std::uint32_t binLength, const TravellerLayout& row, double scale)
{
    P3 lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
    for (const P3& q : mesh.positions) {
        // glTF requires min and max on the position accessor. They must describe the stored data,
        // so this repeats the scaling and the z flip that buildBodyGlb applies to the vertices.
        P3 p{q.x / scale, q.y / scale, -q.z / scale};
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    auto f = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", v);
        return std::string(text);
    };
    auto view = [&](const ByteRange& r) {
        // The layout row counts offsets from the start of the file, while glTF counts from the
        // start of the binary data. The index block, which lies first, therefore becomes offset 0.
        return "{\"buffer\":0,\"byteOffset\":" + std::to_string(r.offset - binStart) +
               ",\"byteLength\":" + std::to_string(r.length) + "}";
    };
    const std::string n = std::to_string(vertexCount);
    // Component type 5125 is a 32-bit unsigned integer and 5126 a 32-bit float, matching the
    // vectors buildBodyGlb writes.
    return "{\"asset\":{\"version\":\"2.0\",\"generator\":\"TALQ models\"},\"buffers\":[{\"byteLength\":" +
           std::to_string(binLength) + "}],\"bufferViews\":[" + view(row.indices) + "," + view(row.positions) + "," +
           view(row.texcoords) + "," + view(row.normals) + "," + view(row.image) +
           "],\"accessors\":[{\"bufferView\":0,\"componentType\":5125,\"count\":" + std::to_string(indexCount) +
           ",\"type\":\"SCALAR\"},{\"bufferView\":1,\"componentType\":5126,\"count\":" + n +
           ",\"type\":\"VEC3\",\"min\":[" + f(lo.x) + "," + f(lo.y) + "," + f(lo.z) + "],\"max\":[" + f(hi.x) + "," +
           f(hi.y) + "," + f(hi.z) + "]},{\"bufferView\":2,\"componentType\":5126,\"count\":" + n +
           ",\"type\":\"VEC2\"},{\"bufferView\":3,\"componentType\":5126,\"count\":" + n +
           ",\"type\":\"VEC3\"}],\"images\":[{\"bufferView\":4,\"mimeType\":\"image/png\"}],\"samplers\":[{}],"
           "\"textures\":[{\"sampler\":0,\"source\":0}],\"materials\":[{\"name\":\"suit\",\"pbrMetallicRoughness\":"
           "{\"baseColorTexture\":{\"index\":0},\"metallicFactor\":0}}],\"meshes\":[{\"primitives\":[{\"attributes\":"
           "{\"POSITION\":1,\"NORMAL\":3,\"TEXCOORD_0\":2},\"indices\":0,\"material\":0}]}],\"nodes\":[{\"mesh\":0}],"
           "\"scenes\":[{\"nodes\":[0]}],\"scene\":0}";
}

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
std::uint32_t align4(std::size_t v) { return static_cast<std::uint32_t>((v + 3) & ~std::size_t{3}); }

} // namespace

// Slot 0 is the female body and any other value the male. Builds the parts, checks the limbs,
// converts the mesh, paints the texture, then lays out the file. The row is an output: it is
// overwritten here and must go with the bytes returned.
std::vector<std::uint8_t> buildBodyGlb(int slot, TravellerLayout& row)
{
    const bool female = slot == 0;
    BodyShape shape;
    shape.female = female;
    shape.eye = female ? 1.665 : 1.684;
    shape.crotch = female ? 0.618 : 0.556;
    shape.width = female ? 1.0 : 1.08;
    TravellerModel rest;
    rest.female = female ? 1 : 0;
    // Needs the female flag set first, and must run before bodyParts, which reads the rest joints.
    modelBindPose(rest);
    const std::vector<Part> parts = bodyParts(shape, rest.bindJoints);
    Mesh mesh;
    rest.eyeHeight = static_cast<float>(shape.eye);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::size_t first = mesh.positions.size();
        addPart(mesh, parts[k]);
        // Limbs (after the torso, head and neck; +x side first) stay on their side of x = 0 and
        // bind only to the trunk and that side's joints.
        if (k < 3)
            continue;
        // Parts 3 to 8 are the +x limbs and 9 to 14 the -x limbs, as bodyParts pushes them. Adding
        // a part before the limbs or changing their number per side breaks this and the skip
        // above.
        const bool plus = (k - 3) / 6 == 0;
        for (std::size_t i = first; i < mesh.positions.size(); ++i) {
            const P3 p = mesh.positions[i];
            // The test is strict, so a limb vertex at exactly x = 0 fails as well.
            modelCheck(plus ? p.x > 0 : p.x < 0, "a limb crosses the middle");
            const SkinBinding skin =
                skinWeights(rest, {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
            // Joints 0 to 2 belong to the trunk and are allowed for both sides. Without this check
            // a hand close to the body could follow the opposite arm or leg.
            for (std::int32_t joint : {skin.jointA, skin.jointB})
                modelCheck(joint <= 2 || (plus ? joint <= 8 : joint >= 9), "a limb binds to the other side");
        }
    }

    const double height = female ? 1.7 : 1.8;
    // Dividing by this takes the client's 1.86 m figure down to the model's own height. For the
    // female it is about 1.094, so the eye height of 1.665 is stored as about 1.522.
    const double scale = 1.86 / height;
    std::vector<float> positions, normals, texcoords;
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        const P3 p = mesh.positions[i], nn = mesh.normals[i];
        positions.insert(positions.end(), {static_cast<float>(p.x / scale), static_cast<float>(p.y / scale),
                                           static_cast<float>(-p.z / scale)});
        // Normals need only the z flip, since an even scale leaves directions unchanged.
        normals.insert(normals.end(), {static_cast<float>(nn.x), static_cast<float>(nn.y), static_cast<float>(-nn.z)});
        texcoords.insert(texcoords.end(),
                         {static_cast<float>(mesh.texcoords[i][0]), static_cast<float>(mesh.texcoords[i][1])});
    }
    // Negating z turns the winding; the client turns it back when it stores (a, c, b).
    std::vector<std::uint32_t> indices;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
        indices.insert(indices.end(), {mesh.indices[t], mesh.indices[t + 2], mesh.indices[t + 1]});

    Image image{1024, 1024, std::vector<std::uint8_t>(1024 * 1024 * 3, 0)};
    paintParts({&image, nullptr, nullptr}, parts, [&](int id, P3 p, P3 n, double theta, double s) {
        return Colours{bodyPaint(shape, id, p, n, theta, s)};
    });
    std::vector<std::uint8_t> png = encodePng(image, false);

    // The JSON contains sizes and offsets that depend on where the binary data starts. Reserving a
    // fixed length for it settles that start before the text is written.
    const std::uint32_t jsonLength = 1200;
    // The 28 bytes are the 12-byte GLB header and the two 8-byte chunk headers. The sum, 1228, is
    // a multiple of 4, so the first block starts aligned.
    const std::uint32_t binStart = 28 + jsonLength;
    row = TravellerLayout{};
    row.modelHeight = static_cast<float>(height);
    std::uint32_t at = binStart;
    // Records the exact length but moves on by the padded one. An image of 1001 bytes keeps length
    // 1001 and the next position lies 1004 further on.
    auto place = [&](ByteRange& range, std::size_t bytes) {
        range = {at, static_cast<std::uint32_t>(bytes)};
        at = align4(at + bytes);
    };
    place(row.indices, indices.size() * 4);
    place(row.positions, positions.size() * 4);
    place(row.texcoords, texcoords.size() * 4);
    place(row.normals, normals.size() * 4);
    place(row.image, png.size());
    // Read after the last block is placed, so it includes the padding behind the image.
    row.resourceSize = at;
    // Can be written only now, because it quotes the ranges filled in by the calls above.
    const std::string json = bodyJson(mesh.positions.size(), indices.size(), mesh, binStart, at - binStart, row, scale);
    std::vector<GlbBlock> blocks = {
        {bytesOf(indices), row.indices.offset, 0},
        {bytesOf(positions), row.positions.offset, 0},
        {bytesOf(texcoords), row.texcoords.offset, 0},
        {bytesOf(normals), row.normals.offset, 0},
        {png, row.image.offset, 0},
    };
    return writeGlb(json, jsonLength, blocks, row.resourceSize);
}

// Row 0 is the female and row 1 the male, matching the slots of buildBodyGlb.
std::string travellerLayoutHeader(const std::array<TravellerLayout, 2>& rows)
{
    std::string text =
        "#pragma once\n// Generated by the model generator: where the parts of the body models lie in\n"
        "// resources 411 (Female) and 412 (Male).\n\n#include \"traveller/TravellerModel.h\"\n\n"
        "namespace talq {\n\ninline constexpr std::array<TravellerLayout, 2> travellerLayouts = {{\n";
    for (const TravellerLayout& r : rows) {
        char line[400];
        // The values fill TravellerLayout by position, so their order must follow the struct's
        // fields; it differs from the order of the blocks in the file. Height is printed with one
        // decimal, enough for 1.7 and 1.8, but 1.75 would lose its last digit.
        std::snprintf(line, sizeof line,
                      "    {%uu, %.1ff, {%uu, %uu}, {%uu, %uu}, {%uu, %uu}, {%uu, %uu}, {%uu, %uu}},\n", r.resourceSize,
                      static_cast<double>(r.modelHeight), r.positions.offset, r.positions.length, r.normals.offset,
                      r.normals.length, r.texcoords.offset, r.texcoords.length, r.indices.offset, r.indices.length,
                      r.image.offset, r.image.length);
        text += line;
    }
    text += "}};\n\n} // namespace talq\n";
    return text;
}

} // namespace talq::models
