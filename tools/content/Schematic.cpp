// The Schematic: the hub. Seven deck levels around a central well, six switch-back stairs at the
// west, six spiral ramps round the shuttle shaft at (34, 0), two approaches, the arrival court at
// level 0, the pavilion at 42 with its falls into the mirror basin at -42.
// Only the deck triangles and garden posts collide; the landscape draws them.
#include "tools/content/WorldKit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>

namespace talq {

namespace {

// Lowest first. Stair flight k and spiral k both join level k to level k + 1, so the order
// matters, and neighbouring levels lie 12 or 15 m apart.
constexpr double levelHeights[7] = {-42, -27, -12, 0, 12, 27, 42};
// The z at which each flight reaches its half-way landing, starting from z -10. A smaller value
// makes a steeper stair: the last one rises 7.5 m over 19 m, about 0.39, the steepest of the six.
constexpr double stairTurns[6] = {11, 20, 7, 14, 22, 9};
constexpr double deckThickness = 0.3;
constexpr double shaftX = 34.0;
const Vec3 spawnPoint = {0, 0, -32};

// The two approaches: the corners of each path (x, z) and its heights at the foot and the top.
struct Approach {
    // The y of each corner must be 0. The heights come from foot and top, and checkSchematic adds
    // its walking height on top of the corner's own y.
    std::vector<Vec3> corners;
    double foot, top;
    const char* name;
};
const Approach approaches[2] = {
    {{{-26, 0, -22}, {-26, 0, -42.56f}, {-3.5f, 0, -42.56f}, {-3.5f, 0, -38}}, -12, 0, "south approach"},
    {{{-16, 0, 31.2f}, {-16, 0, 44.69f}, {12.7f, 0, 44.69f}, {12.7f, 0, 35}}, 0, 12, "orchard climb"},
};

struct Rect {
    double x0, z0, x1, z1;
};

// One level of decks: areas that the exclusions below carve, and areas laid as they are.
struct LevelPlan {
    std::vector<Rect> areas;
    std::vector<Rect> holes;
    // Added after the carving, so these areas survive it. The connector needs that: it runs to x
    // 22.5, while the carve round the shaft clears everything from about x 19.4 eastwards on that
    // line.
    std::vector<Rect> forced;
    std::uint32_t colour = 0x2a6f8f;
};

// The plan of every level. Edit here to move districts; the checks below re-prove the routes.
std::array<LevelPlan, 7> levelPlans()
{
    // Shared by every level: the flat ground at z -18 to -10 where one flight arrives and the next
    // one leaves.
    const Rect stairFoot = {-47, -18, -34, -10};
    const Rect connector = {17, -1.5, 22.5, 1.5};
    std::array<LevelPlan, 7> p;
    // -42: the mirror basin under the well, open to the void south of z -37.
    p[0].areas = {stairFoot, {-34, -37, 18, 16}};
    p[0].forced = {connector, {22, -1.5, 31, 1.5}};
    p[0].colour = 0x1d4f7a;
    // -27: reeds; the jump strip at z -11 with five gaps.
    p[1].areas = {stairFoot,           {-34, -30, 18, -14}, {-34, -8, 18, 20},
                  {-34, -14, -24, -8}, {12, -14, 18, -8},   {-24, -13, 12, -9}};
    // Holes take whole 0.5 m cells by their centres, so -19.4 to -16.4 opens -19.5 to -16.5. The
    // take-off and landing points in checkSchematic are tied to these gaps and must move with
    // them.
    p[1].holes = {{-19.4, -13, -16.4, -9}, {-13.7, -13, -10.7, -9}, {-6.7, -13, -3.7, -9},
                  {0.3, -13, 3.3, -9},     {7.3, -13, 10.3, -9},    {-1, -24, 7, -15}};
    p[1].forced = {connector};
    p[1].colour = 0x23607e;
    // -12: the root terrace east of the gap, the pond under the skylight at the west.
    p[2].areas = {stairFoot, {-34, -24, -2, -6}, {-34, -6, 18, 16}, {7, -24, 18, -6}};
    p[2].forced = {connector};
    p[2].colour = 0x2a6a7a;
    // 0: the arrival court, the west pond garden and the orchard foot.
    p[3].areas = {stairFoot,           {-10, -40, 12, -18}, {-1.5, -44, 12, -40},
                  {-34, -18, -10, 20}, {-10, -18, 18, 20},  {-34, 20, -10, 33}};
    p[3].forced = {connector, {22, -1.5, 31, 1.5}};
    p[3].colour = 0x2f7890;
    // 12: the fans, the jump strip at z -12, the orchard top at the north-east.
    p[4].areas = {stairFoot,         {-34, -18, 18, -14}, {-34, -10, 18, 20}, {-34, -14, -10, -10},
                  {8, -14, 18, -10}, {-10, -14, 8, -10},  {4, 20, 18, 40}};
    p[4].holes = {{-3.6, -14, -0.6, -10}, {1.3, -14, 4.3, -10}, {-22, 2, -16, 12}};
    p[4].forced = {connector};
    p[4].colour = 0x348094;
    // 27: the cloud groves; their deck ends between z 11 and 6 above the pond garden.
    p[5].areas = {stairFoot, {-34, -18, 18, 20}};
    p[5].holes = {{-24, -2, -14, 9}};
    p[5].forced = {connector};
    p[5].colour = 0x3a8a9c;
    // 42: the pavilion round the top of the well.
    p[6].areas = {stairFoot, {-34, -16, 18, 16}};
    p[6].forced = {connector, {22, -1.5, 31, 1.5}};
    p[6].colour = 0x4898aa;
    return p;
}

// ---- deck records and the queries the client runs on them ---------------------------------

struct DeckSet {
    // The cells hold indices into these two lists, so build() has to run after the last change to
    // either and before any height or spot query.
    std::vector<DeckTriangleRecord> triangles;
    std::vector<GardenPostRecord> posts;
    // 4 m cells over -64..64, as the client's deck grid.
    std::vector<std::vector<std::uint32_t>> cells = std::vector<std::vector<std::uint32_t>>(1024);
    std::vector<std::vector<std::uint32_t>> postCells = std::vector<std::vector<std::uint32_t>>(1024);
    std::size_t gridEntries = 0;

    // Positions beyond the grid are clamped into its border cells, so the index stays valid. For
    // example, x 34 gives 98 * 0.25 = 24.5, cell 24.
    static int cell(double v) { return std::clamp(static_cast<int>((v + 64.0) * 0.25), 0, 31); }

