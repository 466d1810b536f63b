#pragma once
// Item codes, the Wallet queries of the palm and hands panel, equipping and fitting, and the
// small shared services of the GameState: the action outbox, spending VOX, refusals, notices
// and sounds.

#include "constructs/ConstructDef.h"
#include "gameplay/GameState.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace talq {

inline constexpr std::int32_t emptyHand = -1;
inline constexpr std::int32_t axeItem = 0;
inline constexpr std::int32_t pickaxeItem = 11;
inline constexpr std::int32_t inventoryPlusOne = 7;
inline constexpr std::int32_t starterToolsKit = 28;
inline constexpr std::int32_t moduleCount = 7;

enum PalmModule : std::int32_t {
    surveyVisor = 0,
    shellArmour = 1,
    portalRelay = 2,
    itemSorter = 3,
    strideDrive = 4,
    energyPack = 5,
    shieldCoil = 6,
};

// 0..7 the names of items 0..7, then the descriptions of modules 0..6.
extern const std::array<std::string_view, 15> moduleTexts;

// Queries on item codes.
bool isWeapon(std::int32_t code);
bool isRangedWeapon(std::int32_t code);
bool isHoldable(std::int32_t code);
// Weapon class 0..3 of a code 16..31.
inline std::int32_t weaponClass(std::int32_t code) { return (code - 16) / 4; }
// Bit of a weapon code in Wallet::weapons.
inline std::uint32_t weaponBit(std::int32_t code) { return 1u << ((code & 3) + 2 * weaponClass(code)); }

// Queries on the Wallet.
bool owns(const Wallet& wallet, std::int32_t code);
bool ownsHoldable(const Wallet& wallet, std::int32_t code);
// The item's place 0..8 in the palm order when it can be equipped, else -1.
std::int32_t canEquip(const Wallet& wallet, std::int32_t code);
std::int32_t itemCount(const Wallet& wallet, std::int32_t code);
std::int32_t equippedDurability(const Wallet& wallet);
bool cellsLow(const Wallet& wallet, std::int32_t code);
// Palm cells in use: stowed modules, owned weapons and one for the starter tools.
std::int32_t usedSlots(const Wallet& wallet);
bool isUpgradeInstalled(const Wallet& wallet, std::int32_t module);
// The palm sort order of two items (modules by name, weapons by offer name).
bool palmNameBefore(std::int32_t a, std::int32_t b);

// Queries on the GameState and the Worlds.
std::int32_t currentItem(const GameState& game);
bool inSafeWorld(const GameState& game);
std::int32_t worldFare(World world);
std::int32_t placesPerConstruct(World world);
std::int32_t constructOccupancy(const GameState& game, World world);
// Height of a shared lift car (kind 1 Big Market lift, 4 Crown Foundry cage, 5 Starberry goods
// lift) as driven by whichever Traveller rides it.
float sharedLiftHeight(const GameState& game, std::int32_t kind, std::int32_t car, float fallback);
float voxPulse(const GameState& game);
float foundryBotRadius(std::size_t bot);
float foundryBotRadius(const FoundryRules& rules, std::size_t bot);

// Formats "WORD n" and queues it; returns whether it was queued.
bool sendAction(GameState& game, std::string_view word, std::int32_t n);
// Queues a text while online and fewer than maxOutbox wait; otherwise drops it. Returns
// whether it was queued.
bool sendActionText(GameState& game, std::string text);
// Spends VOX and saves; false (and nothing spent) when the amount is negative, above the
// balance, or the save failed. 0 is true and saves nothing.
bool spendVox(GameState& game, std::int64_t amount);
// Equips an owned hand item or the empty hand (-1); "Could not save equipment" on a failed save.
bool equip(GameState& game, std::int32_t code);
// Fits (fitted false) or stows (fitted true) module m dropped on the slot of module slotModule.
bool toggleModule(GameState& game, std::int32_t m, std::int32_t slotModule, bool fitted);
// The palm's sort toggle: while the Item sorter is fitted, flips the sort order, sends "SORT" with
// 1 (by name) or 0 and saves the wallet; true. Without the sorter nothing changes; false.
bool togglePalmSort(GameState& game);
// Refusal feedback: a 0.48 s flash and the tap sound.
void deny(GameState& game);
void showNotice(GameState& game, std::string text, float seconds);
void emitSound(GameState& game, Sound sound);

} // namespace talq
