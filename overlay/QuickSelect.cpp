// The hands quick-select panel: a badge for the empty hand, each owned tool and each owned weapon,
// in one row of up to four or two rows, sliding up and growing in as the panel opens.

#include "overlay/Overlay.h"

#include "constructs/Tables.h"
#include "gameplay/GameState.h"
#include "gameplay/Items.h"
#include "overlay/Controls.h"
#include "overlay/Icons.h"
#include "overlay/Palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace talq {
namespace {

// One badge. The id goes to its hit region and item is matched against the current item. For a
// weapon, item and icon are both its kind; the hand, axe and pickaxe have icon kinds 9, 8 and 10.
struct HandEntry {
    int id = emptyHandControl;
    std::int32_t item = emptyHand;
    int icon = 9; // icon kind
};

// The empty hand, the owned tools and the owned weapons; at most 1 + 2 + 7 entries.
struct HandEntries {
    // Filled without a bounds check, so an eighth weapon kind would need a larger array.
    std::array<HandEntry, 10> entries{};
    int count = 0;
};

// Sets the order of the badges and their regions, with weapons by rising kind. The hand is added
// whatever the wallet holds, so the count is at least 1 and drawQuickSelect can divide by its
// column count.
HandEntries handEntries(const Wallet& wallet)
{
    HandEntries list;
    list.entries[static_cast<std::size_t>(list.count++)] = {emptyHandControl, emptyHand, 9};
    if (wallet.starterTools & starterAxeBit)
        list.entries[static_cast<std::size_t>(list.count++)] = {axeControl, axeItem, 8};
    if (wallet.starterTools & starterPickaxeBit)
        list.entries[static_cast<std::size_t>(list.count++)] = {pickaxeControl, pickaxeItem, 10};
    for (std::int32_t k = 16; k < 32; ++k)
        if (isWeapon(k) && owns(wallet, k))
            list.entries[static_cast<std::size_t>(list.count++)] = {itemControl(k), k, k};
    return list;
}

// The hand and the tools are answered first, so that only weapons reach the offers, which are
// indexed by kind.
std::string entryName(const HandEntry& entry)
{
    if (entry.item == emptyHand)
        return "Empty hand";
    if (entry.item == axeItem)
        return "Axe";
    if (entry.item == pickaxeItem)
        return "Pickaxe";
    return definitionOf(World::BigMarket).offers[static_cast<std::size_t>(entry.item)].name;
}

} // namespace