    void build()
    {
        for (auto& c : cells)
            c.clear();
        for (auto& c : postCells)
            c.clear();
        gridEntries = 0;
        for (std::uint32_t i = 0; i < triangles.size(); ++i) {
            const DeckTriangleRecord& t = triangles[i];
            // The box is widened by 1 m before it is turned into cells: a triangle from x 0 to 3
            // becomes -1 to 4 and is listed in columns 15 to 17. The margin therefore adds to
            // gridEntries, which checkSchematic limits.
            double x0 = std::min({t.a[0], t.b[0], t.c[0]}) - 1.0, x1 = std::max({t.a[0], t.b[0], t.c[0]}) + 1.0;
            double z0 = std::min({t.a[2], t.b[2], t.c[2]}) - 1.0, z1 = std::max({t.a[2], t.b[2], t.c[2]}) + 1.0;
            for (int r = cell(z0); r <= cell(z1); ++r)
                for (int c = cell(x0); c <= cell(x1); ++c) {
                    cells[static_cast<std::size_t>(c + r * 32)].push_back(i);
                    ++gridEntries;
                }
        }
        for (std::uint32_t i = 0; i < posts.size(); ++i) {
            const GardenPostRecord& p = posts[i];
            // spotFree reads just the cell under the body's centre, so a post must be listed in
            // neighbouring cells too. The extra 1 m covers bodies up to 1 m in radius; a wider one
            // could miss a post across a cell border.
            double reach = p.radius + 1.0;
            for (int r = cell(p.base[2] - reach); r <= cell(p.base[2] + reach); ++r)
                for (int c = cell(p.base[0] - reach); c <= cell(p.base[0] + reach); ++c) {
                    postCells[static_cast<std::size_t>(c + r * 32)].push_back(i);
                    ++gridEntries;
                }
        }
    }

    // Height of the triangle's plane over (x, z), or -4096 when the point is outside it. Callers
    // test for that value, which lies far below the deck corners' limit of -50.
    static double surface(const DeckTriangleRecord& t, double x, double z)
    {
        double ex = t.b[0] - t.a[0], ez = t.b[2] - t.a[2];
        double fx = t.c[0] - t.a[0], fz = t.c[2] - t.a[2];
        double det = ex * fz - ez * fx;
        if (std::fabs(det) < 1e-12)
            return -4096;
        double px = x - t.a[0], pz = z - t.a[2];
        // Solves the point as a + u * (b - a) + v * (c - a) in plan view. With a at (0, 0), b at
        // (4, 0) and c at (0, 4), the point (1, 2) gives u = 0.25 and v = 0.5, and the same
        // weights then blend the heights.
        double u = (px * fz - pz * fx) / det;
        double v = (ex * pz - ez * px) / det;
        // The small tolerance keeps a point on a shared edge from falling between two neighbouring
        // triangles through rounding.
        if (u < -0.00004 || v < -0.00004 || u + v > 1.00004)
            return -4096;
        return t.a[1] + u * (t.b[1] - t.a[1]) + v * (t.c[1] - t.a[1]);
    }

    const std::vector<std::uint32_t>& cellAt(double x, double z) const
    {
        return cells[static_cast<std::size_t>(cell(x) + cell(z) * 32)];
    }

    // The highest surface no more than step above the feet, or -4096 when there is none. Decks
    // further overhead are ignored: from -12 with a step of 0.32, nothing above -11.68 counts.
    double groundHeightAt(Vec3 p, double step) const
    {
        double best = -4096;
        for (std::uint32_t i : cellAt(p.x, p.z)) {
            double s = surface(triangles[i], p.x, p.z);
            if (s > -4096 && s <= p.y + step)
                best = std::max(best, s);
        }
        return best;
    }

    // The body is an upright cylinder with its feet at p. Posts are tested against its full
    // radius, decks just along its centre line, so r has no effect on the deck test.
    bool spotFree(Vec3 p, double r, double height) const
    {
        for (std::uint32_t i : postCells[static_cast<std::size_t>(cell(p.x) + cell(p.z) * 32)]) {
            const GardenPostRecord& post = posts[i];
            bool overlap = post.base[1] < p.y + height && p.y < post.base[1] + post.height;
            double dx = p.x - post.base[0], dz = p.z - post.base[2];
            // Compares squared distances, which avoids a root. A body that exactly touches a post
            // is still free.
            if (overlap && (r + post.radius) * (r + post.radius) > dx * dx + dz * dz)
                return false;
        }
        for (std::uint32_t i : cellAt(p.x, p.z)) {
            const DeckTriangleRecord& t = triangles[i];
            double s = surface(t, p.x, p.z);
            // A deck blocks when its top is too high to step onto and its underside is below the
            // head. For feet at 0 and a height of 1.8, a 0.3 m deck at 2.0 blocks because its
            // underside is at 1.7; one at 2.2 does not.
            if (s > -4096 && p.y + 0.32 < s && p.y + height > s - t.thickness)
                return false;
        }
        return true;
    }

    bool portalGroundClear(Vec3 p) const
    {
        double dx = p.x - shaftX, dz = p.z;
        if (dx * dx + dz * dz <= 3.6 * 3.6)
            return false;
        if (!spotFree(p, 0.54, 2.0))
            return false;
        // Eight points on a circle of 1.05 m must have ground within 0.19 m of the centre's
        // height. A hole fails as well as a step, since missing ground reads as -4096.
        for (int i = 0; i < 8; ++i) {
            double a = i * 2.0 * contentPi / 8.0;
            Vec3 q = p + vec(1.05 * detSin(a), 0, 1.05 * detCos(a));
            if (std::fabs(groundHeightAt(q, 0.32) - p.y) > 0.19)
                return false;
        }
        return true;
    }
};

DeckTriangleRecord deckTriangle(Vec3 a, Vec3 b, Vec3 c, double thickness)
{
    DeckTriangleRecord t;
    const Vec3 corners[3] = {a, b, c};
    float* out[3] = {t.a, t.b, t.c};
    for (int i = 0; i < 3; ++i) {
        // Corners pass through quantise before they are stored, so the carving and the route
        // checks work on the same numbers that go into the collision records.
        out[i][0] = quantise(corners[i].x);
        out[i][1] = quantise(corners[i].y);
        out[i][2] = quantise(corners[i].z);
    }
    t.thickness = static_cast<float>(thickness);
    return t;
}

// ---- sloped features: stairs, spirals, approaches -----------------------------------------

struct Features {
    std::vector<DeckTriangleRecord> triangles;
    ElementList looks;

    // Takes the corners in order round the edge. Each call adds the surface to both collision and
    // looks, which keeps what is seen and what is walked on together.
    void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, std::uint32_t colour)
    {
        triangles.push_back(deckTriangle(a, b, c, deckThickness));
        triangles.push_back(deckTriangle(a, c, d, deckThickness));
        looks.quad(a, b, c, d, {colour, 1});
        Vec3 down = vec(0, -deckThickness, 0);
        // The underside lists the corners in the opposite order so that it faces down. It is drawn
        // only; collision knows the depth from the record's thickness.
        looks.quad(b + down, a + down, d + down, c + down, {shadeColour(colour, 0.6), 14});
    }

