/*
 * Builds the trousers, shoes, coat and torso of the figure, and supplies the colour and thin-box
 * helpers that the other builders share. Legs and shoes are modelled about a joint and then
 * carried to the posed skeleton, whereas the torso stays in rest-pose coordinates for its caller
 * to place. The coat is a surface computed point by point: coatPoint shapes it from the pelvis,
 * the stride and the knees, and buildCoatSurface samples that into a grid with normals, stitches
 * and seams. Results are appended to the caller's list, so a part's start index must be taken
 * before it is built.
 */
#include "traveller/ClassicFigure.h"
#include "traveller/ClassicInternal.h"

#include "geometry/Primitives.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

constexpr std::uint32_t trouser = 0x29293A;
constexpr std::uint32_t brass = 0x985929;
constexpr std::uint32_t gold = 0xE2A75B;
constexpr std::uint32_t cream = 0xECD5AE;

// A lathe laid along `direction` from `origin`, its rings measured from origin along the axis.
void addPlacedLathe(VertexList& list, std::span<const LathePoint> rings, std::uint32_t colour, std::int32_t material,
                    int segments, float wobble, Vec3 origin, Vec3 direction, Vec3 hint)
{
    const std::size_t first = list.size();
    addLathe(list, rings, colour, material, segments, wobble);
    transformVertices(list, first, origin, frameFromDirection(direction, hint), 1.0f);
}

} // namespace

std::uint32_t scaleColour(std::uint32_t colour, float k)
{
    // The channels are scaled separately, and the cap keeps a bright one from spilling into its
    // neighbour. With k = 1.72, 0x80 becomes 220 while 0xA0 would be 275 and stops at 255. There
    // is no lower cap, so k must not be negative.
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const float channel = static_cast<float>((colour >> shift) & 0xFFu) * k;
        out |= static_cast<std::uint32_t>(std::min(channel, 255.0f)) << shift;
    }
    return out;
}

void addSpanBox(VertexList& list, Vec3 a, Vec3 b, float halfThickness, std::uint32_t colour, std::int32_t material)
{
    const Vec3 span = b - a;
    const Vec3 dir = normalise(span);
    // The cross product below vanishes when hint and direction are parallel, so a span within
    // about 14 degrees of vertical switches to the z axis.
    const Vec3 hint = std::fabs(dir.y) > 0.97f ? Vec3{0.0f, 0.0f, 1.0f} : Vec3{0.0f, 1.0f, 0.0f};
    // The two sides are perpendicular to the span and to each other; s2 needs no normalising
    // because dir and s1 are perpendicular unit vectors. The points a and b must differ, or there
    // is no direction to work from.
    const Vec3 s1 = normalise(cross(hint, dir));
    const Vec3 s2 = cross(dir, s1);
    addBox(list, (a + b) * 0.5f, span * 0.5f, s1 * halfThickness, s2 * halfThickness, colour, material);
}

BodyColours makeBodyColours(const Appearance& look)
{
    // The tables are read through these limited indices, and the trim weight tests the limited one
    // too. The baseIndex stored below is the raw value, so it has to be limited again before it
    // indexes a table.
    const auto base = static_cast<std::size_t>(std::clamp(look.base, 0, 7));
    const auto highlight = static_cast<std::size_t>(std::clamp(look.highlight, 0, 8));
    BodyColours c;
    c.base = baseColours[base];
    c.highlight = highlightColours[highlight];
    c.coatTone = coatTones[base];
    c.coat = lerpColour(0x141B31, c.coatTone, 0.29f);
    c.trim = lerpColour(0x8D776A, c.base, base == 0 ? 0.22f : 0.52f);
    c.model = look.model;
    c.baseIndex = look.base;
    return c;
}

