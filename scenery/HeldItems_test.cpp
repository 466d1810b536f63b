// Held-item models and the muzzle flash.
#include "scenery/HeldItems.h"

#include "geometry/ItemKinds.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace talq {
namespace {

struct Bounds {
    // Low starts above and high below any model point, so the first point sets both. If no point
    // is added the box stays inverted, and high > low then tells whether anything matched.
    Vec3 low{1e9f, 1e9f, 1e9f};
    Vec3 high{-1e9f, -1e9f, -1e9f};

    void add(Vec3 p)
    {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
};

// Bounds of only those vertices that `keep` accepts, which lets a test measure one part by its
// colour, material or place.
template <class Keep>
Bounds boundsOf(const VertexList& list, Keep keep)
{
    Bounds b;
    for (const Vertex& v : list) {
        if (keep(v))
            b.add(v.position);
    }
    return b;
}

Bounds boundsOf(const VertexList& list)
{
    return boundsOf(list, [](const Vertex&) { return true; });
}

constexpr std::int32_t modelled[] = {0, 11, 16, 17, 20, 21, 24, 25, 29};

// First in this program: two threads asking for every model at once get the same lists.
TEST(HeldItemMesh, TwoThreadsGetTheSameModels)
{
    // This must run before any other test fills the cache, or the threads would find the models
    // built and never compete. Each thread writes only its own row, so the arrays need no lock.
    std::array<const VertexList*, 32> seen[2]{};
    std::array<std::size_t, 32> sizes[2]{};
    auto ask = [&](int who) {
        for (std::int32_t code = 0; code < 32; ++code) {
            seen[who][code] = &heldItemMesh(code);
            // The size is read as soon as the list arrives, so a list handed out half built could
            // show up as a different size in the two threads.
            sizes[who][code] = seen[who][code]->size();
        }
    };
    std::thread first(ask, 0);
    std::thread second(ask, 1);
    first.join();
    second.join();
    for (std::int32_t code = 0; code < 32; ++code) {
        EXPECT_EQ(seen[0][code], seen[1][code]) << code;
        EXPECT_EQ(sizes[0][code], sizes[1][code]) << code;
        EXPECT_EQ(&heldItemMesh(code), seen[0][code]) << code;
    }
    // Comparing with a list built here on its own catches a model that was built twice into the
    // same list: it would hold double the vertices.
    VertexList fresh;
    buildRangedToolMesh(fresh, 21);
    const VertexList& cached = heldItemMesh(21);
    ASSERT_EQ(cached.size(), fresh.size());
    EXPECT_TRUE(std::equal(cached.begin(), cached.end(), fresh.begin(), [](const Vertex& a, const Vertex& b) {
        return a.position == b.position && a.normal == b.normal && a.colour == b.colour && a.material == b.material;
    }));
}

TEST(HeldItemMesh, EveryOtherCodeSharesTheEmptyList)
{
    const VertexList& none = heldItemMesh(-1);
    EXPECT_TRUE(none.empty());
    // Codes outside the array: both extremes, and 32 as the first one past the end. The loop adds
    // the codes inside 0..31 that have no model, which take the other path to the same empty list.
    std::vector<std::int32_t> others = {INT_MIN, -2, 32, 33, 1000, INT_MAX};
    for (std::int32_t code = 0; code < 32; ++code) {
        if (std::find(std::begin(modelled), std::end(modelled), code) == std::end(modelled))
            others.push_back(code); // 1..10, 12..15, 28, the cell packs
    }
    for (std::int32_t code : others) {
        EXPECT_EQ(&heldItemMesh(code), &none) << code;
        EXPECT_EQ(&heldItemMesh(code), &none) << code; // asking again builds nothing
    }
    EXPECT_TRUE(none.empty());
}

TEST(HeldItemMesh, ModelsAreWholeFiniteMirroredAndSmall)
{
    for (std::int32_t code : modelled) {
        const VertexList& model = heldItemMesh(code);
        ASSERT_FALSE(model.empty()) << code;
        // Three vertices make a triangle, so a remainder would mean a broken one.
        EXPECT_EQ(model.size() % 3, 0u) << code;
        for (const Vertex& v : model) {
            ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
            ASSERT_TRUE(std::isfinite(vectorLength(v.normal)));
            // The sabre reaches furthest: its point at (0.196, 0.649) is 0.68 from the origin.
            ASSERT_LE(vectorLength(v.position), 0.8f) << code;
        }
        const Bounds b = boundsOf(model);
        // Equal reach to both sides in z shows that neither face was left out or displaced.
        EXPECT_NEAR(b.low.z, -b.high.z, 1e-6f) << code;
    }
    // Weapons carry their family colour; the tools have none.
    for (std::int32_t code : {16, 21, 24, 29}) {
        const VertexList& model = heldItemMesh(code);
        EXPECT_TRUE(std::any_of(model.begin(), model.end(), [&](const Vertex& v) {
            return v.colour == itemKindColour(code) && v.material == 56.0f;
        })) << code;
    }
}

TEST(HeldItemMesh, RangedModelsEndAtTheirMuzzleRings)
{
    struct Case {
        std::int32_t code;
        float muzzle;
        bool sight;
        bool repeater;
    };
    // Each muzzle is barrelEnd plus the 0.0005 by which the ring stands ahead: 0.238 + 0.0005 =
    // 0.2385 for code 16.
    const Case cases[] = {{16, 0.2385f, true, false},
                          {17, 0.3235f, false, true},
                          {20, 0.3895f, true, false},
                          {21, 0.4695f, false, true},
                          {29, 0.3605f, false, false}};
    for (const Case& c : cases) {
        const VertexList& model = heldItemMesh(c.code);
        const std::uint32_t family = itemKindColour(c.code);
        EXPECT_NEAR(boundsOf(model).high.x, c.muzzle, 1e-6f) << c.code;
        // The sight's glow block sits just behind the muzzle above the barrel.
        const Bounds sight = boundsOf(model, [&](const Vertex& v) {
            return v.colour == family && v.material == 56.0f && v.position.y > 0.165f &&
                   v.position.x > c.muzzle - 0.07f;
        });
        EXPECT_EQ(sight.high.x > sight.low.x, c.sight) << c.code;
        // Only repeaters carry the upper tube over the receiver.
        EXPECT_EQ(boundsOf(model).high.y > 0.2f, c.repeater) << c.code;
    }
    // Code 29's two barrels: a muzzle ring at each height.
    const Bounds rings = boundsOf(heldItemMesh(29), [](const Vertex& v) { return v.position.x == 0.36f + 0.0005f; });
    // Radius 0.83 * 0.025 = 0.02075 plus half the ring's width of 0.004 gives 0.02275 above the
    // upper barrel, and the same below the lower one.
    EXPECT_NEAR(rings.high.y, 0.141f + 0.83f * 0.025f + 0.002f, 1e-5f);
    EXPECT_NEAR(rings.low.y, 0.087f - 0.83f * 0.025f - 0.002f, 1e-5f);
}

TEST(HeldItemMesh, PickaxePicksEndAtTheirTipsFacingOutwards)
{
    const VertexList& model = heldItemMesh(11);
    // The vertices that addToolHandle appends before the picks. Adding or removing a part of the
    // handle, or changing its sides, changes this number.
    constexpr std::size_t handle = 3696;
    // 19 full steps of 5 bands with 6 vertices each, then 5 single triangles at the tip: 585.
    constexpr std::size_t face = 19 * 5 * 6 + 5 * 3;
    const Vec3 tips[2] = {{0.242f, 0.164f, 0.0f}, {-0.184f, 0.199f, 0.0f}};
    for (int pick = 0; pick < 2; ++pick) {
        for (int side = 0; side < 2; ++side) {
            // The builder's order is front pick -z, front +z, back -z, back +z. The back pick's
            // first face thus starts at 3696 + 2 * 585 = 4866.
            const std::size_t first = handle + (2 * pick + side) * face;
            // The last five triangles of a face end at the tip.
            for (std::size_t t = first + face - 15; t < first + face; t += 3)
                EXPECT_EQ(model[t + 1].position == tips[pick] || model[t + 2].position == tips[pick], true);
            // Side 0 is the face towards -z. A wrong flip in addPick would turn the normals of a
            // face inwards and fail the check below.
            const float outward = side == 0 ? -1.0f : 1.0f;
            for (std::size_t v = first; v < first + face; ++v)
                ASSERT_GT(model[v].normal.z * outward, 0.0f) << pick << " " << side << " " << v;
        }
    }
}

TEST(HeldItemMesh, AxeAndMeleeShapes)
{
    // The axe's edge bulges to 0.178 + 0.029 sin(pi t) + 0.022 t, its glow line 0.0018 beyond.
    const Bounds axe = boundsOf(heldItemMesh(0));
    // The bulge peaks near t = 0.58, and step 7 of 12 falls almost on it: 0.178 + 0.0280 + 0.0128
    // = 0.2188.
    EXPECT_NEAR(axe.high.x, 0.2188f + 0.0018f, 0.0005f);
    // The double-bitted axe's edges reach x = +-0.198 in the middle, their glow 0.003 beyond.
    const Bounds twin = boundsOf(heldItemMesh(25));
    // The widest point, p = 0.5, is exactly step 6 of 12, so the tolerance can be tight.
    EXPECT_NEAR(twin.high.x, 0.198f + 0.003f, 1e-5f);
    EXPECT_NEAR(twin.low.x, -0.198f - 0.003f, 1e-5f);
    EXPECT_NEAR(twin.high.y, 0.493f + 0.0015f, 0.0015f); // the top edge point, under its glow
    // The sabre's blade comes to its point at y = 0.156 + 0.493.
    const Bounds sabre = boundsOf(heldItemMesh(24));
    // The glow line ends earlier, so the blade alone sets the top.
    EXPECT_NEAR(sabre.high.y, 0.649f, 1e-5f);
}

// Muzzle flash.

struct Flash {
    // The list stays after fire so that a test can look into it. With the default axes and origin
    // and a scale of 1, world and model coordinates are the same.
    VertexList list;
    Vec3 forward{1.0f, 0.0f, 0.0f};
    Vec3 up{0.0f, 1.0f, 0.0f};
    Vec3 side{0.0f, 0.0f, 1.0f};