    // A straight ramp between two centre points, its width across, flat across.
    void ramp(Vec3 from, Vec3 to, double width, std::uint32_t colour)
    {
        Vec3 along = to - from;
        // The cross product with the up axis is horizontal, which keeps the ramp level across its
        // width. The two centre points must differ in plan, or there is no side direction.
        Vec3 side = normalise(cross(Vec3{0, 1, 0}, along)) * static_cast<float>(width / 2);
        quad(from - side, to - side, to + side, from + side, colour);
        // Rails are looks alone: no post or triangle is added for them, so they do not stop a
        // body.
        looks.bar(from + side + vec(0, 0.9, 0), to + side + vec(0, 0.9, 0), 0.07, 0.05, {0x9fe8ff, 24});
        looks.bar(from - side + vec(0, 0.9, 0), to - side + vec(0, 0.9, 0), 0.07, 0.05, {0x9fe8ff, 24});
    }
};

void addStairs(Features& f)
{
    for (int k = 0; k < 6; ++k) {
        double h = levelHeights[k];
        double d = levelHeights[k + 1] - h;
        double zt = stairTurns[k];
        // Each flight climbs half the gap on either lane. For k = 2 the west lane goes from -12 at
        // z -10 to -6 at z 7, and the east lane comes back from there to 0 at z -10, where the
        // next level's stair foot begins.
        double mid = h + d / 2;
        std::uint32_t colour = 0x3d8fa6;
        // west lane up to mid height, landing across, east lane back south to the next level
        f.quad(vec(-46.4, h, -10), vec(-46.4, mid, zt), vec(-41.6, mid, zt), vec(-41.6, h, -10), colour);
        f.quad(vec(-46.4, mid, zt), vec(-46.4, mid, zt + 4.5), vec(-34.8, mid, zt + 4.5), vec(-34.8, mid, zt),
               0x48a0b4);
        f.quad(vec(-39.6, mid, zt), vec(-39.6, h + d, -10), vec(-34.8, h + d, -10), vec(-34.8, mid, zt), colour);
        f.looks.bar(vec(-41.6, h + 0.9, -10), vec(-41.6, mid + 0.9, zt), 0.07, 0.05, {0x9fe8ff, 24});
        f.looks.bar(vec(-39.6, mid + 0.9, zt), vec(-39.6, h + d + 0.9, -10), 0.07, 0.05, {0x9fe8ff, 24});
    }
}

// Flat for the first and last 6/128 of the turn, about 17 degrees each, and linear over the
// 116/128 between. That gives level ground where the connectors meet the spiral, and the height
// has no jump at either join.
double spiralHeight(double h0, double h1, double t)
{
    if (t < 6.0 / 128.0)
        return h0;
    if (t > 122.0 / 128.0)
        return h1;
    return h0 + (h1 - h0) * (t - 6.0 / 128.0) / (116.0 / 128.0);
}

void addSpirals(Features& f)
{
    // Must stay in step with the 128ths in spiralHeight: with this count the flat parts end
    // exactly on quad edges, so no quad bends across the change of slope.
    const int steps = 128;
    for (int k = 0; k < 6; ++k) {
        double h0 = levelHeights[k];
        double h1 = levelHeights[k + 1];
        for (int i = 0; i < steps; ++i) {
            double t0 = static_cast<double>(i) / steps;
            double t1 = static_cast<double>(i + 1) / steps;
            // A turn starts and ends due west of the shaft, at x = 34 - r and z = 0, passing z =
            // -r after a quarter. So each spiral begins right where the one below it ends.
            auto at = [&](double t, double r) {
                double a = t * 2.0 * contentPi;
                return vec(shaftX - r * detCos(a), spiralHeight(h0, h1, t), -r * detSin(a));
            };
            f.quad(at(t0, 9.6), at(t0, 14.4), at(t1, 14.4), at(t1, 9.6), i % 8 < 4 ? 0x3b86a0 : 0x4392aa);
            if (i % 4 == 0) {
                f.looks.bar(at(t0, 14.4) + vec(0, 0.05, 0), at(t0, 14.4) + vec(0, 1.0, 0), 0.06, 0.06, {0x9fe8ff, 24});
                f.looks.bar(at(t0, 9.6) + vec(0, 0.05, 0), at(t0, 9.6) + vec(0, 1.0, 0), 0.06, 0.06, {0x9fe8ff, 24});
            }
        }
    }
}

// A polyline path 3 m wide with flat pads at both ends and a flat landing where two lanes
// cross at an inner corner; the sloped parts between rise linearly with their length. Lanes
// that ran on through the corner would meet there at different heights, a step no Traveller
// climbs.
void addApproach(Features& f, const std::vector<Vec3>& corners, double y0, double y1)
{
    const float half = 1.5f; // half the lane width: the landing square's half size
    const std::size_t last = corners.size() - 1;
    // Takes half a lane width off each leg that meets an inner corner, making room for the square
    // landing; the outer ends are not shortened.
    auto cutAt = [&](std::size_t i) { return i > 0 && i < last ? static_cast<double>(half) : 0.0; };
    double sloped = 0;
    // The total sloped length, which the loop below divides by, so each leg must be longer than
    // its cuts. The south approach has legs of 20.56, 22.5 and 4.56 m, which leave 19.06 + 19.5 +
    // 3.06 = 41.62 m.
    for (std::size_t i = 1; i <= last; ++i)
        sloped += vectorLength(corners[i] - corners[i - 1]) - cutAt(i - 1) - cutAt(i);
    double run = 0;
    for (std::size_t i = 1; i <= last; ++i) {
        Vec3 a = corners[i - 1];
        Vec3 b = corners[i];
        Vec3 dir = normalise(b - a);
        double length = vectorLength(b - a) - cutAt(i - 1) - cutAt(i);
        // Height follows the sloped length covered so far. On the south approach the first landing
        // is at -12 + 12 * 19.06 / 41.62 = -6.50 and the second at about -0.88.
        double ya = y0 + (y1 - y0) * run / sloped;
        double yb = y0 + (y1 - y0) * (run + length) / sloped;
        Vec3 from = a + dir * static_cast<float>(cutAt(i - 1));
        Vec3 to = b - dir * static_cast<float>(cutAt(i));
        from.y = static_cast<float>(ya);
        to.y = static_cast<float>(yb);
        // The pads reach 2 m beyond the end corners at the exact foot and top heights, overlapping
        // the level decks there so the lane joins them without a step.
        if (i == 1)
            f.ramp(a - dir * 2.0f + vec(0, y0 - a.y, 0), a + vec(0, y0 - a.y, 0), 3.0, 0x4a9ab0);
        if (i == last)
            f.ramp(b + vec(0, y1 - b.y, 0), b + dir * 2.0f + vec(0, y1 - b.y, 0), 3.0, 0x4a9ab0);
        f.ramp(from, to, 3.0, 0x4a9ab0);
        if (i < last) {
            // The landing, railed on its two outer edges.
            Vec3 next = normalise(corners[i + 1] - b);
            // The landing lies at the height where this leg ends. run grows by the shortened
            // length alone, so the next leg starts at that same height.
            Vec3 c = b + vec(0, yb - b.y, 0);
            Vec3 side = normalise(cross(Vec3{0, 1, 0}, dir)) * half;
            Vec3 ahead = dir * half;
            f.quad(c - ahead - side, c + ahead - side, c + ahead + side, c - ahead + side, 0x4a9ab0);
            Vec3 rail = vec(0, 0.9, 0);
            f.looks.bar(c + ahead - side + rail, c + ahead + side + rail, 0.07, 0.05, {0x9fe8ff, 24});
            // The outer edges are the one straight ahead and the one opposite the way the path
            // turns. The other two stay open for the lanes.
            Vec3 back = c - next * half;
            Vec3 across = normalise(cross(Vec3{0, 1, 0}, next)) * half;
            f.looks.bar(back - across + rail, back + across + rail, 0.07, 0.05, {0x9fe8ff, 24});
        }
        run += length;
    }
}

// ---- level decks --------------------------------------------------------------------------

struct FeatureIndex {
    // Held by reference and indexed by position, so the list must outlive this index and stay
    // unchanged. Triangles added later would not be found.
    const std::vector<DeckTriangleRecord>& triangles;
    std::map<std::pair<int, int>, std::vector<std::size_t>> buckets;