/* ==== addLimbSegment ==== */
void addLimbSegment(VertexList& list, const Skeleton& skeleton, int hip)
{
    // Takes three consecutive joints, so hip must be the first joint of a leg.
    const Vec3 h = skeleton.joints[static_cast<std::size_t>(hip)];
    const Vec3 k = skeleton.joints[static_cast<std::size_t>(hip + 1)];
    const Vec3 a = skeleton.joints[static_cast<std::size_t>(hip + 2)];
    const float thigh = vectorLength(h - k);
    // Measured upward from the knee. The first ring lies 0.044 below it to overlap the shin, and
    // the thigh must be longer than 0.174 for the rings to stay in order.
    const LathePoint thighRings[] = {
        {-0.044f, 0.067f, 0.076f}, {0.027f, 0.087f, 0.087f}, {0.174f, 0.097f, 0.108f}, {thigh, 0.088f, 0.102f}};
    addPlacedLathe(list, thighRings, trouser, 50, 14, 0.024f, k, h - k,
                   skeleton.jointRotations[static_cast<std::size_t>(hip)].rows[0]);

    const float shin = vectorLength(k - a);
    // Measured upward from the ankle, starting at 0.058 so the hem sits inside the shoe's upper,
    // which reaches 0.087. The small fourth and fifth values shift single rings off the axis and
    // make the cloth look creased. The shin must exceed 0.30, or the ring at shin - 0.06 drops
    // below the one at 0.24.
    const LathePoint shinRings[] = {
        {0.058f, 0.054f, 0.06f},
        {0.11f, 0.076f, 0.079f},
        {0.126f, 0.061f, 0.065f, 0.004f, 0.0f},
        {0.145f, 0.073f, 0.067f, -0.004f, 0.0f},
        {0.176f, 0.063f, 0.069f},
        {0.24f, 0.073f, 0.08f, 0.0f, 0.008f},
        {shin - 0.06f, 0.069f, 0.074f},
        {shin - 0.032f, 0.074f, 0.075f, -0.004f, 0.0f},
        {shin, 0.078f, 0.081f},
    };
    addPlacedLathe(list, shinRings, trouser, 50, 14, 0.042f, a, k - a,
                   skeleton.jointRotations[static_cast<std::size_t>(hip + 1)].rows[0]);

    // Fills the wedge that opens between the two tubes when the knee bends. Its centre is already
    // in model space, so it is not transformed.
    addEllipsoid(list, k, {0.077f, 0.079f, 0.084f}, trouser, 50, 12, 7);

    // The shoe is modelled about the ankle, then turned with the ankle's rotation, so the foot can
    // tilt independently of the shin.
    const std::size_t shoe = list.size();
    addClassicShoe(list);
    transformVertices(list, shoe, a, skeleton.jointRotations[static_cast<std::size_t>(hip + 2)], 1.0f);
}

