#include "overlay/OverlayTestSupport.h"

#include "gameplay/GameState.h"
#include "gameplay/Items.h"
#include "overlay/Controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace talq;

namespace {

void drawHands(Overlay& overlay, const GameState& game)
{
    startTestFrame(overlay);
    overlay.hitRegions.clear();
    overlay.target.palmPoints[1] = {760.0f, 790.0f, 0};
    overlay.drawQuickSelect(game);
}

struct Centre {
    int id = 0;
    float x = 0.0f;
};

// Region ids with the centre x of each badge (regions are 0.96 cell widths wide, centred).
std::vector<Centre> badgeCentres(const Overlay& overlay)
{
    std::vector<Centre> centres;
    for (const HitRegion& region : overlay.hitRegions)
        centres.push_back({region.id, region.x + region.width / 2});
    return centres;
}

// Pixels of the low-cells orange 0xFF9968 over the dark plate: told from the family colours by
// their channel ratios, which a blend toward near-black keeps.
int orangePixels(Overlay& overlay, OverlayRect box)
{
    int n = 0;
    for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.height); ++y)
        for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.width); ++x) {
            const Pixel p = pixelAt(overlay, x, y);
            const float r = p.r;
            n += r > 150 && p.g > 0.52f * r && p.g < 0.66f * r && p.b > 0.34f * r && p.b < 0.5f * r;
        }
    return n;
}

} // namespace

TEST(QuickSelect, EntriesLayOutInOneOrTwoRows)
{
    struct Case {
        const char* what;
        std::uint32_t tools, weapons;
        std::vector<int> ids;
        std::vector<float> xs;
    } cases[] = {
        {"empty hand only", 0, 0, {emptyHandControl}, {720.0f}},
        {"hand and tools",
         starterAxeBit | starterPickaxeBit,
         0,
         {emptyHandControl, axeControl, pickaxeControl},
         {404.1f, 720.0f, 1035.9f}},
        // Each starter tool on its own bit: the axe on bit 0, the pickaxe on bit 11.
        {"axe alone", 1u << 0, 0, {emptyHandControl, axeControl}, {562.05f, 877.95f}},
        {"pickaxe alone", 1u << 11, 0, {emptyHandControl, pickaxeControl}, {562.05f, 877.95f}},
        // Five: three over two, each row centred; cell width 0.31 H.
        {"three over two",
         starterAxeBit | starterPickaxeBit,
         weaponBit(16) | weaponBit(29),
         {emptyHandControl, axeControl, pickaxeControl, itemControl(16), itemControl(29)},
         {468.9f, 720.0f, 971.1f, 594.45f, 845.55f}},
    };
    for (const Case& c : cases) {
        GameState game;
        game.panelClock = 1.0f;
        game.wallet.starterTools = c.tools;
        game.wallet.weapons = c.weapons;
        Overlay overlay;
        drawHands(overlay, game);
        const std::vector<Centre> centres = badgeCentres(overlay);
        ASSERT_EQ(centres.size(), c.ids.size()) << c.what;
        for (std::size_t i = 0; i < centres.size(); ++i) {
            EXPECT_EQ(centres[i].id, c.ids[i]) << c.what;
            EXPECT_NEAR(centres[i].x, c.xs[i], 0.01f) << c.what;
        }
    }
}

TEST(QuickSelect, BadgesSlideUpAsThePanelOpens)
{
    GameState game;
    game.wallet.starterTools = 0;
    game.wallet.weapons = weaponBit(16) | weaponBit(17) | weaponBit(20) | weaponBit(21);
    auto regionsAt = [&](float t) {
        game.panelClock = t;
        Overlay overlay;
        drawHands(overlay, game);
        return overlay.hitRegions;
    };
    const std::vector<HitRegion> start = regionsAt(0.0f);
    const std::vector<HitRegion> open = regionsAt(0.24f);
    ASSERT_EQ(start.size(), 5u);
    ASSERT_EQ(open.size(), 5u);
    for (std::size_t i = 0; i < start.size(); ++i) {
        EXPECT_NEAR(start[i].y - open[i].y, 90.0f, 0.001f); // m = 1 at 810 units high
        EXPECT_FLOAT_EQ(start[i].x, open[i].x);
    }
    // Two rows 0.342 H apart around the middle.
    EXPECT_NEAR(open[3].y - open[0].y, 0.342f * 810.0f, 0.01f);
    EXPECT_EQ(regionsAt(0.5f).front().y, open.front().y);
}

TEST(QuickSelect, LowCellCountsShowInOrange)
{
    auto orange = [](std::int32_t cells) {
        GameState game;
        game.panelClock = 1.0f;
        game.wallet.starterTools = 0;
        game.wallet.weapons = weaponBit(24);
        game.wallet.cells[2] = cells;
        Overlay overlay;
        drawHands(overlay, game);
        const HitRegion& badge = overlay.hitRegions.back();
        savePanelCapture(overlay, "quick-select-" + std::to_string(cells));
        // The detail line sits at the bottom of the badge's region.
        return orangePixels(overlay, {badge.x, badge.y + badge.height - 40.0f, badge.width, 40.0f});
    };
    EXPECT_GT(orange(0), 20);
    EXPECT_GT(orange(1), 20);
    EXPECT_EQ(orange(3), 0); // the family colour 0xFFAD44 instead
}

TEST(QuickSelect, Capture)
{
    GameState game;
    game.panelClock = 1.0f;
    game.wallet.weapons = weaponBit(16) | weaponBit(21) | weaponBit(25) | weaponBit(29);
    game.wallet.cells = {1, 7, 0, 30};
    game.wallet.equipped = 21;
    Overlay overlay;
    overlay.hoverId = axeControl;
    drawHands(overlay, game);
    overlay.endDraw();
    savePanelCapture(overlay, "quick-select");

    // The hovered cell and the equipped weapon are marked.
    auto frame = [&](Overlay& out, int hover, std::int32_t equipped) {
        GameState shown = game;
        shown.wallet.equipped = equipped;
        out.hoverId = hover;
        drawHands(out, shown);
        out.endDraw();
    };
    Overlay unhovered;
    frame(unhovered, -1, 21);
    EXPECT_GT(differingPixels(overlay, unhovered, 0, 0, 1440, 810), 20);
    Overlay otherEquipped;
    frame(otherEquipped, axeControl, 16);
    EXPECT_GT(differingPixels(overlay, otherEquipped, 0, 0, 1440, 810), 20);
}
