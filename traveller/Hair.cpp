/*
 * Appends a head of hair to a vertex list as plain triangles. buildHair rejects an out-of-range
 * style, has makeHairBuilder turn a colour index and a sway into tones and millimetres, then runs
 * one style builder from two tables. A style builder lays the base masses first, then adds its own
 * strands and shapes to the list the HairBuilder refers to. Two units meet here: addHairStrand
 * takes millimetres and scales on output, while the ellipsoid, arc and bead helpers take metres,
 * so callers scale by mm themselves. Sway goes to the free ends, so roots on the scalp stay put.
 */
#include "traveller/Hair.h"

#include "geometry/Materials.h"
#include "geometry/Primitives.h"
#include "traveller/TravellerRecords.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

constexpr float mm = 0.001f;
constexpr int hairMaterial = material::litContour;

// Many loops run from negative to positive, and -3 % 2 is -1 in C++, so the test is against zero.
// Comparing with 1 would miss the negative odd strands and break the mirrored tones.
bool odd(int i) { return i % 2 != 0; }
float f(int i) { return static_cast<float>(i); }

// A strand with tip 0, flatness 0.63, no twist and nine segments.
void addStandardStrand(HairBuilder& b, Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, Vec3 up, float width, std::uint32_t colour)
{
    addHairStrand(b, p0, p1, p2, p3, up, width, colour, 0.0f, 0.63f, 0.0f, 9);
}

void ellipsoid(HairBuilder& b, Vec3 centre, Vec3 radii, std::uint32_t colour, int segments, int rings)
{
    addEllipsoid(b.list, centre, radii, colour, hairMaterial, segments, rings);
}

// Centre, radius and width are metres. u and v are passed on as given, not normalised here, and
// some callers give them unequal lengths, so do not assume a unit pair.
void arc(HairBuilder& b, Vec3 centre, Vec3 u, Vec3 v, float radius, float width, std::uint32_t colour, float sweep,
         float start)
{
    addArc(b.list, centre, u, v, radius, width, 28, colour, hairMaterial, sweep, start);
}

void bead(HairBuilder& b, Vec3 point, float size) { addSpindle(b.list, point, size, b.light, hairMaterial); }

/* Set A */

void buildHairPixie(HairBuilder& b)
{
    addHairBase(b, false);
    for (int i = -5; i <= 5; ++i) {
        const float c = 0.2f * f(i);
        // The order of the tests matters: 1 is odd, so it has to be picked out before odd() or it
        // would get shadow instead of mid.
        const std::uint32_t tone = (i == 1 || i == 4) ? b.mid : odd(i) ? b.shadow : b.dark;
        // Only the last control point carries sway. Its Bezier weight is t cubed, so the root
        // never moves and the middle barely does: for 10 mm of sway the end shifts 4 mm and the
        // halfway point 0.5 mm. The c * c terms bend the row round the head.
        addHairStrand(b, {54 * c + 16, 138, 38}, {133 * c - 18, 149, 157 - 45 * c * c}, {184 * c, 44, 178 - 58 * c * c},
                      {0.4f * b.sway + 162 * c - 36, 76 * c - 129, 81 - 56 * c * c}, {0, 0, 1}, 34, tone, 0.02f, 0.73f,
                      0.23f * c, 9);
    }
    for (int i = 0; i <= 6; ++i) {
        const float c = f(i) / 6.0f;
        const std::uint32_t tone = (i == 0 || i == 4) ? b.mid : odd(i) ? b.shadow : b.dark;
        // These strands share one root x and y and are spread along z from -41 to 67. They then
        // cross to x -227 before falling, which puts the parting on the +x side.
        addHairStrand(b, {66, 129, 108 * c - 41}, {-11, 46 * c + 217, 241 * c - 194},
                      {-227, 41 * c + 132, 257 * c - 168}, {0.48f * b.sway + 19 * c - 142, 116 * c - 149, 123 * c - 29},
                      {0, 0, -1}, 42, tone, 0.01f, 0.68f, -0.44f, 9);
    }
    addStandardStrand(b, {68, 118, -46}, {-7, 182, -186}, {-123, 73, -168}, {-197, 66, -65}, {0, 0, -1}, 38, b.mid);
    // Follows nearly the same path as the 38 mm strand before it, but 8 mm wide and in the pure
    // hair tone, so it acts as a highlight. Move the two together.
    addStandardStrand(b, {67, 121, -43}, {-15, 180, -193}, {-159, 52, -167}, {-206, 89, -81}, {0, 0, -1}, 8, b.hair);
    addStandardStrand(b, {61, 137, -42}, {132, 139, -98}, {165, 55, -65}, {113, -34, -39}, {0, 0, -1}, 34, b.dark);
    arc(b, {0.139f, 0.057f, -0.056f}, {1, 0, 0}, {0, 1, 0}, 0.02f, 0.005f, b.hair, fullTurn, 0.0f);
    bead(b, {0.139f, 0.057f, -0.058f}, 0.01f);
}

