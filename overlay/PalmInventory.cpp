// The palm inventory panel: seven module callouts pointing at the first-person hand, the strip of
// palm cells (tools, stowed modules, weapons), the sort toggle, the details line and the drag ghost.

#include "overlay/Overlay.h"

#include "constructs/Tables.h"
#include "gameplay/GameState.h"
#include "gameplay/Items.h"
#include "overlay/Controls.h"
#include "overlay/Icons.h"
#include "overlay/Palette.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace talq {
namespace {

// Indexed by module id, as are slotRows and rightSide; a change of order here must be made in all
// three.
constexpr std::array<std::string_view, 7> moduleSlotNames = {
    "Head", "Body", "Left arm", "Right arm", "Legs", "Back", "Belt",
};
// Callout heights as fractions of the overlay height. Slots 2 and 3 can share 0.46 because
// rightSide puts them on opposite sides of the hand.
constexpr std::array<float, 7> slotRows = {0.228f, 0.338f, 0.46f, 0.46f, 0.595f, 0.266f, 0.58f};
constexpr std::string_view separator = "    \xC2\xB7    "; // middle dot between spaces

bool rightSide(int slot) { return slot == 2 || slot == 5 || slot == 6; }

// The palm's cells in order: stowed modules, then owned weapons; by name while the Item sorter
// is fitted and sorting is on. At most 7 + 8 entries, so a fixed array serves every frame.
struct CellList {
    std::array<std::int32_t, 16> items{};
    int count = 0;
};

// Gathers the cells in id order, modules before weapons; fitted modules are left out because they
// show in their callouts instead.
CellList palmCells(const Wallet& wallet)
{
    CellList list;
    for (std::int32_t m = 0; m < moduleCount; ++m)
        if (owns(wallet, m) && !isUpgradeInstalled(wallet, m))
            list.items[static_cast<std::size_t>(list.count++)] = m;
    // This range has 16 ids and the array only 16 places, up to seven of them taken by modules, so
    // the list fits only while isWeapon accepts few enough of them.
    for (std::int32_t k = 16; k < 32; ++k)
        if (isWeapon(k) && owns(wallet, k))
            list.items[static_cast<std::size_t>(list.count++)] = k;
    // Sorts just the filled part: the unused tail is zero, which would otherwise mix in as item 0.
    // Being stable, the sort leaves entries that compare equal in id order.
    if (isUpgradeInstalled(wallet, itemSorter) && wallet.sortPalm)
        std::stable_sort(list.items.begin(), list.items.begin() + list.count, palmNameBefore);
    return list;
}

// Module names come from the head of moduleTexts, other names from the BigMarket offers indexed by
// item id. The id must not be negative, since it is cast to an unsigned index.
std::string itemName(std::int32_t item)
{
    if (item < moduleCount)
        return std::string(moduleTexts[static_cast<std::size_t>(item)]);
    return definitionOf(World::BigMarket).offers[static_cast<std::size_t>(item)].name;
}

// The panel's measures in overlay units, shared by its phases.
struct PalmLayout {
    float W = 0.0f;  // overlay width
    float H = 0.0f;  // overlay height
    float cx = 0.0f; // centre line
    float u = 0.0f;  // H / 810
    std::int32_t equipped = -1;
};

// The cell strip: the tools' double cell (while a starter tool is owned), then the palm cells.
struct StripLayout {
    bool axe = false;
    bool pickaxe = false;
    int tools = 0;    // 1 while either starter tool is owned
    int capacity = 0; // palm cells, the tools' double cell among them
    int n = 0;        // cells across
    float E = 0.0f;   // cell pitch
    float G = 0.0f;   // left end
    float c = 0.0f;   // centre height
};

/* Module callouts */
void drawModuleCallouts(Overlay& overlay, const GameState& game, const PalmLayout& layout)
{
    const Wallet& wallet = game.wallet;
    const float W = layout.W;
    const float H = layout.H;
    const float cx = layout.cx;
    const float u = layout.u;
    for (int i = 0; i < moduleCount; ++i) {
        const float s = rightSide(i) ? 1.0f : -1.0f;
        const float g = 26 * u;
        // The offset from the centre is capped both ways. At 1440 x 810 it is min(368.6, 289) =
        // 289; at 1160 x 1160 the width decides, with min(297, 413.9) = 297.
        const float ax = cx + s * std::min(0.256f * W, 289 * u);
        const float ay = H * slotRows[static_cast<std::size_t>(i)];
        // The slots' points on the hand start at index 2 of palmPoints, so slot 6 reads index 8.
        // They are read here, not computed, so they must be set before the panel is drawn.
        const Vec3 spot = overlay.target.palmPoints[static_cast<std::size_t>(2 + i)];
        // Two regions carry the same id, so the callout with its label and the point on the hand
        // both answer for the slot. The first extends 144 units outward from the circle, to the
        // left or right according to s.
        overlay.hitRegions.push_back({s < 0 ? ax - g - 144 : ax - g, ay - g, 2 * g + 144, 2 * g, moduleSlotControl(i)});
        overlay.hitRegions.push_back({spot.x - 18 * u, spot.y - 18 * u, 36 * u, 36 * u, moduleSlotControl(i)});

        const bool active = game.carriedModule == i || overlay.hoverId == moduleSlotControl(i);
        const bool fitted = isUpgradeInstalled(wallet, i);
        const std::uint32_t colour = active ? palette::cyan : fitted ? 0x89EDDB : palette::brass;
        // Starts at the edge of the circle that faces the hand, hence the step of g against s.
        overlay.drawLine(ax - s * g, ay, spot.x, spot.y, colour, active ? 2.0f : 1.0f, active ? 0.94f : 0.56f);

        fillCircle(overlay, spot.x, spot.y, 6, 0x0B151B, 0.72f);
        // Half the diagonal of the small diamond that the next four lines draw around the point;
        // it grows while the slot is active.
        const float z = active ? 6.0f : 3.8f;
        overlay.drawLine(spot.x + z, spot.y, spot.x, spot.y + z, palette::brass, 1.15f, 1.0f);
        overlay.drawLine(spot.x, spot.y + z, spot.x - z, spot.y, palette::brass, 1.15f, 1.0f);
        overlay.drawLine(spot.x - z, spot.y, spot.x, spot.y - z, palette::brass, 1.15f, 1.0f);
        overlay.drawLine(spot.x, spot.y - z, spot.x + z, spot.y, palette::brass, 1.15f, 1.0f);
        fillCircle(overlay, spot.x, spot.y, 0.92f, 0xFFEBBB, 1.0f);

        fillCircle(overlay, ax, ay, g, 0x08152C, 0.93f);
        strokeCircle(overlay, ax, ay, g, colour, active || fitted ? 1.0f : 0.62f, active ? 2.0f : 1.15f);
        drawItemIcon(overlay, i, ax, ay, 0.61f * g, active || fitted ? palette::cyan : 0x67839D);

        // The text box is 143 wide and stays 10 units clear of the circle on either side: on the
        // left it ends at ax - g - 10 and is right aligned, on the right it starts at ax + g + 10
        // and is left aligned.
        const float lx = s < 0 ? ax - g - 153 : ax + g + 10;
        const int align = s < 0 ? 2 : 0;
        fillRoundedRect(overlay, {lx - 6, ay - 23, 155, 46}, 6, 6, palette::plate, 0.86f);
        overlay.drawText(std::string(moduleSlotNames[static_cast<std::size_t>(i)]), {lx, ay - 21, 143, 22}, 15,
                         active ? palette::cyan : palette::text, 600, align, 1.0f, false);
        overlay.drawText(fitted ? std::string(moduleTexts[static_cast<std::size_t>(i)]) : std::string("Empty"),
                         {lx, ay, 143, 21}, 13, fitted ? palette::brass : 0xA7C0C5, 500, align, 1.0f, false);
    }
}

/* Cell strip */
StripLayout stripLayout(const Wallet& wallet, const PalmLayout& layout)
{
    StripLayout strip;
    strip.axe = (wallet.starterTools & starterAxeBit) != 0;
    strip.pickaxe = (wallet.starterTools & starterPickaxeBit) != 0;
    strip.tools = strip.axe || strip.pickaxe ? 1 : 0;
    strip.capacity = wallet.palmCapacity;
    strip.n = strip.capacity + strip.tools;
    // The pitch is at most 65 units times u, and the whole strip at most 65% of the width. At 1440
    // x 810, nine cells get min(104, 65) = 65 and G = 427.5; sixteen get 58.5. The max avoids a
    // division by zero when there are no cells.
    strip.E = std::min(0.65f * layout.W / static_cast<float>(std::max(strip.n, 1)), 65 * layout.u);
    strip.G = layout.cx - static_cast<float>(strip.n) * strip.E / 2;
    strip.c = 0.843f * layout.H;
    return strip;
}

// The strip's region and palm link, its title and the sort toggle.
void drawStripFrame(Overlay& overlay, const Wallet& wallet, const PalmLayout& layout, const StripLayout& strip)
{
    const float cx = layout.cx;
    const float E = strip.E;
    const float G = strip.G;
    const float c = strip.c;
    const int n = strip.n;
    // Must be appended before the regions of the single cells: hitTest searches from the last
    // region, so a cell wins over the strip, and the strip still answers for gaps and empty cells.
    overlay.hitRegions.push_back({G, c - E / 2, static_cast<float>(n) * E, E, cellStripControl});
    drawPalmLink(overlay, 1, G + static_cast<float>(n) * E, c, 0.42f);

    char title[64];
    std::snprintf(title, sizeof title, "Palm inventory    %d / %d", usedSlots(wallet), strip.capacity);
    fillRoundedRect(overlay, {cx - 119, c - E / 2 - 37, 238, 29}, 6, 6, palette::plate, 0.88f);
    overlay.drawSpacedText(title, {cx - 115, c - E / 2 - 36, 230, 28}, 11.3f, 0xFFDFA9, 1, 0.18f, 1.0f);

    // The same condition lets palmCells sort, so the toggle shows only while it has an effect. Its
    // box ends 8 units above the strip, so their regions do not overlap.
    if (isUpgradeInstalled(wallet, itemSorter)) {
        const OverlayRect toggle{cx + 130, c - E / 2 - 38, 120, 30};
        overlay.drawText(wallet.sortPalm ? "A \xE2\x80\x93 Z" : "By position", toggle, 13, palette::cyan, 550, 1, 1.0f,
                         false);
        overlay.hitRegions.push_back({toggle.x, toggle.y, toggle.width, toggle.height, sortToggleControl});
    }
}

// The axe and pickaxe in their double cell.
void drawToolCells(Overlay& overlay, const PalmLayout& layout, const StripLayout& strip)
{
    const float E = strip.E;
    const float G = strip.G;
    const float c = strip.c;
    // Spans two pitches with a margin of 0.06 E at each end, the same margin the single cells
    // have.
    const OverlayRect frame{G + 0.06f * E, c - 0.44f * E, 1.88f * E, 0.88f * E};
    fillRoundedRect(overlay, frame, 6, 6, 0x071B2C, 0.83f);
    strokeRoundedRect(overlay, frame, 6, 6, palette::brass, 0.76f, 1.0f);
    overlay.drawLine(G + E, c - 0.27f * E, G + E, c + 0.27f * E, palette::brass, 1.0f, 0.46f);
    for (int j = 0; j < 2; ++j) {
        // A missing tool leaves its half of the frame empty and without a region of its own; the
        // other tool keeps its usual place.
        if (!(j == 0 ? strip.axe : strip.pickaxe))
            continue;
        const float tx = G + (static_cast<float>(j) + 0.5f) * E;
        const OverlayRect box{tx - 0.44f * E, c - 0.44f * E, 0.88f * E, 0.88f * E};
        overlay.hitRegions.push_back({box.x, box.y, box.width, box.height, j == 0 ? axeControl : pickaxeControl});
        const bool hovered = overlay.hoverId == (j == 0 ? axeControl : pickaxeControl);
        if (hovered)
            fillRoundedRect(overlay, box, 5, 5, palette::cyan, 0.2f);
        const bool held = layout.equipped == (j == 0 ? axeItem : pickaxeItem);
        drawItemIcon(overlay, j == 0 ? 8 : 10, tx, c, 0.315f * E, hovered || held ? palette::cyan : palette::brass);
    }
}

// The palm cells after the tools: stowed modules and weapons, empty cells outlined.
void drawItemCells(Overlay& overlay, const GameState& game, const PalmLayout& layout, const StripLayout& strip)
{
    const Wallet& wallet = game.wallet;
    const std::int32_t equipped = layout.equipped;
    const float E = strip.E;
    const float G = strip.G;
    const float c = strip.c;
    const int tools = strip.tools;
    const CellList cells = palmCells(wallet);
    for (int k = 0; k < strip.capacity - tools; ++k) {
        // Skips the two pitches of the tools when there are any. With G = 427.5, E = 65 and tools
        // = 1, the first cell is centred at 427.5 + 2.5 x 65 = 590.
        const float x = G + (static_cast<float>(2 * tools + k) + 0.5f) * E;
        const OverlayRect box{x - 0.44f * E, c - 0.44f * E, 0.88f * E, 0.88f * E};
        fillRoundedRect(overlay, box, 6, 6, 0x071B2C, 0.83f);
        const bool occupied = k < cells.count;
        const std::int32_t item = occupied ? cells.items[static_cast<std::size_t>(k)] : -1;
        const bool module = occupied && item < moduleCount;
        // A module is highlighted while carried, a weapon while equipped, and either while
        // hovered. Testing occupied first keeps the -1 of an empty cell from matching an equipped
        // or carried value of -1.
        const bool highlighted =
            occupied && ((module && game.carriedModule == item) || overlay.hoverId == cellEntryControl(item) ||
                         (!module && equipped == item));
        if (highlighted)
            strokeRoundedRect(overlay, box, 6, 6, palette::brass, 1.0f, 2.0f);
        else
            strokeRoundedRect(overlay, box, 6, 6, 0x85C8E0, 0.55f, 1.0f);
        // Empty cells get no region, so a hit there falls through to the strip's.
        if (!occupied)
            continue;
        overlay.hitRegions.push_back({box.x, box.y, box.width, box.height, cellEntryControl(item)});
        if (module) {
            drawItemIcon(overlay, item, x, c, 0.315f * E, palette::cyan);
        } else {
            drawItemIcon(overlay, item, x, c, 0.315f * E, itemKindColour(item));
            if (cellsLow(wallet, item))
                fillCircle(overlay, x + 0.3f * E, c + 0.29f * E, 0.05f * E, palette::lowCells, 1.0f);
        }
    }
}

/* Details line: a hovered cell, a hovered fitted slot, a hovered tool, else the carried module */
void drawDetailsLine(Overlay& overlay, const GameState& game, const PalmLayout& layout, const StripLayout& strip)
{
    const Wallet& wallet = game.wallet;
    const std::int32_t equipped = layout.equipped;
    const int hoverId = overlay.hoverId;
    std::int32_t described = -1;
    const std::int32_t hoveredItem = controlItem(hoverId);
    // Hovering an empty slot matches none of these cases, so the line falls back to the carried
    // module.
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
    // moduleTexts holds the names from index 0 and the descriptions from index 8: module 2 takes
    // its name from entry 2 and its description from entry 10.
    if (described >= 0 && described < moduleCount) {
        details = itemName(described) + std::string(separator) +
                  std::string(moduleTexts[static_cast<std::size_t>(8 + described)]);
    } else if (described >= 0) {
        details = itemName(described) +
                  (equipped == described ? "    \xC2\xB7    Equipped    \xC2\xB7    "
                                         : "    \xC2\xB7    Stowed    \xC2\xB7    ") +
                  std::to_string(itemCount(wallet, described)) + " cells";
    }
    // With nothing to describe, the plate is left out too. Plate and text box share a centre
    // height: the plate starts 2 units lower and is 4 units shorter.
    if (!details.empty()) {
        const float c = strip.c;
        const float E = strip.E;
        fillRoundedRect(overlay, {layout.cx - 285, c + 0.54f * E + 2, 570, 35}, 6, 6, palette::plate, 0.92f);
        overlay.drawText(details, {0, c + 0.54f * E, layout.W, 39}, 16, palette::text, 500, 1, 1.0f, false);
    }
}

/* Drag ghost */
void drawDragGhost(Overlay& overlay, const GameState& game)
{
    if (game.draggedItem >= 0) {
        const float mx = game.cursorPosition[0];
        const float my = game.cursorPosition[1];
        fillCircle(overlay, mx, my, 26, 0x0B151B, 0.9f);
        strokeCircle(overlay, mx, my, 26, palette::brass, 1.0f, 1.3f);
        drawItemIcon(overlay, game.draggedItem, mx, my, 17, palette::cyan);
    }
}

} // namespace

// Appends to hitRegions without clearing it, so the caller has to empty the list for each frame.
// The order of the calls matters: the strip's region has to precede those of its cells, and the
// ghost comes last to lie on top of the panel.
void Overlay::drawPalmInventory(const GameState& game)
{
    const float H = target.uiHeight;
    // Filled by position, so the values must follow the order of PalmLayout's fields.
    const PalmLayout layout{target.uiWidth, H, target.uiWidth / 2, H / 810.0f, currentItem(game)};
    drawModuleCallouts(*this, game, layout);
    const StripLayout strip = stripLayout(game.wallet, layout);
    drawStripFrame(*this, game.wallet, layout, strip);
    if (strip.tools == 1)
        drawToolCells(*this, layout, strip);
    drawItemCells(*this, game, layout, strip);
    drawDetailsLine(*this, game, layout, strip);
    drawDragGhost(*this, game);
}

} // namespace talq
