#include "scenery/Scenery.h"

namespace talq {

// The lifts, water court, clock, turntable, vendors and shelf goods come later.
void buildMarketDynamics(VertexList&, const GameState&, const Camera&, bool)
{
}

} // namespace talq