void buildHairBell(HairBuilder& b)
{
    addHairBase(b, false);
    for (int i = -9; i <= 9; ++i) {
        // a is the heading round the head, with 0 at the back (+z). Nine steps of 0.226 reach 2.03
        // radians, about 117 degrees to each side, which leaves roughly the front third open for
        // the face.
        const float a = 0.226f * f(i);
        const float S = std::sin(a);
        const float C = std::cos(a);
        const float E = 12 * std::sin(2 * a) + 149;
        const std::uint32_t tone = i % 4 == 0 ? b.mid : odd(i) ? b.shadow : b.dark;
        const Vec3 p3{E * S + 0.46f * b.sway, 25 * C - 135, E * C + 7};
        addHairStrand(b, {26 * S, 140, 26 * C}, {159 * S, 211, 159 * C}, {216 * S, 19, 216 * C}, p3, {S, 0, C}, 39,
                      tone, 0.41f, 0.76f, 0.06f, 9);
        // Each third heading gets a thin second strand. Its end is set relative to p3, so it keeps
        // to the hem and the sway of the wide strand.
        if (i % 3 == 0)
            addHairStrand(b, {33 * S, 154, 33 * C}, {174 * S, 223, 174 * C}, {235 * S, 16, 235 * C},
                          p3 + Vec3{4 * S, 9, 4 * C}, {S, 0, C}, 5, b.hair, 0.0f, 0.63f, 0.0f, 9);
    }
    // The fringe. The c * c terms wrap it round the brow: the centre strand ends at z -141, the
    // outer ones at z -82 and 12 mm lower.
    for (int i = -4; i <= 4; ++i) {
        const float c = 0.25f * f(i);
        addHairStrand(b, {33 * c, 151, 9}, {97 * c, 203, -86}, {139 * c, 171, 43 * c * c - 165},
                      {139 * c, 72 - 12 * c * c, 59 * c * c - 141}, {0, 0, -1}, 26, i % 3 == 0 ? b.dark : b.mid, 0.62f,
                      0.73f, 0.0f, 9);
    }
}

void buildHairComet(HairBuilder& b)
{
    addHairBase(b, true);
    addHairBackLayer(b, true);
    // Front strands drawn back to about (-28, 173, 115). The gathered back layer ends near there
    // too, at y 177 and z 96, and the tail below starts there, so moving one of these points means
    // moving the others.
    for (int i = -4; i <= 4; ++i) {
        const float q = 0.25f * f(i);
        addHairStrand(b, {99 * q, 86 - 30 * q * q, 42 * q * q - 72}, {163 * q, 160 - 35 * q * q, 24 * q * q - 129},
                      {141 * q, 216, 98}, {24 * q - 28, 173, 115}, {0, 1, 0}, 27, odd(i) ? b.dark : b.mid, 0.14f, 0.68f,
                      -0.47f * q, 9);
    }
    for (float e : {-1.0f, 1.0f})
        addStandardStrand(b, {86 * e, 102, -63}, {178 * e, 89, -103}, {104 * e, -68, -75},
                          {161 * e + 0.47f * b.sway, -113, 2}, {0, 0, -1}, 22, b.mid);
    for (int i = 0; i <= 8; ++i) {
        const float c = 0.25f * f(i) - 1.0f;
        const std::uint32_t tone = i % 3 == 0 ? b.mid : odd(i) ? b.shadow : b.dark;
        // The tail takes the sway at full strength. p3 is kept in a variable because the beads
        // hang 11 mm below it and have to swing with it.
        const Vec3 p3{48 * c + 203 + b.sway, 13 * std::cos(6 * c) + 56 * c - 263, 87 * c + 247};
        addHairStrand(b, {-14, 173, 88}, {46 * c + 134, 375 - 33 * c * c, 35 * c + 124},
                      {323 - 20 * c, 139 - 113 * c, 56 * c + 168}, p3, {0, 0, -1}, 46, tone, 0.06f, 0.77f, 0.8f * c, 9);
        if (i % 4 == 0)
            bead(b, (p3 - Vec3{0, 11, 0}) * mm, 0.006f);
    }
    for (int i = 0; i < 2; ++i)
        arc(b, Vec3{8 * f(i) + 3, 10 * f(i) + 194, 97} * mm, {0.74f, -0.67f, 0}, {0, 0, 1}, (2 * f(i) + 49) * mm,
            0.007f, i == 0 ? b.mid : b.hair, fullTurn, 0.0f);
    addStandardStrand(b, {-27, 144, -33}, {-117, 138, -111}, {-174, 157, -61}, {-145, 6, -40}, {0, 0, -1}, 30, b.dark);
}