/* ==== addClassicShoe ==== */
void addClassicShoe(VertexList& list)
{
    // The offset cz slides a ring toward the toe without changing its size. A sole ring with rz
    // 0.154 and cz -0.045 reaches from -0.199 at the toe to 0.109 at the heel.
    auto ring = [](float y, float rx, float rz, float cz) { return LathePoint{y, rx, rz, 0.0f, cz}; };
    const LathePoint sole[] = {ring(-0.13f, 0.074f, 0.154f, -0.045f), ring(-0.118f, 0.076f, 0.157f, -0.045f),
                               ring(-0.087f, 0.074f, 0.153f, -0.045f)};
    const LathePoint upper[] = {ring(-0.089f, 0.074f, 0.153f, -0.045f), ring(-0.06f, 0.074f, 0.151f, -0.045f),
                                ring(-0.031f, 0.068f, 0.127f, -0.03f), ring(0.018f, 0.067f, 0.084f, 0.0f),
                                ring(0.087f, 0.075f, 0.081f, 0.0f)};
    const LathePoint cuff[] = {ring(0.066f, 0.073f, 0.082f, 0.0f), ring(0.077f, 0.081f, 0.087f, 0.0f),
                               ring(0.097f, 0.078f, 0.085f, 0.0f)};
    const LathePoint welt[] = {ring(-0.096f, 0.075f, 0.157f, -0.045f), ring(-0.091f, 0.075f, 0.157f, -0.045f)};
    // The four layers overlap in height, for example the sole ends at -0.087 and the upper begins
    // at -0.089, so no gap shows between them.
    addLathe(list, sole, 0x141522, 54, 16, 0.0f);
    addLathe(list, upper, 0x332A2A, 54, 16, 0.0f);
    addLathe(list, cuff, 0x241F24, 54, 16, 0.0f);
    addLathe(list, welt, 0x93603B, 54, 16, 0.0f);

    addBar(list, {0.0f, -0.086f, 0.106f}, {0.0f, 0.079f, 0.083f}, 0.014f, 0x604638, 54);
    addTurnedBox(list, {0.0f, 0.058f, 0.087f}, {0.023f, 0.029f, 0.009f}, brass, 52, 0.0f);
    // Five lace rows climb from y -0.024 to 0.056 while z recedes from -0.126 to -0.079, following
    // the slope of the instep. Each side's lace runs to the opposite side 0.016 higher, so the
    // pair forms a cross.
    for (int k = 0; k < 5; ++k) {
        const float y = 0.02f * static_cast<float>(k) - 0.024f;
        const float z = 0.047f * std::sin(0.39f * static_cast<float>(k)) - 0.126f;
        for (float s : {-1.0f, 1.0f}) {
            const Vec3 eyelet{0.031f * s, y, z};
            addBlob(list, eyelet, {0.006f, 0.006f, 0.005f}, gold, 52, 6, 3, 0.0f);
            addSpanBox(list, eyelet, {-0.031f * s, y + 0.016f, z + 0.005f}, 0.003f, 0x967354, 54);
        }
    }
}

/* ==== coatPoint ==== */
Vec3 coatPoint(const CoatParams& p, float u, float v)
{
    // Clamped because s is a smoothstep that would turn back outside 0 to 1. It is 0 at the top
    // and 1 at the hem, so everything weighted by it leaves the waist fixed.
    u = std::clamp(u, 0.0f, 1.0f);
    const float s = 3.0f * u * u - 2.0f * u * u * u;
    // Sweeps from the front opening at v = 0 to pi at v = 1. At the hem the opening starts at
    // 0.078 rad with flare 0 and at 0.278 with flare 1. At the back the sine is practically 0 for
    // either side, so the two halves meet on the centre line.
    const float angle = (0.2f * p.flare * s + 0.065f * u + 0.013f) * (1.0f - v) + pi * v;
    const float sinA = std::sin(angle);
    // This is -1 at the front, 0 at the side and +1 at the back, matching a figure that faces -z.
    const float c = -std::cos(angle);
    // Vertical folds that deepen toward the hem and shift with the stride. The bulge b is 0 at
    // both top and hem and fullest halfway down.
    const float w = u * (0.009f * std::cos(0.22f * p.stepWave + 9.0f * angle) + 0.004f * std::sin(15.0f * angle));
    const float b = std::sin(pi * u);
    const float x = (0.101f * u + 0.155f + w + 0.013f * b) * sinA * p.side;
    // The back hangs lower than the front: at the hem the drop is 0.506 for c = 1 and 0.446 for c
    // = -1.
    const float y = 0.012f * s * sinA * std::sin(5.0f * angle + p.stepWave) - (0.03f * c + 0.476f) * u;
    const float z = (0.084f * u + 0.119f + w + 0.013f * b) * c + 0.018f * u + 0.055f * p.flare * s * std::max(c, 0.0f);
    // Without a skeleton the default axes are used. The conditional yields a temporary, which the
    // const reference keeps alive until the function returns.
    const Basis& pelvis = p.skeleton != nullptr ? p.skeleton->jointRotations[0] : Basis{};
    Vec3 point = p.origin + pelvis.rows[0] * x + pelvis.rows[1] * y + pelvis.rows[2] * z;
    // The back is pushed out by the rearmost knee, the front by this side's knee when it is ahead
    // of origin. A knee behind origin gives 0 at the front, so the cloth is not pulled backwards
    // through the leg.
    const float follow = c >= 0.0f ? p.rearKnee : std::min(p.kneeOffset.z, 0.0f);
    // The power fades the push toward the sides, where c is 0. fabs is needed because a negative
    // base with a fractional exponent gives NaN.
    point.z += std::pow(std::fabs(c), 1.3f) * s * follow;
    // Moves the side of the hem with the knee. A knee 0.11 out from origin causes no shift; one at
    // 0.15 on the +x side moves the hem out by 0.04 where sinA is 1.
    point.x += (p.kneeOffset.x - 0.11f * p.side) * s * sinA;
    return point;
}

