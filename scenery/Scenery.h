#pragma once
// The per-frame scenery of the Worlds: everything that moves, follows the game state or faces
// the viewer, rebuilt every World view as plain triangles appended to the renderer's list.
// Every builder only appends, changes no game state and restarts its random sequences from
// fixed seeds, so the same inputs give the same vertices. Main thread only.

#include "gameplay/GameState.h"
#include "geometry/Vertex.h"
#include "geometry/World.h"

#include <array>
#include <cstdint>
#include <string>

namespace talq {

// Portal rings, the arrival portal and the transition flash by a World's danger value.
inline constexpr std::array<std::uint32_t, 3> dangerColours = {0x39f68b, 0xffb331, 0xff3029};

// Appends this view's dynamic geometry of World `world` (0..6; nothing for any other value)
// seen from `camera`. With throughPortal (the open portal's destination seen through it) it
// stops after the World's own scenery, signs, drops and shuttle cars. Never fails.
void buildDynamicGeometry(VertexList& list, World world, const Camera& camera, const GameState& game,
                          bool throughPortal);

// One VOX figure: a gold body of half-extents scale / sqrt(squash), scale / sqrt(squash) and
// scale x squash, turned by yaw and pitch. Plain: one box (36 vertices). Detailed: plates,
// emblem, eyes (with glints while eyeOpen > 0.6), mouth, bevelled sides (360 or 372 vertices).
void addOrientedSolid(VertexList& list, Vec3 position, float yaw, float pitch, float scale, bool detailed, float squash,
                      float eyeOpen);

// The VOX pickups of the game state's popup list flying to `arrival` (the first-person hand);
// nothing for an empty list.
void buildPickupStream(VertexList& list, const GameState& game, const Camera& camera, Vec3 arrival);

// What one buildWorldSigns call shares between its signs. The list and game state are borrowed
// for the call.
struct SignContext {
    VertexList* list = nullptr;
    const GameState* game = nullptr;
    Camera camera;
    bool throughPortal = false;
    InteractionTarget aimed; // the target under the crosshair; the empty target through the portal
};

// The world-space sign of one interaction target: post (for free-standing kinds), hand-pad
// board, aim and hold rings, and a text panel within 11 m. Nothing beyond 21 m or behind the eye.
void buildActionSigns(const SignContext& context, const InteractionTarget& target, const std::string& line1,
                      const std::string& line2);

// The signs of every usable target of World `world`.
void buildWorldSigns(VertexList& list, const GameState& game, World world, const Camera& camera, bool throughPortal);

// The ballot and leaderboard boards (The Schematic, Big Market), only while online.
void placeBallotBoards(VertexList& list, const GameState& game, World world, const Camera& camera);

// The drops of World `world` lying in its Construct: hopping VOX figures and item cubes.
void buildConstructActors(VertexList& list, const GameState& game, World world, const Camera& camera);

// The summoned portal of the game state (call only while it is open), its sign board, and the
// opening animation (nothing unless 0 < portalOpenFade < 1).
void buildPortalMesh(VertexList& list, const GameState& game);
void buildPortalDoor(VertexList& list, const Portal& portal, std::int32_t occupancy);
void buildPortalGlow(VertexList& list, const GameState& game);

// The palm-module display of a Big Market without its hall and the Survey visor's drop rings.
void buildShopDisplay(VertexList& list, const GameState& game, const Camera& camera);
// 2 m barrier patches on the faces of the World's bounding cube that the Traveller touches.
void buildBoundsWalls(VertexList& list, const GameState& game);

// The moving scenery of each World, one builder per World, called by buildDynamicGeometry.
void buildMarketDynamics(VertexList& list, const GameState& game, const Camera& camera, bool throughPortal);
void buildTimberfallDynamics(VertexList& list, const GameState& game, const Camera& camera);
void buildPierRides(VertexList& list, const GameState& game, const Camera& camera, bool throughPortal);
void buildFoundryDynamics(VertexList& list, const GameState& game, const Camera& camera, bool throughPortal);
void buildStarberryMachinery(VertexList& list, const GameState& game, const Camera& camera, bool throughPortal);
void buildHospitalProps(VertexList& list, const GameState& game, const Camera& camera, bool throughPortal);

} // namespace talq
