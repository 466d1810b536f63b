// The common head of construct.def and the element kits shared by the World builders.
#include "tools/content/WorldKit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace talq {

namespace {

// The shortest decimal text that reads back as the same float.
std::string defFloat(float v)
{
    // Negative zero compares equal here too, so it is written as "0" and never as "-0".
    if (v == 0.0f)
        return "0";
    char buffer[64];
    // Adds decimals one at a time until strtof gives back v exactly. For 0.5f the first try prints
    // "0", which does not match, and the second prints "0.5", which does.
    for (int decimals = 0; decimals <= 9; ++decimals) {
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, static_cast<double>(v));
        // The comparison is made in float. 0.1f widens to about 0.1000000015 as a double, yet
        // "0.1" already reads back as the same float, so the loop stops at one decimal.
        if (std::strtof(buffer, nullptr) == v)
            break;
    }
    return buffer;
}

} // namespace

std::string defPoint(Vec3 p) { return defFloat(p.x) + " " + defFloat(p.y) + " " + defFloat(p.z); }

// Writes whatever it is given without checking any range, so a builder has to call
// checkDefinitionHead itself. The order of the lines is part of the format.
std::string definitionHeadText(const DefinitionHead& h)
{
    std::string text;
    text += "room " + std::to_string(h.id) + " " + h.slug + " " + defQuoted(h.title) + " " + h.category + "\n";
    text += "hint " + defQuoted(h.hint) + "\n";
    text += "bounds 100 " + h.boundsLabel + "\n";
    text += "spawn " + defPoint(h.spawn) + "\n";
    text += std::string("access ") + (h.danger ? "Danger" : "Safe") + " 2 0\n";
    text += "sky " + std::to_string(h.sky);
    for (std::uint32_t c : h.skyColours)
        text += " " + defHex(c);
    text += " " + defNumber(h.skyDensity) + "\n";
    text += "surface";
    for (double s : h.surface)
        text += " " + defNumber(s);
    text += "\n";
    text += "motes " + std::to_string(h.motesCount) + " " + defHex(h.motesColour) + "\n";
    // The count comes before the site lines and is taken from the same vector, so the two cannot
    // disagree.
    text += "landmarks " + std::to_string(h.sites.size()) + "\n";
    for (const SiteLine& site : h.sites)
        text += "site " + defQuoted(site.name) + " " + defPoint(site.position) + "\n";
    return text;
}

void checkDefinitionHead(const DefinitionHead& h)
{
    contentCheck(!h.title.empty() && h.title.size() <= 32, "title length");
    contentCheck(!h.hint.empty() && h.hint.size() <= 240, "hint length");
    contentCheck(h.boundsLabel.size() <= 8 && !h.boundsLabel.empty(), "bounds label");
    // The spawn must lie exactly at y 0 and within 48 of the centre on x and z, a little inside
    // the 50 that landmarks may reach.
    contentCheck(h.spawn.y == 0.0f && std::fabs(h.spawn.x) <= 48 && std::fabs(h.spawn.z) <= 48, "spawn");
    contentCheck(h.skyDensity > 0 && h.skyDensity <= 1, "sky density");
    const double* s = h.surface;
    // The first three values are the sun direction. It has to stand clearly above the horizon (y
    // over 0.12) and may not point straight up, since its horizontal part must exceed 0.05.
    contentCheck(std::fabs(s[0]) <= 1 && std::fabs(s[1]) <= 1 && std::fabs(s[2]) <= 1 && s[1] > 0.12 &&
                     std::sqrt(s[0] * s[0] + s[2] * s[2]) > 0.05 && s[3] > 0.01 && s[3] <= 4 && s[4] >= 0 &&
                     s[4] <= 1 && s[5] >= 0 && s[5] <= 1,
                 "material profile");
    // The default surface in DefinitionHead does not pass: 0.4, 0.8, 0.3 has length 0.943. Every
    // builder must therefore set a normalised direction of its own.
    double length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    contentCheck(std::fabs(length - 1.0) < 0.01, "sun direction is a unit vector");
    contentCheck(h.motesCount >= 0 && h.motesCount <= 1024, "motes");
    contentCheck(h.sites.size() <= 64, "landmarks");
    for (const SiteLine& site : h.sites) {
        contentCheck(!site.name.empty() && site.name.size() <= 64, "landmark name");
        Vec3 p = site.position;
        // Id 1008 has its own height range of -20 to 80. For the other ids y is held to 50 either
        // way, like x and z.
        if (h.id == 1008)
            contentCheck(std::fabs(p.x) <= 50 && std::fabs(p.z) <= 50 && p.y >= -20 && p.y <= 80, "site placement");
        else
            contentCheck(std::fabs(p.x) <= 50 && std::fabs(p.y) <= 50 && std::fabs(p.z) <= 50, "site placement");
    }
}

