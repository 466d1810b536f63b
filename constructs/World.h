#pragma once
// The seven built-in Worlds, their lookup tables, room categories and sound names.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talq {

// Values above 6 stand for no built-in World.
enum class World : std::int32_t {
    Schematic = 0,
    BigMarket = 1,
    Timberfall = 2,
    OrbitPier = 3,
    CrownFoundry = 4,
    StarberryWorks = 5,
    Bounceback = 6,
};

inline constexpr std::size_t worldCount = 7;

inline constexpr bool isBuiltInWorld(World world)
{
    return static_cast<std::uint32_t>(world) < worldCount;
}

// Table index of a built-in World; the caller checks isBuiltInWorld first.
inline constexpr std::size_t worldIndex(World world) { return static_cast<std::size_t>(world); }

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

inline bool categoryMatches(World world, std::string_view word)
{
    return word == categoryName(categoryOf(world));
}

// Index into soundNames and into a World's clips; keep in sync with soundNames.
enum class Sound : std::int32_t {
    Open = 0,
    Cross,
    Shot,
    Hit,
    Vox,
    Hurt,
    Jump,
    Step,
    Tap,
    Boost,
    Chime,
    Kick,
    Land,
    Prime,
    Deposit,
    Materialise, // plays "materialize"
    Shatter,
    Clink,
    Snap,
    Ambient,
    Portal,
};

inline constexpr std::size_t soundCount = 21;

// Each name plays the package entry "audio/" + name + ".wav" of the current World.
inline constexpr std::array<std::string_view, soundCount> soundNames = {
    "open", "cross", "shot", "hit", "vox", "hurt", "jump", "step", "tap", "boost", "chime",
    "kick", "land", "prime", "deposit", "materialize", "shatter", "clink", "snap", "ambient", "portal",
};

} // namespace talq