void Overlay::drawQuickSelect(const GameState& game)
{
    Overlay& overlay = *this;
    const float W = target.uiWidth;
    const float H = target.uiHeight;
    const HandEntries list = handEntries(game.wallet);
    const int n = list.count;
    const bool twoRows = n > 4;
    // Rounded up, so the first row is never the shorter one: five entries give 3 over 2.
    const int d = twoRows ? (n + 1) / 2 : n;
    // The second limit keeps a full row within 90% of the width. For five entries at 1440 by 810
    // it is min(251.1, 432) = 251.1.
    const float cw = std::min(H * (twoRows ? 0.31f : 0.39f), 0.9f * W / static_cast<float>(d));
    const float l = 0.342f * H;
    const float m = std::min({1.08f, H / 810.0f, cw / 210.0f});
    // The radius has to fit the row height as well as the cell width: for those five entries,
    // min(95, 92.4, 91.7) gives 91.7.
    const float r = std::min({95 * m, (l - 67 * m) * 0.44f, 0.365f * cw});
    // Opening ends at 0.24 on the panel clock. Until then the badges rise from 90 m below their
    // place and grow from 75% to full size.
    const float o = smoothstep01(game.panelClock / 0.24f);
    const float slide = (1 - o) * 90 * m;
    const float grow = 0.75f + 0.25f * o;
    const std::int32_t equippedItem = currentItem(game);

    for (int k = 0; k < n; ++k) {
        const HandEntry& entry = list.entries[static_cast<std::size_t>(k)];
        const bool weapon = isWeapon(entry.item);
        const int row = k / d;
        const int column = k % d;
        // The last row may be short and is centred by its own count: with five entries, row 1
        // holds 2, at x = 720 - 125.55 and 720 + 125.55.
        const int inRow = std::min(n - d * row, d);
        const float x = (static_cast<float>(column) - static_cast<float>(inRow - 1) / 2) * cw + W / 2;
        const float y = (static_cast<float>(row) - (twoRows ? 0.5f : 0.0f)) * l + H / 2 - 28 * m + slide;
        // Uses r rather than R, so neither hovering nor growing resizes the region. It still
        // covers a hovered badge (1.075 r against 1.09 r) and the plate, which ends 65 m below the
        // circle.
        hitRegions.push_back({x - 0.48f * cw, y - 1.09f * r, 0.96f * cw, 2.18f * r + 66 * m, entry.id});

        const bool hovered = hoverId == entry.id;
        const bool equipped = equippedItem == entry.item;
        const std::uint32_t family = weapon ? itemKindColour(entry.item) : palette::cyan;
        const float R = r * grow * (hovered ? 1.075f : 1.0f);
        if (hovered)
            drawPalmLink(overlay, 1, x, y + R, 0.42f);

        /* Badge, icon and the equipped ring */
        fillCircle(overlay, x, y, R, 0x07182B, 0.91f);
        // Hovering swaps the accents: the ring turns cyan and the icon brass.
        strokeCircle(overlay, x, y, R, hovered ? palette::cyan : palette::brass, 0.97f, hovered ? 2.3f : 1.25f);
        drawItemIcon(overlay, entry.icon, x, y, (weapon ? 0.71f : 0.62f) * R, hovered ? palette::brass : family);
        if (equipped)
            strokeCircle(overlay, x, y, R - 7 * m, family, 0.92f, 2.0f);

        /* Name plate */
        const float pw = std::min(218 * m, 0.95f * cw);
        // The empty hand has no detail line, so its plate is shorter.
        const OverlayRect plate{x - pw / 2, y + R + 6 * m, pw, (entry.item == emptyHand ? 37.0f : 59.0f) * m};
        fillRoundedRect(overlay, plate, 8 * m, 8 * m, 0x031224, 0.93f);
        // When a badge is both equipped and hovered, the equipped colour wins.
        if (equipped || hovered)
            strokeRoundedRect(overlay, plate, 8 * m, 8 * m, equipped ? family : palette::brass, 0.78f, 1.0f);
        drawSpacedText(entryName(entry), {x - 0.475f * pw, y + R + 9 * m, 0.95f * pw, 31 * m}, std::max(13 * m, 10.0f),
                       hovered ? palette::cyan : palette::text, 1, 0.16f, 1.0f);

        /* Detail line: an infinity sign for the tools, the family's cells for a weapon */
        const float q = y + R + 51 * m;
        if (entry.item == axeItem || entry.item == pickaxeItem) {
            // Forty short lines trace a figure eight 24 m wide and 10 m high; the last one ends at
            // a full turn, which closes the curve.
            for (int i = 0; i < 40; ++i) {
                const float a0 = 2 * pi * static_cast<float>(i) / 40;
                const float a1 = 2 * pi * static_cast<float>(i + 1) / 40;
                drawLine(x + 12 * m * std::sin(a0), q + 5 * m * std::sin(2 * a0), x + 12 * m * std::sin(a1),
                         q + 5 * m * std::sin(2 * a1), palette::brass, 2.0f, 1.0f);
            }
        } else if (weapon) {
            // Weapons of one family show the same number. Two cells or fewer turn it orange, and
            // zero reads as a plural.
            const std::int32_t count = itemCount(game.wallet, entry.item);
            drawText(std::to_string(count) + (count == 1 ? " cell" : " cells"),
                     {x - 0.46f * cw, q - 12 * m, 0.92f * cw, 24 * m}, static_cast<int>(std::max(17 * m, 13.0f)),
                     count <= 2 ? palette::lowCells : family, 610, 1, 1.0f, false);
        }
    }
}

} // namespace talq