// Scales the three channels separately, rounds to the nearest integer and drops any bits above the
// low 24. A channel of 0x80 at factor 0.85 gives 108.8, stored as 109.
std::uint32_t shadeColour(std::uint32_t colour, double factor)
{
    auto channel = [&](int shift) {
        double v = static_cast<double>((colour >> shift) & 255) * factor;
        // The clamp must come before the shift: at factor 3 a channel of 128 would become 384 and
        // spill into the channel above it.
        return static_cast<std::uint32_t>(std::clamp(std::nearbyint(v), 0.0, 255.0)) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

// All measures below are for a figure 1.75 tall. Girth widens the body and spreads the limbs but
// leaves heights alone.
void addFigure(ElementList& list, Vec3 base, double yaw, const FigureStyle& f)
{
    double k = f.height / 1.75;
    // Scales in the figure's own space, then turns, then moves to base. With height 3.5, k is 2
    // and the leg top at 0.86 lands 1.72 above base.
    auto at = [&](double x, double y, double z) { return base + rotateYaw(vec(x * k, y * k, z * k), yaw); };
    Paint coat{f.coat, f.material};
    Paint skin{f.skin, f.material};
    Paint trim{f.trim, f.material};
    double g = f.girth;
    // legs
    list.tube(at(-0.11 * g, 0.05, 0), at(-0.11 * g, 0.86, 0), 0.07 * k, 0.09 * k * g, f.segments, coat);
    list.tube(at(0.11 * g, 0.05, 0), at(0.11 * g, 0.86, 0), 0.07 * k, 0.09 * k * g, f.segments, coat);
    // The feet sit 0.04 toward +z and the trim strip lies on the +z side of the chest, which shows
    // the way the figure faces.
    list.blob(at(-0.11 * g, 0.04, 0.04), vec(0.06 * k, 0.04 * k, 0.11 * k), f.segments, 4, 0, trim);
    list.blob(at(0.11 * g, 0.04, 0.04), vec(0.06 * k, 0.04 * k, 0.11 * k), f.segments, 4, 0, trim);
    // torso and coat
    list.blob(at(0, 1.15, 0), vec(0.21 * k * g, 0.34 * k, 0.14 * k * g), f.segments, 8, 0, coat);
    list.tube(at(0, 0.8, 0), at(0, 1.02, 0), 0.2 * k * g, 0.19 * k * g, f.segments, coat);
    list.tube(at(0, 1.12, 0.11 * g), at(0, 1.32, 0.12 * g), 0.035 * k, 0.035 * k, 6, trim);
    // arms
    for (int side = -1; side <= 1; side += 2) {
        // The side factor mirrors the arm. Its lower end is 1.1 times as far out as the shoulder,
        // so the arms hang slightly away from the body.
        double sx = side * 0.25 * g;
        list.tube(at(sx, 1.38, 0), at(sx * 1.1, 0.95, 0.03), 0.055 * k, 0.045 * k, f.segments, coat);
        list.blob(at(sx * 1.12, 0.9, 0.04), vec(0.045 * k, 0.06 * k, 0.04 * k), 6, 4, 0, skin);
    }
    // head
    list.tube(at(0, 1.44, 0), at(0, 1.52, 0), 0.05 * k, 0.05 * k, 8, skin);
    list.blob(at(0, 1.63, 0), vec(0.11 * k, 0.13 * k, 0.115 * k), f.segments, 8, 0, skin);
}

void addConifer(ElementList& list, Vec3 base, double height, double radius, std::uint32_t colour, int segments)
{
    // The trunk ends at 0.3 of the height, inside the lowest cone, which starts at 0.18.
    list.tube(base, base + vec(0, height * 0.3, 0), radius * 0.12, radius * 0.09, 6, {0x5a3b22, 13});
    int layers = 4;
    for (int i = 0; i < layers; ++i) {
        // Each cone is 0.36 of the height tall and starts 0.19 above the last, so neighbours
        // overlap. The top one runs from 0.75 to 1.11, so the tip stands above the nominal height.
        double y0 = height * (0.18 + 0.19 * i);
        double r = radius * (1.0 - 0.2 * i);
        list.tube(base + vec(0, y0, 0), base + vec(0, y0 + height * 0.36, 0), r, 0, segments,
                  {shadeColour(colour, 0.85 + 0.07 * i), 15}, 0.3 * i, true);
    }
}

void addRailing(ElementList& list, Vec3 a, Vec3 b, double height, Paint paint)
{
    Vec3 d = b - a;
    double length = vectorLength(d);
    // Counts the spans, not the uprights: a 6 m rail gives 2 spans and 3 posts, 3 m apart. The
    // minimum of 1 puts a post at both ends of a short rail and keeps the division below from
    // dividing by zero.
    int posts = std::max(1, static_cast<int>(length / 2.5));
    for (int i = 0; i <= posts; ++i) {
        Vec3 p = a + d * static_cast<float>(static_cast<double>(i) / posts);
        list.bar(p, p + vec(0, height, 0), 0.06, 0.06, paint);
    }
    list.bar(a + vec(0, height, 0), b + vec(0, height, 0), 0.08, 0.05, paint);
}

void addSlab(ElementList& list, double x0, double z0, double x1, double z1, double top, double thickness, Paint paint)
{
    // Taking the minimum and maximum lets callers give the two corners in any order.
    list.block(vec(std::min(x0, x1), top - thickness, std::min(z0, z1)), vec(std::max(x0, x1), top, std::max(z0, z1)),
               paint);
}

std::vector<FloorRect> mergeCells(const std::vector<std::uint8_t>& on, int nx, int nz, double x0, double z0,
                                  double cell)
{
    struct Run {
        // First and last column, then first and last row, all inclusive.
        int c0, c1, r0, r1;
    };
    std::vector<Run> open;
    std::vector<FloorRect> rects;
    auto close = [&](const Run& run) {
        // The +1 reaches the far edge of the last cell. With cell size 2 and x0 at 0, columns 1 to
        // 2 span x from 2 to 6.
        rects.push_back({x0 + run.c0 * cell, z0 + run.r0 * cell, x0 + (run.c1 + 1) * cell, z0 + (run.r1 + 1) * cell});
    };
    // Goes one row past the grid. That extra row has no runs, so every rectangle still open is
    // closed there.
    for (int row = 0; row <= nz; ++row) {
        std::vector<std::pair<int, int>> runs;
        if (row < nz) {
            int col = 0;
            while (col < nx) {
                if (on[static_cast<std::size_t>(row * nx + col)]) {
                    int start = col;
                    while (col < nx && on[static_cast<std::size_t>(row * nx + col)])
                        ++col;
                    runs.push_back({start, col - 1});
                } else {
                    ++col;
                }
            }
        }
        std::vector<Run> next;
        for (const Run& run : open) {
            bool continues = false;
            // Both ends must match exactly. Rows 110, 110, 111 give one rectangle over columns 0
            // to 1 of the first two rows and a second over columns 0 to 2 of the last.
            for (const auto& r : runs)
                continues = continues || (r.first == run.c0 && r.second == run.c1);
            if (continues)
                next.push_back({run.c0, run.c1, run.r0, row});
            else
                close(run);
        }
        for (const auto& r : runs) {
            // A run that already extends a rectangle must not open another, or its cells would be
            // covered twice.
            bool taken = false;
            for (const Run& run : next)
                taken = taken || (run.c0 == r.first && run.c1 == r.second);
            if (!taken)
                next.push_back({r.first, r.second, row, row});
        }
        open = next;
    }
    return rects;
}

} // namespace talq
