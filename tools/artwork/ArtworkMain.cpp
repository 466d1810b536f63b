// Draws the overlay artwork as PNG files: the title artwork (a portal ring around the gold VOX
// cube), the emblem picture of the ID card and the hair-style sprite sheet (96 x 96 cells, row 0
// the female set, row 1 the male set). Pure float arithmetic and a fixed supersampling pattern,
// so the files are identical on every build.
#include "tools/PngFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <vector>

namespace {

// Paints three pictures in memory and writes each as a PNG. A shape is a yes-or-no test on a
// point; filling counts how many sample points of a pixel pass and blends the colour by that
// share, while shading takes an opacity straight from a function. Paint goes on in call order,
// later over earlier, so the sequence of calls decides what hides what. Canvases keep colour
// multiplied by opacity until the writer divides it out again.
constexpr float pi = 3.14159265358979f;

// Channels run from 0 to 1 and are not multiplied by opacity; blending does that.
struct Colour {
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

// Takes 0xRRGGBB: 0xE6BD72 becomes 230/255, 189/255 and 114/255, about (0.90, 0.74, 0.45).
Colour rgb(std::uint32_t c)
{
    return {static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
            static_cast<float>(c & 0xFF) / 255.0f};
}

struct Point {
    float x = 0.0f, y = 0.0f;
};

using Shape = std::function<bool(float, float)>;

// Premultiplied RGBA in floats.
struct Canvas {
    int width = 0, height = 0;
    // Four floats per pixel, row by row from the top, all zero at first, which means fully
    // transparent.
    std::vector<float> pixels;
    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0.0f) {}

    // Puts the colour over what is there. Alpha must lie in 0 to 1 and (x, y) inside the canvas,
    // since neither is checked. Two layers of 0.5 on an empty pixel add up to 0.75, not 1.
    void blend(int x, int y, Colour c, float alpha)
    {
        float* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        const float keep = 1.0f - alpha;
        p[0] = c.r * alpha + p[0] * keep;
        p[1] = c.g * alpha + p[1] * keep;
        p[2] = c.b * alpha + p[2] * keep;
        p[3] = alpha + p[3] * keep;
    }
};

// Fills a shape with 4 x 4 samples per pixel inside the box (x0, y0)-(x1, y1).
void fill(Canvas& canvas, const Shape& inside, Colour colour, float alpha, float x0, float y0, float x1, float y1)
{
    // The box is widened to whole pixels and cut to the canvas, so shapes may hang over the edge.
    // Pixels outside the box are not tested, so a box that is too small crops the shape.
    const int ix0 = std::max(0, static_cast<int>(std::floor(x0))), iy0 = std::max(0, static_cast<int>(std::floor(y0)));
    const int ix1 = std::min(canvas.width, static_cast<int>(std::ceil(x1)));
    const int iy1 = std::min(canvas.height, static_cast<int>(std::ceil(y1)));
    for (int y = iy0; y < iy1; ++y) {
        for (int x = ix0; x < ix1; ++x) {
            int hits = 0;
            // Samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel in each direction.
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += inside(static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4.0f,
                                   static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4.0f);
            // With 8 of 16 samples inside and alpha 1, the pixel is blended at 0.5, which smooths
            // the edge.
            if (hits > 0)
                canvas.blend(x, y, colour, alpha * static_cast<float>(hits) / 16.0f);
        }
    }
}

// Tests the shape 16 times for each pixel of the canvas; small shapes are cheaper with their own
// box.
void fillAll(Canvas& canvas, const Shape& inside, Colour colour, float alpha)
{
    fill(canvas, inside, colour, alpha, 0.0f, 0.0f, static_cast<float>(canvas.width),
         static_cast<float>(canvas.height));
}

// Per-pixel colour and opacity from a function of the pixel centre.
void shade(Canvas& canvas, const std::function<float(float, float)>& opacity, Colour colour)
{
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            // One sample per pixel is enough for soft gradients, but a hard edge would come out
            // jagged here.
            const float a = opacity(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            if (a > 0.0f)
                canvas.blend(x, y, colour, std::min(a, 1.0f));
        }
}

Shape ellipse(float cx, float cy, float rx, float ry)
{
    // The values are captured by copy because the shape outlives this call. Both radii must be
    // nonzero.
    return [=](float x, float y) {
        const float u = (x - cx) / rx, v = (y - cy) / ry;
        return u * u + v * v <= 1.0f;
    };
}

Shape circle(float cx, float cy, float r) { return ellipse(cx, cy, r, r); }

Shape ring(float cx, float cy, float inner, float outer)
{
    return [=](float x, float y) {
        const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        return d >= inner && d <= outer;
    };
}

// Counts the edges crossed by a ray running right from the point; an odd count means inside. The
// outline closes itself, because j starts at the last point.
Shape polygon(std::vector<Point> points)
{
    return [points = std::move(points)](float x, float y) {
        bool in = false;
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const Point& a = points[i];
            const Point& b = points[j];
            // The edge counts only when its ends lie on different sides of y, so level edges are
            // skipped and the division is never by zero. For the edge (0, 0) to (4, 8) at y = 2
            // the crossing is at x = 1.
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
                in = !in;
        }
        return in;
    };
}