    explicit FeatureIndex(const std::vector<DeckTriangleRecord>& list) : triangles(list)
    {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const DeckTriangleRecord& t = list[i];
            // Floor rather than a plain cast, because a cast rounds towards zero and would put
            // -0.5 and 0.5 into the same bucket. conflicts must use the same rule to find the
            // entries.
            int x0 = static_cast<int>(std::floor(std::min({t.a[0], t.b[0], t.c[0]}) / 4.0));
            int x1 = static_cast<int>(std::floor(std::max({t.a[0], t.b[0], t.c[0]}) / 4.0));
            int z0 = static_cast<int>(std::floor(std::min({t.a[2], t.b[2], t.c[2]}) / 4.0));
            int z1 = static_cast<int>(std::floor(std::max({t.a[2], t.b[2], t.c[2]}) / 4.0));
            for (int z = z0; z <= z1; ++z)
                for (int x = x0; x <= x1; ++x)
                    buckets[{x, z}].push_back(i);
        }
    }

    // True when a feature surface passes close above or below the height without meeting it.
    bool conflicts(double x, double z, double h) const
    {
        auto it = buckets.find({static_cast<int>(std::floor(x / 4.0)), static_cast<int>(std::floor(z / 4.0))});
        if (it == buckets.end())
            return false;
        for (std::size_t i : it->second) {
            double s = DeckSet::surface(triangles[i], x, z);
            // Within 0.05 the surfaces count as joined, and from 2.4 there is headroom. For a deck
            // at 0, a ramp at -1.5 or +1.5 cuts the cell away, while one at -0.03 or -3 leaves it.
            if (s > -4096 && std::fabs(s - h) > 0.05 && std::fabs(s - h) < 2.4)
                return true;
        }
        return false;
    }
};

bool inside(const Rect& r, double x, double z) { return x >= r.x0 && x <= r.x1 && z >= r.z0 && z <= r.z1; }

// Cells of 0.5 m over -48..48 in x and z, merged into rectangles (runs, then equal runs of
// consecutive rows).
std::vector<Rect> levelRects(int level, const LevelPlan& plan, const FeatureIndex& features)
{
    const int n = 192;
    const double cellSize = 0.5;
    double h = levelHeights[level];
    std::vector<std::uint8_t> on(static_cast<std::size_t>(n) * n, 0);
    for (int row = 0; row < n; ++row) {
        for (int col = 0; col < n; ++col) {
            double x0 = -48 + col * cellSize, z0 = -48 + row * cellSize;
            double cx = x0 + cellSize / 2, cz = z0 + cellSize / 2;
            bool in = false;
            for (const Rect& r : plan.areas)
                in = in || inside(r, cx, cz);
            for (const Rect& r : plan.holes)
                in = in && !inside(r, cx, cz);
            if (in) {
                // the nearest point of the cell to a circle's centre decides the carve
                auto nearDistance = [&](double px, double pz) {
                    double nx = std::clamp(px, x0, x0 + cellSize), nz = std::clamp(pz, z0, z0 + cellSize);
                    return std::sqrt((nx - px) * (nx - px) + (nz - pz) * (nz - pz));
                };
                // Level 0 is left out because its floor closes the bottom of the well. The radius
                // equals the inner edge in addWellRim and the two must change together.
                if (level > 0 && nearDistance(0, 0) < 4.6)
                    in = false;
                // The spirals reach 14.4 m from the shaft, so this clears them with 0.2 m to
                // spare.
                if (nearDistance(shaftX, 0) < 14.6)
                    in = false;
                // Keeps the stairwell open: beyond the stair foot, the flights and their landings
                // are the only ground west of x -34.
                if (cx < -34 && cz > -10)
                    in = false;
                // The corners are tested as well as the centre, because a slope can cross just the
                // edge of a cell and would otherwise run into the deck there.
                const double samples[5][2] = {
                    {cx, cz}, {x0, z0}, {x0 + cellSize, z0}, {x0, z0 + cellSize}, {x0 + cellSize, z0 + cellSize}};
                for (const auto& s : samples)
                    in = in && !features.conflicts(s[0], s[1], h);
            }
            // Has to come after the carving above, which would otherwise remove these cells again.
            for (const Rect& r : plan.forced)
                in = in || inside(r, cx, cz);
            on[static_cast<std::size_t>(row * n + col)] = in ? 1 : 0;
        }
    }
    std::vector<Rect> rects;
    for (const FloorRect& r : mergeCells(on, n, n, -48, -48, cellSize))
        rects.push_back({r.x0, r.z0, r.x1, r.z1});
    return rects;
}

// The deck cells stop in a stair-step round the well; a ring of deck from the well's radius out
// past the last carved cell gives the hole a round rim, wherever the deck goes on beyond it.
void addWellRim(ElementList& land, DeckSet& decks, const std::vector<Rect>& rects, double h, std::uint32_t colour)
{
    const int segments = 64;
    // A cell is carved when its nearest point is within 4.6 m, and its diagonal is 0.71 m, so the
    // stair-step ends before 5.31 m. An outer radius of 5.45 covers it fully.
    const double inner = 4.6, outer = 5.45;
    for (int i = 0; i < segments; ++i) {
        const double a0 = i * 2 * contentPi / segments, a1 = (i + 1) * 2 * contentPi / segments;
        const double am = (a0 + a1) / 2;
        bool deck = false;
        // Probes just outside the ring at the middle of the segment. Without deck there, the rim
        // would hang in the air as a loose strip.
        for (const Rect& r : rects)
            deck = deck || inside(r, 5.7 * detCos(am), 5.7 * detSin(am));
        if (!deck)
            continue;
        const Vec3 p0 = vec(inner * detCos(a0), h, inner * detSin(a0)),
                   p1 = vec(inner * detCos(a1), h, inner * detSin(a1));
        const Vec3 q0 = vec(outer * detCos(a0), h, outer * detSin(a0)),
                   q1 = vec(outer * detCos(a1), h, outer * detSin(a1));
        decks.triangles.push_back(deckTriangle(p0, q1, q0, deckThickness));
        decks.triangles.push_back(deckTriangle(p0, p1, q1, deckThickness));
        // The ring overlaps the deck cells, so its drawn top is raised 6 mm to keep the two from
        // flickering in the same plane. The collision triangles stay at the level's own height.
        const Vec3 lift = vec(0, 0.006, 0), down = vec(0, -deckThickness, 0);
        land.quad(p0 + lift, p1 + lift, q1 + lift, q0 + lift, {colour, 1});
        land.quad(p0 + down, p1 + down, p1 + lift, p0 + lift, {colour, 1});
    }
}

