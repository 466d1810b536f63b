#pragma once
// The loaded textured models as the figure builder sees them.

#include "traveller/Figure.h"

namespace talq {

// Reads travellerModels; an empty slot has no model, so its figures are drawn Classic.
const TexturedTravellerModels& loadedTravellerModels();

} // namespace talq
