#pragma once
// What the renderer reads of the Worlds and of the game each frame, made from the installed
// World tables and the game state.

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

// The hands are drawn: in Bounceback not while the care camera owns the view (unless
// overridden), in Orbit Pier not on a ride seat nor with the override; elsewhere always.
bool firstPersonVisible(const GameState& game);

// One world frame's inputs from the game state.
SceneState sceneFromGame(const GameState& game);

} // namespace talq