// Under a deck: steel ribs on the 4 m grid across x and every 8 m across z, so the undersides
// read as a built floor from the levels below.
void addDeckRibs(ElementList& land, const Rect& r, double h)
{
    const double y = h - deckThickness - 0.2;
    const Paint steel{0x6a8fb8, 7};
    // Starts on multiples of 4 in world coordinates, so ribs under neighbouring rectangles line
    // up. A rectangle from -34 to 18 gets ribs from -32 to 16; a narrow one may get none.
    for (double x = std::ceil((r.x0 + 0.3) / 4) * 4; x < r.x1 - 0.3; x += 4)
        land.bar(vec(x, y, r.z0), vec(x, y, r.z1), 0.16, 0.4, steel);
    for (double z = std::ceil((r.z0 + 0.3) / 8) * 8; z < r.z1 - 0.3; z += 8)
        land.bar(vec(r.x0, y + 0.05, z), vec(r.x1, y + 0.05, z), 0.12, 0.3, steel);
}

// ---- checks of the routes the runs walk ---------------------------------------------------

void checkSchematic(const DeckSet& decks)
{
    // Runs on the finished set after build(), since gridEntries and all the ground queries below
    // depend on the cells.
    contentCheck(decks.triangles.size() <= 16000 && !decks.triangles.empty(), "deck triangle count");
    contentCheck(decks.posts.size() <= 1800, "garden post count");
    contentCheck(decks.gridEntries <= 360000, "deck grid density " + std::to_string(decks.gridEntries));
    for (const DeckTriangleRecord& t : decks.triangles) {
        for (const float* p : {t.a, t.b, t.c})
            contentCheck(std::fabs(p[0]) <= 50 && std::fabs(p[1]) <= 50 && std::fabs(p[2]) <= 50, "deck corner");
        contentCheck(t.thickness > 0.01f && t.thickness <= 2.0f, "deck thickness");
        Vec3 a{t.a[0], t.a[1], t.a[2]}, b{t.b[0], t.b[1], t.b[2]}, c{t.c[0], t.c[1], t.c[2]};
        Vec3 n = cross(b - a, c - a);
        // The upward share of the normal must exceed 0.68, which allows slopes up to about 47
        // degrees. Absolute values make the winding irrelevant, and the first test rejects slivers
        // with hardly any area in plan.
        contentCheck(std::fabs(n.y) > 1e-5f && std::fabs(n.y) > 0.68f * vectorLength(n), "deck face slope");
    }
    for (const GardenPostRecord& p : decks.posts)
        contentCheck(std::fabs(p.base[0]) <= 50 && std::fabs(p.base[1]) <= 50 && std::fabs(p.base[2]) <= 50 &&
                         p.radius > 0 && p.radius <= 4 && p.height > 0 && p.height <= 20,
                     "garden post");

    // Expects ground within the tolerance of p.y and room for a body 0.32 m in radius and 1.8 m
    // tall. Missing ground fails too, because it reads as -4096.
    auto groundedAt = [&](Vec3 p, double tolerance, const std::string& what) {
        double g = decks.groundHeightAt(p, 0.32);
        contentCheck(std::fabs(g - p.y) <= tolerance, what + ": ground " + std::to_string(g));
        contentCheck(decks.spotFree(p, 0.32, 1.8), what + ": blocked");
    };

    // arrival court
    contentCheck(decks.portalGroundClear(spawnPoint) && std::fabs(decks.groundHeightAt(spawnPoint, 0.32)) < 0.02,
                 "unsafe entry at the spawn");
    for (double z = -31.5; z <= -24; z += 0.5)
        groundedAt(vec(0, 0, z), 0.02, "portal corridor north of the spawn");
    for (double z = -23.35; z <= -19.4; z += 0.25)
        groundedAt(vec(-2.35, 0, z), 0.02, "gate lane");
    groundedAt(vec(0, 0, -24), 0.02, "court beside the gate");
    groundedAt(vec(5.53, 0, -25), 0.02, "court under the light drop");

    // the well stays open down to the mirror basin
    for (int i = 0; i < 24; ++i) {
        double a = i * 2.0 * contentPi / 24.0;
        // Looking down from 41 returns the highest surface below, so a single query shows that
        // every level from 27 down leaves this point open; any deck in the way would be found
        // before the basin.
        double g = decks.groundHeightAt(vec(3.2 * detSin(a), 41, 3.2 * detCos(a)), 0.32);
        contentCheck(std::fabs(g + 42) <= 0.03, "open well down to the basin");
    }

    // stair lanes
    for (int k = 0; k < 6; ++k) {
        double h = levelHeights[k];
        double d = levelHeights[k + 1] - h;
        double zt = stairTurns[k];
        // The lanes are 4.8 m wide, so walking 1.92 m either side of the centre stays 0.48 m
        // inside the edges.
        for (double o : {-1.92, 1.92}) {
            for (int i = 0; i <= 256; ++i) {
                double t = i / 256.0;
                double z = -10 + (zt + 10) * t;
                // West climbs from h to the middle as t goes from 0 to 1. East is read over the
                // same z, so its height falls from h + d to that same middle, where both meet the
                // landing.
                groundedAt(vec(o - 44, h + 0.5 * t * d, z), 0.12, "west stair lane " + std::to_string(k + 1));
                groundedAt(vec(o - 37.2, h + (1 - 0.5 * t) * d, z), 0.12, "east stair lane " + std::to_string(k + 1));
            }
        }
        groundedAt(vec(-44, h, -14), 0.02, "stair foot west " + std::to_string(k));
        groundedAt(vec(-37.2, h + d, -14), 0.02, "stair foot east " + std::to_string(k + 1));
        groundedAt(vec(-44, h + d / 2, zt + 3), 0.02, "stair landing west " + std::to_string(k + 1));
        groundedAt(vec(-37.2, h + d / 2, zt + 3), 0.02, "stair landing east " + std::to_string(k + 1));
    }

    // spiral lanes round the shaft
    for (int k = 0; k < 6; ++k)
        for (double r : {12 - 1.92, 12.0, 12 + 1.92})
            for (int i = 0; i <= 128; ++i) {
                double t = i / 128.0;
                double a = t * 2.0 * contentPi;
                // Uses the angle and height formulas of addSpirals. The steps fall on the quad
                // edges, so a change to the turn or its direction there has to be repeated here.
                groundedAt(
                    vec(shaftX - r * detCos(a), spiralHeight(levelHeights[k], levelHeights[k + 1], t), -r * detSin(a)),
                    0.12, "spiral lane " + std::to_string(k + 1));
            }
    for (double x = 22; x <= 31; x += 0.5)
        groundedAt(vec(x, -42, 0), 0.02, "floor from the spiral landing to the shaft");

    // seam portals east of the stairs, and the east-west walk of every level
    for (int level = 0; level < 7; ++level) {
        double h = levelHeights[level];
        for (double x = -40; x <= -34; x += 0.5)
            for (double z = -15.5; z <= -12.5; z += 0.5)
                groundedAt(vec(x, h, z), 0.02, "seam portal ground on level " + std::to_string(level));

        const int n = 192;
        // A cell is open when a body of 0.49 m radius fits and the ground is level at its centre
        // and 0.5 m to each side. The grid matches the cells of levelRects, so the walk cannot
        // slip through a gap one cell wide.
        auto walkable = [&](int col, int row) {
            Vec3 p = vec(-48 + (col + 0.5) * 0.5, h, -48 + (row + 0.5) * 0.5);
            if (!decks.spotFree(p, 0.49, 1.8))
                return false;
            for (Vec3 q : {p, p + vec(0.5, 0, 0), p + vec(-0.5, 0, 0), p + vec(0, 0, 0.5), p + vec(0, 0, -0.5)})
                if (std::fabs(decks.groundHeightAt(q, 0.32) - h) > 0.11)
                    return false;
            return true;
        };
        auto cellOf = [](double v) { return static_cast<int>(std::floor((v + 48) / 0.5)); };
        // From the stair foot to the connector: column 16, row 68 to column 138, row 96. The flood
        // moves between cells that share an edge, so it cannot squeeze through a diagonal.
        int startCol = cellOf(-40), startRow = cellOf(-14);
        int goalCol = cellOf(21), goalRow = cellOf(0);
        std::vector<std::uint8_t> seen(static_cast<std::size_t>(n) * n, 0);
        std::deque<std::pair<int, int>> queue;
        contentCheck(walkable(startCol, startRow), "flood start on level " + std::to_string(level));
        queue.push_back({startCol, startRow});
        seen[static_cast<std::size_t>(startRow * n + startCol)] = 1;
        bool reached = false;
        while (!queue.empty() && !reached) {
            auto [c, r] = queue.front();
            queue.pop_front();
            const int moves[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto& m : moves) {
                int nc = c + m[0], nr = r + m[1];
                if (nc < 0 || nr < 0 || nc >= n || nr >= n || seen[static_cast<std::size_t>(nr * n + nc)])
                    continue;
                // Marked before the walkable test, so a blocked cell is examined once even when
                // several neighbours reach it.
                seen[static_cast<std::size_t>(nr * n + nc)] = 1;
                if (!walkable(nc, nr))
                    continue;
                if (nc == goalCol && nr == goalRow)
                    reached = true;
                queue.push_back({nc, nr});
            }
        }
        contentCheck(reached, "east-west walk on level " + std::to_string(level));
    }

    // drops and the void return
    groundedAt(vec(0, 42, -9), 0.02, "pavilion start");
    groundedAt(vec(-19, 27, 11), 0.02, "cloud grove edge");
    // Starts just under the deck edge with no step up. The hole in the deck at 12 lies below this
    // one; if either were closed, the first query would find that deck instead of the garden at 0.
    contentCheck(decks.groundHeightAt(vec(-19, 26.9, 6), 0) < 0.5 &&
                     std::fabs(decks.groundHeightAt(vec(-19, 0, 6), 0.32)) < 0.02,
                 "cloud grove drop lands on the pond garden");
    groundedAt(vec(9, -12, -17), 0.02, "root terrace edge");
    // The fall passes the gap in the terrace at -12 and the hole in the reed deck at -27, so both
    // have to stay aligned above the basin.
    contentCheck(decks.groundHeightAt(vec(4, -12.1, -17), 0.32) < -41.9, "root terrace drop reaches the basin");
    contentCheck(decks.portalGroundClear(vec(0, -42, -34)), "void return start");
    // The step of 20 searches up to -22 as well, and finding nothing at all proves that this place
    // really is void.
    contentCheck(decks.groundHeightAt(vec(0, -42, -41), 20) < -1000, "void south of the basin");
    // Pairs with the landings below, 4.5 m from take-off to landing for each of the five gaps.
    // Both ends must be level deck with standing room.
    for (double x : {-20.1, -14.4, -7.4, -0.4, 6.6})
        groundedAt(vec(x, -27, -11), 0.02, "jump take-off");
    for (double x : {-15.6, -9.9, -2.9, 4.1, 11.1})
        groundedAt(vec(x, -27, -11), 0.02, "jump landing");
    for (double x : {-4.3, 0.58})
        groundedAt(vec(x, 12, -12), 0.02, "upper jump take-off");
    for (double x : {0.17, 5.05})
        groundedAt(vec(x, 12, -12), 0.02, "upper jump landing");
    for (double x = -28; x <= -16; x += 0.5)
        groundedAt(vec(x, 0, 16), 0.02, "west pond skylight walk");
    // approach lanes: the centre and both sides climb from foot to top without a step up or a
    // blocked spot, across the corners too
    for (const Approach& a : approaches) {
        for (double o : {-1.0, 0.0, 1.0}) {
            // Carries the ground height found at the last sample, so the walk follows the surface
            // as it is. At 5 cm per sample, a change above 5 cm counts as a step.
            double y = a.foot;
            for (std::size_t i = 1; i < a.corners.size(); ++i) {
                Vec3 dir = normalise(a.corners[i] - a.corners[i - 1]);
                Vec3 side = normalise(cross(Vec3{0, 1, 0}, dir)) * static_cast<float>(o);
                double length = vectorLength(a.corners[i] - a.corners[i - 1]);
                for (double s = 0; s <= length; s += 0.05) {
                    Vec3 p = a.corners[i - 1] + dir * static_cast<float>(s) + side + vec(0, y, 0);
                    double g = decks.groundHeightAt(p, 0.32);
                    contentCheck(std::fabs(g - y) <= 0.05, std::string(a.name) + " lane: step");
                    y = g;
                    p.y = static_cast<float>(g);
                    contentCheck(decks.spotFree(p, 0.32, 1.8), std::string(a.name) + " lane: blocked");
                }
            }
            // Small errors could add up while following the ground, so the height reached at the
            // last corner is checked against the plan.
            contentCheck(std::fabs(y - a.top) <= 0.02, std::string(a.name) + " lane: top");
        }
    }
    groundedAt(vec(-26, -12, -22), 0.02, "south approach foot");
    groundedAt(vec(-3.5, 0, -38), 0.02, "south approach top");
    groundedAt(vec(-16, 0, 31.2), 0.02, "orchard climb foot");
    groundedAt(vec(12.7, 12, 35), 0.02, "orchard climb top");
}

