#pragma once
// The overlay's colours, 0xRRGGBB, defined once: the HUD, the panels, the cards and the icons
// draw from these.

#include <cstdint>

namespace talq::palette {

inline constexpr std::uint32_t brass = 0xE6BD72;     // frames, callouts, idle icons
inline constexpr std::uint32_t cyan = 0x65E5F4;      // hovered, selected, active
inline constexpr std::uint32_t text = 0xF1F6F5;      // body text
inline constexpr std::uint32_t plate = 0x051328;     // the dark plates under text
inline constexpr std::uint32_t titleGold = 0xFFE6A9; // spaced titles
inline constexpr std::uint32_t lowCells = 0xFF9968;  // a weapon's cells running low

} // namespace talq::palette
