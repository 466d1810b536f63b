#pragma once
// What the renderer reads of the Worlds and of the game each frame, made from the installed
// World tables and the game state.

#include "audio/Audio.h"
#include "graphics/Scene.h"

#include <cstdint>

namespace talq {

struct ConstructDefinition;
struct GameState;

// A World's look from its definition's sky and surface lines.
WorldLook worldLook(const ConstructDefinition& definition);

// Installs the built-in Worlds for the renderer at start-up (through their packages, with the
// package file name in front of a failure unless a Construct file replaced a World) and builds
// their static triangles on the batch workers.
WorldSource makeWorldSource(const std::int32_t& replacedWorld);

// One world frame's inputs from the game state.
SceneState sceneFromGame(const GameState& game);

// The sound mix's inputs from the game state.
MixInput mixFromGame(const GameState& game);

// The installed Worlds' decoded clips, as Audio::start reads them. The spans point into the asset
// table and stay valid while it holds those Worlds.
ClipSource installedClips();

} // namespace talq
