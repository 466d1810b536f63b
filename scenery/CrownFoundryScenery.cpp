#include "scenery/Scenery.h"

namespace talq {

// The levers, turbines, cage, gates, machines and bots come later.
void buildFoundryDynamics(VertexList&, const GameState&, const Camera&, bool)
{
}

} // namespace talq
