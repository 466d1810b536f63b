/*
 * Draws the palm inventory for made-up game states and checks what the draw leaves behind: the hit
 * regions, in the order they were added, and the pixels of the target. The tests fill a GameState,
 * run it through drawPalm on a fresh Overlay, then look regions up by index, id or position, or
 * compare pixels. A hover has to be set on the overlay before the draw. The expected numbers fit a
 * 1440 by 810 panel, with strip cells 65 units apart and the strip centred at x = 720.
 */
#include "overlay/OverlayTestSupport.h"

#include "constructs/Tables.h"
#include "gameplay/GameState.h"
#include "gameplay/Items.h"
#include "overlay/Controls.h"

#include <gtest/gtest.h>

#include <string>

using namespace talq;

namespace {

// The palm points have to be in place before the draw, as the callout spots are put on them: point
// i is at x = 820 + 12 i. Clearing the regions lets the tests count them from 0.
void drawPalm(Overlay& overlay, const GameState& game)
{
    startTestFrame(overlay);
    overlay.hitRegions.clear();
    for (int i = 0; i < 9; ++i)
        overlay.target.palmPoints[static_cast<std::size_t>(i)] = {820.0f + 12.0f * static_cast<float>(i), 470.0f, 0};
    overlay.drawPalmInventory(game);
}

// The regions after the fourteen callout regions.
std::vector<int> stripIds(const Overlay& overlay)
{
    std::vector<int> ids = regionIds(overlay);
    // The min keeps the erase inside the list when fewer than fourteen regions were drawn; the
    // result is then empty.
    ids.erase(ids.begin(), ids.begin() + std::min<std::ptrdiff_t>(14, static_cast<std::ptrdiff_t>(ids.size())));
    return ids;
}

// Offer names for a test, put back afterwards.
struct OfferNames {
    // Members are initialised before the constructor's body runs, so this copy still has the old
    // names. The body and the destructor write entry 1 of the shared table, which has to be
    // BigMarket's entry, or the restore would overwrite another definition.
    ConstructDefinition saved = definitionOf(World::BigMarket);
    OfferNames(std::initializer_list<std::pair<int, const char*>> names)
    {
        for (const auto& [kind, name] : names)
            definitionTable()[1].offers[static_cast<std::size_t>(kind)].name = name;
    }
    ~OfferNames() { definitionTable()[1] = saved; }
};

} // namespace

TEST(PalmInventory, CalloutsComeFirstInSlotOrder)
{
    GameState game;
    Overlay overlay;
    drawPalm(overlay, game);
    // Ends the test on a short list, since the indices below run up to 13.
    ASSERT_GE(overlay.hitRegions.size(), 14u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(overlay.hitRegions[static_cast<std::size_t>(2 * i)].id, moduleSlotControl(i));
        EXPECT_EQ(overlay.hitRegions[static_cast<std::size_t>(2 * i + 1)].id, moduleSlotControl(i));
    }
    // Head on the left, Left arm on the right; the spot is a 36-unit square on the palm point.
    const HitRegion& head = overlay.hitRegions[0];
    EXPECT_FLOAT_EQ(head.x, 261.0f);
    EXPECT_NEAR(head.y, 158.68f, 0.01f);
    EXPECT_FLOAT_EQ(head.width, 196.0f);
    EXPECT_FLOAT_EQ(head.height, 52.0f);
    // Region 4 is the callout of slot 2. It mirrors the head's callout about the middle of the
    // panel: 1440 - 261 - 196 = 983.
    EXPECT_FLOAT_EQ(overlay.hitRegions[4].x, 983.0f);
    const HitRegion& spot = overlay.hitRegions[1];
    // Slot 0 takes palm point 2, at 820 + 2 * 12 = 844, and the square starts half its width to
    // the left, at 826.
    EXPECT_FLOAT_EQ(spot.x, 820.0f + 24.0f - 18.0f);
    EXPECT_FLOAT_EQ(spot.width, 36.0f);
}

