/*
 * Drives a test-mode client with window messages and 50 ms updates, then judges the panels by the
 * game state they change and the overlay pixels they draw. The fixture finds a control by its hit
 * region, turns the middle of that region into client pixels and sends mouse messages there, so
 * every lookup follows a render of the panel. Tests that run several rows on one Player put the
 * state they depend on back at the start or end of each row.
 */
#include "shell/Player.h"

#include "constructs/Tables.h"
#include "gameplay/Items.h"
#include "gameplay/Portals.h"
#include "overlay/Controls.h"
#include "overlay/OverlayTestSupport.h"
#include "overlay/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace talq;

namespace {

// GoogleTest builds a new fixture, and so a new Player, for each test. Within one test the Player
// is shared by all rows.
struct PlayerPanels : ::testing::Test {
    Player player;
    void SetUp() override
    {
        player.create(true);
        // Set by hand after create, as the tests send no activation message that could do it.
        player.active = 1;
    }
    void updates(int n)
    {
        // Advances time without drawing: 25 steps are 1.25 s, and the overlay keeps the pixels of
        // the last render.
        for (int i = 0; i < n; ++i)
            player.update(0.05f);
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            player.update(0.05f);
            player.render();
        }
    }
    // Moves to the middle of the control's region and clicks it, in client pixels.
    void clickControl(int id)
    {
        // A failed assertion leaves only this helper. The test goes on without the click.
        ASSERT_NE(regionOf(id), nullptr) << id;
        const LPARAM at = centreOf(id);
        // The move comes before the press so that the control is already hovered when the button
        // goes down.
        player.handleMessage(WM_MOUSEMOVE, 0, at);
        EXPECT_EQ(player.overlay.hoverId, id);
        player.handleMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        player.handleMessage(WM_LBUTTONUP, 0, at);
    }
    // The first region of the control: a module slot's label area rather than its palm spot,
    // which the other spots on the hand may cover.
    const HitRegion* regionOf(int id) const
    {
        // Several regions may share an id; the first in list order wins, and null means the
        // control is not on screen.
        for (const HitRegion& r : player.overlay.hitRegions)
            if (r.id == id)
                return &r;
        return nullptr;
    }
    // The middle of the control's region in client pixels.
    LPARAM centreOf(int id) const
    {
        const HitRegion* region = regionOf(id);
        EXPECT_NE(region, nullptr) << id;
        // A missing control is reported above and answered with the corner point, so the caller
        // carries on without reading through null.
        if (region == nullptr)
            return makeLParam(0, 0);
        // Regions are in overlay units, mouse messages in client pixels. At 1280 pixels for 1440
        // units, a region at x 700 with width 40 has its middle at 720, which becomes pixel 640.
        const float toClient = static_cast<float>(player.graphics.clientWidth) / player.graphics.uiWidth;
        return makeLParam(static_cast<int>((region->x + region->width / 2) * toClient),
                          static_cast<int>((region->y + region->height / 2) * toClient));
    }
    void hover(int id)
    {
        player.handleMessage(WM_MOUSEMOVE, 0, centreOf(id));
        EXPECT_EQ(player.overlay.hoverId, id);
    }
    // Presses on one control, moves to another and lets go there.
    void drag(int from, int to)
    {
        // Both ends are worked out before the press, so nothing the drag changes can move the drop
        // point.
        const LPARAM start = centreOf(from);
        const LPARAM end = centreOf(to);
        player.handleMessage(WM_MOUSEMOVE, 0, start);
        player.handleMessage(WM_LBUTTONDOWN, MK_LBUTTON, start);
        player.handleMessage(WM_MOUSEMOVE, MK_LBUTTON, end);
        player.handleMessage(WM_LBUTTONUP, 0, end);
    }
    void openPanel(UiMode mode)
    {
        // Hands opens on a right click. The other two share the Tab key and differ only in how
        // long it is held: one step (0.05 s) gives Destinations, nine steps (0.45 s) give Palm.
        if (mode == UiMode::Hands) {
            player.handleMessage(WM_RBUTTONDOWN, MK_RBUTTON, makeLParam(10, 10));
            player.handleMessage(WM_RBUTTONUP, 0, makeLParam(10, 10));
        } else {
            player.handleMessage(WM_KEYDOWN, VK_TAB, 0);
            for (int i = 0; i < (mode == UiMode::Palm ? 9 : 1); ++i)
                player.update(0.05f);
            player.handleMessage(WM_KEYUP, VK_TAB, 0);
        }
        ASSERT_EQ(player.overlay.uiMode, mode);
        // Another 0.6 s passes before the render, so callers work on a panel that has had time to
        // open.
        for (int i = 0; i < 12; ++i)
            player.update(0.05f);
        player.render();
    }
    // Covered overlay pixels in the band of the palm's details line (capacity 8 with tools: cell
    // pitch 65 units, strip centre 0.843 H).
    int detailsCoverage()
    {
        player.render();
        cairo_surface_t* ui = player.overlay.target.surface.get();
        // Cairo requires a flush before the surface's bytes are read directly.
        cairo_surface_flush(ui);
        const unsigned char* data = cairo_image_surface_get_data(ui);
        const int stride = cairo_image_surface_get_stride(ui);
        const float toClient = static_cast<float>(player.graphics.clientWidth) / player.graphics.uiWidth;
        // With 1440 x 810 units the band starts at 682.83 + 35.1 + 6 = 723.93 and is 26 high,
        // which is client rows 643 to 665. Its 540 units of width are about 480 pixels, so some
        // 11,000 pixels are looked at.
        const float top = 0.843f * player.graphics.uiHeight + 0.54f * 65.0f + 6.0f;
        const float left = player.graphics.uiWidth / 2 - 270.0f;
        int covered = 0;
        for (int y = static_cast<int>(top * toClient); y < static_cast<int>((top + 26.0f) * toClient); ++y)
            for (int x = static_cast<int>(left * toClient); x < static_cast<int>((left + 540.0f) * toClient); ++x)
                covered += data[y * stride + 4 * x + 3] != 0;
        return covered;
    }
    void capture(const std::string& name)
    {
        // Writes a picture only when the variable names a directory; otherwise the call does
        // nothing.
        if (const char* dir = std::getenv("TALQ_PANEL_CAPTURES"))
            player.graphics.captureFrame(std::string(dir) + "/player-" + name + ".png");
    }
    // The dark plate of the portal label in the last frame, in overlay units: the first band of
    // plate pixels above the aiming dot, its edges placed within a pixel by their coverage.
    OverlayRect labelPlate()
    {
        const float toClient = static_cast<float>(player.graphics.clientWidth) / player.graphics.uiWidth;
        const int width = static_cast<int>(player.graphics.clientWidth);
        // Nearly opaque and dark. Bright text on the plate fails this test, but a row still counts
        // if any plate pixel shows beside the letters.
        const auto plate = [&](int x, int y) {
            const Pixel p = pixelAt(player.overlay, x, y);
            return p.a > 150 && p.r < 40 && p.g < 40 && p.b < 70;
        };
        // x1 and bottom are exclusive edges, x0 and top inclusive. The starting values make the
        // first match set both sides, and a negative bottom means no band has been met yet.
        int x0 = width, x1 = -1, top = -1, bottom = -1;
        // Walks upward from 8 units above the middle, row 352 of 720. The two-pixel margin at the
        // sides leaves room for the edge sampling below.
        for (int y = static_cast<int>((player.graphics.uiHeight / 2 - 8) * toClient); y > 2; --y) {
            bool any = false;
            for (int x = 2; x < width - 2; ++x)
                if (plate(x, y)) {
                    any = true;
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x + 1);
                }
            if (any && bottom < 0)
                bottom = y + 1;
            // The band grows upward until the first row without plate pixels, so anything higher
            // up is ignored.
            if (any)
                top = y;
            else if (bottom >= 0)
                break;
        }
        // No band, or one too near the top to sample above it, gives an empty rectangle, which the
        // caller's width check rejects.
        if (bottom < 0 || top < 3)
            return {};
        // Coverage of the pixels around an edge, as a fraction of the plate's own alpha.
        const int row = (top + bottom) / 2;
        // Five pixels in from the left edge: the reference alpha is read here and the upper and
        // lower edges are measured along this column.
        const int column = x0 + 5;
        const float full = pixelAt(player.overlay, column, row).a;
        const auto covered = [&](int x, int y) { return std::min(pixelAt(player.overlay, x, y).a / full, 1.0f); };
        // Each edge starts inside the plate and is moved outward by the coverage of four pixels.
        // If x0 is 100, left starts at 102; full cover at 100 and 101 and half cover at 99 bring
        // it to 99.5.
        float left = static_cast<float>(x0 + 2), right = static_cast<float>(x1 - 3);
        float upper = static_cast<float>(top + 2), lower = static_cast<float>(bottom - 3);
        for (int k = -2; k <= 1; ++k) {
            left -= covered(x0 + k, row);
            right += covered(x1 - 1 + k, row);
            upper -= covered(column, top + k);
            lower += covered(column, bottom - 1 + k);
        }
        return {left / toClient, upper / toClient, (right - left) / toClient, (lower - upper) / toClient};
    }
};

} // namespace

