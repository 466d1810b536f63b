#pragma once
// What the renderer reads of the Worlds and of the game each frame, made from the installed
// World tables and the game state.

#include "audio/Audio.h"
#include "graphics/Scene.h"
#include "geometry/Vertex.h"

#include <cstdint>

namespace talq {

struct ConstructDefinition;
struct GameState;
struct Graphics;
struct Traveller;

// A World's look from its definition's sky and surface lines.
WorldLook worldLook(const ConstructDefinition& definition);

// Installs the built-in Worlds for the renderer at start-up (through their packages, with the
// package file name in front of a failure unless a Construct file replaced a World) and builds
// their static triangles on the batch workers.
WorldSource makeWorldSource(const std::int32_t& replacedWorld);

// The hands are drawn: in Bounceback not while the care camera owns the view (unless
// overridden), in Orbit Pier not on a ride seat nor with the override; elsewhere always.
bool firstPersonVisible(const GameState& game);

// One world frame's inputs from the game state; a home portal shows preview (null: the default
// Traveller) in the wallet's appearance.
SceneState sceneFromGame(const GameState& game, const Traveller* preview = nullptr);

// The Travellers of one view of World w: other Travellers (online), the own figure on a care bed
// (main view, no capture) and the own arrival, presence or dissolve while it can be seen.
void addFigures(Graphics& graphics, VertexList& list, const GameState& game, int world, const ViewCamera& view,
                bool portalView, bool capture);

// The sound mix's inputs from the game state.
MixInput mixFromGame(const GameState& game);

// The installed Worlds' decoded clips, as Audio::start reads them. The spans point into the asset
// table and stay valid while it holds those Worlds.
ClipSource installedClips();

} // namespace talq