/* ==== buildCoatSurface ==== */
void buildCoatSurface(VertexList& list, const CoatParams& p, std::uint32_t colour, std::int32_t material,
                      bool sideSeams, bool frontSeam)
{
    constexpr int rows = 10;
    constexpr int columns = 25;
    // All points are computed before any vertex, because each normal needs its neighbours. The
    // divisors 9 and 24 below are rows - 1 and columns - 1 and must change with them.
    std::array<Vec3, rows * columns> grid;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            grid[static_cast<std::size_t>(r * columns + c)] =
                coatPoint(p, static_cast<float>(r) / 9.0f, static_cast<float>(c) / 24.0f);
    auto at = [&](int r, int c) { return grid[static_cast<std::size_t>(r * columns + c)]; };
    auto vertex = [&](int r, int c) {
        // Differences span both neighbours inside the grid and fall back to one side at the
        // borders, where the clamped index is the point itself.
        const Vec3 dR = at(std::min(r + 1, rows - 1), c) - at(std::max(r - 1, 0), c);
        const Vec3 dC = at(r, std::min(c + 1, columns - 1)) - at(r, std::max(c - 1, 0));
        return Vertex{at(r, c), normalise(cross(dC, dR)), colour, static_cast<float>(material)};
    };
    // Two rows of finished vertices; each quad is emitted as soon as its lower row is known.
    std::array<Vertex, columns> previous;
    std::array<Vertex, columns> current;
    for (int c = 0; c < columns; ++c)
        previous[static_cast<std::size_t>(c)] = vertex(0, c);
    for (int r = 1; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            current[static_cast<std::size_t>(c)] = vertex(r, c);
        // Each pass emits 24 quads of 6 vertices, giving 1296 over nine passes. Hem stitches add
        // 24 boxes in the last pass; with sideSeams set, the two seams add 18 more, for 2808
        // vertices in all.
        for (int c = 1; c < columns; ++c) {
            const auto k = static_cast<std::size_t>(c);
            list.insert(list.end(),
                        {previous[k - 1], previous[k], current[k], previous[k - 1], current[k], current[k - 1]});
            if (r == rows - 1)
                addSpanBox(list, at(r, c - 1), at(r, c), 0.00225f, gold, 52);
        }
        // Column 0 is the front opening and the last column the back centre. sideSeams draws both
        // edges, while frontSeam alone draws just the front.
        if (frontSeam || sideSeams)
            addSpanBox(list, at(r - 1, 0), at(r, 0), 0.0025f, gold, 52);
        if (sideSeams)
            addSpanBox(list, at(r - 1, columns - 1), at(r, columns - 1), 0.0025f, gold, 52);
        previous = current;
    }
}