void buildHairDoubleBraid(HairBuilder& b)
{
    addHairBase(b, false);
    addHairBackLayer(b, false);
    for (float a : {-1.0f, 1.0f}) {
        for (int j = 0; j <= 6; ++j) {
            const float q = f(j) / 6.0f;
            addHairStrand(b, {0, 136, 141 * q - 65}, {93 * a, 216, 292 * q - 153}, {183 * a, 76, 216 * q - 92},
                          {143 * a, -17, 41}, {0, 0, -1}, 28, j % 3 == 0 ? b.mid : b.dark, 0.21f, 0.78f, -0.81f * a, 9);
        }
        addStandardStrand(b, {7 * a, 145, -56}, {22 * a, 123, -161}, {98 * a, 98, -107}, {159 * a, 43, -71}, {0, 0, -1},
                          19, b.hair);
        // Declared outside the loop because the tuft and bead below the braid hang from the last
        // lump's centre, where Y is -26 - 295 = -321.
        float X = 0, Y = 0, Z = 0;
        for (int k = 0; k <= 5; ++k) {
            const float o = 0.2f * f(k);
            // Smooths the change in depth: 3q^2 - 2q^3 takes Z from 69 to 202, and the clamp holds
            // it there once o passes 0.72, which covers the last two lumps. Without the clamp the
            // cubic would turn back.
            const float q = std::clamp(o / 0.72f, 0.0f, 1.0f);
            const float v = 48 - 21 * o;
            // Sway grows with o, so the first lump stays fixed to the head and the last moves by
            // the whole amount. The term is not multiplied by a, so both braids swing the same way
            // although their curves mirror.
            X = a * (62 * std::sin(1.9f * o) + 169) + o * b.sway;
            Y = -26 - 295 * o;
            Z = 133 * (3 - 2 * q) * q * q + 69;
            ellipsoid(b, Vec3{X, Y, Z} * mm, Vec3{v, v + 11, v} * mm, odd(k) ? b.mid : b.dark, 9, 5);
            // Two strands cross on the -z face of the lump, one from +0.55 v to -0.6 v and the
            // other reversed. Their sizes follow v, so they shrink with the lumps from 48 to 27
            // mm.
            for (float g : {-1.0f, 1.0f}) {
                const float G = g * v;
                addHairStrand(b, {X + 0.55f * G, Y + 0.68f * v, Z}, {X + 0.55f * G, Y + 0.68f * v, Z - v},
                              {X - 0.72f * G, Y, Z - v}, {X - 0.6f * G, Y - 0.67f * v, Z}, {0, 0, -1}, 0.46f * v,
                              g > 0 ? b.mid : b.dark, 0.48f, 0.71f, 0.0f, 5);
            }
            arc(b, Vec3{X, Y - 0.72f * v, Z} * mm, {1, 0, 0}, {0, 0, 1}, 0.83f * v * mm, 0.006f, b.hair, fullTurn,
                0.0f);
        }
        // X already holds the full sway and the tip adds it once more, so the tip swings twice as
        // far as the last lump: 40 mm for a sway of 20.
        addStandardStrand(b, {X, Y, Z}, {X, Y - 58, Z}, {X + 14 * a + b.sway, Y - 93, Z + 17},
                          {X + 25 * a + b.sway, Y - 93, Z + 17}, {0, 0, -1}, 17, b.mid);
        bead(b, Vec3{X + 25 * a + b.sway, Y - 105, Z + 17} * mm, 0.008f);
    }
}

// Nothing here reads b.sway, and the sway test expects this style to hold still, so a swinging
// strand would need a change there too.
void buildHairHalo(HairBuilder& b)
{
    addHairBase(b, false);
    ellipsoid(b, {0, 0.127f, 0.081f}, {0.196f, 0.11f, 0.144f}, b.shadow, 20, 10);
    for (int i = 0; i < 8; ++i) {
        const float c = f(i) * pi / 4.0f;
        arc(b, {0, 0.121f, 0.146f}, {std::cos(c), 0.64f * std::sin(c), 0}, {0, 0, 0.49f}, 0.167f, 0.012f,
            odd(i) ? b.mid : b.dark, pi, 0.0f);
    }
    // Sixteen lumps at 22.5 degree steps round an upright oval centred 55 mm up, reaching 186 mm
    // sideways and 137 mm up and down. Their size stays within 49 to 63 mm, and the 1.8 radian
    // step keeps neighbours unequal.
    for (int i = 0; i < 16; ++i) {
        const float q = f(i) * pi / 8.0f;
        const Vec3 C{186 * std::sin(q), 137 * std::cos(q) + 55, 12 * std::sin(3 * q) + 69};
        const float o = 7 * std::sin(1.8f * f(i)) + 56;
        ellipsoid(b, C * mm, Vec3{o, o, 1.29f * o} * mm, i % 3 == 0 ? b.mid : b.dark, 12, 6);
        arc(b, (C - Vec3{0, 0, 0.82f * o}) * mm, {1, 0, 0}, {0, 1, 0}, 0.69f * o * mm, 0.006f, odd(i) ? b.hair : b.mid,
            4.82f, q);
    }
    for (int i = -3; i <= 3; ++i) {
        const float c = f(i) / 3.0f;
        addHairStrand(b, {82 * c, 133, -6}, {143 * c, 165, -121}, {143 * c, 63, 36 * c * c - 128},
                      {108 * c + 32, 98 - 27 * c * c, 38 * c * c - 92}, {0, 0, -1}, 31, odd(i) ? b.mid : b.dark, 0.09f,
                      0.87f, 0.0f, 9);
    }
    arc(b, {0, 0.052f, 0.074f}, {1, 0, 0}, {0, 0.86f, 0}, 0.257f, 0.0038f, b.hair, 4.72f, -0.8f);
    // The beads cap the open ends of the arc above. Counting angles from u toward v, its start at
    // -0.8 gives x = 0.257 * 0.697, about 0.179, and y = 0.052 - 0.257 * 0.86 * 0.717, about
    // -0.107. Changing the arc's radius, start or sweep means moving them.
    bead(b, {-0.181f, -0.105f, 0.074f}, 0.012f);
    bead(b, {0.181f, -0.105f, 0.074f}, 0.012f);
}

