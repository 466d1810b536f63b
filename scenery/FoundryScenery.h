#pragma once
// The Crown Foundry's builders below buildFoundryDynamics: the gates and machines and the bot
// figures with their attack effects. Scenery folder only.

#include "constructs/ConstructDef.h"
#include "gameplay/GameState.h"
#include "geometry/Materials.h"
#include "geometry/Maths.h"
#include "geometry/Vertex.h"

#include <cstddef>
#include <cstdint>

namespace talq {

// Envelope 0..1 of a bot's timed effect (the Warden's pulse) as its timer counts down from
// 1.8 s: 0 at or below 0, rising over the first 0.29 s, falling over the last 0.26 s.
float botPulseEnvelope(float effectTimer);

// The effect timer of a bot. The bot records keep none, so it is always 0.
float botEffectTimer(const FoundryBot& bot);

// Appends the five parts of bot `index` of kind 0 sentry, 1 ram or 2 warden at origin, its
// model +z turned onto (sin heading, 0, cos heading). Without colour effects every vertex keeps
// the model's colour and material.
void buildFoundryFigure(VertexList& list, std::size_t index, std::int32_t kind, const FoundryBot& bot, float t,
                        Vec3 origin, float heading, bool colourEffects);

// The attack effect of an active bot: the Warden's arcs, the ram's rush streaks, the sentry's
// muzzle glow.
void buildFoundryShots(VertexList& list, const FoundryBot& bot, std::int32_t kind, float t, const Camera& camera);

// What the gate builder shares: the list, the clock and the camera.
struct GateContext {
    VertexList* list = nullptr;
    float t = 0.0f;
    Camera camera;
};

// One gate in the plane z = position.z: an open glowing door with rising motes, or bars.
void buildFoundryStructure(const GateContext& context, Vec3 position, std::uint32_t colour, bool open);

// The furnace rings and sparks, the crane and its pour, the coolant pools and the crown ring,
// each group skipped when the eye cannot see it.
void buildFoundryMachines(VertexList& list, const Camera& camera, const ConstructDefinition& foundry,
                          const FoundryState& state, float t);

} // namespace talq
