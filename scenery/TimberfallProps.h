#pragma once
// Timberfall's moving props: the two ropeway cars, the spray at the foot of the falls and the
// ripples on the pool, at the given time.

#include "gameplay/GameState.h"
#include "geometry/Vertex.h"

namespace talq {

void buildTimberfallProps(VertexList& list, float time, const Camera& camera);

} // namespace talq
