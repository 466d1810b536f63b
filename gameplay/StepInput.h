#pragma once
// What the Player hands to the gameplay step for one substep. All zero outside play; the
// step may overwrite it (care scenes and rides clear it).

#include <cstdint>

namespace talq {

struct StepInput {
    float forward = 0.0f;     // W minus S: -1, 0 or 1
    float strafe = 0.0f;      // D minus A: -1, 0 or 1
    std::uint8_t sprint = 0;  // Shift held
    std::uint8_t jump = 0;    // the one-shot jump request, first substep of a frame only
    std::uint8_t primary = 0; // click or primary held in the first substep, held afterwards
};

} // namespace talq
