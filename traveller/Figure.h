#pragma once
// Figure assembly: one complete Traveller appended to a vertex list, posed, built with the
// textured model of its slot or as the procedural Classic figure, turned by the avatar's yaw and
// moved to a world position.

#include "geometry/Maths.h"
#include "geometry/Vertex.h"
#include "traveller/TravellerRecords.h"

#include <array>
#include <cstdint>

namespace talq {

struct GameState;

// The textured Traveller models by slot (0 Female, 1 Male), as the model loader prepares them.
// A figure whose slot has no model is drawn as the Classic figure. Read-only while figures are
// built, from any thread.
class TexturedTravellerModels {
public:
    virtual ~TexturedTravellerModels() = default;
    // The slot holds a model with vertices.
    virtual bool hasModel(int slot) const = 0;
    virtual std::array<Vec3, skeletonJointCount> bindJoints(int slot) const = 0;
    virtual float eyeHeight(int slot) const = 0; // metres, model space
    virtual bool female(int slot) const = 0;
    // Appends the model skinned by the posed skeleton and coloured for the appearance.
    virtual void skin(int slot, VertexList& out, const Skeleton& skeleton, const Appearance& look,
                      std::int32_t hairColour) const = 0;
};

// The models figures are built with; null (the default) draws every figure Classic. The owner
// installs them before figures are built and keeps them alive until it installs null again.
void setTexturedTravellerModels(const TexturedTravellerModels* models);
const TexturedTravellerModels* texturedTravellerModels();

// Appends the avatar's figure and sets its triangleCount; the avatar's skeleton is posed anew.
// state drives the own Traveller (or another Traveller's proxy state) and may be null.
void buildTraveller(VertexList& out, TravellerAvatar& avatar, const GameState* state, Vec3 position);

} // namespace talq
