#pragma once
// Procedural hair: twelve styles in two sets of six, built in head-local coordinates (y up, the
// face toward -z) from Bezier strands, ellipsoid masses, arcs and spindle beads. Every vertex uses
// material 53. Strand control points are millimetres.

#include "geometry/Maths.h"
#include "geometry/Vertex.h"

#include <cstdint>

namespace talq {

struct HairBuilder {
    VertexList& list;
    float sway = 0.0f;        // millimetres
    std::uint32_t shadow = 0; // the five tones mixed from the hair colour
    std::uint32_t dark = 0;
    std::uint32_t mid = 0;
    std::uint32_t hair = 0;
    std::uint32_t light = 0;
};

// A builder for hair colour index 0..7 (clamped) and a sway in metres.
HairBuilder makeHairBuilder(VertexList& list, float swayMetres, std::int32_t hairColour);

// Set A (femaleSet): Pixie, Bell, Comet, Double braid, Halo, Tide; set B: Quiff, Coils, Knot,
// Curtains, Fin, Plaits. A style outside 0..5 appends nothing. sway in metres.
void buildHair(VertexList& list, float sway, std::int32_t style, std::int32_t hairColour, bool femaleSet);

// An eight-sided tube along the cubic Bezier p0..p3 (mm): 48 n + 36 vertices, nothing for n <= 0.
void addHairStrand(HairBuilder& b, Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, Vec3 up, float width, std::uint32_t colour,
                   float tip, float flat, float twist, int segments);
// The crown, back and side masses every style starts with.
void addHairBase(HairBuilder& b, bool sideLocks);
// Seven strands over the back of the head.
void addHairBackLayer(HairBuilder& b, bool gathered);

} // namespace talq
