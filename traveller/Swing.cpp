/*
 * Turns the countdowns of held-item use into eased weights. swingPhases reads them from the game
 * state, while swingEnvelope and recoilKick take the time left as an argument. The countdown is
 * first flipped into elapsed time or progress, and a pulse is then a rising ramp times a falling
 * one.
 */
#include "traveller/Swing.h"

#include "gameplay/Items.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talq {

namespace {

float window(float x, float a, float w) { return saturate((x - a) / w); }
float ss(float x) { return smoothstep01(x); }

} // namespace

// The range test comes first because shifting by a negative or too large code is undefined.
bool isSwungItem(std::int32_t code) { return code >= 0 && code <= 25 && ((0x3000801u >> code) & 1u) != 0; }

/* ==== swingPhases ==== */
SwingPhases swingPhases(const GameState* state, float timeOffset)
{
    SwingPhases out;
    if (state == nullptr)
        return out;
    const float b = isRangedWeapon(state->shownItem) ? 0.0f : state->useRecover;
    // Elapsed time of the 0.52 s swing. A ranged weapon takes b as 0, so without an offset x is
    // 0.52 and the four swing weights have run out.
    const float x = 0.52f - b - timeOffset;
    out.windUp = ss(window(x, 0.0f, 0.104f)) * (1.0f - ss(window(x, 0.104f, 0.108f)));
    out.strike = ss(saturate((x - 0.1f) * 8.0f)) * (1.0f - ss(window(x, 0.248f, 0.272f)));
    out.recover = ss(window(x, 0.192f, 0.096f)) * (1.0f - ss(window(x, 0.288f, 0.232f)));
    out.arc = std::sin(pi * window(x, 0.226f, 0.294f));
    out.summonRaise = ss(state->hands.summonBlend);
    const float k = (state->wallet.fittedModules >> 2 & 1u) != 0 ? 0.7f : 1.0f;
    out.summonHold = ss((state->summonTime / (0.65f * k) - 0.53f) / 0.47f) * out.summonRaise;
    out.grip = ss(state->hands.gloveActiveBlend);
    return out;
}

/* ==== swingEnvelope ==== */
Vec3 swingEnvelope(float t)
{
    const float p = 1.0f - saturate(t / 0.52f);
    return {p, ss(p / 0.17f) * (1.0f - ss((p - 0.17f) / 0.17f)),
            ss((p - 0.17f) / 0.32f) * (1.0f - ss((p - 0.59f) / 0.41f))};
}

/* ==== recoilKick ==== */
float recoilKick(std::int32_t item, float t)
{
    // The kick peaks at p = 0.16, with 0.1176 s left.
    const float p = 1.0f - saturate(t / 0.14f);
    const float a = item == 17 ? 0.47f : item == 21 ? 1.0f : item == 29 ? 1.28f : 0.67f;
    return a * ss(p / 0.16f) * (1.0f - ss((p - 0.16f) / 0.84f));
}

} // namespace talq
