#pragma once
// The ControlIds of the panels: the ids that the destinations, palm inventory and hands panels
// append to Overlay::hitRegions and that the Player's input reads back on a click, a drag or a
// drop. The ID card screen's own ids are in overlay/IdCard.h.

#include "constructs/World.h"
#include "gameplay/Items.h"

#include <cstdint>

namespace talq {

// Destinations panel.
inline constexpr int worldCardBase = 20; // + World: 20..26
inline constexpr int idCardButton = 27;  // summons a portal home to the ID card screen
// Hands quick-select, and the tool cells of the palm strip.
inline constexpr int emptyHandControl = 30;
inline constexpr int axeControl = 31;
inline constexpr int pickaxeControl = 32;
// Palm inventory.
inline constexpr int moduleSlotBase = 40;    // + module: a fitted module's slot, 40..46
inline constexpr int palmCellBase = 50;      // + module: a stowed module's cell (a drag source), 50..56
inline constexpr int cellStripControl = 60;  // the whole strip of cells (a drop target)
inline constexpr int sortToggleControl = 61; // only while the Item sorter is fitted
// Both panels: a weapon or cell pack.
inline constexpr int itemControlBase = 70; // + item kind

constexpr int worldCardControl(World world) { return worldCardBase + static_cast<int>(world); }
constexpr bool isWorldCard(int id) { return id >= worldCardBase && id < worldCardBase + 7; }
// The World of a card; call only when isWorldCard(id).
constexpr World worldOfCard(int id) { return static_cast<World>(id - worldCardBase); }

constexpr int moduleSlotControl(std::int32_t module) { return moduleSlotBase + module; }
constexpr bool isModuleSlot(int id) { return id >= moduleSlotBase && id < moduleSlotBase + moduleCount; }
constexpr std::int32_t moduleOfSlot(int id) { return id - moduleSlotBase; }

constexpr int palmCellControl(std::int32_t module) { return palmCellBase + module; }
constexpr bool isPalmCell(int id) { return id >= palmCellBase && id < palmCellBase + moduleCount; }
constexpr std::int32_t moduleOfCell(int id) { return id - palmCellBase; }

// The module a slot or a cell stands for; -1 for any other control.
constexpr std::int32_t controlModule(int id)
{
    return isModuleSlot(id) ? moduleOfSlot(id) : isPalmCell(id) ? moduleOfCell(id) : -1;
}

constexpr int itemControl(std::int32_t item) { return itemControlBase + item; }
// The control of one palm cell entry: a stowed module's cell, else the item's.
constexpr int cellEntryControl(std::int32_t entry)
{
    return entry < moduleCount ? palmCellControl(entry) : itemControl(entry);
}

// What equipping through a control would hold: emptyHand, axeItem, pickaxeItem or a weapon kind.
inline constexpr std::int32_t noControlItem = -2;
// The item a hands or palm control stands for, noControlItem when the control equips nothing.
inline std::int32_t controlItem(int id)
{
    if (id == emptyHandControl)
        return emptyHand;
    if (id == axeControl)
        return axeItem;
    if (id == pickaxeControl)
        return pickaxeItem;
    if (id >= itemControlBase && isWeapon(id - itemControlBase))
        return id - itemControlBase;
    return noControlItem;
}

} // namespace talq