// ---- looks --------------------------------------------------------------------------------

std::uint32_t waterColour(double ox, double oz)
{
    // Packs the pool's centre into the colour: green holds x and blue holds z, in half metres from
    // -50. The pond at (-21, 6) gives 58 and 112, so 0x303a70. Clamping keeps a value from
    // spilling into the next channel.
    auto g = static_cast<std::uint32_t>(std::clamp(std::nearbyint(2 * (ox + 50)), 0.0, 255.0));
    auto b = static_cast<std::uint32_t>(std::clamp(std::nearbyint(2 * (oz + 50)), 0.0, 255.0));
    return 0x300000u | (g << 8) | b;
}

// Adds looks, and a post for each pavilion column and tree trunk. Nothing else here collides, and
// the call must come before DeckSet::build so that the posts enter the grid.
void addDecorations(ElementList& land, std::vector<GardenPostRecord>& posts)
{
    // shuttle shaft: a frame of four masts, open inside
    for (int i = 0; i < 4; ++i) {
        double a = contentPi / 4 + i * contentPi / 2;
        Vec3 foot = vec(shaftX + 4.2 * detCos(a), -46, 4.2 * detSin(a));
        land.bar(foot, foot + vec(0, 94, 0), 0.35, 0.35, {0x8fd8ff, 7});
    }
    for (double y : {-42.0, 0.0, 42.0})
        land.arc(vec(shaftX, y + 0.05, 0), vec(1, 0, 0), vec(0, 0, 1), 3.9, 0.5, 48, 2 * contentPi, 0, {0x5ff0ff, 24});
    // the well: glowing rings at each level and the mirror basin at -42
    for (int level = 1; level < 7; ++level)
        land.arc(vec(0, levelHeights[level] + 0.012, 0), vec(1, 0, 0), vec(0, 0, 1), 4.78, 0.28, 64, 2 * contentPi, 0,
                 {0x3c9fb4, 24}); // cyan, not burnt to white by the glow gain
    land.arc(vec(0, -41.97, 0), vec(1, 0, 0), vec(0, 0, -1), 3.0, 6.0, 64, 2 * contentPi, 0, {waterColour(0, 0), 6});
    // two falls from the pavilion into the well
    for (int side = -1; side <= 1; side += 2) {
        // The sheets lean inwards from 3.9 m at the top to about 3.3 m at the bottom, staying
        // inside the well's radius of 4.6.
        double x = side * 3.9;
        land.quad(vec(x, 42, -1.2), vec(x, 42, 1.2), vec(x * 0.85, -41.9, 1.2), vec(x * 0.85, -41.9, -1.2),
                  {waterColour(0, 0), 6});
    }
    // pavilion: columns and a ring roof over the top deck
    for (int i = 0; i < 12; ++i) {
        double a = i * contentPi / 6;
        Vec3 foot = vec(11 * detCos(a), 42, 11 * detSin(a));
        land.tube(foot, foot + vec(0, 5.5, 0), 0.35, 0.3, 10, {0xe8f4ff, 7});
        // The post is slightly wider than the drawn column, 0.4 m against 0.35 at its foot, so a
        // body stops before it touches the surface.
        posts.push_back({{quantise(foot.x), 42, quantise(foot.z)}, 0.4f, 5.5f});
    }
    land.arc(vec(0, 47.6, 0), vec(1, 0, 0), vec(0, 0, 1), 11, 3.2, 48, 2 * contentPi, 0, {0xd0ecff, 2});
    // pond in the west garden at level 0, the skylight over the lower pond at -12
    land.arc(vec(-21, 0.02, 6), vec(1, 0, 0), vec(0, 0, -1), 2.4, 4.8, 40, 2 * contentPi, 0, {waterColour(-21, 6), 6});
    land.arc(vec(-22, -11.98, 13), vec(1, 0, 0), vec(0, 0, -1), 2.2, 4.4, 40, 2 * contentPi, 0,
             {waterColour(-22, 13), 6});
    land.quad(vec(-24, 0.03, 11), vec(-24, 0.03, 15), vec(-20, 0.03, 15), vec(-20, 0.03, 11), {0x9ad8ff, 2});
    // the same pane under the deck, so the skylight shows to the lower pond as well
    land.quad(vec(-24, -0.31, 11), vec(-20, -0.31, 11), vec(-20, -0.31, 15), vec(-24, -0.31, 15), {0x9ad8ff, 2});
    land.arc(vec(-22, -0.315, 13), vec(1, 0, 0), vec(0, 0, 1), 2.05, 0.14, 4, 2 * contentPi, contentPi / 4,
             {0x5ff0ff, 24});
    // fountain on the cloud groves
    land.tube(vec(14, 27, 17), vec(14, 27.6, 17), 2.2, 2.2, 32, {0xcfe6f0, 13});
    land.arc(vec(14, 27.62, 17), vec(1, 0, 0), vec(0, 0, -1), 1.0, 2.0, 32, 2 * contentPi, 0, {waterColour(14, 17), 6});
    land.tube(vec(14, 27.6, 17), vec(14, 29.5, 17), 0.18, 0.05, 8, {0x9fe8ff, 24});
    // groves: round trees on the cloud deck, orchard trees at level 0, reeds at -27
    const double groves[][3] = {{6, 27, 12},  {9, 27, 15},  {12, 27, 9},  {3, 27, 16},  {-8, 27, 14},  {-4, 27, 17},
                                {-30, 0, 24}, {-26, 0, 28}, {-22, 0, 24}, {-30, 0, 30}, {-14, -12, 8}, {-8, -12, 12}};
    for (const auto& g : groves) {
        Vec3 p = vec(g[0], g[1], g[2]);
        land.tube(p, p + vec(0, 2.4, 0), 0.22, 0.16, 8, {0x6b4a33, 13});
        land.blob(p + vec(0, 3.2, 0), vec(1.5, 1.3, 1.5), 10, 6, 0.18, {0x47c17a, 15});
        // Stands for the trunk alone, 0.3 m in radius and 3 m high; the crown is wider and does
        // not block.
        posts.push_back({{quantise(p.x), quantise(p.y), quantise(p.z)}, 0.3f, 3.0f});
    }
    for (int i = 0; i < 40; ++i) {
        // Four rows of ten, with the height cycling through three values. Reed 13 stands at x
        // -26.1, z 5.5 and reaches up to -25.3.
        double x = -30 + (i % 10) * 1.3;
        double z = 4 + (i / 10) * 1.5;
        land.bar(vec(x, -27, z), vec(x + 0.1, -25.6 + 0.3 * (i % 3), z + 0.1), 0.05, 0.05, {0x7bd39a, 15});
    }
    // arrival court: gate frame and low lights
    land.bar(vec(-3.67, 0, -19.35), vec(-3.67, 3.4, -19.35), 0.2, 0.2, {0x9fe8ff, 8});
    land.bar(vec(-1.03, 0, -19.35), vec(-1.03, 3.4, -19.35), 0.2, 0.2, {0x9fe8ff, 8});
    land.bar(vec(-3.67, 3.4, -19.35), vec(-1.03, 3.4, -19.35), 0.2, 0.2, {0x9fe8ff, 8});
    for (double x : {-8.0, 8.0})
        for (double z : {-38.0, -26.0})
            land.tube(vec(x, 0, z), vec(x, 0.6, z), 0.25, 0.2, 10, {0xbff6ff, 24});
}

} // namespace

