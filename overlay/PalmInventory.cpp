// The palm inventory panel: seven module callouts pointing at the first-person hand, the strip of
// palm cells (tools, stowed modules, weapons), the sort toggle, the details line and the drag ghost.

#include "overlay/Overlay.h"

#include "constructs/Tables.h"
#include "gameplay/GameState.h"
#include "gameplay/Items.h"
#include "overlay/Controls.h"
#include "overlay/Icons.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace talq {
namespace {

constexpr std::array<std::string_view, 7> moduleSlotNames = {
    "Head", "Body", "Left arm", "Right arm", "Legs", "Back", "Belt",
};
constexpr std::array<float, 7> slotRows = {0.228f, 0.338f, 0.46f, 0.46f, 0.595f, 0.266f, 0.58f};
constexpr std::string_view separator = "    \xC2\xB7    "; // middle dot between spaces

bool rightSide(int slot) { return slot == 2 || slot == 5 || slot == 6; }

// The palm's cells in order: stowed modules, then owned weapons; by name while the Item sorter
// is fitted and sorting is on. At most 7 + 8 entries, so a fixed array serves every frame.
struct CellList {
    std::array<std::int32_t, 16> items{};
    int count = 0;
};

CellList palmCells(const Wallet& wallet)
{
    CellList list;
    for (std::int32_t m = 0; m < moduleCount; ++m)
        if (owns(wallet, m) && !isUpgradeInstalled(wallet, m))
            list.items[static_cast<std::size_t>(list.count++)] = m;
    for (std::int32_t k = 16; k < 32; ++k)
        if (isWeapon(k) && owns(wallet, k))
            list.items[static_cast<std::size_t>(list.count++)] = k;
    if (isUpgradeInstalled(wallet, itemSorter) && wallet.sortPalm)
        std::stable_sort(list.items.begin(), list.items.begin() + list.count, palmNameBefore);
    return list;
}

std::string itemName(std::int32_t item)
{
    if (item < moduleCount)
        return std::string(moduleTexts[static_cast<std::size_t>(item)]);
    return definitionOf(World::BigMarket).offers[static_cast<std::size_t>(item)].name;
}

} // namespace

