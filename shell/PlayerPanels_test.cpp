#include "shell/Player.h"

#include "gameplay/Items.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace talq;

namespace {

struct PlayerPanels : ::testing::Test {
    Player player;
    void SetUp() override
    {
        player.create(true);
        player.active = 1;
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
        const HitRegion* region = nullptr;
        for (const HitRegion& r : player.overlay.hitRegions)
            if (r.id == id)
                region = &r;
        ASSERT_NE(region, nullptr) << id;
        const float toClient = static_cast<float>(player.graphics.clientWidth) / player.graphics.uiWidth;
        const LPARAM at = makeLParam(static_cast<int>((region->x + region->width / 2) * toClient),
                                     static_cast<int>((region->y + region->height / 2) * toClient));
        player.handleMessage(WM_MOUSEMOVE, 0, at);
        EXPECT_EQ(player.overlay.hoverId, id);
        player.handleMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        player.handleMessage(WM_LBUTTONUP, 0, at);
    }
    void capture(const std::string& name)
    {
        if (const char* dir = std::getenv("TALQ_PANEL_CAPTURES"))
            player.graphics.captureFrame(std::string(dir) + "/player-" + name + ".png");
    }
};

} // namespace

TEST_F(PlayerPanels, TabTapThenAWorldCardSummonsItsPortal)
{
    player.handleMessage(WM_KEYDOWN, VK_TAB, 0);
    player.update(0.05f);
    player.handleMessage(WM_KEYUP, VK_TAB, 0);
    ASSERT_EQ(player.overlay.uiMode, uiModeDestinations);
    frames(12);
    capture("destinations");
    clickControl(20 + static_cast<int>(World::Timberfall));
    EXPECT_EQ(player.overlay.uiMode, uiModePlay);
    EXPECT_TRUE(player.gameState.summoning);
    EXPECT_EQ(player.gameState.portal.destination, World::Timberfall);
}

TEST_F(PlayerPanels, HandsPanelEquipsTheClickedEntry)
{
    player.handleMessage(WM_RBUTTONDOWN, MK_RBUTTON, makeLParam(10, 10));
    player.handleMessage(WM_RBUTTONUP, 0, makeLParam(10, 10));
    ASSERT_EQ(player.overlay.uiMode, uiModeHands);
    frames(6);
    capture("hands");
    clickControl(31);
    EXPECT_EQ(player.overlay.uiMode, uiModePlay);
    EXPECT_EQ(player.gameState.wallet.equipped, axeItem);
}

TEST_F(PlayerPanels, PalmInventoryShowsItsStrip)
{
    player.handleMessage(WM_KEYDOWN, VK_TAB, 0);
    frames(9); // a long hold
    ASSERT_EQ(player.overlay.uiMode, uiModePalm);
    frames(2);
    capture("palm");
    bool strip = false;
    for (const HitRegion& r : player.overlay.hitRegions)
        strip = strip || r.id == 60;
    EXPECT_TRUE(strip);
    clickControl(31); // the axe cell equips the axe too
    EXPECT_EQ(player.gameState.wallet.equipped, axeItem);
}