    std::size_t fire(std::int32_t code, float timer, float scale = 1.0f, Vec3 origin = {})
    {
        // Without this the vertices of an earlier flash would be counted again.
        list.clear();
        buildMuzzleEffect(list, code, origin, forward, up, side, scale, timer);
        return list.size();
    }
};

TEST(MuzzleEffect, OnlyRangedWeaponsFromTimer0061)
{
    Flash flash;
    // The timer is at full size here, so only the code can make the flash empty. Tools, melee
    // weapons and codes out of range all appear.
    for (std::int32_t code : {-1, 0, 11, 18, 24, 25, 28, 31, 32, 45})
        EXPECT_EQ(flash.fire(code, 0.14f), 0u) << code;
    struct Case {
        std::int32_t code;
        float timer;
        std::size_t vertices;
    };
    // Cone 84, star 24, ring 96, sparks 5 x 36 per barrel; at 0.061 the cone's wide end is gone.
    const Case cases[] = {{16, 0.2f, 384},  {16, 0.14f, 384}, {17, 0.1f, 384},  {20, 0.061f, 342},
                          {21, 0.0609f, 0}, {16, -1.0f, 0},   {29, 0.14f, 768}, {29, 0.061f, 684}};
    for (const Case& c : cases)
        EXPECT_EQ(flash.fire(c.code, c.timer), c.vertices) << c.code << " " << c.timer;
}

TEST(MuzzleEffect, SizeFactorFallsFromFullAt014ToNothingAt0061)
{
    struct Case {
        std::int32_t code;
        float timer;
        float size; // (1 - clamp((0.14 - timer) / 0.079, 0, 1)), x 1.23 for code 29
        float ring; // ring radius and distance ahead of the muzzle
        float ahead;
    };
    // At 0.1 the fall is 0.04 / 0.079 = 0.506, so the size is 0.494 while the ring has grown to
    // 0.062 and moved 0.167 ahead. The ring's radius and distance do not take code 29's factor
    // 1.23.
    const Case cases[] = {
        {16, 0.14f, 1.0f, 0.027f, 0.02f},
        {16, 0.1f, 1.0f - 0.04f / 0.079f, 0.027f + 0.069f * 0.04f / 0.079f, 0.02f + 0.29f * 0.04f / 0.079f},
        {16, 0.061f, 0.0f, 0.096f, 0.31f},
        {29, 0.14f, 1.23f, 0.027f, 0.02f},
    };
    Flash flash;
    for (const Case& c : cases) {
        flash.fire(c.code, c.timer);
        const float length = barrelEnd(c.code);
        const float height = c.code == 29 ? 0.141f : 0.114f;
        const std::uint32_t family = itemKindColour(c.code);
        // Keeps the first barrel's flash only; otherwise code 29's second one, lower down, would
        // spoil the bounds. At size 0 that flash is 42 vertices shorter.
        const VertexList first(flash.list.begin(), flash.list.begin() + 384 - (c.size == 0.0f ? 42 : 0));
        const Bounds star = boundsOf(first, [](const Vertex& v) { return v.colour == 0xfff3cc; });
        EXPECT_NEAR(star.high.y - height, 0.068f * c.size, 1e-5f) << c.timer;
        // The star shrinks across the barrel but keeps its distance of 0.028.
        EXPECT_NEAR(star.low.x, length + 0.028f, 1e-5f);
        const Bounds cone = boundsOf(first, [&](const Vertex& v) { return v.colour == family && v.material == 24.0f; });
        EXPECT_NEAR(cone.high.x - length, 0.205f * c.size, 1e-5f) << c.timer;
        const Bounds ring = boundsOf(first, [](const Vertex& v) { return v.material == 56.0f; });
        EXPECT_NEAR(ring.low.x - length, c.ahead, 1e-5f) << c.timer;
        // The ring's band reaches 0.003 beyond its radius at full size and thins with the size
        // factor.
        EXPECT_NEAR(ring.high.y - height, c.ring + 0.003f * c.size, 1e-5f) << c.timer;
    }
}

TEST(MuzzleEffect, SparksAndBarrelsAreSpreadAsDrawn)
{
    Flash flash;
    flash.fire(16, 0.14f);
    const Vec3 muzzle{0.238f, 0.114f, 0.0f};
    // Five sparks at 0, 72, ..., 288 degrees from up towards side.
    for (int i = 0; i < 5; ++i) {
        Vec3 mean{};
        // The sparks follow cone, star and ring, 84 + 24 + 96 = 204 vertices, with 36 each. The
        // mean of the 36 gives the spark's direction from the muzzle.
        for (std::size_t k = 204 + 36 * static_cast<std::size_t>(i); k < 240 + 36 * static_cast<std::size_t>(i); ++k)
            mean += flash.list[k].position / 36.0f;
        const Vec3 d = mean - muzzle;
        float degrees = std::atan2(d.z, d.y) * 57.29578f;
        // atan2 gives -180 to 180, so the spark at 216 comes out as -144 and is moved up a turn.
        // The limit of -1 leaves the first spark alone when rounding puts it just below 0.
        degrees += degrees < -1.0f ? 360.0f : 0.0f;
        EXPECT_NEAR(degrees, 72.0f * static_cast<float>(i), 0.01f) << i;
    }
    // Two flashes 0.054 apart for code 29; only the muzzle offset follows the scale.
    flash.fire(29, 0.14f, 2.0f, {1.0f, 0.0f, 0.0f});
    const VertexList upper(flash.list.begin(), flash.list.begin() + 384);
    const VertexList lower(flash.list.begin() + 384, flash.list.end());
    auto starOf = [](const VertexList& l) { return boundsOf(l, [](const Vertex& v) { return v.colour == 0xfff3cc; }); };
    const Bounds a = starOf(upper);
    const Bounds b = starOf(lower);
    EXPECT_NEAR((a.high.y + a.low.y) / 2.0f - (b.high.y + b.low.y) / 2.0f, 2.0f * 0.054f, 1e-5f);
    EXPECT_NEAR((a.high.y + a.low.y) / 2.0f, 2.0f * 0.141f, 1e-5f);
    // The star keeps its own size: 0.068 * 1.23 = 0.0836 to each side, without the scale.
    EXPECT_NEAR(a.high.y - a.low.y, 2.0f * 0.068f * 1.23f, 1e-5f);
    // The muzzle lies at 1 + 2 * 0.36 = 1.72, and the star's 0.028 is added unscaled, giving
    // 1.748.
    EXPECT_NEAR(a.low.x, 1.0f + 2.0f * 0.36f + 0.028f, 1e-5f);
}

} // namespace
} // namespace talq
