#pragma once
// Item-kind facts shared by the overlay icons, the first-person view and the verification runs.
// Kinds 16..31 are four families of four: kind mod 4 of 0 and 1 are weapons, 2 and 3 cell packs;
// 28 is the starter tools.

#include <array>
#include <cstdint>

namespace talq {

// Kinds 16..31 other than 28 with kind mod 4 below 2.
bool isWeaponKind(int kind);
// The cell packs: kinds 16..31 with kind mod 4 of 2 or 3.
bool isUpperTierKind(int kind);
// 0xRRGGBB: a weapon in its family colour, everything else 0x2ACBFF.
std::uint32_t itemKindColour(int kind);

// What a weapon does when used: one row per weapon kind, read by the use cooldown and the strike.
struct WeaponFacts {
    std::int32_t kind = 0;
    float cooldown = 0.0f;   // seconds until the next use
    float range = 0.0f;      // metres the strike reaches
    std::int32_t damage = 0; // per strike
};

inline constexpr std::array<WeaponFacts, 7> weaponTable = {{
    {16, 0.31f, 26.0f, 34},
    {17, 0.15f, 20.0f, 19},
    {20, 0.235f, 35.0f, 38},
    {21, 0.48f, 48.0f, 75},
    {24, 0.43f, 3.85f, 53},
    {25, 0.62f, 3.1f, 84},
    {29, 0.78f, 14.0f, 100},
}};

// The row of a weapon kind; nullptr for every other item (tools, packs, the empty hand).
const WeaponFacts* weaponFacts(std::int32_t kind);

} // namespace talq
