#pragma once
// The one small random-number generator. Every seeded sequence of the client (scenery jitter,
// particles, drops, the loading screen's stars, the sound pitch) steps this 32-bit LCG, so a
// seed gives the same numbers everywhere.

#include <cstdint>

namespace talq {

// One step: x * 1664525 + 1013904223 (mod 2^32).
inline constexpr std::uint32_t lcgNext(std::uint32_t x) { return x * 1664525u + 1013904223u; }

// The top 24 bits of a state as a float in [0, 1): (x >> 8) / 2^24, exact.
inline constexpr float lcgUnit(std::uint32_t x) { return static_cast<float>(x >> 8) / 16777216.0f; }

// A generator that steps, then draws.
struct Lcg {
    std::uint32_t state = 0;

    std::uint32_t step() { return state = lcgNext(state); }
    float next() { return lcgUnit(step()); } // lcgUnit of the new state
};

} // namespace talq
