#include "scenery/Scenery.h"

namespace talq {

// The machinery and porters come later.
void buildStarberryMachinery(VertexList&, const GameState&, const Camera&, bool)
{
}

} // namespace talq
