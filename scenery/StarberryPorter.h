#pragma once
// The Starberry Works porter: body, two boots, two arms and an optional parcel, built from the
// World's models (wrapped-box 1, porter 5, boot 6, arm 7; missing models draw nothing).

#include "geometry/Maths.h"
#include "geometry/Vertex.h"

#include <vector>

namespace talq {

// One porter with its feet at place, facing yaw. A walk phase of exactly 0 means standing.
void drawPorter(VertexList& list, const std::vector<VertexList>& models, float time, Vec3 place, float yaw,
                float walkPhase, bool carrying);

} // namespace talq
