#include "scenery/Scenery.h"

namespace talq {

// The trees, ores, leaves, ropeway cars and falls come later.
void buildTimberfallDynamics(VertexList&, const GameState&, const Camera&)
{
}

} // namespace talq