void buildHairTide(HairBuilder& b)
{
    addHairBase(b, false);
    for (int i = -8; i <= 8; ++i) {
        const float a = 0.232f * f(i);
        const float c = 0.125f * f(i);
        const float S = std::sin(a);
        const float C = std::cos(a);
        const float h = std::sin(3 * a);
        const float X = 59 * h + 267 * c + b.sway;
        // h ripples the ends: y is -517 at i = 0 and about -541 at i = 1, where h is 0.64.
        // Lengthening them uses up the 0.75 m limit that the style test checks.
        const float Y = -398 - 119 * C - 42 * h;
        const float Z = 22 * std::cos(4 * a) + 249;
        const float W = 32 * std::sin(2 * a) + 181 * c;
        const float U = 186 - 86 * c * c;
        const std::uint32_t tone = i % 4 == 0 ? b.mid : odd(i) ? b.dark : b.shadow;
        // Each lock is two strands. The upper one ends at y -172 and the lower one starts 72 mm
        // higher at the same x and z, so they overlap at the joint. The upper tip of 0.61 keeps 27
        // mm of width there and, being above 0.4, stays unlit; the lower tip of 0.02 tapers off
        // and is lit.
        addHairStrand(b, {59 * C + 27 * S, 136, 27 * C - 59 * S}, {194 * S, 220, 194 * C}, {248 * S, 31, 248 * C},
                      {W, -172, U}, {S, 0, C}, 44, tone, 0.61f, 0.67f, -0.65f * c, 8);
        addHairStrand(b, {W, -100, U}, {W - 68, -294, 223}, {X + 112, Y + 88, 314}, {X, Y, Z}, {0, 0, 1}, 44, tone,
                      0.02f, 0.72f, -0.65f * c, 8);
        if (i % 4 == 0)
            bead(b, Vec3{X, Y - 12, Z} * mm, 0.008f);
    }
    for (float a : {-1.0f, 1.0f}) {
        for (int j = 0; j <= 2; ++j) {
            const float g = 0.5f * f(j);
            addHairStrand(b, {-38, 157, 24 * g - 66}, {69 * a, 52 * g + 188, -158}, {193 * a, 71, -119 - 26 * g},
                          {(37 * g + 151) * a + 0.36f * b.sway, 88 * g - 126, 12 * g - 29}, {0, 0, -1}, 34,
                          j == 0 ? b.mid : b.dark, 0.08f, 0.72f, -0.25f * a, 9);
        }
    }
    for (int j = -4; j <= 4; ++j) {
        const float q = 0.25f * f(j);
        // fabs(q) makes a V, with y 94 at the large middle bead and 152 at both ends, while q * q
        // curves the row back round the brow from z -147 to -124.
        bead(b, Vec3{102 * q - 11, 58 * std::fabs(q) + 94, 23 * q * q - 147} * mm, j == 0 ? 0.013f : 0.005f);
    }
}

/* Set B */

void buildHairQuiff(HairBuilder& b)
{
    addHairBase(b, true);
    for (int i = -4; i <= 4; ++i) {
        const float q = 0.25f * f(i);
        addStandardStrand(b, {88 * q, 94, 5}, {143 * q, 157, 83}, {121 * q, 57, 207},
                          {93 * q + 22, 35 * q * q - 76, 114 - 35 * q * q}, {0, 0, 1}, 27, odd(i) ? b.dark : b.shadow);
    }
    // The swept top. c goes from 0 at the forehead to 1 further back, and the strands root on the
    // +x side and come down on the -x side. The third point drops from y 259 to 142 as c grows, so
    // the front stands tallest. No sway is read in this style.
    for (int i = 0; i <= 7; ++i) {
        const float c = f(i) / 7.0f;
        const std::uint32_t tone = (i == 1 || i == 5) ? b.mid : odd(i) ? b.shadow : b.dark;
        addHairStrand(b, {100 - 32 * c, 30 * c + 79, 125 * c - 64}, {42, 240 - 59 * c, 183 * c - 151},
                      {-106 - 46 * c, 259 - 117 * c, 208 * c - 94}, {46 * c - 156, 63 * c + 76, 131 * c + 10},
                      {0, 1, 0}, 34, tone, 0.04f, 0.73f, -0.25f, 9);
    }
    addStandardStrand(b, {106, 79, -56}, {133, 139, -21}, {120, 147, 65}, {57, 65, 160}, {1, 0, 0}, 6, b.hair);
    addStandardStrand(b, {102, 88, -50}, {47, 214, -158}, {-88, 184, -174}, {-164, 78, -39}, {0, 0, -1}, 28, b.mid);
    addStandardStrand(b, {90, 99, -63}, {30, 197, -163}, {-93, 161, -164}, {-155, 75, -45}, {0, 0, -1}, 6, b.hair);
    addStandardStrand(b, {-24, 102, -108}, {-119, 57, -117}, {-142, 124, -86}, {-173, 126, -11}, {0, 0, -1}, 13,
                      b.dark);
    addStandardStrand(b, {105, 95, -42}, {119, 109, -24}, {137, 103, 37}, {144, 65, 105}, {1, 0, 0}, 16, b.hair);
}