// Order matters here: the sloped features come first because the level decks are carved around
// them, the posts and rims must be in before the grid is built, and the checks run before the
// records are added to the content.
WorldContent buildSchematic()
{
    WorldContent content;
    content.world = 0;
    content.slug = "schematic";

    DefinitionHead head;
    head.id = 0;
    head.slug = "schematic";
    head.title = "The Schematic";
    head.category = "Schematic";
    head.hint = "Decks rise round the central well. Stairs climb the west, spirals circle the shuttle.";
    head.boundsLabel = "Hub";
    head.spawn = spawnPoint;
    head.sky = 21;
    head.skyColours[0] = 0x061a3a;
    head.skyColours[1] = 0x2b6fa8;
    head.skyColours[2] = 0x17385e;
    head.skyColours[3] = 0xcfeaff;
    head.skyDensity = 0.006;
    double sun[3] = {0.42, 0.82, 0.39};
    double len = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    // Stored at unit length, while the camera at the end gets the raw numbers, since the preview
    // normalises its sun itself. Both places have to hold the same direction.
    head.surface[0] = quantiseDecimal(sun[0] / len);
    head.surface[1] = quantiseDecimal(sun[1] / len);
    head.surface[2] = quantiseDecimal(sun[2] / len);
    head.surface[3] = 0.125;
    head.surface[4] = 0.45;
    head.surface[5] = 0.2;
    head.motesCount = 160;
    head.motesColour = 0x9fe8ff;
    checkDefinitionHead(head);
    // These lines repeat the level heights and the shaft position as text. They are not derived
    // from levelHeights or shaftX, so a change there must be made here too.
    content.definition = definitionHeadText(head) +
                         "decks 7 -42 -27 -12 0 12 27 42\n"
                         "shuttle 34 0 0 3.6 2.8 4.1\n"
                         "return -49.5\n"
                         "overview 32 9 -49 0 0 0\n";

    Features features;
    addStairs(features);
    addSpirals(features);
    for (const Approach& a : approaches)
        addApproach(features, a.corners, a.foot, a.top);

    DeckSet decks;
    // A copy, because the index below refers to features.triangles, which has to stay as it is
    // while level decks are added to this list.
    decks.triangles = features.triangles;
    FeatureIndex index(features.triangles);
    std::array<LevelPlan, 7> plans = levelPlans();
    ElementList& land = content.landscape;
    for (int level = 0; level < 7; ++level) {
        double h = levelHeights[level];
        const std::vector<Rect> rects = levelRects(level, plans[static_cast<std::size_t>(level)], index);
        for (const Rect& r : rects) {
            Vec3 a = vec(r.x0, h, r.z0), b = vec(r.x0, h, r.z1), c = vec(r.x1, h, r.z1), d = vec(r.x1, h, r.z0);
            // The two triangles share the diagonal from a to c, and the drawn block has its top at
            // the same height, so the visible floor and the walked one agree.
            decks.triangles.push_back(deckTriangle(a, b, c, deckThickness));
            decks.triangles.push_back(deckTriangle(a, c, d, deckThickness));
            land.block(vec(r.x0, h - deckThickness, r.z0), vec(r.x1, h, r.z1),
                       {plans[static_cast<std::size_t>(level)].colour, 1});
            addDeckRibs(land, r, h);
        }
        // Level 0 is skipped because its floor runs on under the well and has no round hole to
        // trim.
        if (level > 0)
            addWellRim(land, decks, rects, h, plans[static_cast<std::size_t>(level)].colour);
    }
    land.append(features.looks);
    addDecorations(land, decks.posts);
    decks.build();
    checkSchematic(decks);

    addRecordEntry(content, "collision/decks", decks.triangles);
    addRecordEntry(content, "collision/garden", decks.posts);

    // Built round its own origin with the floor at height 0, since it becomes a separate model and
    // not part of the fixed landscape.
    ElementList shuttle;
    shuttle.tube(vec(0, -0.25, 0), vec(0, 0, 0), 3.4, 3.4, 32, {0x7f9fb8, 7});
    shuttle.arc(vec(0, 0.02, 0), vec(1, 0, 0), vec(0, 0, 1), 3.0, 0.4, 48, 2 * contentPi, 0, {0x2fa8c0, 24});
    for (int i = 0; i < 8; ++i) {
        double a = i * contentPi / 4;
        Vec3 foot = vec(3.3 * detCos(a), 0, 3.3 * detSin(a));
        shuttle.bar(foot, foot + vec(0, 1.1, 0), 0.08, 0.08, {0x9fe8ff, 7});
    }
    shuttle.arc(vec(0, 1.1, 0), vec(1, 0, 0), vec(0, 0, 1), 3.3, 0.12, 48, 2 * contentPi, 0, {0x9fe8ff, 24});
    // a low console behind the stop buttons, which stand 2.84 m out on +x facing the car
    shuttle.block(vec(3.17, 0, -1.3), vec(3.3, 1.25, 1.3), {0x6fb4d8, 7});
    shuttle.block(vec(3.15, 1.25, -1.34), vec(3.32, 1.3, 1.34), {0x5ff0ff, 24});
    shuttle.block(vec(3.15, 0.02, -1.34), vec(3.32, 0.08, 1.34), {0x5ff0ff, 24});
    addModelEntry(content, "shuttle", shuttle, 10000);

    content.camera.eye = vec(92, 26, -118);
    content.camera.target = vec(-4, -1, 0);
    content.camera.fieldOfView = 0.72;
    // The sky and fog colours repeat those set in the head above, so the picture matches the
    // World's own sky as long as both are changed together.
    content.camera.skyTop = 0x061a3a;
    content.camera.skyHorizon = 0x2b6fa8;
    content.camera.fog = 0x17385e;
    content.camera.fogDensity = 0.004;
    content.camera.sun = vec(0.42, 0.82, 0.39);
    content.previewExtras.append(shuttle);
    content.atlas = {21, -1, 0, 0.45};
    content.sound = {21, 196.0, 0};
    return content;
}

} // namespace talq