TEST(PalmInventory, StripHoldsToolsModulesAndWeapons)
{
    struct Case {
        const char* what;
        // Bit i of owned and fitted stands for module i. A module gets a strip cell when it is
        // owned but not fitted: owned 0b1010001 with fitted 0b0000001 leaves cells 4 and 6.
        std::uint32_t tools, owned, fitted, weapons;
        bool sort;
        std::vector<int> ids;
        // With either tool the strip is nine cells wide (585), with none eight (520), and it stays
        // centred: 720 - 292.5 = 427.5 and 720 - 260 = 460. In the last case seven modules fill
        // the item cells, so the weapon gets none.
        float stripX, stripWidth;
    } cases[] = {
        {"tools only",
         starterAxeBit | starterPickaxeBit,
         0,
         0,
         0,
         false,
         {cellStripControl, axeControl, pickaxeControl},
         427.5f,
         585.0f},
        {"no tools", 0, 0, 0, 0, false, {cellStripControl}, 460.0f, 520.0f},
        {"pickaxe only", starterPickaxeBit, 0, 0, 0, false, {cellStripControl, pickaxeControl}, 427.5f, 585.0f},
        {"stowed modules, then weapons",
         0,
         0b1010001,
         0b0000001,
         weaponBit(17) | weaponBit(24),
         false,
         {cellStripControl, palmCellControl(4), palmCellControl(6), itemControl(17), itemControl(24)},
         460.0f,
         520.0f},
        {"sorter fitted: toggle",
         0,
         0b0001000,
         0b0001000,
         0,
         false,
         {cellStripControl, sortToggleControl},
         460.0f,
         520.0f},
        {"more entries than cells",
         starterAxeBit,
         0b1111111,
         0,
         weaponBit(16),
         false,
         {cellStripControl, axeControl, palmCellControl(0), palmCellControl(1), palmCellControl(2), palmCellControl(3),
          palmCellControl(4), palmCellControl(5), palmCellControl(6)},
         427.5f,
         585.0f},
    };
    for (const Case& c : cases) {
        GameState game;
        // Set even when 0, because a default wallet already holds the axe.
        game.wallet.starterTools = c.tools;
        game.wallet.ownedModules = c.owned;
        game.wallet.fittedModules = c.fitted;
        game.wallet.weapons = c.weapons;
        game.wallet.sortPalm = c.sort;
        Overlay overlay;
        drawPalm(overlay, game);
        EXPECT_EQ(stripIds(overlay), c.ids) << c.what;
        const HitRegion* strip = findRegion(overlay, cellStripControl);
        // A missing strip ends the whole test before the pointer is used.
        ASSERT_NE(strip, nullptr);
        EXPECT_FLOAT_EQ(strip->x, c.stripX) << c.what;
        EXPECT_FLOAT_EQ(strip->width, c.stripWidth) << c.what;
        EXPECT_FLOAT_EQ(strip->height, 65.0f) << c.what;
    }
}

TEST(PalmInventory, SortingByNameNeedsTheFittedSorter)
{
    // Capitals come before small letters in byte order, so the first name sorts ahead of the
    // second; an order that ignored case would swap the two weapons.
    OfferNames names{{16, "Zap"}, {17, "arc"}};
    struct Case {
        const char* what;
        // A sorter that is owned but not fitted is itself a stowed module, so the last case
        // expects a cell for it, and the unsorted order despite the flag.
        std::uint32_t fitted;
        bool sort;
        std::vector<int> cells;
    } cases[] = {
        {"unsorted",
         1u << itemSorter,
         false,
         {palmCellControl(surveyVisor), palmCellControl(strideDrive), itemControl(16), itemControl(17)}},
        // Byte order: "Stride drive" < "Survey visor" < "Zap" < "arc".
        {"sorted",
         1u << itemSorter,
         true,
         {palmCellControl(strideDrive), palmCellControl(surveyVisor), itemControl(16), itemControl(17)}},
        {"flag without the sorter",
         0,
         true,
         {palmCellControl(surveyVisor), palmCellControl(itemSorter), palmCellControl(strideDrive), itemControl(16),
          itemControl(17)}},
    };
    for (const Case& c : cases) {
        GameState game;
        game.wallet.starterTools = 0;
        game.wallet.ownedModules = (1u << surveyVisor) | (1u << itemSorter) | (1u << strideDrive);
        game.wallet.fittedModules = c.fitted;
        game.wallet.weapons = weaponBit(16) | weaponBit(17);
        game.wallet.sortPalm = c.sort;
        Overlay overlay;
        drawPalm(overlay, game);
        std::vector<int> cells;
        for (int id : stripIds(overlay))
            if (id >= palmCellBase && id != cellStripControl && id != sortToggleControl)
                cells.push_back(id);
        EXPECT_EQ(cells, c.cells) << c.what;
    }
}

TEST(PalmInventory, CellsWinOverTheStrip)
{
    GameState game;
    game.wallet.ownedModules = 1u << shieldCoil;
    Overlay overlay;
    drawPalm(overlay, game);
    // With the tools the first item cell sits at G + 2.5 E.
    const float c = 0.843f * 810.0f;
    // The strip's region is added before the cells and spans them, so the hit test can't simply
    // take the first region that holds the point. Here 427.5 + 162.5 = 590, the centre of the
    // first item cell.
    EXPECT_EQ(overlay.hitTest(427.5f + 2.5f * 65.0f, c), palmCellControl(shieldCoil));
    EXPECT_EQ(overlay.hitTest(427.5f + 3.0f * 65.0f, c), cellStripControl); // the gap between two cells
    EXPECT_EQ(overlay.hitTest(427.5f + 0.5f * 65.0f, c), axeControl);
}