void Overlay::drawPalmInventory(const GameState& game)
{
    Overlay& overlay = *this;
    const Wallet& wallet = game.wallet;
    const float W = target.uiWidth;
    const float H = target.uiHeight;
    const float cx = W / 2;
    const float u = H / 810.0f;
    const std::int32_t equipped = currentItem(game);

    /* Module callouts */
    for (int i = 0; i < moduleCount; ++i) {
        const float s = rightSide(i) ? 1.0f : -1.0f;
        const float g = 26 * u;
        const float ax = cx + s * std::min(0.256f * W, 289 * u);
        const float ay = H * slotRows[static_cast<std::size_t>(i)];
        const Vec3 spot = target.palmPoints[static_cast<std::size_t>(2 + i)];
        hitRegions.push_back({s < 0 ? ax - g - 144 : ax - g, ay - g, 2 * g + 144, 2 * g, moduleSlotControl(i)});
        hitRegions.push_back({spot.x - 18 * u, spot.y - 18 * u, 36 * u, 36 * u, moduleSlotControl(i)});

        const bool active = game.carriedModule == i || hoverId == moduleSlotControl(i);
        const bool fitted = isUpgradeInstalled(wallet, i);
        const std::uint32_t colour = active ? 0x65E5F4 : fitted ? 0x89EDDB : 0xE6BD72;
        drawLine(ax - s * g, ay, spot.x, spot.y, colour, active ? 2.0f : 1.0f, active ? 0.94f : 0.56f);

        fillCircle(overlay, spot.x, spot.y, 6, 0x0B151B, 0.72f);
        const float z = active ? 6.0f : 3.8f;
        drawLine(spot.x + z, spot.y, spot.x, spot.y + z, 0xE6BD72, 1.15f, 1.0f);
        drawLine(spot.x, spot.y + z, spot.x - z, spot.y, 0xE6BD72, 1.15f, 1.0f);
        drawLine(spot.x - z, spot.y, spot.x, spot.y - z, 0xE6BD72, 1.15f, 1.0f);
        drawLine(spot.x, spot.y - z, spot.x + z, spot.y, 0xE6BD72, 1.15f, 1.0f);
        fillCircle(overlay, spot.x, spot.y, 0.92f, 0xFFEBBB, 1.0f);

        fillCircle(overlay, ax, ay, g, 0x08152C, 0.93f);
        strokeCircle(overlay, ax, ay, g, colour, active || fitted ? 1.0f : 0.62f, active ? 2.0f : 1.15f);
        drawItemIcon(overlay, i, ax, ay, 0.61f * g, active || fitted ? 0x65E5F4 : 0x67839D);

        const float lx = s < 0 ? ax - g - 153 : ax + g + 10;
        const int align = s < 0 ? 2 : 0;
        fillRoundedRect(overlay, {lx - 6, ay - 23, 155, 46}, 6, 6, 0x051328, 0.86f);
        drawText(std::string(moduleSlotNames[static_cast<std::size_t>(i)]), {lx, ay - 21, 143, 22}, 15,
                 active ? 0x65E5F4 : 0xF1F6F5, 600, align, 1.0f, false);
        drawText(fitted ? std::string(moduleTexts[static_cast<std::size_t>(i)]) : std::string("Empty"),
                 {lx, ay, 143, 21}, 13, fitted ? 0xE6BD72 : 0xA7C0C5, 500, align, 1.0f, false);
    }

    /* Cell strip */
    const bool axe = (wallet.starterTools & starterAxeBit) != 0;
    const bool pickaxe = (wallet.starterTools & starterPickaxeBit) != 0;
    const int tools = axe || pickaxe ? 1 : 0;
    const int capacity = wallet.palmCapacity;
    const int n = capacity + tools;
    const float E = std::min(0.65f * W / static_cast<float>(std::max(n, 1)), 65 * u);
    const float G = cx - static_cast<float>(n) * E / 2;
    const float c = 0.843f * H;
    hitRegions.push_back({G, c - E / 2, static_cast<float>(n) * E, E, cellStripControl});
    drawPalmLink(overlay, 1, G + static_cast<float>(n) * E, c, 0.42f);

    char title[64];
    std::snprintf(title, sizeof title, "Palm inventory    %d / %d", usedSlots(wallet), capacity);
    fillRoundedRect(overlay, {cx - 119, c - E / 2 - 37, 238, 29}, 6, 6, 0x051328, 0.88f);
    drawSpacedText(title, {cx - 115, c - E / 2 - 36, 230, 28}, 11.3f, 0xFFDFA9, 1, 0.18f, 1.0f);

    if (isUpgradeInstalled(wallet, itemSorter)) {
        const OverlayRect toggle{cx + 130, c - E / 2 - 38, 120, 30};
        drawText(wallet.sortPalm ? "A \xE2\x80\x93 Z" : "By position", toggle, 13, 0x65E5F4, 550, 1, 1.0f, false);
        hitRegions.push_back({toggle.x, toggle.y, toggle.width, toggle.height, sortToggleControl});
    }

    if (tools == 1) {
        const OverlayRect frame{G + 0.06f * E, c - 0.44f * E, 1.88f * E, 0.88f * E};
        fillRoundedRect(overlay, frame, 6, 6, 0x071B2C, 0.83f);
        strokeRoundedRect(overlay, frame, 6, 6, 0xE6BD72, 0.76f, 1.0f);
        drawLine(G + E, c - 0.27f * E, G + E, c + 0.27f * E, 0xE6BD72, 1.0f, 0.46f);
        for (int j = 0; j < 2; ++j) {
            if (!(j == 0 ? axe : pickaxe))
                continue;
            const float tx = G + (static_cast<float>(j) + 0.5f) * E;
            const OverlayRect box{tx - 0.44f * E, c - 0.44f * E, 0.88f * E, 0.88f * E};
            hitRegions.push_back({box.x, box.y, box.width, box.height, j == 0 ? axeControl : pickaxeControl});
            const bool hovered = hoverId == (j == 0 ? axeControl : pickaxeControl);
            if (hovered)
                fillRoundedRect(overlay, box, 5, 5, 0x65E5F4, 0.2f);
            const bool held = equipped == (j == 0 ? axeItem : pickaxeItem);
            drawItemIcon(overlay, j == 0 ? 8 : 10, tx, c, 0.315f * E, hovered || held ? 0x65E5F4 : 0xE6BD72);
        }
    }

    const CellList cells = palmCells(wallet);
    for (int k = 0; k < capacity - tools; ++k) {
        const float x = G + (static_cast<float>(2 * tools + k) + 0.5f) * E;
        const OverlayRect box{x - 0.44f * E, c - 0.44f * E, 0.88f * E, 0.88f * E};
        fillRoundedRect(overlay, box, 6, 6, 0x071B2C, 0.83f);
        const bool occupied = k < cells.count;
        const std::int32_t item = occupied ? cells.items[static_cast<std::size_t>(k)] : -1;
        const bool module = occupied && item < moduleCount;
        const bool highlighted = occupied && ((module && game.carriedModule == item) ||
                                              hoverId == cellEntryControl(item) || (!module && equipped == item));
        if (highlighted)
            strokeRoundedRect(overlay, box, 6, 6, 0xE6BD72, 1.0f, 2.0f);
        else
            strokeRoundedRect(overlay, box, 6, 6, 0x85C8E0, 0.55f, 1.0f);
        if (!occupied)
            continue;
        hitRegions.push_back({box.x, box.y, box.width, box.height, cellEntryControl(item)});
        if (module) {
            drawItemIcon(overlay, item, x, c, 0.315f * E, 0x65E5F4);
        } else {
            drawItemIcon(overlay, item, x, c, 0.315f * E, itemKindColour(item));
            if (cellsLow(wallet, item))
                fillCircle(overlay, x + 0.3f * E, c + 0.29f * E, 0.05f * E, 0xFF9968, 1.0f);
        }
    }

    /* Details line: a hovered cell, a hovered fitted slot, a hovered tool, else the carried module */
    std::int32_t described = -1;
    const std::int32_t hoveredItem = controlItem(hoverId);
    if (isPalmCell(hoverId))
        described = moduleOfCell(hoverId);
    else if (isWeapon(hoveredItem))
        described = hoveredItem;
    else if (isModuleSlot(hoverId) && isUpgradeInstalled(wallet, moduleOfSlot(hoverId)))
        described = moduleOfSlot(hoverId);
    std::string details;
    if (described < 0 && hoverId == axeControl)
        details = "Axe" + std::string(separator) + "Chops trees" + std::string(separator) + "Infinite durability";
    else if (described < 0 && hoverId == pickaxeControl)
        details = "Pickaxe" + std::string(separator) + "Mines ore" + std::string(separator) + "Infinite durability";
    else if (described < 0 && game.carriedModule >= 0 && game.carriedModule < moduleCount)
        described = game.carriedModule;
    if (described >= 0 && described < moduleCount) {
        details = itemName(described) + std::string(separator) +
                  std::string(moduleTexts[static_cast<std::size_t>(8 + described)]);
    } else if (described >= 0) {
        details = itemName(described) +
                  (equipped == described ? "    \xC2\xB7    Equipped    \xC2\xB7    "
                                         : "    \xC2\xB7    Stowed    \xC2\xB7    ") +
                  std::to_string(itemCount(wallet, described)) + " cells";
    }
    if (!details.empty()) {
        fillRoundedRect(overlay, {cx - 285, c + 0.54f * E + 2, 570, 35}, 6, 6, 0x051328, 0.92f);
        drawText(details, {0, c + 0.54f * E, W, 39}, 16, 0xF1F6F5, 500, 1, 1.0f, false);
    }

    /* Drag ghost */
    if (game.draggedItem >= 0) {
        const float mx = game.cursorPosition[0];
        const float my = game.cursorPosition[1];
        fillCircle(overlay, mx, my, 26, 0x0B151B, 0.9f);
        strokeCircle(overlay, mx, my, 26, 0xE6BD72, 1.0f, 1.3f);
        drawItemIcon(overlay, game.draggedItem, mx, my, 17, 0x65E5F4);
    }
}

} // namespace talq
