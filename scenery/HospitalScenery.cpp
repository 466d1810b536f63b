#include "scenery/Scenery.h"

namespace talq {

// The hospital figures, doors, pod and props come later.
void buildHospitalProps(VertexList&, const GameState&, const Camera&, bool)
{
}

} // namespace talq
