/*
 * Turns parametric tubes into triangle meshes, textures and binary glTF files. A part is a
 * function from an angle and a length fraction to a point; tubePart builds such a function from
 * cross-sections, and the caller then sets its resolution, texture rectangle and id. The mesher
 * and the painter both evaluate that function with the same texture mapping, so each texel is
 * coloured for the surface point it covers. The encoders turn painted images into bytes, and the
 * GLB writer places those at offsets fixed by the caller.
 */
#include "tools/models/ModelKit.h"

#include "tools/content/Content.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace talq::models {

double dot3(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
P3 cross3(P3 a, P3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length3(P3 a) { return std::sqrt(dot3(a, a)); }
// A vector too short to have a direction becomes zero instead of dividing by almost nothing.
// partNormal relies on this and takes a length below 0.5 to mean "no direction".
P3 unit3(P3 a)
{
    double l = length3(a);
    return l > 1e-12 ? (1.0 / l) * a : P3{0, 0, 0};
}
double smooth01(double x)
{
    double c = std::clamp(x, 0.0, 1.0);
    return c * c * (3.0 - 2.0 * c);
}
double sinD(double x) { return detSin(x); }
double cosD(double x) { return detCos(x); }

namespace {

// Averages evenly spaced points, so it works for any point function. The loop stops before 2 pi,
// which would count the first point twice.
P3 ringCentre(const Part& part, double s, int segments)
{
    P3 sum;
    for (int j = 0; j < segments; ++j)
        sum = sum + part.point(2.0 * pi * j / segments, s);
    return (1.0 / segments) * sum;
}

// Outward unit normal of the part at (theta, s), with the centres of that ring and of a
// neighbouring one.
P3 partNormal(const Part& part, double theta, double s, P3 centre, P3 other)
{
    const double e = 1e-4;
    P3 p = part.point(theta, s);
    P3 dt = part.point(theta + e, s) - part.point(theta - e, s);
    // At either end of the tube the step is cut off, so the difference becomes one-sided instead
    // of leaving the range.
    double s0 = std::max(0.0, s - e), s1 = std::min(1.0, s + e);
    P3 ds = part.point(theta, s1) - part.point(theta, s0);
    // Where a rounded end shrinks the ring to one point, dt is zero and so is this normal; the
    // axis then stands in for it.
    P3 n = unit3(cross3(ds, dt));
    P3 out = p - centre;
    if (length3(n) < 0.5 || length3(out) < 1e-7) {
        // A closed end: along the axis, away from the neighbouring ring.
        P3 axis = unit3(centre - other);
        if (length3(n) < 0.5)
            return axis;
        out = axis;
    }
    // The cross product may point either way, depending on how the part's point function runs, so
    // the direction away from the ring's centre decides the sign.
    return dot3(n, out) < 0 ? -1.0 * n : n;
}

// Steps towards the middle of the tube: s = 0 looks at 0.02 and s = 1 at 0.98. The axis from there
// to the ring's own centre therefore points out of the tube at both ends.
P3 neighbourCentre(const Part& part, double s)
{
    return ringCentre(part, s < 0.5 ? std::min(1.0, s + 0.02) : std::max(0.0, s - 0.02), part.segments);
}

} // namespace

// Appends a grid of rings to the mesh, so several parts can share one. The part needs at least two
// rings, since s divides by rings - 1.
void addPart(Mesh& mesh, const Part& part)
{
    const std::uint32_t first = static_cast<std::uint32_t>(mesh.positions.size());
    // The first and last columns lie at the same place but carry u0 and u1; sharing one column
    // would squeeze the whole texture backwards into the last quad.
    const int columns = part.segments + 1;
    for (int i = 0; i < part.rings; ++i) {
        double s = static_cast<double>(i) / (part.rings - 1);
        P3 centre = ringCentre(part, s, part.segments), other = neighbourCentre(part, s);
        for (int j = 0; j < columns; ++j) {
            double theta = 2.0 * pi * j / part.segments;
            mesh.positions.push_back(part.point(theta, s));
            mesh.normals.push_back(partNormal(part, theta, s, centre, other));
            mesh.texcoords.push_back(
                {part.u0 + (part.u1 - part.u0) * j / part.segments, part.v0 + (part.v1 - part.v0) * s});
            mesh.partOf.push_back(part.id);
        }
    }
    // Wind every quad so its face normal agrees with the vertex normals.
    for (int i = 0; i + 1 < part.rings; ++i) {
        for (int j = 0; j < part.segments; ++j) {
            // With 56 segments a ring holds 57 vertices, so the first quad of a part uses 0, 1, 57
            // and 58, counted from first.
            std::uint32_t a = first + static_cast<std::uint32_t>(i * columns + j);
            std::uint32_t b = a + 1;
            std::uint32_t c = a + static_cast<std::uint32_t>(columns);
            std::uint32_t d = c + 1;
            P3 faceNormal = cross3(mesh.positions[b] - mesh.positions[a], mesh.positions[c] - mesh.positions[a]);
            P3 vertexNormal = mesh.normals[a] + mesh.normals[b] + mesh.normals[c] + mesh.normals[d];
            if (dot3(faceNormal, vertexNormal) >= 0) {
                mesh.indices.insert(mesh.indices.end(), {a, b, c, b, d, c});
            } else {
                mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
            }
        }
    }
}

// The path needs at least two sections, and depthAxis must not run parallel to it. A rounding
// length of 0 leaves that end open at full size. The returned function holds copies of the path,
// so it outlives this call.
Part tubePart(std::vector<Section> path, P3 depthAxis, double exponent, double startRound, double endRound)
{
    std::vector<double> along(path.size(), 0.0);
    // Distance along the path, so that s advances evenly in length however unevenly the sections
    // are spaced.
    for (std::size_t i = 1; i < path.size(); ++i)
        along[i] = along[i - 1] + length3(path[i].centre - path[i - 1].centre);
    const double total = along.back();
    // Blends the two sections around distance d. On the glove's cuff, about 0.88 long, s = 0.5
    // gives d = 0.44; this falls between the sections at 0.33 and 0.69, so t is about 0.31.
    auto sectionAt = [path, along](double d) {
        std::size_t i = 1;
        while (i + 1 < path.size() && along[i] < d)
            ++i;
        // Keeps two sections at the same place from dividing by zero.
        double span = std::max(1e-12, along[i] - along[i - 1]);
        double t = std::clamp((d - along[i - 1]) / span, 0.0, 1.0);
        const Section& a = path[i - 1];
        const Section& b = path[i];
        Section out;
        out.centre = a.centre + t * (b.centre - a.centre);
        out.halfWidth = a.halfWidth + t * (b.halfWidth - a.halfWidth);
        out.frontDepth = a.frontDepth + t * (b.frontDepth - a.frontDepth);
        out.backDepth = a.backDepth + t * (b.backDepth - a.backDepth);
        return out;
    };
    Part part;
    part.point = [=](double theta, double s) {
        double d = std::clamp(s, 0.0, 1.0) * total;
        Section sec = sectionAt(d);
        // The frame follows a smoothed tangent so rings do not fold at the path's corners.
        double w = std::min(0.03, 0.25 * total);
        P3 tangent = unit3(sectionAt(std::min(total, d + w)).centre - sectionAt(std::max(0.0, d - w)).centre);
        // Removes the part of the axis that runs along the path, leaving a depth direction square
        // to it. For a path along +y with depth +z, side is -x, so theta = 0 starts there.
        P3 depth = unit3(depthAxis - dot3(depthAxis, tangent) * tangent);
        P3 side = cross3(depth, tangent);
        // Scale of the ring near a rounded end, following a quarter ellipse: 0 at the very end,
        // 0.87 halfway through the rounding, 1 beyond it. Where both roundings overlap on a short
        // tube, the smaller value wins.
        double m = 1.0;
        if (startRound > 0 && d < startRound)
            m = std::sqrt(std::max(0.0, 1.0 - (1.0 - d / startRound) * (1.0 - d / startRound)));
        if (endRound > 0 && total - d < endRound) {
            double q = 1.0 - (total - d) / endRound;
            m = std::min(m, std::sqrt(std::max(0.0, 1.0 - q * q)));
        }
        // Polar form of the superellipse: even angles keep its flat faces sampled.
        double c = cosD(theta), sn = sinD(theta);
        // Exponent 2 gives r = 1, a plain ellipse. With 3.4 at 45 degrees r is about 1.15, so the
        // corner moves out from 0.71 to 0.82 of the half width.
        double r = std::pow(std::pow(std::fabs(c), exponent) + std::pow(std::fabs(sn), exponent), -1.0 / exponent);
        double cs = c * r, ss = sn * r;
        // Front and back may differ in depth without a gap, because the two halves meet where ss
        // is 0.
        double depthSize = ss >= 0 ? sec.frontDepth : sec.backDepth;
        return sec.centre + (m * sec.halfWidth * cs) * side + (m * depthSize * ss) * depth;
    };
    return part;
}

// Clamps each channel and rounds it, so 0.5 is stored as 128. The position is not checked; callers
// must stay inside the image.
void Image::set(int x, int y, double r, double g, double b)
{
    std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    rgb[at] = byte(r);
    rgb[at + 1] = byte(g);
    rgb[at + 2] = byte(b);
}

// Runs addPart's texture mapping backwards, from texel centre to theta and s. The first image must
// be present and sets the size for all three; the other two may be null and are skipped.
void paintParts(const std::array<Image*, 3>& images, const std::vector<Part>& parts, const Painter& painter)
{
    const Image& image = *images[0];
    for (const Part& part : parts) {
        // Edges are rounded outwards so no border texel stays unpainted. A rectangle starting at u
        // = 0.2 in a 1024-wide image begins at 204.8, so texel 204 is painted too, and the
        // neighbour ending there also covers it; the later part wins.
        int x0 = static_cast<int>(std::floor(part.u0 * image.width));
        int x1 = static_cast<int>(std::ceil(part.u1 * image.width));
        int y0 = static_cast<int>(std::floor(part.v0 * image.height));
        int y1 = static_cast<int>(std::ceil(part.v1 * image.height));
        for (int y = std::max(0, y0); y < std::min(image.height, y1); ++y) {
            double s = std::clamp(((y + 0.5) / image.height - part.v0) / (part.v1 - part.v0), 0.0, 1.0);
            P3 centre = ringCentre(part, s, part.segments), other = neighbourCentre(part, s);
            for (int x = std::max(0, x0); x < std::min(image.width, x1); ++x) {
                // The clamp serves those border texels: the centre of texel 204 lies just below u
                // = 0.2 and is coloured as theta = 0.
                double theta =
                    2.0 * pi * std::clamp(((x + 0.5) / image.width - part.u0) / (part.u1 - part.u0), 0.0, 1.0);
                P3 p = part.point(theta, s);
                P3 n = partNormal(part, theta, s, centre, other);
                Colours c = painter(part.id, p, n, theta, s);
                for (std::size_t k = 0; k < 3; ++k)
                    if (images[k])
                        images[k]->set(x, y, c[k][0], c[k][1], c[k][2]);
            }
        }
    }
}

// Repeatable noise from 0 to 1: each lattice corner gets a hashed value, and the point blends its
// four corners with an eased weight, so cell edges show no crease.
double valueNoise(double x, double y, std::uint32_t seed)
{
    auto hash = [seed](std::int64_t i, std::int64_t j) {
        // Unsigned arithmetic wraps by definition, so negative cells hash as well as positive
        // ones.
        std::uint32_t h =
            static_cast<std::uint32_t>(i) * 374761393u + static_cast<std::uint32_t>(j) * 668265263u + seed;
        h = (h ^ (h >> 13)) * 1274126177u;
        return static_cast<double>((h ^ (h >> 16)) & 0xffffff) / 16777215.0;
    };
    // Floor, not a plain cast, keeps cells even below zero: -0.3 falls in cell -1 with fraction
    // 0.7.
    double fx = std::floor(x), fy = std::floor(y);
    auto i = static_cast<std::int64_t>(fx), j = static_cast<std::int64_t>(fy);
    double tx = smooth01(x - fx), ty = smooth01(y - fy);
    double a = hash(i, j), b = hash(i + 1, j), c = hash(i, j + 1), d = hash(i + 1, j + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

namespace {

// libpng calls this for each piece of output; the pointer is the vector handed to
// png_set_write_fn.
void appendPng(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

} // namespace

// The image holds three bytes per pixel in either case; withAlpha only adds an opaque fourth byte
// to each pixel of the row.
std::vector<std::uint8_t> encodePng(const Image& image, bool withAlpha)
{
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, where the structures are freed and the error
    // becomes an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("PNG encoder failed");
    }
    png_set_write_fn(png, &out, appendPng, nullptr);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width) * (withAlpha ? 4 : 3));
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* src = &image.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) * 3];
        for (int x = 0; x < image.width; ++x) {
            std::size_t k = static_cast<std::size_t>(x);
            if (withAlpha) {
                std::copy_n(src + 3 * k, 3, &row[4 * k]);
                row[4 * k + 3] = 255;
            } else {
                std::copy_n(src + 3 * k, 3, &row[3 * k]);
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<std::uint8_t> encodeJpeg(const Image& image, int quality)
{
    // The namespace must be spelled out, as the plain name would find this function first.
    return talq::encodeJpeg(image.rgb.data(), image.width, image.height, false, quality);
}

// Writes a GLB whose size and offsets are settled beforehand: the JSON may be shorter than its
// chunk, and blocks may be shorter than their slots.
std::vector<std::uint8_t> writeGlb(const std::string& json, std::uint32_t jsonLength,
                                   const std::vector<GlbBlock>& blocks, std::uint32_t fileSize)
{
    modelCheck(json.size() <= jsonLength && jsonLength % 4 == 0, "glTF JSON does not fit its chunk");
    const std::uint32_t binStart = 12 + 8 + jsonLength + 8;
    modelCheck(fileSize >= binStart && (fileSize - binStart) % 4 == 0, "glTF size");
    // Zero filling covers the gaps between blocks and the unused tails of slots.
    std::vector<std::uint8_t> out(fileSize, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&out[at], &v, 4); };
    std::memcpy(&out[0], "glTF", 4);
    put32(4, 2);
    put32(8, fileSize);
    put32(12, jsonLength);
    std::memcpy(&out[16], "JSON", 4);
    // The GLB format pads its JSON chunk with spaces, which a parser ignores.
    std::fill(out.begin() + 20, out.begin() + 20 + jsonLength, static_cast<std::uint8_t>(' '));
    std::memcpy(&out[20], json.data(), json.size());
    put32(20 + jsonLength, fileSize - binStart);
    std::memcpy(&out[24 + jsonLength], "BIN\0", 4);
    std::uint32_t end = binStart;
    std::vector<const GlbBlock*> ordered;
    for (const GlbBlock& b : blocks)
        ordered.push_back(&b);
    // Sorted by offset, one running end is enough to find any overlap, and callers may list blocks
    // in any order.
    std::sort(ordered.begin(), ordered.end(),
              [](const GlbBlock* a, const GlbBlock* b) { return a->offset < b->offset; });
    for (const GlbBlock* b : ordered) {
        // A slot of 0 means the block takes exactly its own size.
        std::uint32_t slot = b->slot ? b->slot : static_cast<std::uint32_t>(b->bytes.size());
        modelCheck(b->bytes.size() <= slot, "a glTF block exceeds its slot");
        modelCheck(b->offset >= end && b->offset + slot <= fileSize, "glTF blocks overlap or leave the file");
        std::copy(b->bytes.begin(), b->bytes.end(), out.begin() + b->offset);
        end = b->offset + slot;
    }
    return out;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so the file is closed even after a short write; it can also fail itself,
    // when buffered data cannot be written out.
    return std::fclose(file) == 0 && ok;
}

} // namespace talq::models