// Round-ended stroke through the points.
Shape capsules(std::vector<Point> points, float r)
{
    return [points = std::move(points), r](float x, float y) {
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const Point a = points[i], b = points[i + 1];
            const float dx = b.x - a.x, dy = b.y - a.y;
            const float len2 = dx * dx + dy * dy;
            // t is the position along the segment nearest to the sample. Two equal points give t =
            // 0, so the stroke becomes a dot.
            float t = len2 > 0.0f ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0.0f;
            // Clamping makes the round ends: on the segment (0, 0) to (10, 0), the sample (12, 0)
            // has t = 1.2, cut to 1, and lies 2 from the end.
            t = std::clamp(t, 0.0f, 1.0f);
            const float px = a.x + t * dx - x, py = a.y + t * dy - y;
            // The whole path is one shape, so overlapping segments are not blended twice at the
            // joints.
            if (px * px + py * py <= r * r)
                return true;
        }
        return false;
    };
}

Shape both(Shape a, Shape b)
{
    return [a = std::move(a), b = std::move(b)](float x, float y) { return a(x, y) && b(x, y); };
}

// y grows downwards, so the part above the limit has the smaller values.
Shape above(float limit)
{
    return [=](float, float y) { return y < limit; };
}

bool writePng(const char* path, const Canvas& canvas)
{
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(canvas.width) * canvas.height * 4);
    for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
        const float* p = &canvas.pixels[i * 4];
        const float a = std::clamp(p[3], 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c) {
            // PNG stores colour without opacity multiplied in: 0.25 at alpha 0.5 becomes 0.5,
            // stored as 128. A fully transparent pixel is written as black to avoid dividing by
            // zero.
            const float straight = a > 0.0f ? std::clamp(p[c] / a, 0.0f, 1.0f) : 0.0f;
            rgba[i * 4 + c] = static_cast<std::uint8_t>(std::lround(straight * 255.0f));
        }
        rgba[i * 4 + 3] = static_cast<std::uint8_t>(std::lround(a * 255.0f));
    }
    return talq::writeRgbaPng(path, canvas.width, canvas.height, rgba);
}