TEST_F(PlayerPanels, TabTapThenAWorldCardSummonsItsPortal)
{
    // One step between press and release makes this a tap of 0.05 s; a longer hold would open Palm
    // instead.
    player.handleMessage(WM_KEYDOWN, VK_TAB, 0);
    player.update(0.05f);
    player.handleMessage(WM_KEYUP, VK_TAB, 0);
    ASSERT_EQ(player.overlay.uiMode, UiMode::Destinations);
    frames(12);
    capture("destinations");
    clickControl(worldCardControl(World::Timberfall));
    EXPECT_EQ(player.overlay.uiMode, UiMode::Play);
    EXPECT_TRUE(player.gameState.summoning);
    EXPECT_EQ(player.gameState.portal.destination, World::Timberfall);
}

TEST_F(PlayerPanels, AnOpenPortalsLabelNamesItsDestinationAndCountsDown)
{
    player.gameState.wallet.vox = 100000;
    struct Case {
        int control;
        std::string title;
        float age;
        std::string countdown;
    };
    // The expected counts fit a 30 s life rounded up to whole seconds: age 12.5 leaves 17.5 and
    // shows 18S, age 29.6 leaves 0.4 and still shows 1S.
    const Case cases[] = {
        {idCardButton, "ID card", 0.2f, "30S"},
        {worldCardControl(World::Timberfall), definitionOf(World::Timberfall).title, 12.5f, "18S"},
        {worldCardControl(World::CrownFoundry), definitionOf(World::CrownFoundry).title, 29.6f, "1S"},
    };
    // The reader picks the best match from these lists, so they hold every title and neighbouring
    // counts too. A wrong label then reads as another entry.
    std::vector<std::string> titles{"ID card"};
    for (int w = 0; w < 7; ++w)
        titles.push_back(definitionOf(static_cast<World>(w)).title);
    std::vector<std::string> counts;
    for (int n = 0; n <= 31; ++n)
        counts.push_back(std::to_string(n) + "S");
    for (const Case& c : cases) {
        player.handleMessage(WM_KEYDOWN, VK_ESCAPE, 0); // closes the last row's portal
        player.handleMessage(WM_KEYUP, VK_ESCAPE, 0);
        // Gives the closed portal 1.25 s before the panel is opened again.
        updates(25);
        openPanel(UiMode::Destinations);
        clickControl(c.control);
        updates(30);
        ASSERT_TRUE(player.gameState.portal.open) << c.title;
        // Set after the portal has opened, with no update before the render, so the label is drawn
        // for exactly this age.
        player.gameState.portal.age = c.age;
        // Four metres back the label sits well clear of the HUD.
        const float yaw = player.gameState.yaw;
        // Forward is (sin yaw, 0, cos yaw), so at yaw 0 this steps back four units along z.
        player.gameState.position -= Vec3{std::sin(yaw), 0.0f, std::cos(yaw)} * 4.0f;
        player.render();
        capture("portal-label-" + c.countdown);
        const OverlayRect plate = labelPlate();
        ASSERT_GT(plate.width, 100.0f) << c.title;
        ASSERT_NEAR(plate.height, 28.0f, 1.5f) << c.title;
        // The two boxes split the plate without touching. On a plate 200 wide the title box spans
        // 11 to 135 and the count box 143 to 189, leaving 11 at the right.
        const OverlayRect titleBox{plate.x + 11, plate.y + 2, plate.width - 76, 24};
        const OverlayRect countBox{plate.x + plate.width - 57, plate.y + 2, 46, 24};
        EXPECT_EQ(shownText(player.overlay, titleBox, titles, 12.3f, palette::brass, 0, 0.22f), c.title);
        EXPECT_EQ(shownText(player.overlay, countBox, counts, 12.0f, palette::text, 2, 0.16f), c.countdown) << c.title;
    }
}