/* ==== addClassicTorso ==== */
void addClassicTorso(VertexList& list, const BodyColours& colours)
{
    const LathePoint body[] = {{0.85f, 0.175f, 0.125f},  {1.035f, 0.154f, 0.111f}, {1.19f, 0.172f, 0.121f},
                               {1.318f, 0.208f, 0.132f}, {1.372f, 0.196f, 0.105f}, {1.414f, 0.107f, 0.082f}};
    addLathe(list, body, colours.coat, 50, 24, 0.022f);

    // The shirt front is one flat quad made of two triangles, set slightly ahead of the coat so
    // that it is not hidden inside it.
    addTriangle(list, {-0.024f, 1.029f, -0.119f}, {0.024f, 1.029f, -0.119f}, {0.055f, 1.31f, -0.134f}, cream, 50);
    addTriangle(list, {-0.024f, 1.029f, -0.119f}, {0.055f, 1.31f, -0.134f}, {-0.055f, 1.31f, -0.134f}, cream, 50);

    const std::uint32_t collar = scaleColour(colours.coat, 1.72f);
    for (float s : {-1.0f, 1.0f}) {
        addBar(list, {0.027f * s, 1.027f, -0.123f}, {0.06f * s, 1.315f, -0.137f}, 0.006f, gold, 52);
        addTriangle(list, {0.0f, 1.268f, -0.137f}, {0.052f * s, 1.306f, -0.136f}, {0.085f * s, 1.442f, -0.101f}, cream,
                    50);
        addTriangle(list, {0.0f, 1.268f, -0.137f}, {0.085f * s, 1.442f, -0.101f}, {0.061f * s, 1.451f, -0.108f}, cream,
                    50);
        Vec3 inner;
        Vec3 outer;
        for (int i = 0; i < 16; ++i) {
            // Runs from 0.39 near the front to 3.14 at the back, where the sine is almost 0, so
            // the collar halves meet behind the neck.
            const float theta = 2.75f * static_cast<float>(i) / 15.0f + 0.39f;
            const Vec3 in{0.09f * s * std::sin(theta), 1.346f + 0.049f * std::sin(0.54f * theta),
                          -0.11f * std::cos(theta)};
            const Vec3 out{0.14f * s * std::sin(theta), 1.472f + 0.029f * std::sin(theta), -0.129f * std::cos(theta)};
            // The first step has no previous edge to join, so it draws the gold front edge
            // instead. From then on each step adds a strip of collar and a cream rim.
            if (i == 0) {
                addSpanBox(list, in, out, 0.006f, gold, 52);
            } else {
                addTriangle(list, inner, outer, out, collar, 50);
                addTriangle(list, inner, out, in, collar, 50);
                addSpanBox(list, outer, out, 0.004f, cream, 50);
            }
            inner = in;
            outer = out;
        }
    }

    const LathePoint belt[] = {{0.973f, 0.17f, 0.125f}, {1.015f, 0.173f, 0.13f}, {1.053f, 0.166f, 0.122f}};
    addLathe(list, belt, 0x251F29, 54, 24, 0.0f);
    // The buckle's layers are centred at z -0.132, -0.138 and -0.144, each further forward, so the
    // later ones stay visible.
    addTurnedBox(list, {0.0f, 1.013f, -0.132f}, {0.065f, 0.049f, 0.009f}, brass, 52, 0.0f);
    addTurnedBox(list, {0.0f, 1.013f, -0.138f}, {0.049f, 0.032f, 0.008f}, 0x392926, 54, 0.0f);
    addTurnedBox(list, {0.013f, 1.013f, -0.144f}, {0.033f, 0.005f, 0.006f}, gold, 52, 0.0f);

    for (int i = 0; i < 3; ++i) {
        // The neck repeats every 0.061 while a tube and its ring together are 0.063 tall, so each
        // section overlaps the next by 0.002. The middle ring glows in the highlight colour; the
        // others are brass.
        const float d = 0.061f * static_cast<float>(i);
        addLatheTube(list, {0.0f, 1.362f + d, 0.0f}, {0.0f, 1.417f + d, 0.0f}, 0.075f, 0.074f, 0x121826, 51, 16);
        const bool middle = i == 1;
        addLatheTube(list, {0.0f, 1.417f + d, 0.0f}, {0.0f, 1.425f + d, 0.0f}, 0.074f, 0.075f,
                     middle ? colours.highlight : brass, middle ? 56 : 52, 16);
    }
}

} // namespace talq