void buildHairCoils(HairBuilder& b)
{
    addHairBase(b, true);
    // Three tiers stacked upward and inward: 13, 9 and 5 lumps at radii 111, 77 and 43 mm and
    // heights near 79, 119 and 159 mm. b.sway is not used here either.
    for (int i = 0; i < 3; ++i) {
        const int n = 13 - 4 * i;
        const float d = 111 - 34 * f(i);
        const float e = 40 * f(i) + 79;
        const float E = 0.34f * f(i) + 0.22f;
        const float g = 0.35f * f(i) + 0.27f;
        for (int j = 0; j < n; ++j) {
            const float h = (f(j) + 0.34f * f(i)) * 2.0f * pi / f(n);
            const float S = std::sin(h);
            const float C = std::cos(h);
            const Vec3 Q{d * S, 13 * std::sin(3.8f * f(j)) + e - 9 * C, d * C + 16};
            const float q = 7 * std::sin(2.3f * f(j) + f(i)) + 44;
            ellipsoid(b, Q * mm, Vec3{q, 1.12f * q, q} * mm, (i + j) % 3 == 0 ? b.mid : b.dark, 10, 5);
            // S and C form a unit heading, so {S, g, C} has length sqrt(1 + g * g). Dividing by it
            // puts the ring 0.79 q from the lump's centre whatever the tilt g is.
            const Vec3 centre = Q + Vec3{S, g, C} * (0.79f * q / std::sqrt(1 + g * g));
            // The ring lies in a plane spanned by a level vector across the heading and one
            // leaning inward by E. Before normalising, their dot products with {S, g, C} are 0 and
            // g - E, which is 0.05 to 0.07, so the ring faces almost straight outward. Change g
            // and E together to keep that.
            arc(b, centre * mm, {C, 0, -S}, normalise({-S * E, 1, -C * E}), 0.61f * q * mm, 0.004f, b.hair, 4.21f,
                0.63f * f(j));
        }
    }
}

void buildHairKnot(HairBuilder& b)
{
    addHairBase(b, true);
    // This row comes from the brow and the next from the nape. Both narrow to within about 32 mm
    // of the middle, at y 146 and 171, beneath or inside the knot mass centred at y 205.
    for (int i = -4; i <= 4; ++i) {
        const float q = 0.25f * f(i);
        addHairStrand(b, {106 * q, 83 - 18 * q * q, 42 * q * q - 78}, {148 * q, 144, -145}, {158 * q, 181, 22},
                      {32 * q, 146, 111}, {0, 1, 0}, 21, odd(i) ? b.shadow : b.dark, 0.37f, 0.74f, 0.0f, 9);
    }
    for (int i = -4; i <= 4; ++i) {
        const float q = 0.25f * f(i);
        addStandardStrand(b, {92 * q, 34 * q * q - 62, 108 - 51 * q * q}, {161 * q, 22, 156 - 44 * q * q},
                          {110 * q, 126, 173}, {27 * q, 171, 99}, {0, 0, 1}, 22, odd(i) ? b.dark : b.mid);
    }
    ellipsoid(b, {0, 0.205f, 0.104f}, {0.08f, 0.06f, 0.077f}, b.dark, 16, 8);
    for (int i = -2; i <= 2; ++i) {
        const float c = 0.5f * f(i);
        // The hoops follow the rounded mass: the radius is 76 mm in the middle and 62 mm at the
        // outer pair, 49 mm to each side.
        arc(b, {0.049f * c, 0.205f, 0.104f}, {0, 0, 1}, {0, 0.81f - 0.04f * c * c, 0}, (76 - 14 * c * c) * mm, 0.015f,
            odd(i) ? b.mid : b.shadow, fullTurn, 0.0f);
    }
    arc(b, {0, 0.162f, 0.103f}, {1, 0, 0}, {0, 0, 1}, 0.053f, 0.01f, b.hair, fullTurn, 0.0f);
    arc(b, {0, 0.205f, 0.104f}, {1.25f, 0, 0}, {0, 1, 0}, 0.066f, 0.004f, b.hair, 5.1f, -0.9f);
    // Sway is added to y here, so these two loose ends bob up and down instead of swinging
    // sideways. They are the only moving parts of the style.
    addStandardStrand(b, {33, 167, 107}, {102, 212, 119}, {174, 178, 93}, {148, 0.24f * b.sway + 149, 55}, {0, 0, -1},
                      18, b.mid);
    addStandardStrand(b, {-28, 173, 105}, {-105, 237, 100}, {-146, 162, 90}, {-123, 0.36f * b.sway + 132, 61},
                      {0, 0, -1}, 16, b.hair);
}