TEST_F(PlayerPanels, HandsPanelEquipsTheClickedEntry)
{
    player.handleMessage(WM_RBUTTONDOWN, MK_RBUTTON, makeLParam(10, 10));
    player.handleMessage(WM_RBUTTONUP, 0, makeLParam(10, 10));
    ASSERT_EQ(player.overlay.uiMode, UiMode::Hands);
    frames(6);
    capture("hands");
    clickControl(axeControl);
    EXPECT_EQ(player.overlay.uiMode, UiMode::Play);
    EXPECT_EQ(player.gameState.wallet.equipped, axeItem);
}

TEST_F(PlayerPanels, PalmInventoryShowsItsStrip)
{
    player.handleMessage(WM_KEYDOWN, VK_TAB, 0);
    frames(9); // a long hold
    // Tab is still down here: Palm opens during the hold and does not wait for the release.
    ASSERT_EQ(player.overlay.uiMode, UiMode::Palm);
    frames(2);
    capture("palm");
    bool strip = false;
    for (const HitRegion& r : player.overlay.hitRegions)
        strip = strip || r.id == cellStripControl;
    EXPECT_TRUE(strip);
    clickControl(axeControl); // the axe cell equips the axe too
    EXPECT_EQ(player.gameState.wallet.equipped, axeItem);
}

