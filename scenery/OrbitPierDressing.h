#pragma once
// The Orbit Pier's park frame and its moving attractions, shared by the ride builder and its
// tests. Scenery folder only.

#include "gameplay/GameState.h"
#include "geometry/Maths.h"
#include "geometry/Vertex.h"

#include <cstdint>

namespace talq {

// The park is laid out turned by 45 degrees: park (x, y, z) is world (k (x + z), y, k (z - x)).
inline Vec3 parkPoint(float x, float y, float z)
{
    constexpr float k = 0.7071068f;
    return {k * (x + z), y, k * (z - x)};
}

// A box from a to b of half-width w across both sides (the reference axis switching for steep
// segments): 36 vertices.
void addSegmentBox(VertexList& list, Vec3 a, Vec3 b, float w, std::uint32_t colour, std::int32_t material);

// The fountain of twelve jets and the sky clock.
void buildPierArms(VertexList& list, const Camera& camera, float t);
// The attendants, the jet row beside the track, the track lights, the station rings and the
// fireworks; trainDistance is the train's distance along the track this frame.
void buildPierDressing(VertexList& list, const Camera& camera, float t, float trainDistance);

} // namespace talq
