#pragma once
// Item-kind facts shared by the overlay icons, the first-person view and the verification runs.
// Kinds 16..31 are four families of four: kind mod 4 of 0 and 1 are weapons, 2 and 3 cell packs;
// 28 is the starter tools.

#include <cstdint>

namespace talq {

// Kinds 16..31 other than 28 with kind mod 4 below 2.
bool isWeaponKind(int kind);
// The cell packs: kinds 16..31 with kind mod 4 of 2 or 3.
bool isUpperTierKind(int kind);
// 0xRRGGBB: a weapon in its family colour, everything else 0x2ACBFF.
std::uint32_t itemKindColour(int kind);

} // namespace talq