// The gold VOX cube: top, left, right faces and the highlight, centred on (x, y) at size s.
void drawCube(Canvas& canvas, float x, float y, float s)
{
    // Corners are given for a cube of size 1 about the origin and scaled here. The 1.1 margin of
    // the box holds the highest corner at -1.04 and the thickness of the edge strokes.
    auto face = [&](std::initializer_list<Point> unit, std::uint32_t colour) {
        std::vector<Point> points;
        for (Point p : unit)
            points.push_back({x + p.x * s, y + p.y * s});
        fill(canvas, polygon(points), rgb(colour), 1.0f, x - 1.1f * s, y - 1.1f * s, x + 1.1f * s, y + 1.1f * s);
    };
    face({{-1, -0.62f}, {-0.11f, -1.04f}, {1, -0.65f}, {0.12f, -0.23f}}, 0xFFE893);
    face({{-1, -0.62f}, {0.12f, -0.23f}, {0.12f, 1}, {-1, 0.6f}}, 0xFFC242);
    face({{0.12f, -0.23f}, {1, -0.65f}, {1, 0.58f}, {0.12f, 1}}, 0xE9901B);
    // Shares its top edge with the left face and covers that face's upper part, so it must come
    // after it.
    face({{-1, -0.62f}, {0.12f, -0.23f}, {0.12f, 0.06f}, {-1, 0.45f}}, 0xFFD15E);
    // The three strokes run from the corner (0.12, -0.23) where the faces meet, and come last so
    // that the faces don't cover them.
    fill(canvas, capsules({{x - s, y - 0.62f * s}, {x + 0.12f * s, y - 0.23f * s}}, 0.035f * s), rgb(0xFFF5CE), 1.0f,
         x - 1.1f * s, y - 1.1f * s, x + 1.1f * s, y + 1.1f * s);
    fill(canvas, capsules({{x + 0.12f * s, y - 0.23f * s}, {x + 0.12f * s, y + s}}, 0.028f * s), rgb(0xFFEC96), 1.0f,
         x - 1.1f * s, y - 1.1f * s, x + 1.1f * s, y + 1.1f * s);
    fill(canvas, capsules({{x + 0.12f * s, y - 0.23f * s}, {x + s, y - 0.65f * s}}, 0.03f * s), rgb(0xFFF3B4), 1.0f,
         x - 1.1f * s, y - 1.1f * s, x + 1.1f * s, y + 1.1f * s);
}

Canvas titleArtwork()
{
    const int n = 512;
    const float c = 256.0f;
    Canvas canvas(n, n);
    // Soft cyan halo about the portal ring.
    shade(
        canvas,
        [&](float x, float y) {
            const float d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c));
            // Distance from the ring's middle radius, 184, in units of 46. Opacity is 0.42 on that
            // radius and about 0.15 at 46 pixels to either side.
            const float band = (d - 184.0f) / 46.0f;
            return 0.42f * std::exp(-band * band);
        },
        rgb(0x3FA9D8));
    fillAll(canvas, ring(c, c, 172.0f, 196.0f), rgb(0x65E5F4), 0.92f);
    fillAll(canvas, ring(c, c, 181.0f, 187.0f), rgb(0xE8FDFF), 0.9f);
    // Gold outer ring with four gaps at the diagonals, and gold ticks at the compass points.
    fillAll(
        canvas,
        [&](float x, float y) {
            const float d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c));
            if (d < 218.0f || d > 228.0f)
                return false;
            const float a = std::atan2(y - c, x - c);
            // Gives the angle to the nearest diagonal, from 0 to pi / 4. At 3 * pi / 4 it is 0, so
            // the point falls in a gap; each gap is 0.32 radians wide, about 18 degrees.
            const float k = std::fabs(std::remainder(a - pi / 4.0f, pi / 2.0f));
            return k > 0.16f;
        },
        rgb(0xE6BD72), 1.0f);
    for (int i = 0; i < 4; ++i) {
        // Quarter turns: right, down, left and up, as y grows downwards.
        const float a = static_cast<float>(i) * pi / 2.0f;
        const float ux = std::cos(a), uy = std::sin(a);
        fill(canvas, capsules({{c + ux * 200.0f, c + uy * 200.0f}, {c + ux * 244.0f, c + uy * 244.0f}}, 5.0f),
             rgb(0xF2BF64), 1.0f, 0, 0, n, n);
    }
    // Inner glow of the portal and the cube.
    shade(
        canvas,
        [&](float x, float y) {
            const float d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c)) / 170.0f;
            // Fades from 0.5 in the centre to 0 at radius 170, just inside the cyan ring. Halfway
            // out, at 85, it is 0.375.
            return d < 1.0f ? 0.5f * (1.0f - d * d) : 0.0f;
        },
        rgb(0x12305A));
    // Drawn after the glow, which would otherwise tint the cube.
    drawCube(canvas, c, c + 6.0f, 92.0f);
    return canvas;
}

Canvas emblemPicture()
{
    const int n = 128;
    const float c = 64.0f;
    Canvas canvas(n, n);
    fillAll(canvas, circle(c, c, 61.0f), rgb(0x0B1A33), 1.0f);
    // Painted over the rim of the dark disc, which has the same outer radius.
    fillAll(canvas, ring(c, c, 54.0f, 61.0f), rgb(0xE6BD72), 1.0f);
    fillAll(canvas, ring(c, c, 47.0f, 50.0f), rgb(0x65E5F4), 0.85f);
    // At size 30 the farthest corner is about 36 from the cube's centre, so the cube stays clear
    // of the cyan ring at 47.
    drawCube(canvas, c, c + 2.0f, 30.0f);
    return canvas;
}