TEST_F(PlayerPanels, FirstAndLastWorldCardsAndTheIdCardButton)
{
    struct Case {
        int control;
        bool summons;
        World destination;
        bool home;
    } cases[] = {
        // The current World only closes the panel.
        {worldCardControl(World::Schematic), false, World::Schematic, false},
        {worldCardControl(World::Bounceback), true, World::Bounceback, false},
        {idCardButton, true, World::Schematic, true},
    };
    for (const Case& c : cases) {
        // Cleared in each row so that the summons of the row before cannot hold this one back.
        player.gameState.portalCooldown = 0.0f;
        player.gameState.wallet.vox = 1000;
        openPanel(UiMode::Destinations);
        clickControl(c.control);
        EXPECT_EQ(player.overlay.uiMode, UiMode::Play) << c.control;
        EXPECT_EQ(player.gameState.summoning, c.summons) << c.control;
        if (c.summons) {
            EXPECT_EQ(player.gameState.portal.destination, c.destination) << c.control;
            EXPECT_EQ(player.gameState.portal.leadsHome, c.home) << c.control;
        }
        // Ends the summons, or the next row would begin with one already running.
        cancelPortalSummon(player.gameState);
    }
}

TEST_F(PlayerPanels, FirstAndLastPalmCellsFitIntoFirstAndLastSlots)
{
    // Modules 0 and 6 stowed.
    struct Case {
        std::int32_t module;
        int cell, slot;
    } cases[] = {{surveyVisor, palmCellControl(surveyVisor), moduleSlotControl(surveyVisor)},
                 {shieldCoil, palmCellControl(shieldCoil), moduleSlotControl(shieldCoil)}};
    for (const Case& c : cases) {
        // Module n is bit n of both masks: module 0 gives 1 and module 6 gives 64, against an
        // owned mask of 65.
        const std::uint32_t bit = 1u << c.module;
        player.gameState.wallet.ownedModules = 1u | 1u << 6;
        player.gameState.wallet.fittedModules = 0;
        openPanel(UiMode::Palm);

        drag(c.cell, c.slot);
        EXPECT_EQ(player.gameState.wallet.fittedModules, bit) << c.cell;
        player.render();
        clickControl(c.slot); // a fitted slot clicked without a selection stows its module
        EXPECT_EQ(player.gameState.wallet.fittedModules, 0u) << c.slot;
        player.render();

        // Selected by a click, then fitted by a click on the slot.
        clickControl(c.cell);
        EXPECT_EQ(player.gameState.carriedModule, c.module);
        player.render();
        clickControl(c.slot);
        EXPECT_EQ(player.gameState.wallet.fittedModules, bit) << c.slot;
        // -1 stands for no module carried, since 0 is a real module.
        EXPECT_EQ(player.gameState.carriedModule, -1);
        player.render();

        // A fitted slot dragged onto another slot stays fitted; dragged onto the strip it is stowed.
        const int other = moduleSlotControl(c.module == surveyVisor ? shieldCoil : surveyVisor);
        // Spelled out instead of calling drag(), so that draggedItem can be checked while the
        // button is still down.
        player.handleMessage(WM_MOUSEMOVE, 0, centreOf(c.slot));
        player.handleMessage(WM_LBUTTONDOWN, MK_LBUTTON, centreOf(c.slot));
        player.handleMessage(WM_MOUSEMOVE, MK_LBUTTON, centreOf(other));
        EXPECT_EQ(player.gameState.draggedItem, c.module);
        player.handleMessage(WM_LBUTTONUP, 0, centreOf(other));
        EXPECT_EQ(player.gameState.draggedItem, -1);
        EXPECT_EQ(player.gameState.wallet.fittedModules, bit) << c.slot;
        player.render();
        drag(c.slot, cellStripControl);
        EXPECT_EQ(player.gameState.wallet.fittedModules, 0u) << c.slot;
        // Closes the panel, so the next row opens it from play again.
        player.handleMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        player.handleMessage(WM_KEYUP, VK_ESCAPE, 0);
    }
}

