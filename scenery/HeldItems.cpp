/*
 * Turns an item code into a list of triangles and keeps one finished list per code. heldItemMesh
 * checks the code, builds the model once through buildModel and hands out a reference that later
 * calls share. buildModel picks one of four mesh builders, which first append a common handle or
 * grip and then the head, blade or barrel. Curved blades come from point functions of a position
 * along the blade, a section index and a face; band joins neighbouring points into strips and
 * closeEnd fills the walls between the faces. Builders append to the list, so a model alone needs
 * an empty one.
 */
#include "scenery/HeldItems.h"

#include "gameplay/Items.h"
#include "geometry/ItemKinds.h"
#include "geometry/Materials.h"
#include "scenery/SceneryInternal.h"

#include <array>
#include <cmath>
#include <mutex>

namespace talq {

namespace {

// Colour and material travel as one value, and the helpers below split them into the two arguments
// of the geometry calls.
struct Paint {
    std::uint32_t colour;
    std::int32_t material;
};

constexpr Paint steel{0x8598b5, material::coolGloss};
constexpr Paint blue{0x243d75, material::coolGloss};
constexpr Paint gold{0xebb76b, material::brass};
constexpr Paint white{0xe3e7e8, material::coolGloss};
// navy51 and navy54 share one colour and differ only in material, gloss against leather; dark51
// and dark54 do the same. Swapping a pair changes how the part shades, not its hue.
constexpr Paint navy51{0x172640, material::coolGloss};
constexpr Paint navy54{0x172640, material::satinLeather};
constexpr Paint dark54{0x101a30, material::satinLeather};
constexpr Paint dark51{0x101a30, material::coolGloss};
constexpr Paint cyanGlow{0x2acbff, material::unlitGlow};
constexpr Paint paleGlow{0xaff6ff, material::unlitGlow};
constexpr Paint handleBand{0x263451, material::satinLeather};
constexpr Paint gripBand{0x293750, material::satinLeather};
constexpr Paint stripe{0xffa747, material::unlit};
constexpr std::int32_t emblemMaterial = material::unlitTranslucent;

// A function and not a constant, because the family colour is known only after itemKindColour has
// been asked for the item code.
Paint glow(std::uint32_t family) { return {family, material::suitGlow}; }

void tube(VertexList& list, Vec3 a, Vec3 b, float ra, float rb, int segments, Paint paint, float start)
{
    addTube(list, a, b, ra, rb, segments, paint.colour, paint.material, start, true);
}

// Tubes about the model's y axis, along x at height y, and across z at (x, y).
void tubeY(VertexList& list, float y0, float y1, float ra, float rb, int segments, Paint paint, float start = 0.0f)
{
    tube(list, {0.0f, y0, 0.0f}, {0.0f, y1, 0.0f}, ra, rb, segments, paint, start);
}

// x0 may be greater than x1: the tube then runs towards -x, as on the back of the axe head. ra
// belongs to x0 and rb to x1, so swapping the ends alone would turn a taper round.
void tubeX(VertexList& list, float y, float x0, float x1, float ra, float rb, int segments, Paint paint, float start)
{
    tube(list, {x0, y, 0.0f}, {x1, y, 0.0f}, ra, rb, segments, paint, start);
}

void tubeZ(VertexList& list, float x, float y, float z0, float z1, float ra, float rb, int segments, Paint paint,
           float start)
{
    tube(list, {x, y, z0}, {x, y, z1}, ra, rb, segments, paint, start);
}

void latheTubeY(VertexList& list, float y0, float y1, float ra, float rb, Paint paint)
{
    addLatheTube(list, {0.0f, y0, 0.0f}, {0.0f, y1, 0.0f}, ra, rb, paint.colour, paint.material, 14);
}

void turnedBox(VertexList& list, Vec3 centre, Vec3 size, Paint paint)
{
    addTurnedBox(list, centre, size, paint.colour, paint.material, 0.0f);
}

// Spreads `half` into one vector along each model axis, the form addBox takes.
void axisBox(VertexList& list, Vec3 centre, Vec3 half, Paint paint)
{
    addBox(list, centre, {half.x, 0.0f, 0.0f}, {0.0f, half.y, 0.0f}, {0.0f, 0.0f, half.z}, paint.colour,
           paint.material);
}

void bar(VertexList& list, Vec3 a, Vec3 b, float width, Paint paint, float depth = 0.0f)
{
    addBar(list, a, b, width, paint.colour, paint.material, depth);
}

void triangle(VertexList& list, Vec3 a, Vec3 b, Vec3 c, Paint paint)
{
    addTriangle(list, a, b, c, paint.colour, paint.material);
}

// Two triangles of the band between points k and k + 1 of the sections a (earlier) and b.
void band(VertexList& list, Vec3 a0, Vec3 a1, Vec3 b0, Vec3 b1, Paint paint)
{
    // Both triangles go round the quad in the order a0, b0, b1, a1 and share the diagonal a0-b1.
    // Swapping a and b reverses the winding, and with it the side the band faces.
    triangle(list, a0, b0, b1, paint);
    triangle(list, a0, b1, a1, paint);
}

// Closes an end between the sections of the two faces, minus and plus.
void closeEnd(VertexList& list, Vec3 minus0, Vec3 minus1, Vec3 plus0, Vec3 plus1, Paint paint)
{
    // The same split as band, with point 1 of each face as the next section: the wall equals
    // band(minus0, plus0, minus1, plus1).
    triangle(list, minus0, minus1, plus1, paint);
    triangle(list, minus0, plus1, plus0, paint);
}

float cubic(const float (&c)[4], float t)
{
    // Cubic Bezier in Bernstein form. At t = 1 u is exactly 0, so the result is exactly c[3];
    // addPick relies on this to bring both outlines to the very same tip.
    const float u = 1.0f - t;
    return u * u * u * c[0] + 3.0f * u * u * t * c[1] + 3.0f * u * t * t * c[2] + t * t * t * c[3];
}

// The axe blade's point at t of column j on face s.
Vec3 axeBladePoint(float t, int j, float s)
{
    static constexpr float baseX[4] = {0.025f, 0.144f, 0.152f, 0.178f};
    static constexpr float halfZ[4] = {0.042f, 0.024f, 0.02f, 0.001f};
    // Column 0 is the straight root beside the head, from y = 0.34 down to 0.25 at a fixed x. It
    // must return before the formula below, whose bulge would bend it.
    if (j == 0)
        return {0.025f, 0.34f - 0.09f * t, 0.042f * s};
    // Columns 1 to 3 bulge by the sine and lean outwards by 0.022 t. On the edge, j = 3, t = 0
    // gives (0.178, 0.386), t = 0.5 gives x = 0.178 + 0.029 + 0.011 = 0.218, and t = 1 gives (0.2,
    // 0.136). The fj term makes the outer columns reach slightly lower.
    const float fj = static_cast<float>(j);
    return {baseX[j] + 0.029f * std::sin(pi * t) + 0.022f * t, 0.386f - 0.229f * t - 0.007f * fj * t, halfZ[j] * s};
}

void addPick(VertexList& list, float s, float tipX, float tipY)
{
    // The upper and lower outlines are two Bezier curves with the same last control point, the
    // tip. s is 1 for the front pick and -1 for the back one, and must have the sign of tipX, or
    // the root and the tip would lie on opposite sides of the handle.
    const float upperX[4] = {0.035f * s, 0.63f * tipX, 0.94f * tipX, tipX};
    const float upperY[4] = {0.358f, 0.358f, 0.294f, tipY};
    const float lowerX[4] = {0.035f * s, 0.56f * tipX, 0.82f * tipX, tipX};
    const float lowerY[4] = {0.273f, 0.27f, 0.238f, tipY};
    static constexpr float fraction[6] = {0.0f, 0.14f, 0.62f, 0.71f, 0.946f, 1.0f};
    static constexpr float lift[6] = {0.0f, 0.83f, 1.0f, 0.91f, 0.16f, 0.0f};
    static constexpr Paint bands[5] = {steel, blue, gold, cyanGlow, paleGlow};
    const Vec3 tip{tipX, tipY, 0.0f};
    // Point k of the section at t: fraction[k] goes from the upper outline to the lower, lift[k]
    // swells the face in z. Both outer points have lift 0, so the two faces meet there without a
    // wall. The factor 1 - t * t thins the section from 0.037 at the root to 0 at the tip.
    auto point = [&](float t, int k, float face) {
        const float ux = cubic(upperX, t);
        const float uy = cubic(upperY, t);
        const float f = fraction[k];
        return Vec3{ux + (cubic(lowerX, t) - ux) * f, uy + (cubic(lowerY, t) - uy) * f,
                    face * 0.037f * lift[k] * (1.0f - t * t)};
    };
    for (float face : {-1.0f, 1.0f}) {
        // Along the pick x down the section faces -z on the front pick: wind the other way on
        // the faces where that points inwards.
        const bool flip = s * face > 0.0f;
        for (int i = 0; i < 20; ++i) {
            const float t0 = static_cast<float>(i) / 20.0f;
            const float t1 = static_cast<float>(i + 1) / 20.0f;
            for (int k = 0; k < 5; ++k) {
                Paint paint = bands[k];
                // Near the tip the three upper bands change colour: step 16, t from 0.8 to 0.85,
                // is a gold ring, and steps 17 to 19 glow. Bands 3 and 4 glow along the whole
                // length and keep their paint.
                if (k <= 2 && i == 16)
                    paint = gold;
                else if (k <= 2 && i >= 17)
                    paint = cyanGlow;
                const Vec3 a0 = point(t0, k, face);
                const Vec3 a1 = point(t0, k + 1, face);
                // In the last step t1 is 1 and every section point is the tip, so a band would
                // give one triangle without area. One triangle to the tip replaces the pair, which
                // makes a face 19 * 5 * 6 + 5 * 3 = 585 vertices.
                if (i == 19) {
                    if (flip)
                        triangle(list, a0, a1, tip, paint);
                    else
                        triangle(list, a0, tip, a1, paint);
                    continue;
                }
                const Vec3 b0 = point(t1, k, face);
                const Vec3 b1 = point(t1, k + 1, face);
                if (flip) {
                    triangle(list, a0, b1, b0, paint);
                    triangle(list, a0, a1, b1, paint);
                } else {
                    band(list, a0, a1, b0, b1, paint);
                }
            }
        }
    }
}

// The sabre blade's section point k at t on face f.
Vec3 sabrePoint(int k, float t, float f)
{
    static constexpr float x[5] = {-0.031f, -0.01f, 0.017f, 0.03f, 0.035f};
    static constexpr float h[5] = {0.003f, 0.016f, 0.008f, 0.001f, 0.0f};
    // The ninth power keeps the blade wide until close to the end: taper is 0.89 at t = 0.5, still
    // about 0.5 at t = 0.9, and falls to 0 at t = 1. There width and thickness vanish together and
    // the blade ends in the point (0.196, 0.649).
    const float t9 = t * t * t * t * t * t * t * t * t;
    const float taper = 1.0f - 0.21f * t - 0.79f * t9;
    // The sweep carries the whole section towards +x as t grows. In the y below, the term with
    // x[k] slants the section, so the edge side lies lower than the back.
    const float sweep = 0.17f * t * t + 0.026f * t;
    return {x[k] * taper + sweep, 0.156f + 0.493f * t - 0.66f * x[k] * t * taper, f * h[k] * taper};
}

// The double-bitted axe's blade a, face o: the point at fraction u[k] from root to edge at p.
Vec3 doubleAxePoint(float a, float o, int k, float p)
{
    static constexpr float u[5] = {0.0f, 0.64f, 0.81f, 0.945f, 1.0f};
    // q runs from -1 to 1 down the blade, so the edge is an arc that is widest in the middle: x =
    // 0.198 at p = 0.5 and 0.161 at both ends. y blends the short root line with the longer edge
    // line by u[k], which fans the blade out, while the half thickness falls from 0.031 to 0.002.
    const float q = 2.0f * p - 1.0f;
    return {a * (0.015f + (0.183f - 0.037f * q * q) * u[k]),
            (0.389f - 0.088f * p) * (1.0f - u[k]) + (0.493f - 0.296f * p) * u[k], o * (0.031f - 0.029f * u[k])};
}

void buildSabre(VertexList& list, std::uint32_t family)
{
    // Each side gets a gold guard bar and a thinner glowing one above it, both rising outwards.
    for (float a : {-1.0f, 1.0f}) {
        bar(list, {0.0f, 0.122f, 0.0f}, {0.103f * a, 0.145f, 0.0f}, 0.019f, gold, 0.03f);
        bar(list, {0.016f * a, 0.131f, 0.0f}, {0.096f * a, 0.153f, 0.0f}, 0.006f, glow(family));
    }
    tubeY(list, 0.11f, 0.163f, 0.038f, 0.028f, 8, blue);
    const Paint bands[4] = {blue, white, gold, glow(family)};
    for (int i = 0; i < 18; ++i) {
        const float t0 = static_cast<float>(i) / 18.0f;
        const float t1 = static_cast<float>(i + 1) / 18.0f;
        for (float f : {-1.0f, 1.0f}) {
            for (int k = 0; k < 4; ++k) {
                band(list, sabrePoint(k, t0, f), sabrePoint(k + 1, t0, f), sabrePoint(k, t1, f),
                     sabrePoint(k + 1, t1, f), bands[k]);
            }
        }
        // The back, k = 0, keeps a half thickness of 0.003 and needs this wall between the faces.
        // The edge, k = 4, has thickness 0, so the faces already meet there.
        closeEnd(list, sabrePoint(0, t0, -1.0f), sabrePoint(0, t1, -1.0f), sabrePoint(0, t0, 1.0f),
                 sabrePoint(0, t1, 1.0f), steel);
        // The glow line stops at t = 16/18, before the blade narrows sharply into its point. The
        // bars thus stay well below y = 0.649, which remains the top of the model.
        if (i <= 15)
            bar(list, sabrePoint(4, t0, 1.0f), sabrePoint(4, t1, 1.0f), 0.004f, glow(family));
    }
}

void buildDoubleAxe(VertexList& list, std::uint32_t family)
{
    for (float y : {0.155f, 0.246f, 0.303f, 0.372f})
        tubeY(list, y, y + 0.012f, 0.028f, 0.028f, 12, gold);
    for (float z : {-0.021f, 0.021f})
        bar(list, {0.0f, 0.173f, z}, {0.0f, 0.24f, z}, 0.005f, glow(family));
    const Paint bands[4] = {blue, gold, white, glow(family)};
    for (float a : {-1.0f, 1.0f}) {
        for (float o : {-1.0f, 1.0f}) {
            for (int i = 0; i < 12; ++i) {
                const float p0 = static_cast<float>(i) / 12.0f;
                const float p1 = static_cast<float>(i + 1) / 12.0f;
                for (int k = 0; k < 4; ++k) {
                    // The sections follow the blade from p0 to p1 while k goes from root to edge.
                    // a mirrors the blade to the other side of the shaft and o picks the face.
                    band(list, doubleAxePoint(a, o, k, p0), doubleAxePoint(a, o, k + 1, p0),
                         doubleAxePoint(a, o, k, p1), doubleAxePoint(a, o, k + 1, p1), bands[k]);
                }
                bar(list, doubleAxePoint(a, o, 4, p0), doubleAxePoint(a, o, 4, p1), 0.006f, glow(family));
            }
        }
        // The top and bottom of each blade are open between the faces after the strips. These
        // walls close them one band at a time, so they follow the same section points.
        for (float p : {0.0f, 1.0f}) {
            for (int k = 0; k < 4; ++k) {
                closeEnd(list, doubleAxePoint(a, -1.0f, k, p), doubleAxePoint(a, -1.0f, k + 1, p),
                         doubleAxePoint(a, 1.0f, k, p), doubleAxePoint(a, 1.0f, k + 1, p), steel);
            }
        }
    }
    // The hub spans z = +-0.042, more than the blades' 0.031 at the root, so it covers the middle
    // where the two blades meet. pi / 8 is half the angle of one of its 8 sides.
    tubeZ(list, 0.0f, 0.345f, -0.042f, 0.042f, 0.051f, 0.051f, 8, gold, pi / 8.0f);
    for (float sigma : {-1.0f, 1.0f}) {
        tubeZ(list, 0.0f, 0.345f, 0.042f * sigma, 0.047f * sigma, 0.044f, 0.037f, 8, dark51, 0.0f);
        addMirroredShape({0.0f, 0.345f, 0.048f * sigma}, {0.025f * sigma, 0.0f, 0.0f}, {0.0f, 0.025f, 0.0f}, list,
                         family, 56);
    }
}

void buildModel(VertexList& list, std::int32_t code)
{
    // The first match wins, so a code that both weapon checks accept is built as a ranged one. A
    // code that matches nothing leaves the list empty, which heldItemMesh turns into the shared
    // empty list.
    if (code == axeItem)
        buildAxeMesh(list);
    else if (code == pickaxeItem)
        buildPickaxeMesh(list);
    else if (isRangedWeapon(code))
        buildRangedToolMesh(list, code);
    else if (isWeapon(code))
        buildMeleeMesh(list, code);
}

} // namespace

float barrelEnd(std::int32_t code)
{
    // buildRangedToolMesh uses this same value as the barrel length, so muzzle and model move
    // together. Code 29 has no case of its own and takes the default, as does a code without a
    // barrel.
    switch (code) {
    case 16: return 0.238f;
    case 17: return 0.323f;
    case 20: return 0.389f;
    case 21: return 0.469f;
    default: return 0.36f;
    }
}

void addToolHandle(VertexList& list)
{
    const LathePoint core[4] = {
        {-0.106f, 0.022f, 0.026f}, {-0.09f, 0.019f, 0.024f}, {0.129f, 0.02f, 0.023f}, {0.139f, 0.022f, 0.025f}};
    addLathe(list, core, dark54.colour, dark54.material, 12, 0.0f);
    // Twelve wrap rings at a pitch of 0.02, each 0.016 tall, leave 0.004 of the dark core between
    // them. The last, k = 11, runs from y = 0.127 to 0.143.
    for (int k = 0; k < 12; ++k) {
        const float y0 = -0.093f + 0.02f * static_cast<float>(k);
        const LathePoint ring[3] = {{y0, 0.02f, 0.024f}, {y0 + 0.005f, 0.021f, 0.025f}, {y0 + 0.016f, 0.02f, 0.023f}};
        addLathe(list, ring, handleBand.colour, handleBand.material, 12, 0.0f);
    }
    latheTubeY(list, -0.116f, -0.099f, 0.028f, 0.028f, gold);
    latheTubeY(list, 0.106f, 0.137f, 0.026f, 0.028f, gold);
    latheTubeY(list, 0.134f, 0.281f, 0.022f, 0.024f, dark54);
    latheTubeY(list, 0.19f, 0.203f, 0.026f, 0.027f, gold);
    // Four short marks around the neck, 0.024 from the axis, just outside the dark tube whose
    // radius is at most 0.024.
    const float feet[4][2] = {{0.024f, 0.0f}, {-0.024f, 0.0f}, {0.0f, 0.024f}, {0.0f, -0.024f}};
    for (const auto& f : feet)
        bar(list, {f[0], 0.147f, f[1]}, {f[0], 0.178f, f[1]}, 0.005f, stripe);
}

void addWeaponGrip(VertexList& list, std::uint32_t capColour)
{
    tubeY(list, -0.093f, 0.087f, 0.021f, 0.02f, 12, dark54);
    // Eight bands at a pitch of 0.021, each 0.014 tall, leave 0.007 of the core visible between
    // them. They end at y = 0.08, inside the core's 0.087.
    for (int k = 0; k < 8; ++k) {
        const float y0 = -0.081f + 0.021f * static_cast<float>(k);
        tubeY(list, y0, y0 + 0.014f, 0.022f, 0.022f, 12, gripBand);
    }
    tubeY(list, -0.115f, -0.091f, 0.022f, 0.026f, 10, gold);
    tubeY(list, -0.118f, -0.115f, 0.014f, 0.019f, 10, glow(capColour));
}

void buildAxeMesh(VertexList& list)
{
    addToolHandle(list);
    turnedBox(list, {-0.02f, 0.296f, 0.0f}, {0.125f, 0.093f, 0.081f}, steel);
    turnedBox(list, {-0.082f, 0.296f, 0.0f}, {0.009f, 0.097f, 0.085f}, gold);
    turnedBox(list, {-0.087f, 0.296f, 0.0f}, {0.007f, 0.086f, 0.075f}, blue);
    // Two stepped discs on the back of the head, built towards -x. The emblem follows 0.0005
    // behind the last one at x = -0.095; in the same plane the two surfaces would fight for the
    // same pixels.
    tubeX(list, 0.296f, -0.0905f, -0.0935f, 0.036f, 0.0325f, 8, gold, pi / 8.0f);
    tubeX(list, 0.296f, -0.0935f, -0.095f, 0.029f, 0.028f, 8, dark51, pi / 8.0f);
    addMirroredShape({-0.0955f, 0.296f, 0.0f}, {0.0f, 0.0f, 0.0185f}, {0.0f, 0.0185f, 0.0f}, list, gold.colour,
                     emblemMaterial);
    for (float y : {0.259f, 0.333f})
        bar(list, {-0.0905f, y, -0.014f}, {-0.0905f, y, 0.014f}, 0.0024f, paleGlow);
    latheTubeY(list, 0.339f, 0.358f, 0.025f, 0.022f, gold);

    static constexpr Paint bands[3] = {blue, gold, cyanGlow};
    for (float s : {-1.0f, 1.0f}) {
        for (int i = 0; i < 12; ++i) {
            const float t0 = static_cast<float>(i) / 12.0f;
            const float t1 = static_cast<float>(i + 1) / 12.0f;
            for (int j = 0; j < 3; ++j) {
                band(list, axeBladePoint(t0, j, s), axeBladePoint(t0, j + 1, s), axeBladePoint(t1, j, s),
                     axeBladePoint(t1, j + 1, s), bands[j]);
            }
            // Column 3 is the cutting edge, only 0.001 from the middle plane on each face, so the
            // two glow lines almost coincide.
            bar(list, axeBladePoint(t0, 3, s), axeBladePoint(t1, 3, s), 0.0036f, paleGlow);
        }
        // The first axis changes sign with s, so the emblem has the same handedness seen from
        // either side. Its z part does not: both emblems lean with the blade, which gets thinner
        // towards the edge. At x = 0.082 the face lies near z = 0.035, and 0.038 puts the emblem
        // in front of it.
        addMirroredShape({0.082f, 0.294f, 0.038f * s}, {-0.026f * s, 0.0f, 0.0036f}, {0.0f, 0.026f, 0.0f}, list,
                         gold.colour, emblemMaterial);
    }
    for (float t : {0.0f, 1.0f}) {
        for (int j = 0; j < 3; ++j) {
            closeEnd(list, axeBladePoint(t, j, -1.0f), axeBladePoint(t, j + 1, -1.0f), axeBladePoint(t, j, 1.0f),
                     axeBladePoint(t, j + 1, 1.0f), steel);
        }
    }
}

void buildPickaxeMesh(VertexList& list)
{
    // The handle comes first and the front pick before the back one; a test finds the pick faces
    // by their vertex numbers, so the order matters.
    addToolHandle(list);
    addPick(list, 1.0f, 0.242f, 0.164f);
    addPick(list, -1.0f, -0.184f, 0.199f);
    latheTubeY(list, 0.239f, 0.268f, 0.027f, 0.034f, gold);
    latheTubeY(list, 0.359f, 0.384f, 0.027f, 0.024f, gold);
    // The hub hides the open roots of both picks. Their corners at x = +-0.035, y = 0.273 and
    // 0.358 are at most 0.055 from its centre, within its radius of 0.068, and their greatest z,
    // 0.037, is below its 0.041.
    tubeZ(list, 0.0f, 0.315f, -0.041f, 0.041f, 0.068f, 0.068f, 8, steel, pi / 8.0f);
    for (float sigma : {-1.0f, 1.0f}) {
        tubeZ(list, 0.0f, 0.315f, 0.041f * sigma, 0.046f * sigma, 0.062f, 0.057f, 8, gold, pi / 8.0f);
        tubeZ(list, 0.0f, 0.315f, 0.046f * sigma, 0.049f * sigma, 0.051f, 0.049f, 8, blue, pi / 8.0f);
        addMirroredShape({0.0f, 0.315f, 0.05f * sigma}, {-0.028f * sigma, 0.0f, 0.0f}, {0.0f, 0.028f, 0.0f}, list,
                         gold.colour, emblemMaterial);
    }
}

void buildRangedToolMesh(VertexList& list, std::int32_t code)
{
    const std::uint32_t family = itemKindColour(code);
    const Paint familyGlow = glow(family);
    const float length = barrelEnd(code);
    // Two independent traits select the parts: codes 16 and 17 are short and have no stock, codes
    // 17 and 21 carry the upper tube and the box below. Code 29 has neither trait and differs by
    // its two barrels.
    const bool compact = code == 16 || code == 17;
    const bool repeater = code == 17 || code == 21;
    // r0 and r1 are the rear and front ends of the receiver along x, and rt is the barrel radius
    // from which all barrel parts are scaled.
    const float r0 = compact ? -0.055f : -0.082f;
    const float r1 = compact ? 0.124f : 0.165f;
    const float rt = compact ? 0.023f : code == 29 ? 0.025f : 0.027f;
    // Half the angle of one side of a 12-sided tube; pi / 8 does the same for the 8-sided ones.
    constexpr float spin = pi / 12.0f;

    addWeaponGrip(list, family);
    addArc(list, {0.054f, 0.041f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.034f, 0.0065f, 16, gold.colour,
           gold.material, fullTurn, 0.0f);
    bar(list, {0.056f, 0.078f, 0.0f}, {0.046f, 0.046f, 0.0f}, 0.009f, steel);

    tubeX(list, 0.114f, r0, r1, 0.058f, 0.052f, 12, blue, spin);
    tubeX(list, 0.114f, r0 - 0.009f, r0 + 0.005f, 0.051f, 0.058f, 12, gold, spin);
    tubeX(list, 0.114f, r0 - 0.012f, r0 - 0.008f, 0.043f, 0.046f, 12, dark54, spin);
    // With a stock the rear emblem is smaller and moves up. The stock leaves at y = 0.089 with
    // radius 0.021, reaching about 0.11, while the emblem spans 0.133 +- 0.012 and so stays above
    // it.
    const float g = compact ? 0.0f : 0.019f;
    const float q = compact ? 0.021f : 0.012f;
    addMirroredShape({r0 - 0.013f, 0.114f + g, 0.0f}, {0.0f, 0.0f, q}, {0.0f, q, 0.0f}, list, white.colour,
                     emblemMaterial);

    turnedBox(list, {0.029f, 0.168f, 0.0f}, {0.142f, 0.015f, 0.038f}, navy51);
    for (float sigma : {-1.0f, 1.0f}) {
        axisBox(list, {0.032f, 0.122f, 0.054f * sigma}, {0.0815f, 0.009f, 0.004f}, gold);
        axisBox(list, {0.021f, 0.099f, 0.054f * sigma}, {0.059f, 0.0035f, 0.0045f}, familyGlow);
        axisBox(list, {-0.031f, 0.18f, 0.017f * sigma}, {0.009f, 0.0095f, 0.0045f}, gold);
        axisBox(list, {-0.041f, 0.184f, 0.017f * sigma}, {0.0015f, 0.003f, 0.0035f}, familyGlow);
    }

    if (!compact) {
        tube(list, {-0.082f, 0.089f, 0.0f}, {-0.157f, 0.052f, 0.0f}, 0.021f, 0.014f, 8, gold, pi / 8.0f);
        bar(list, {-0.082f, 0.062f, 0.0f}, {-0.151f, 0.022f, 0.0f}, 0.016f, navy54);
        for (float sigma : {-1.0f, 1.0f}) {
            bar(list, {-0.082f, 0.09f, 0.021f * sigma}, {-0.153f, 0.054f, 0.014f * sigma}, 0.004f, familyGlow);
            bar(list, {-0.125f, 0.076f, 0.012f * sigma}, {-0.145f, 0.03f, 0.012f * sigma}, 0.011f, blue);
        }
        tubeX(list, 0.043f, -0.151f, -0.166f, 0.034f, 0.03f, 8, navy54, pi / 8.0f);
        tubeX(list, 0.043f, -0.168f, -0.166f, 0.025f, 0.025f, 12, gold, spin);
        tubeX(list, 0.043f, -0.17f, -0.168f, 0.021f, 0.021f, 12, dark54, spin);
    }

    if (repeater) {
        const float r = compact ? 0.018f : 0.024f;
        turnedBox(list, {0.044f, 0.188f, 0.0f}, {0.079f, 0.035f, 0.031f}, gold);
        tubeX(list, 0.214f, -0.029f, 0.121f, r, r, 12, dark51, spin);
        tubeX(list, 0.214f, -0.04f, -0.018f, 1.17f * r, r, 12, gold, spin);
        tubeX(list, 0.214f, -0.042f, -0.04f, 0.83f * r, 0.83f * r, 12, familyGlow, spin);
        tubeX(list, 0.214f, 0.11f, 0.144f, r, 1.28f * r, 12, gold, spin);
        turnedBox(list, {0.118f, 0.037f, 0.0f}, {0.052f, 0.087f, 0.047f}, navy51);
        turnedBox(list, {0.118f, 0.012f, 0.0f}, {0.055f, 0.018f, 0.05f}, gold);
    }

    // The twin barrels lie 0.027 above and below the single barrel's height of 0.114. Both arrays
    // must outlive the loop, because the span only points at them.
    const float twin[2] = {0.141f, 0.087f};
    const float single[1] = {0.114f};
    const std::span<const float> heights = code == 29 ? std::span<const float>(twin) : std::span<const float>(single);
    for (float h : heights) {
        // The barrel starts at 0.64 * r1, inside the receiver, so no gap can show at the joint.
        tubeX(list, h, 0.64f * r1, length - 0.04f, 1.16f * rt, rt, 12, white, spin);
        // Six fins share the length between the receiver and the muzzle collar, whatever the
        // barrel. For code 16 d = (0.238 - 0.034 - 0.124) / 6 = 0.0133 and a fin is 0.54 d =
        // 0.0072 long; the last ends at x = 0.198, just before the collar at 0.2. The fifth fin
        // glows.
        const float d = (length - 0.034f - r1) / 6.0f;
        for (int k = 0; k < 6; ++k) {
            const float x0 = r1 + static_cast<float>(k) * d;
            tubeX(list, h, x0, x0 + 0.54f * d, 1.27f * rt, 1.24f * rt, 12, k == 4 ? familyGlow : navy54, spin);
        }
        tubeX(list, h, length - 0.038f, length - 0.009f, 1.31f * rt, 1.17f * rt, 12, gold, spin);
        tubeX(list, h, length - 0.009f, length, 1.14f * rt, 1.07f * rt, 12, navy51, spin);
        // The ring lies 0.0005 ahead of the muzzle face to stay visible, and is the model's
        // furthest point along +x.
        addArc(list, {length + 0.0005f, h, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.83f * rt, 0.004f, 14,
               family, 56, fullTurn, 0.0f);
    }

    if (!compact) {
        // Code 29's lower barrel hangs at y = 0.087, so its fore-end has to sit lower too.
        const float yu = code == 29 ? 0.053f : 0.074f;
        turnedBox(list, {0.219f, yu, 0.0f}, {0.133f, 0.043f, 0.059f}, navy54);
        for (int k = 0; k < 6; ++k) {
            axisBox(list, {0.164f + 0.022f * static_cast<float>(k), yu, 0.0f}, {0.0055f, 0.024f, 0.033f},
                    k == 4 ? familyGlow : steel);
        }
    }

    if (code == 16 || code == 20) {
        turnedBox(list, {length - 0.042f, 0.157f, 0.0f}, {0.016f, 0.032f, 0.011f}, gold);
        turnedBox(list, {length - 0.051f, 0.171f, 0.0f}, {0.003f, 0.005f, 0.007f}, familyGlow);
    }
}

void buildMeleeMesh(VertexList& list, std::int32_t code)
{
    const std::uint32_t family = itemKindColour(code);
    addWeaponGrip(list, family);
    // The shaft ends inside the part that covers it: at 0.139 in the sabre's collar, which spans
    // 0.11 to 0.163, or at 0.339 in the axe's hub, centred at 0.345.
    tubeY(list, 0.073f, code == 24 ? 0.139f : 0.339f, 0.019f, 0.023f, 10, navy51);
    tubeY(list, 0.082f, 0.091f, 0.025f, 0.025f, 10, gold);
    tubeY(list, 0.105f, 0.114f, 0.025f, 0.025f, 10, gold);
    if (code == 24)
        buildSabre(list, family);
    else
        buildDoubleAxe(list, family);
}

const VertexList& heldItemMesh(std::int32_t code)
{
    static const VertexList none;
    // A fixed array never moves its elements, so the references handed out stay valid while other
    // codes are built.
    static std::array<VertexList, 32> models;
    static std::array<std::once_flag, 32> builds;
    // This check must come before the cast: a negative code would become a huge index.
    if (code < 0 || code >= 32)
        return none;
    const auto index = static_cast<std::size_t>(code);
    // A second thread asking for the same code waits until the build has finished and then sees
    // the whole list. Each code has its own flag, so building one model does not hold up another.
    std::call_once(builds[index], [&] { buildModel(models[index], code); });
    // A code in range without a model has an empty list of its own; returning `none` instead gives
    // all such codes one address.
    return models[index].empty() ? none : models[index];
}

} // namespace talq
