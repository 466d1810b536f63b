#pragma once
// The Traveller's possessions: what the wallet file holds and the server's "W" line replaces.

#include "geometry/Maths.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace talq {

inline constexpr std::int64_t maxVox = 9999999999999;
inline constexpr std::int32_t maxCells = 9999; // per weapon class
inline constexpr std::size_t maxDrops = 256;   // per Wallet
inline constexpr std::int32_t minPalmCapacity = 8;
inline constexpr std::int32_t maxPalmCapacity = 16;
inline constexpr std::uint32_t starterAxeBit = 0x1;       // item 0
inline constexpr std::uint32_t starterPickaxeBit = 0x800; // item 11
inline constexpr std::size_t durabilitySlots = 24;
inline constexpr std::size_t palmOrderSlots = 9;

// One visible coin of a Drop.
struct Coin {
    Vec3 position;
    Vec3 velocity;          // metres per second
    std::int64_t value = 0; // its share of the Drop's amount
    float yaw = 0.0f;       // heading of its roll and hop
    float spinAngle = 0.0f; // -pi/2 lies flat
    float spinSpeed = 0.0f; // radians per second
    float age = 0.0f;       // seconds; settled at 2.12
    float phase = 0.0f;     // offset of its idle hop cycle
    std::uint32_t seed = 0; // its own generator state for idle hops
    float pull = 0.0f;      // 0..1, how strongly the glove pulls it
    float hop = -1.0f;      // seconds into its idle hop cycle; -1 until it first hops
};

// A pickup lying in a Construct. Copying copies the coin list element by element.
struct Drop {
    std::uint64_t constructId = 0; // constructIds of the World it lies in
    Vec3 position;                 // on the floor
    std::int64_t amount = 0;       // 1..maxVox: VOX left, or the item count
    std::vector<Coin> coins;
    std::uint64_t serverId = 0; // 0 for a Drop made by this client
    std::int32_t kind = -1;     // -1 VOX, else an item code
    bool locked = false;        // shown, but neither pulled nor collected
    float claimCooldown = 0.0f; // seconds
    bool resting = false;       // every coin had settled at its last update
    float idleBacklog = 0.0f;   // seconds not yet applied to a resting Drop updated in batches
};

// The durability defaults: the two starter tools start at 36.
inline constexpr std::array<std::int32_t, durabilitySlots> defaultDurability = {
    36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// Hand items in palm and hands-panel order: the two tools, then the seven weapons.
inline constexpr std::array<std::int32_t, palmOrderSlots> defaultPalmOrder = {0, 11, 16, 17, 20, 21, 24, 25, 29};

struct Wallet {
    std::uint32_t ownedModules = 0;      // bit n: palm module n (0..6) owned
    std::uint32_t fittedModules = 0;     // subset of ownedModules
    std::uint32_t vehicles = 0;          // bit (code - 8): vehicle offer 8..15 owned
    std::uint32_t weapons = 0;           // bit ((code & 3) + 2 x class) for weapon codes
    std::array<std::int32_t, 4> cells{}; // per weapon class, at most maxCells
    bool sortPalm = false;
    std::int32_t palmCapacity = minPalmCapacity; // 8..16, never below the cells in use
    std::uint64_t fileTime = 0;                  // wallet file's last-write time at the last load or save
    bool fileTimeKnown = false;
    std::filesystem::path path;      // wallet file; empty: never saved
    std::int64_t vox = 0;            // 0..maxVox
    std::int32_t appearanceCode = 0; // header number of the wallet file
    std::uint32_t starterTools = starterAxeBit | starterPickaxeBit;
    std::array<std::int32_t, durabilitySlots> durability = defaultDurability; // by hand item
    std::int32_t equipped = -1;                                               // item in the hand, -1 the empty hand
    std::array<std::int32_t, palmOrderSlots> palmOrder = defaultPalmOrder;
    bool extraHighlight = false; // the ninth highlight colour is offered
    bool saveFailed = false;     // the last wallet file save failed
    std::vector<Drop> drops;     // at most maxDrops
    std::int32_t saveCount = 0;  // wallet file save attempts
};

// A full copy: scalars, path, arrays and every drop with its coins.
Wallet copyWallet(const Wallet& source);
// Copy-assigns every field; assigning a Wallet to itself changes nothing.
void assignWallet(Wallet& target, const Wallet& source);
// Takes over the path and the drop list (the source keeps neither) and copies the rest.
void moveWallet(Wallet& target, Wallet&& source);

} // namespace talq
