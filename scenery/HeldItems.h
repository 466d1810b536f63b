#pragma once
// Models of the items a Traveller holds (axe, pickaxe, the weapons of the four families) in the
// item's own frame: metres, +y up the handle with the grip near y = 0, +x the working side (edge,
// front pick, barrel), both z faces built. And the muzzle flash of a firing ranged weapon.

#include "geometry/Maths.h"
#include "geometry/Vertex.h"

#include <cstdint>

namespace talq {

// The cached model of an item code, built on its first request and kept for the program's life.
// Codes 0, 11, 16, 17, 20, 21, 24, 25 and 29 have models; every other code (-1, 28, the cell
// packs, anything out of 0..31) gets one shared empty list. Safe from any thread; a list never
// changes once built.
const VertexList& heldItemMesh(std::int32_t code);

// The model builders behind heldItemMesh; each appends its parts.
void addToolHandle(VertexList& list);
void addWeaponGrip(VertexList& list, std::uint32_t capColour);
void buildAxeMesh(VertexList& list);
void buildPickaxeMesh(VertexList& list);
void buildRangedToolMesh(VertexList& list, std::int32_t code);
void buildMeleeMesh(VertexList& list, std::int32_t code);

// The muzzle end of a ranged weapon's barrel along the model's +x.
float barrelEnd(std::int32_t code);

// The fire flash of ranged weapon `code` held at origin, whose model axes +x, +y, +z are
// forward, up and side in the world; only the muzzle offset is scaled by `scale`. timer is the
// flash time left: full from 0.14 s, shrinking to nothing at 0.061 s; nothing below 0.061 s or
// for any code that is not a ranged weapon.
void buildMuzzleEffect(VertexList& list, std::int32_t code, Vec3 origin, Vec3 forward, Vec3 up, Vec3 side, float scale,
                       float timer);

} // namespace talq
