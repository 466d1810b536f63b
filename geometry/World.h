#pragma once
// The base vocabulary of Worlds and sounds, shared by every folder: which built-in World, and
// which of its sounds.

#include <array>
#include <cstddef>
#include <cstdint>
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

inline constexpr bool isBuiltInWorld(World world) { return static_cast<std::uint32_t>(world) < worldCount; }

// Table index of a built-in World; the caller checks isBuiltInWorld first.
inline constexpr std::size_t worldIndex(World world) { return static_cast<std::size_t>(world); }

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
    "open", "cross", "shot",  "hit",     "vox",         "hurt",    "jump",  "step", "tap",     "boost",  "chime",
    "kick", "land",  "prime", "deposit", "materialize", "shatter", "clink", "snap", "ambient", "portal",
};

} // namespace talq