TEST_F(PlayerPanels, HoveringTheFirstAndLastOfEachRangeDescribesIt)
{
    struct Case {
        std::uint32_t owned, fitted;
        std::vector<int> described, silent;
    } cases[] = {
        // Cells of stowed modules and weapons, the tools and a fitted slot; the slot of a
        // stowed module describes nothing.
        {1u | 1u << 5 | 1u << 6,
         1u << 5,
         {palmCellControl(0), palmCellControl(6), itemControl(16), itemControl(29), axeControl, pickaxeControl,
          moduleSlotControl(5)},
         {moduleSlotControl(0), moduleSlotControl(6)}},
        {1u | 1u << 5 | 1u << 6,
         1u | 1u << 6,
         {moduleSlotControl(0), moduleSlotControl(6), palmCellControl(5)},
         {moduleSlotControl(5)}},
    };
    for (const Case& c : cases) {
        Wallet& wallet = player.gameState.wallet;
        wallet.ownedModules = c.owned;
        wallet.fittedModules = c.fitted;
        wallet.weapons = weaponBit(16) | weaponBit(29);
        wallet.cells = {6, 0, 0, 6};
        openPanel(UiMode::Palm);
        player.handleMessage(WM_MOUSEMOVE, 0, makeLParam(640, 40)); // above the callouts
        EXPECT_EQ(player.overlay.hoverId, -1);
        // The count with nothing hovered is the baseline for the described controls.
        const int nothing = detailsCoverage();
        EXPECT_LT(nothing, 50);
        for (int control : c.described) {
            hover(control);
            EXPECT_GT(detailsCoverage(), nothing + 2000) << control;
        }
        // These slots still have a hit region and take the hover; only the details line has to
        // stay empty.
        for (int control : c.silent) {
            hover(control);
            EXPECT_LT(detailsCoverage(), 50) << control;
        }
        player.handleMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        player.handleMessage(WM_KEYUP, VK_ESCAPE, 0);
    }
}

TEST_F(PlayerPanels, FirstAndLastHandsEntriesEquip)
{
    player.gameState.wallet.weapons = weaponBit(16) | weaponBit(29);
    player.gameState.wallet.cells = {6, 0, 0, 6};
    // No item follows itself in this table, so each row after the first is a real change of hand.
    struct Case {
        int control;
        std::int32_t item;
    } cases[] = {{axeControl, axeItem},
                 {itemControl(16), 16},
                 {itemControl(29), 29},
                 {emptyHandControl, emptyHand},
                 {pickaxeControl, pickaxeItem}};
    for (const auto& [control, item] : cases) {
        openPanel(UiMode::Hands);
        GameState& game = player.gameState;
        // Set after the panel has opened, because its updates could run the timers down. No update
        // follows before the checks, so the zeros can only come from the click.
        game.glove.gloveObject = 0;
        game.muzzleTimer = 0.2f;
        game.useRecover = 0.3f;
        clickControl(control);
        EXPECT_EQ(player.overlay.uiMode, UiMode::Play) << control;
        EXPECT_EQ(game.wallet.equipped, item) << control;
        // A change of hand lets go of whatever the glove held and ends the use animation.
        EXPECT_EQ(game.glove.gloveObject, -1) << control;
        EXPECT_EQ(game.muzzleTimer, 0.0f) << control;
        EXPECT_EQ(game.useRecover, 0.0f) << control;
    }
}
