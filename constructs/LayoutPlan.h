#pragma once
// Layout plans: the small flat pictograms of a World (room category, danger, occupancy and
// places) made of triangles. The overlay fills them as World panels; the scenery puts them on
// the door sign of the open portal. Plain data, no drawing calls.

#include "geometry/Maths.h"

#include <cstdint>
#include <span>
#include <vector>

namespace talq {

// One triangle in plan units (x to the right, y downwards, z always 0).
struct PlanTriangle {
    Vec3 a;
    Vec3 b;
    Vec3 c;
    std::uint8_t accent = 0; // 0 base colour, 1 accent colour
};

// Triangles in drawing order; later ones lie over earlier ones.
struct LayoutPlan {
    std::vector<PlanTriangle> triangles;
};

// Plan types, the four panels of a World.
inline constexpr int planCategory = 0;
inline constexpr int planDanger = 1;
inline constexpr int planOccupancy = 2;
inline constexpr int planPlaces = 3;

// The plan of `world` and `type` (0..3) for `count` Travellers, built on first request and kept
// for the run, so the address is stable and usable as a cache key. The variant is the count for
// type 2, the World's places for type 3 and 0 otherwise. Main thread only: the cache is not locked.
const LayoutPlan& cachedLayoutPlan(int world, int type, int count);

// Builds the plan without the cache.
LayoutPlan buildLayoutPlan(int world, int type, int variant);

// The triangles (p0, p(i-1), p(i)) for i = 2..n-1; nothing for fewer than three points.
void addLayoutFan(LayoutPlan& plan, std::span<const Vec3> polygon, std::uint8_t flag);
void addLayoutRectangle(LayoutPlan& plan, float x, float y, float width, float height, std::uint8_t flag);
// 16 triangles (centre, rim(i), rim(i + 1)).
void addLayoutDisc(LayoutPlan& plan, float cx, float cy, float r, std::uint8_t flag);
// A quad of the given width along the segment; a zero-length segment gives a zero-area quad.
void addLayoutBar(LayoutPlan& plan, float x0, float y0, float x1, float y1, float width, std::uint8_t flag);
// Head disc and shoulders of one person at scale s, base colour.
void addLayoutPerson(LayoutPlan& plan, float x, float y, float s);
// The stroke-font digit as round-ended bars, 1.22 units per column and 1.6 per row.
void addLayoutDigit(LayoutPlan& plan, int digit, float x, float y);

} // namespace talq