void buildHairCurtains(HairBuilder& b)
{
    addHairBase(b, false);
    for (float a : {-1.0f, 1.0f}) {
        for (int j = 0; j <= 6; ++j) {
            const float q = f(j) / 6.0f;
            const std::uint32_t tone = (j == 1 || j == 4) ? b.mid : odd(j) ? b.shadow : b.dark;
            // Roots 3 mm either side of the middle make the parting. The sideways offsets and the
            // twist carry a, so the sides mirror, but the sway term does not, so both curtains
            // swing the same way.
            addHairStrand(
                b, {3 * a, 133, 123 * q - 78}, {(36 * q + 81) * a, 252 - 46 * q, 159 * q - 141},
                {123 * a, 56, 196 * q - 157},
                {(25 * std::sin(pi * q) + 166) * a + 0.22f * b.sway, 18 * std::sin(8 * q) + 63 * q + 8, 131 * q - 23},
                {0, 0, -1}, 37, tone, 0.03f, 0.76f, -a, 9);
        }
        addStandardStrand(b, {2 * a, 116, -76}, {29 * a, 158, -173}, {102 * a, 65, -145}, {151 * a, 43, -80},
                          {0, 0, -1}, 21, b.mid);
        addStandardStrand(b, {6 * a, 121, -98}, {31 * a, 164, -158}, {113 * a, 37, -135}, {163 * a, 61, -58},
                          {0, 0, -1}, 5, b.hair);
    }
    for (int i = -5; i <= 5; ++i) {
        const float d = 0.2f * f(i);
        // cos(2 * f(i)) takes radians and jumps from strand to strand, so the hem is uneven by up
        // to 16 mm about the smooth 41 * d * d curve.
        addHairStrand(b, {47 * d, 137, 35}, {124 * d, 198, 140 - 56 * d * d}, {145 * d, 37, 196 - 59 * d * d},
                      {0.37f * b.sway + 179 * d, 16 * std::cos(2 * f(i)) + 41 * d * d - 108, 131 - 83 * d * d},
                      {0, 0, 1}, 33, i % 3 == 0 ? b.mid : b.dark, 0.08f, 0.65f, 0.67f * d, 9);
    }
}

void buildHairFin(HairBuilder& b)
{
    addHairBase(b, true);
    for (int i = 0; i <= 10; ++i) {
        const float q = 0.1f * f(i);
        // An angle in the x = 0 plane, with 0 straight up and pi / 2 straight back. It runs from
        // -0.19 pi to 0.81 pi, about -34 to 146 degrees, so the fin starts leaning over the brow
        // and ends down the nape.
        const float c = (q - 0.19f) * pi;
        const float C = std::cos(c);
        const float S = std::sin(c);
        const float G = 108 * C + 26;
        const float H = 108 * S + 14;
        const float T = 154 - 41 * q;
        const float R = 269 - 54 * q;
        const std::uint32_t tone = i % 3 == 1 ? b.hair : odd(i) ? b.mid : b.dark;
        // The strand lies almost in the x = 0 plane, so the x axis as up stays clear of the
        // tangent. The 0.67 flatness then thins the blade across the head, and a tip of 0 ends it
        // at the 0.25 mm floor.
        addHairStrand(b, {0, G, H}, {0, 64 * C + G, 64 * S + H - 53}, {0, T * C + G, T * S + H},
                      {14 * std::sin(2.5f * f(i)) + 0.33f * b.sway, R * C + 9, R * S + 76}, {1, 0, 0}, 52, tone, 0.0f,
                      0.67f, 0.45f, 9);
    }
    for (float s : {-1.0f, 1.0f}) {
        for (int j = 0; j <= 3; ++j) {
            const float h = 0.333f * f(j);
            addHairStrand(b, {54 * s, 119, 82 * h - 70}, {87 * s, 194 - 78 * h, 90 * h - 22},
                          {104 * s, 126 - 73 * h, 89 * h + 46}, {(48 * h + 85) * s, 102 - 54 * h, 37 * h + 139},
                          {0, 1, 0}, 28, odd(j) ? b.dark : b.mid, 0.04f, 0.57f, 0.46f * s, 9);
        }
    }
}

