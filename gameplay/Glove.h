#pragma once
// The gravity glove of the empty hand, loose objects, sprint drain, energy and shield regain,
// and the five hand blends.

#include "gameplay/GameState.h"
#include "gameplay/StepInput.h"

namespace talq {

// A primary press that nothing else took.
void gloveGrab(GameState& game);
// Once per substep; runs the interaction hold and may clear the input's sprint flag.
void updateGlove(GameState& game, float dt, StepInput& input);

} // namespace talq
