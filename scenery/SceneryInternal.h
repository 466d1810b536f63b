#pragma once
// Helpers shared by the scenery builders; not for other folders.

#include "constructs/LayoutPlan.h"
#include "gameplay/CameraPose.h"
#include "gameplay/GameState.h"
#include "geometry/Materials.h"
#include "geometry/Maths.h"
#include "geometry/Primitives.h"
#include "geometry/Random.h"
#include "geometry/Vertex.h"

#include <cmath>
#include <cstdint>

namespace talq {

// The scenery's generator: each draw steps the state, then gives (state >> 8) / 2^24.
using SceneryRandom = Lcg;

// Billboard axes of a view: right and up as the scenery spans its stars.
struct ViewAxes {
    Vec3 forward;
    Vec3 right;
    Vec3 up;
};

// The fractional part of x, in 0..1 for negative x too.
inline float fraction(float x) { return x - std::floor(x); }

inline ViewAxes viewAxes(const Camera& camera)
{
    return {cameraForward(camera), cameraRight(camera), cameraUp(camera)};
}

// dot(point - eye, forward) is at least -margin.
inline bool inFront(const Camera& camera, Vec3 point, float margin)
{
    return dot(point - camera.eye, cameraForward(camera)) >= -margin;
}

// The colour of a portal-like frame: home portals in their own colour, else by the danger of
// the destination.
std::uint32_t portalColour(World destination, bool leadsHome);

// Each channel times factor, limited to 255 and truncated.
std::uint32_t scaledColour(std::uint32_t colour, float factor);

// The shape of one side of a figure: a centre, a normal axis and two spanning axes.
struct OrientedFace {
    VertexList* list = nullptr;
    Vec3 centre;
    Vec3 normal;
    Vec3 a;
    Vec3 b;
};

// The quad centred at centre + offset N with corners +-inset A +-inset B, material::gold.
void addOrientedQuad(const OrientedFace& face, float inset, float offset, std::uint32_t colour);

// Lift, squash and twist of a settled coin at a point of its 2.18 s hop cycle.
struct HopPose {
    float lift = 0.0f;
    float squash = 1.0f;
    float twist = 0.0f;
};
HopPose actorHopCurve(float phase);

// The small flat emblem (a chamfered frame and a star) in the plane of the half-extent
// vectors u and v: 40 triangles.
void addMirroredShape(Vec3 origin, Vec3 u, Vec3 v, VertexList& list, std::uint32_t colour, std::int32_t material);

// The sign board: built once on first use, kept for the program's life; x across, y up,
// every piece facing -z.
const VertexList& signBoardModel();
void buildSignBoard(VertexList& list);
// One octagonal panel of the board with its sides back to z + depth (24 triangles, no back).
void addChamferedPanel(VertexList& list, float halfWidth, float halfHeight, float chamfer, float z, float depth,
                       std::uint32_t colour, std::int32_t material);

// One ballot board: centre, horizontal unit across axis, width, variant (0 ballot, 1 leaders).
void buildBallotBoard(VertexList& list, const GameState& game, const Camera& camera, Vec3 centre, Vec3 axis,
                      float width, int variant);

} // namespace talq
