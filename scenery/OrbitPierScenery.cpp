#include "scenery/Scenery.h"

namespace talq {

// The rides and the park dressing come later.
void buildPierRides(VertexList&, const GameState&, const Camera&, bool)
{
}

} // namespace talq