void buildHairPlaits(HairBuilder& b)
{
    addHairBase(b, true);
    for (int i = -3; i <= 3; ++i) {
        const float q = f(i) / 3.0f;
        const std::uint32_t A = odd(i) ? b.dark : b.mid;
        const float c = 34 * q * q;
        const float d = 111 * q;
        const float e = 157 - 42 * q * q;
        const float w = 134 - c;
        for (int j = 0; j <= 8; ++j) {
            // The angle from straight up, negative toward the face. Nine lumps take it from -0.99
            // to 1.93 radians, about -57 to 111 degrees, so a row climbs from the brow, crosses
            // the crown and ends low at the back.
            const float g = 2.92f * f(j) / 8.0f - 0.99f;
            // sin(j * pi / 2) gives 0, 1, 0, -1, so the lumps weave 4 mm to either side of the
            // row.
            const Vec3 centre{4 * std::sin(f(j) * pi / 2.0f) + d, e * std::cos(g) + 22, w * std::sin(g) + 23};
            const float t = j > 1 ? 19.0f : 16.0f;
            ellipsoid(b, centre * mm, Vec3{t, 27, 29} * mm, odd(j) ? A : b.dark, 7, 5);
            if (j % 3 == 1)
                arc(b, centre * mm, {1, 0, 0}, {0, std::cos(g), std::sin(g)}, (t + 1) * mm, 0.004f, b.hair, fullTurn,
                    0.0f);
        }
        const Vec3 p3{0.48f * b.sway + 164 * q, 43 * q * q - 151 + 0.31f * b.sway, 170 - c};
        addHairStrand(b, {114 * q, -19, 145 - 36 * q * q}, {126 * q, -87, 143 - 32 * q * q}, {135 * q, -107, 177}, p3,
                      {0, 0, 1}, 14, A, 0.51f, 0.94f, 0.0f, 9);
        bead(b, p3 * mm, 0.009f);
    }
}

using StyleBuilder = void (*)(HairBuilder&);
// Position is the style number, so the order has to match the list in the header. Both tables need
// all six entries: buildHair checks only for 0 to 5, and an empty slot would be called as a null
// pointer.
constexpr StyleBuilder setA[6] = {buildHairPixie,       buildHairBell, buildHairComet,
                                  buildHairDoubleBraid, buildHairHalo, buildHairTide};
constexpr StyleBuilder setB[6] = {buildHairQuiff,    buildHairCoils, buildHairKnot,
                                  buildHairCurtains, buildHairFin,   buildHairPlaits};

} // namespace

HairBuilder makeHairBuilder(VertexList& list, float swayMetres, std::int32_t hairColour)
{
    // The clamp keeps the index inside the table: 12 reads entry 7 and -1 reads entry 0.
    const std::uint32_t H = hairColours[static_cast<std::size_t>(std::clamp(hairColour, 0, 7))];
    // These values fill HairBuilder by position and must follow its field order. The five tones
    // share one type, so a swap would compile and show only as wrong colours. The list is held by
    // reference and has to outlive the builder.
    return {list,
            swayMetres * 1000.0f,
            lerpColour(0x04091D, H, 0.19f),
            lerpColour(0x030B23, H, 0.38f),
            lerpColour(0x06132C, H, 0.66f),
            H,
            lerpColour(H, 0xF4FEFF, 0.48f)};
}

void buildHair(VertexList& list, float sway, std::int32_t style, std::int32_t hairColour, bool femaleSet)
{
    if (style < 0 || style > 5)
        return;
    HairBuilder b = makeHairBuilder(list, sway, hairColour);
    (femaleSet ? setA : setB)[style](b);
}

