/*
 * Builds small flat pictures as lists of triangles and keeps each finished list for reuse. A
 * request goes through cachedLayoutPlan, which reduces the caller's count to a variant, looks up
 * world, type and variant under one integer key, and calls buildLayoutPlan on a miss. The chosen
 * picture is put together from polygons, discs, bars and digits that append to one vector. Append
 * order is drawing order, so accent shapes have to come after the base shapes they mark.
 */
#include "constructs/LayoutPlan.h"

#include "constructs/Tables.h"
#include "constructs/World.h"
#include "geometry/Glyphs.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>

namespace talq {
namespace {

// What a plan shows of a World: its room category, its definition's danger flag, and its
// places (two for every built-in World).
int roomCategory(int world) { return static_cast<int>(categoryOf(static_cast<World>(world))); }

// The range test runs before definitionOf, so a world outside the table gives 0 and is drawn with
// the shield.
int dangerValue(int world)
{
    return world >= 0 && world < static_cast<int>(worldCount) && definitionOf(static_cast<World>(world)).danger ? 1 : 0;
}

int worldPlaces(int) { return 2; }

void addPolygon(LayoutPlan& plan, std::initializer_list<Vec3> points, std::uint8_t flag)
{
    addLayoutFan(plan, std::span<const Vec3>(points.begin(), points.size()), flag);
}

void addCategoryPicture(LayoutPlan& plan, int category)
{
    switch (category) {
    case 0: // Shopping: awning, stall and counter
        addPolygon(plan, {{11, 6, 0}, {33, 6, 0}, {37, 15, 0}, {7, 15, 0}}, 0);
        // Four discs touching side by side form the awning's lower edge: centres 10.75, 18.25,
        // 25.75 and 33.25 with radius 3.75 reach from x 7 to 37.
        for (int i = 0; i < 4; ++i)
            addLayoutDisc(plan, 10.75f + 7.5f * static_cast<float>(i), 15, 3.75f, 0);
        for (int i = 0; i < 3; ++i) {
            const float fi = static_cast<float>(i);
            addLayoutBar(plan, 17.5f + 4.5f * fi, 6, 14.5f + 7.5f * fi, 15.5f, 1.65f, 1);
        }
        addLayoutRectangle(plan, 10, 20, 4, 10, 0);
        addLayoutRectangle(plan, 30, 20, 4, 10, 0);
        addLayoutRectangle(plan, 10, 27, 24, 4, 0);
        addLayoutRectangle(plan, 17, 21, 10, 2.7f, 0);
        break;
    case 1: // Entertainment: a wheel on its stand
        addLayoutDisc(plan, 22, 16, 12, 0);
        // The accent disc leaves a base ring 2.5 wide; the spokes come later so that it does not
        // hide them.
        addLayoutDisc(plan, 22, 16, 9.5f, 1);
        for (int i = 0; i < 8; ++i) {
            const float angle = static_cast<float>(i) * pi / 4.0f;
            const float qx = 22 + 12 * std::cos(angle), qy = 16 + 12 * std::sin(angle);
            addLayoutBar(plan, 22, 16, qx, qy, 1.5f, 0);
            addLayoutDisc(plan, qx, qy, 2.2f, 0);
        }
        addLayoutBar(plan, 22, 16, 15, 32, 2.6f, 0);
        addLayoutBar(plan, 22, 16, 29, 32, 2.6f, 0);
        addLayoutRectangle(plan, 12, 31, 20, 2, 0);
        break;
    case 2: // Work: a toolbox
        addLayoutRectangle(plan, 15, 5, 14, 3, 0);
        addLayoutRectangle(plan, 15, 7, 3, 6, 0);
        addLayoutRectangle(plan, 26, 7, 3, 6, 0);
        addLayoutRectangle(plan, 7, 11, 30, 8, 0);
        addLayoutRectangle(plan, 7, 21, 30, 10, 0);
        addLayoutRectangle(plan, 19, 17, 6, 7, 0);
        addLayoutRectangle(plan, 21, 17, 2, 3, 1);
        break;
    case 3: // Combat: crossed swords
        // The factor s mirrors one sword about x = 22: the blade runs from (12, 28) to (33, 6) for
        // 1 and from (32, 28) to (11, 6) for -1.
        for (float s : {-1.0f, 1.0f}) {
            addLayoutBar(plan, 22 - 10 * s, 28, 22 + 11 * s, 6, 3, 0);
            addLayoutBar(plan, 22 - 11 * s, 18, 22 - 2 * s, 27, 2.7f, 0);
        }
        break;
    case 5: // Pleasure: a heart
        addLayoutDisc(plan, 16, 13, 8, 0);
        addLayoutDisc(plan, 28, 13, 8, 0);
        addPolygon(plan, {{9, 17, 0}, {35, 17, 0}, {22, 32, 0}}, 0);
        break;
    // Category 4 and every other unlisted value end up here too.
    default: // Schematic: a house
        addPolygon(plan, {{7, 18, 0}, {22, 5, 0}, {37, 18, 0}}, 0);
        addLayoutRectangle(plan, 12, 17, 20, 13, 0);
        addLayoutRectangle(plan, 19.5f, 20, 5, 10, 1);
        break;
    }
}

void addDangerPicture(LayoutPlan& plan, int danger)
{
    if (danger <= 0) { // a shield with a tick
        addPolygon(
            plan, {{22, 4, 0}, {34, 8, 0}, {33, 19, 0}, {30, 25, 0}, {22, 32, 0}, {14, 25, 0}, {11, 19, 0}, {10, 8, 0}},
            0);
        addLayoutBar(plan, 15, 16, 21, 22, 3.3f, 1);
        addLayoutBar(plan, 19, 22, 29, 12, 3.4f, 1);
    } else if (danger == 1) { // a warning triangle
        addPolygon(plan, {{22, 4, 0}, {37, 30, 0}, {7, 30, 0}}, 0);
        addLayoutRectangle(plan, 20.5f, 13, 3, 9, 1);
        addLayoutDisc(plan, 22, 26, 1.7f, 1);
    } else { // a skull
        addLayoutDisc(plan, 22, 16, 12, 0);
        addLayoutRectangle(plan, 14.5f, 21, 15, 9, 0);
        addLayoutDisc(plan, 17, 16, 3.16f, 1);
        addLayoutDisc(plan, 27, 16, 3.16f, 1);
        addPolygon(plan, {{22, 19.5f, 0}, {19.9f, 23, 0}, {24.1f, 23, 0}}, 1);
        for (float x : {19.5f, 24.5f})
            addPolygon(plan, {{x - 1, 26, 0}, {x + 1, 26, 0}, {x + 1, 31, 0}, {x - 1, 31, 0}}, 1);
    }
}

} // namespace

void addLayoutFan(LayoutPlan& plan, std::span<const Vec3> polygon, std::uint8_t flag)
{
    // The triangles share polygon[0], so the fill is right for convex outlines. The points must
    // not lie inside plan.triangles, since push_back can move that storage.
    for (std::size_t i = 2; i < polygon.size(); ++i)
        plan.triangles.push_back({polygon[0], polygon[i - 1], polygon[i], flag});
}

void addLayoutRectangle(LayoutPlan& plan, float x, float y, float width, float height, std::uint8_t flag)
{
    addPolygon(plan, {{x, y, 0}, {x + width, y, 0}, {x + width, y + height, 0}, {x, y + height, 0}}, flag);
}

void addLayoutDisc(LayoutPlan& plan, float cx, float cy, float r, std::uint8_t flag)
{
    // The rim starts at (cx + r, cy). Point 16 is computed from the full turn, so it meets point 0
    // only to within rounding.
    auto rim = [&](int i) {
        const float angle = static_cast<float>(i) * 2.0f * pi / 16.0f;
        return Vec3{cx + r * std::cos(angle), cy + r * std::sin(angle), 0};
    };
    for (int i = 0; i < 16; ++i)
        plan.triangles.push_back({{cx, cy, 0}, rim(i), rim(i + 1), flag});
}

void addLayoutBar(LayoutPlan& plan, float x0, float y0, float x1, float y1, float width, std::uint8_t flag)
{
    const float dx = x1 - x0, dy = y1 - y0;
    // k is half the width over the length, which makes (dy * k, -dx * k) a perpendicular offset of
    // half the width. From (1, 5) to (4, 5) with width 2, k is 1/3 and the offset is (0, -1). The
    // lower limit keeps a zero length from dividing by zero.
    const float k = width / 2.0f / std::max(std::sqrt(dx * dx + dy * dy), 0.00001f);
    addPolygon(plan,
               {{x0 + dy * k, y0 - dx * k, 0},
                {x0 - dy * k, y0 + dx * k, 0},
                {x1 - dy * k, y1 + dx * k, 0},
                {x1 + dy * k, y1 - dx * k, 0}},
               flag);
}

void addLayoutPerson(LayoutPlan& plan, float x, float y, float s)
{
    addLayoutDisc(plan, x, y - 5.9f * s, 4.8f * s, 0);
    addPolygon(plan,
               {{x - 9 * s, y + 10 * s, 0},
                {x - 8 * s, y + 5 * s, 0},
                {x - 5 * s, y + 2 * s, 0},
                {x, y + s, 0},
                {x + 5 * s, y + 2 * s, 0},
                {x + 8 * s, y + 5 * s, 0},
                {x + 9 * s, y + 10 * s, 0}},
               0);
}

// The digit must be 0 to 9, since it is added to the character '0'.
void addLayoutDigit(LayoutPlan& plan, int digit, float x, float y)
{
    float px = 0, py = 0;
    forEachGlyphPoint(glyphStrokes('0' + digit), [&](int column, int row, bool continuesRun) {
        const float qx = x + 1.22f * static_cast<float>(column);
        const float qy = y + 1.6f * static_cast<float>(row);
        // px and py still hold the previous point here. A point that starts a new run gets no bar,
        // which lifts the pen between strokes.
        if (continuesRun)
            addLayoutBar(plan, px, py, qx, qy, 2.15f, 0);
        addLayoutDisc(plan, qx, qy, 1.075f, 0);
        px = qx;
        py = qy;
    });
}

LayoutPlan buildLayoutPlan(int world, int type, int variant)
{
    LayoutPlan plan;
    if (type == planCategory) {
        addCategoryPicture(plan, roomCategory(world));
    } else if (type == planDanger) {
        addDangerPicture(plan, dangerValue(world));
    } else {
        if (type == planPlaces) {
            addLayoutPerson(plan, 5, 17, 0.59f);
            addLayoutPerson(plan, 21, 17, 0.59f);
            // The larger front figure is added last so that it overlaps the two behind it.
            addLayoutPerson(plan, 13, 19, 0.89f);
        } else {
            addLayoutPerson(plan, 12, 18, 1);
        }
        const int n = variant;
        if (n >= 10) {
            addLayoutDigit(plan, n / 10, 32, 10);
            addLayoutDigit(plan, n % 10, 46, 10);
        } else {
            addLayoutDigit(plan, n, 32, 10);
        }
    }
    return plan;
}

const LayoutPlan& cachedLayoutPlan(int world, int type, int count)
{
    // Map nodes stay put when others are inserted, so references handed out earlier remain valid.
    static std::map<int, LayoutPlan> cache;
    // A count that the picture does not show is dropped here, so it cannot create a second copy of
    // the same plan.
    const int variant = type == planOccupancy ? count : type == planPlaces ? worldPlaces(world) : 0;
    // Each type has 65 slots and each world four types, hence 260. World 3, type 2, count 1 gives
    // 780 + 130 + 1 = 911. Counts must stay within 0 to 64: 65 would land on the next type's slot
    // 0.
    const int key = world * 260 + type * 65 + variant;
    auto found = cache.find(key);
    if (found == cache.end())
        found = cache.emplace(key, buildLayoutPlan(world, type, variant)).first;
    return found->second;
}

} // namespace talq
