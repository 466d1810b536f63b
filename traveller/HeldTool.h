#pragma once
// The held item of a hand or figure: its cached model placed on three axes, and the forming
// item that grows from the bottom up with sparkles at the cut while it is raised.

#include "gameplay/GameState.h"
#include "geometry/Vertex.h"

#include <cstdint>

namespace talq {

// The model of kind at origin + scale (x p.x + y p.y + z p.z); normals turned by the axes;
// glowing parts (material 59) turn 0xFFA438. Nothing for kinds without a model.
void placeHeldItem(VertexList& list, std::int32_t kind, Vec3 origin, Vec3 x, Vec3 y, Vec3 z, float scale);

// The item forming at progress 0..1 (whole from 0.999): the triangles below the rising cut and
// sparkles in the state's highlight colour around it. The model is drawn at 0.89 scale.
void buildHeldTool(VertexList& list, const GameState& game, std::int32_t kind, Vec3 origin, Vec3 x, Vec3 y, Vec3 z,
                   float scale, float progress);

} // namespace talq