/* ==== addHairStrand ==== */
void addHairStrand(HairBuilder& b, Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, Vec3 up, float width, std::uint32_t colour,
                   float tip, float flat, float twist, int segments)
{
    if (segments <= 0)
        return; // no stations to divide the curve into
    const float material = static_cast<float>(hairMaterial);
    const std::uint32_t sideLit = lerpColour(colour, b.hair, 0.31f);
    const std::uint32_t sideShade = lerpColour(colour, b.shadow, 0.4f);
    const std::uint32_t tipColour = lerpColour(colour, b.light, 0.45f);
    Vertex previous[8];
    Vertex ring[8];
    Vec3 N;
    Vec3 T;
    for (int i = 0; i <= segments; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(segments);
        const float s = 1.0f - t;
        const Vec3 B = p0 * (s * s * s) + p1 * (3 * s * s * t) + p2 * (3 * s * t * t) + p3 * (t * t * t);
        // The curve's derivative without its factor 3, which normalising removes. At the ends only
        // p1 - p0 and p3 - p2 count, so neither pair may coincide, or there is no direction to
        // normalise.
        T = normalise((p1 - p0) * (s * s) + (p2 - p1) * (2 * t * s) + (p3 - p2) * (t * t));
        if (i == 0) {
            Vec3 reference = up;
            // For a unit up, this catches tangents within about 13 degrees of it, where the cross
            // product nearly vanishes. The fallback is z unless the tangent itself runs mostly
            // along z, then y.
            if (std::fabs(dot(T, up)) > 0.975f)
                reference = std::fabs(T.z) < 0.8f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
            N = normalise(cross(T, reference));
        } else {
            // Carries the previous normal forward by removing its part along the new tangent.
            // Building it afresh from up at each station could make the tube flip where the curve
            // passes near up.
            N = normalise(N - T * dot(N, T));
        }
        const Vec3 Bn = cross(N, T);
        const float theta = twist * t;
        const Vec3 U = Bn * std::sin(theta) + N * std::cos(theta);
        const Vec3 V = Bn * std::cos(theta) - N * std::sin(theta);
        // Distance from the centre line along U, in millimetres: 0.81 of width at the root and tip
        // * width at the end, with a sine bulge between. Width 34 and tip 0.02 give about 27.5,
        // then 33.9 halfway, then 0.68. The floor stops a tip of 0 from collapsing the last ring
        // to a point.
        const float w = std::max(0.25f, width * (std::sin(pi * t) * (0.59f - 0.37f * tip) + tip * t + 0.81f * s));
        const bool last = i == segments;
        for (int k = 0; k < 8; ++k) {
            const float a = 0.78539816f * static_cast<float>(k);
            const float ca = std::cos(a);
            const float sa = std::sin(a);
            // Points 2 and 6 lie at 90 and 270 degrees, the two flattened sides, so one is tinted
            // lighter and the other darker.
            std::uint32_t c = k == 2 ? sideLit : k == 6 ? sideShade : colour;
            if (last && tip < 0.4f)
                c = tipColour;
            // The position squashes V by flat, so the normal divides by it, as an ellipse
            // requires. flat must therefore not be zero. The taper along the strand is left out of
            // the normal.
            ring[k] = {(B + (U * ca + V * (flat * sa)) * w) * mm, normalise(U * ca + V * (sa / flat)), c, material};
        }
        if (i == 0) {
            for (int k = 1; k < 7; ++k) {
                // The start cap takes its points in the reverse order of the end cap, because it
                // faces back along the curve.
                Vertex fan[3] = {ring[0], ring[k + 1], ring[k]};
                for (Vertex& v : fan)
                    v.normal = -T;
                b.list.insert(b.list.end(), fan, fan + 3);
            }
        } else {
            for (int k = 0; k < 8; ++k) {
                const int k1 = (k + 1) % 8;
                // Two triangles for each of the eight sides, 48 vertices a segment; k1 wraps from
                // 7 to 0 to close the tube. The copy into previous has to come after this.
                b.list.insert(b.list.end(), {previous[k], ring[k], ring[k1], previous[k], ring[k1], previous[k1]});
            }
        }
        std::copy(ring, ring + 8, previous);
    }
    // ring and T still hold the last station here. The two caps add 18 vertices each, so nine
    // segments give 48 * 9 + 36 = 468.
    for (int k = 1; k < 7; ++k) {
        Vertex fan[3] = {ring[0], ring[k], ring[k + 1]};
        for (Vertex& v : fan)
            v.normal = T;
        b.list.insert(b.list.end(), fan, fan + 3);
    }
}

/* ==== addHairBase ==== */
void addHairBase(HairBuilder& b, bool sideLocks)
{
    ellipsoid(b, {0, 0.074f, 0.018f}, {0.13f, 0.078f, 0.121f}, b.dark, 16, 8);
    ellipsoid(b, {0, 0.017f, 0.055f}, {0.128f, 0.111f, 0.098f}, b.shadow, 16, 8);
    for (float e : {-1.0f, 1.0f}) {
        ellipsoid(b, {0.114f * e, 0.027f, 0.013f}, {0.025f, 0.065f, 0.069f}, sideLocks ? b.shadow : b.dark, 12, 6);
        if (!sideLocks)
            continue;
        for (int j = 0; j < 2; ++j) {
            const float h = 15 * f(j) + 25;
            // Thin locks running from in front of the ear area to behind it, falling 62 mm on the
            // way. up points straight out from the side, so e mirrors the frame as well as the
            // path.
            addHairStrand(b, {126 * e, h + 15, -34}, {153 * e, h, 0}, {139 * e, h - 25, 64}, {96 * e, h - 47, 111},
                          {e, 0, 0}, 3.4f, j == 0 ? b.mid : b.hair, 0.28f, 0.88f, 0.0f, 7);
        }
    }
}

/* ==== addHairBackLayer ==== */
void addHairBackLayer(HairBuilder& b, bool gathered)
{
    for (int i = -3; i <= 3; ++i) {
        const float x = f(i) / 3.0f;
        // Gathered strands rise and narrow to 35 mm either side at y 177, where a tail can take
        // over; otherwise they stay 128 mm wide and end at y 55.
        const Vec3 p3 = gathered ? Vec3{35 * x, 177, 96} : Vec3{128 * x, 55, 69};
        addHairStrand(b, {99 * x, 42 * x * x - 68, 102 - 39 * x * x}, {120 * x, 13, 193 - 75 * x * x},
                      {138 * x, 104, 175 - 71 * x * x}, p3, {0, 0, 1}, 23, odd(i) ? b.dark : b.mid, 0.11f, 0.57f, 0.0f,
                      8);
    }
}

} // namespace talq
