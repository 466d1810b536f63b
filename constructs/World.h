#pragma once
// The seven built-in Worlds' lookup tables and room categories (the World and Sound enums are
// in geometry/World.h).

#include "geometry/World.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talq {

// Construct id of each World: the number of the "room" line and of the wire.
inline constexpr std::array<std::uint32_t, worldCount> constructIds = {0, 4, 5, 9, 1008, 1012, 1010};

// Slug of the "room" line; with ".talq" appended, the package file name.
inline constexpr std::array<std::string_view, worldCount> worldFileNames = {
    "schematic", "big-market", "timberfall", "orbit-pier", "crown-foundry", "starberry-works", "bounceback",
};

enum class RoomCategory : std::int32_t {
    Shopping = 0,
    Entertainment = 1,
    Work = 2,
    Combat = 3,
    Schematic = 4,
    Pleasure = 5,
};

// The category word of the "room" line; empty for a value outside 0..5.
inline std::string categoryName(RoomCategory category)
{
    static constexpr std::array<std::string_view, 6> names = {
        "Shopping", "Entertainment", "Work", "Combat", "Schematic", "Pleasure",
    };
    const auto index = static_cast<std::uint32_t>(category);
    return index < names.size() ? std::string(names[index]) : std::string();
}

// Pleasure for Bounceback and for any value that is no built-in World.
inline constexpr RoomCategory categoryOf(World world)
{
    switch (world) {
    case World::Schematic: return RoomCategory::Schematic;
    case World::BigMarket: return RoomCategory::Shopping;
    case World::Timberfall:
    case World::StarberryWorks: return RoomCategory::Work;
    case World::OrbitPier: return RoomCategory::Entertainment;
    case World::CrownFoundry: return RoomCategory::Combat;
    default: return RoomCategory::Pleasure;
    }
}

inline bool categoryMatches(World world, std::string_view word) { return word == categoryName(categoryOf(world)); }

} // namespace talq