TEST(PalmInventory, LowCellsMarkEveryWeaponOfTheFamily)
{
    auto dot = [](std::int32_t cells) {
        GameState game;
        game.wallet.starterTools = 0;
        // Both weapons draw on cells[1], so one count has to mark both.
        game.wallet.weapons = weaponBit(20) | weaponBit(21);
        game.wallet.cells[1] = cells;
        Overlay overlay;
        drawPalm(overlay, game);
        // Cells at 492.5 and 557.5 without tools; the dot at (+0.3 E, +0.29 E).
        const int y = static_cast<int>(0.843f * 810.0f + 0.29f * 65.0f);
        return std::pair{pixelAt(overlay, static_cast<int>(492.5f + 19.5f), y),
                         pixelAt(overlay, static_cast<int>(557.5f + 19.5f), y)};
    };
    // The values run blue, green, red, alpha: this is 0xFF9968, opaque.
    const Pixel orange{0x68, 0x99, 0xFF, 0xFF};
    EXPECT_EQ(dot(2).first, orange);
    EXPECT_EQ(dot(2).second, orange);
    EXPECT_EQ(dot(0).first, orange);
    EXPECT_NE(dot(3).first, orange);
    EXPECT_NE(dot(3).second, orange);
}

TEST(PalmInventory, DetailsLineOnlyForSomethingDescribed)
{
    auto detailsShown = [](int hover, std::int32_t carried) {
        GameState game;
        game.wallet.ownedModules = 1u << energyPack;
        game.carriedModule = carried;
        Overlay overlay;
        overlay.hoverId = hover;
        drawPalm(overlay, game);
        // 682.83 + 35.1 + 19 = 736.93, cut to row 736. Without a details line the target is still
        // fully transparent there.
        const int y = static_cast<int>(0.843f * 810.0f + 0.54f * 65.0f + 19.0f);
        return pixelAt(overlay, 440, y).a != 0;
    };
    EXPECT_FALSE(detailsShown(-1, -1));
    EXPECT_TRUE(detailsShown(axeControl, -1));
    EXPECT_TRUE(detailsShown(palmCellControl(energyPack), -1));
    EXPECT_TRUE(detailsShown(-1, energyPack));
    // The slot of a module that is not fitted holds nothing.
    EXPECT_FALSE(detailsShown(moduleSlotControl(energyPack), -1));
}

TEST(PalmInventory, Capture)
{
    GameState game;
    game.wallet.ownedModules = 0b1111011;
    // Modules 0, 1 and 3 are fitted, which leaves 4, 5 and 6 in the strip; module 2 is not owned.
    game.wallet.fittedModules = 0b0001011;
    game.wallet.weapons = weaponBit(16) | weaponBit(20) | weaponBit(25);
    game.wallet.cells = {12, 2, 40, 0};
    game.wallet.equipped = 20;
    game.wallet.sortPalm = true;
    game.draggedItem = 4;
    game.cursorPosition = {1100.0f, 600.0f};
    Overlay overlay;
    overlay.hoverId = moduleSlotControl(shellArmour);
    drawPalm(overlay, game);
    overlay.endDraw();
    savePanelCapture(overlay, "palm-inventory");

    // The dragged item is drawn at the cursor and follows it.
    auto frame = [&](Overlay& out, int dragged, std::array<float, 2> cursor, int hover) {
        // A copy, so the shared state stays as it was for the next frame.
        GameState shown = game;
        shown.draggedItem = dragged;
        shown.cursorPosition = cursor;
        out.hoverId = hover;
        drawPalm(out, shown);
        out.endDraw();
    };
    Overlay undragged;
    frame(undragged, -1, {1100.0f, 600.0f}, moduleSlotControl(shellArmour));
    // The box of 80 by 80 is centred on the cursor at (1100, 600).
    EXPECT_GT(differingPixels(overlay, undragged, 1060, 560, 80, 80), 100);
    Overlay moved;
    frame(moved, 4, {1300.0f, 700.0f}, moduleSlotControl(shellArmour));
    EXPECT_GT(differingPixels(overlay, moved, 1060, 560, 80, 80), 100);
    EXPECT_GT(differingPixels(overlay, moved, 1260, 660, 80, 80), 100);
    // The hovered control is marked.
    Overlay unhovered;
    frame(unhovered, 4, {1100.0f, 600.0f}, -1);
    EXPECT_GT(differingPixels(overlay, unhovered, 0, 0, 1440, 810), 20);
    // The hover mark must leave the dragged item's box untouched.
    EXPECT_EQ(differingPixels(overlay, unhovered, 1060, 560, 80, 80), 0);
}
