#pragma once
// Helpers of the HUD strip (drawn by the Overlay members drawHudPanel and friends): the VOX
// text and the meter maxima.

#include <cstdint>
#include <string>

namespace talq {

struct GameState;

// The VOX amount clamped to 0..9999999999999 as 13 digits with leading zeros.
std::string voxText(std::int64_t vox);

// How many leading digits of the counter are dimmed: the leading zeros, at most 12.
int dimmedVoxDigits(std::int64_t vox);

// Meter maxima follow the fitted modules: health 100 (125 with the Shell armour), shield 100
// (125 with the Shield coil), energy 100 (140 with the Energy pack).
float meterMaximum(const GameState& game, int kind);

} // namespace talq