// One hair style in the 96 x 96 cell at (ox, oy).
void hairStyle(Canvas& canvas, int set, int style, float ox, float oy)
{
    const Colour hair = rgb(0xE6BD72), strand = rgb(0xB4863A), skin = rgb(0xC9D6E3), shadow = rgb(0x8FA3B8);
    const float hx = ox + 48.0f, hy = oy + 52.0f; // head centre
    // The box is exactly the cell, so hair that reaches too far is cut off and does not spill into
    // the next style's picture.
    auto area = [&](const Shape& s, Colour colour) { fill(canvas, s, colour, 1.0f, ox, oy, ox + 96.0f, oy + 96.0f); };
    // A disc of hair cut off at a level line. A smaller depth brings the hair lower on the
    // forehead: 10 ends it 10 pixels above the head centre, 16 ends it 16 above.
    auto cap = [&](float depth) { area(both(ellipse(hx, hy - 8.0f, 22.0f, 22.0f), above(hy - depth)), hair); };
    // Turns cell coordinates into canvas ones; the head centre is p(48, 52).
    auto p = [&](float x, float y) { return Point{ox + x, oy + y}; };

    // Hair that falls behind the head.
    if (set == 0 && style == 1)
        area(both(ellipse(hx, hy + 2.0f, 28.0f, 28.0f), above(hy + 18.0f)), hair);
    if (set == 0 && style == 2)
        area(capsules({p(62, 34), p(76, 46), p(82, 62), p(80, 80)}, 6.5f), hair);
    // Each braid is five overlapping beads in alternating colours, drifting outwards as they go
    // down. The last one reaches y = 97.2 in the cell and is trimmed at 96.
    if (set == 0 && style == 3)
        for (float side : {-1.0f, 1.0f})
            for (int k = 0; k < 5; ++k)
                area(circle(hx + side * (22.0f + 1.2f * k), hy + 8.0f + 8.0f * k, 5.2f), k % 2 ? strand : hair);
    if (set == 0 && style == 5) {
        std::vector<Point> wave{p(22, 40), p(74, 40)};
        for (int k = 0; k <= 12; ++k) {
            // Runs from right to left, x = 76 down to 20, because the top edge ran left to right;
            // the outline then doesn't cross itself. The y values cycle through 82, 86, 82 and 78.
            const float x = 76.0f - 56.0f * static_cast<float>(k) / 12.0f;
            wave.push_back(p(x, 82.0f + 4.0f * std::sin(static_cast<float>(k) * pi / 2.0f)));
        }
        area(polygon(wave), hair);
    }
    if (set == 1 && style == 5)
        for (float side : {-1.0f, 1.0f})
            area(capsules({p(48 + side * 16, 60), p(48 + side * 19, 78)}, 3.5f), strand);

    // Neck, shoulders and face.
    area(polygon({p(40, 70), p(56, 70), p(58, 84), p(38, 84)}), shadow);
    // The ellipse is centred below the cell, so only its upper part shows, as shoulders.
    area(both(ellipse(hx, oy + 100.0f, 34.0f, 18.0f), above(oy + 96.0f)), shadow);
    // Covers the back hair drawn so far, so anything meant to fall over the face has to come
    // later.
    area(ellipse(hx, hy, 19.0f, 23.0f), skin);

    // Hair over the head.
    switch (set * 6 + style) {
    // The key puts set 0 at 0 to 5 and set 1 at 6 to 11; set 1 with style 3 is case 9.
    case 0: // Pixie: short cap with a side-swept fringe
        cap(10.0f);
        area(polygon({p(28, 44), p(50, 30), p(66, 40), p(46, 46), p(32, 52)}), hair);
        break;
    case 1: // Bell: full fringe over the bob
        cap(12.0f);
        area(both(ellipse(hx, hy - 10.0f, 21.0f, 14.0f), above(hy - 4.0f)), hair);
        break;
    // The tail was drawn earlier, behind the head; only the cap and fringe are added here.
    case 2: // Comet
        cap(11.0f);
        area(polygon({p(30, 44), p(44, 30), p(64, 32), p(54, 44)}), hair);
        break;
    case 3: // Double braid
        cap(11.0f);
        area(capsules({p(48, 28), p(48, 40)}, 1.0f), strand);
        break;
    case 4: // Halo: cap and a ring above the head
        cap(11.0f);
        area(
            [&](float x, float y) {
                const float u = (x - hx) / 20.0f, v = (y - (oy + 14.0f)) / 5.5f;
                // The inner limit 0.55 is a squared distance, so the hole is about 0.74 of the
                // outer size: 14.8 by 4.1 inside 20 by 5.5.
                const float d = u * u + v * v;
                return d <= 1.0f && d >= 0.55f;
            },
            hair);
        break;
    case 5: // Tide: long waves with a centre part
        cap(10.0f);
        area(capsules({p(48, 28), p(48, 38)}, 1.0f), strand);
        break;
    case 6: // Quiff: short sides and a swept-up front
        cap(13.0f);
        area(polygon({p(28, 40), p(34, 22), p(50, 14), p(68, 18), p(60, 26), p(64, 38)}), hair);
        break;
    case 7: // Coils
        for (int k = 0; k < 9; ++k) {
            // Angles from pi to 2 * pi trace the upper half circle, as y grows downwards; k = 4 is
            // the top of the head.
            const float a = pi + pi * static_cast<float>(k) / 8.0f;
            area(circle(hx + 19.0f * std::cos(a), hy - 6.0f + 19.0f * std::sin(a), 6.0f), k % 2 ? strand : hair);
        }
        // Drawn after the coils, so it covers their inner halves and leaves a bumpy rim.
        cap(16.0f);
        break;
    case 8: // Knot: short cap and a top bun
        cap(12.0f);
        // Spans y = 14 to 30 in the cell; the cap begins at 22, so the bun stands half above it.
        area(circle(hx, oy + 22.0f, 8.0f), hair);
        area(capsules({p(42, 26), p(54, 26)}, 1.6f), strand);
        break;
    case 9: // Curtains: parted in the middle, falling to the ears
        area(polygon({p(48, 28), p(30, 34), p(26, 58), p(34, 52), p(44, 38)}), hair);
        area(polygon({p(48, 28), p(66, 34), p(70, 58), p(62, 52), p(52, 38)}), hair);
        area(both(ellipse(hx, hy - 8.0f, 21.0f, 21.0f), above(hy - 18.0f)), hair);
        break;
    case 10: // Fin: a tall crest over a shaved head
        // Uses the shadow colour in place of hair, so the scalp looks bare beside the crest.
        area(both(ellipse(hx, hy - 8.0f, 21.0f, 21.0f), above(hy - 12.0f)), shadow);
        area(polygon({p(40, 34), p(44, 12), p(52, 8), p(58, 16), p(56, 34)}), hair);
        break;
    default: // Plaits: rows along the head
        cap(11.0f);
        // The rows draw together towards the top: the one at dx = -12 starts at x = 40.8 and ends
        // at 36.
        for (float dx : {-12.0f, -4.0f, 4.0f, 12.0f})
            area(capsules({p(48 + dx * 0.6f, 26), p(48 + dx, 42)}, 1.2f), strand);
        break;
    }
}

Canvas hairSheet()
{
    // Six columns and two rows of 96-pixel cells. The set picks the row and the style the column,
    // so set 1, style 2 starts at (192, 96).
    Canvas canvas(576, 192);
    for (int set = 0; set < 2; ++set)
        for (int style = 0; style < 6; ++style)
            hairStyle(canvas, set, style, 96.0f * static_cast<float>(style), 96.0f * static_cast<float>(set));
    return canvas;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: talq_artwork <title.png> <emblem.png> <hair.png>\n");
        return 2;
    }
    // Each picture is drawn just before it is written. The first failure stops the rest, and files
    // already written stay in place.
    if (!writePng(argv[1], titleArtwork()) || !writePng(argv[2], emblemPicture()) || !writePng(argv[3], hairSheet())) {
        std::fprintf(stderr, "talq_artwork: cannot write the artwork\n");
        return 1;
    }
    return 0;
}
