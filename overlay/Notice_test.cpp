/*
 * Checks when the notice appears, where it sits, how it fades and that its text matters. Most
 * checks go through drawnNotice, which draws the HUD strip and one notice on a fresh overlay and
 * sums the alpha in the band below the strip. More opacity or more ink raises that sum, so fades
 * can be compared without exact pixels.
 */
#include "overlay/OverlayTestSupport.h"

#include "gameplay/GameState.h"

#include <gtest/gtest.h>

#include <string>

using namespace talq;

namespace {

// Total coverage of the band under the HUD strip where notices are drawn, at one pixel per unit.
long noticeBandCoverage(Overlay& overlay)
{
    long sum = 0;
    for (int y = 148; y < 182; ++y)
        for (int x = 420; x < 1020; ++x)
            sum += pixelAt(overlay, x, y).a;
    return sum;
}

long drawnNotice(const std::string& text, float timer, std::vector<std::uint8_t>* pixels = nullptr)
{
    GameState game;
    game.notice = text;
    game.noticeTimer = timer;
    Overlay overlay;
    startTestFrame(overlay);
    overlay.drawHudPanel(game);
    overlay.drawNotice(game);
    overlay.endDraw();
    // Captures only a notice that is well clear of its fade.
    if (timer >= 2.0f)
        savePanelCapture(overlay, "notice");
    if (pixels)
        *pixels = snapshot(overlay);
    return noticeBandCoverage(overlay);
}

} // namespace

TEST(Notice, ShowsUnderTheHudWhileItsTimerRuns)
{
    // The HUD is drawn here too, so a sum of 0 also shows that the strip stays out of the band.
    EXPECT_EQ(drawnNotice("Not enough VOX", 0.0f), 0);
    EXPECT_EQ(drawnNotice("", 2.5f), 0);
    EXPECT_GT(drawnNotice("Not enough VOX", 2.5f), 50000);
    // Centred: the backing spreads evenly either side of the centre line.
    GameState game;
    game.notice = "Portal recharging";
    game.noticeTimer = 2.5f;
    Overlay overlay;
    startTestFrame(overlay);
    overlay.drawNotice(game);
    overlay.endDraw();
    int left = 720;
    int right = 720;
    // Walks outwards to the first transparent pixel, so the backing must be unbroken along row 164
    // and end before the frame does.
    while (pixelAt(overlay, left - 1, 164).a != 0)
        --left;
    while (pixelAt(overlay, right + 1, 164).a != 0)
        ++right;
    // A span even about x = 720 covers pixels 720 - w to 719 + w, so the two walks differ by one.
    EXPECT_NEAR(720 - left, right - 720, 1);
    EXPECT_GT(right - left, 150);
}

TEST(Notice, FadesOverItsLastHalfSecond)
{
    const long full = drawnNotice("Palm full - fit a module", 2.5f);
    // The fade starts below 0.5 s, so exactly 0.5 still draws at full strength.
    EXPECT_EQ(drawnNotice("Palm full - fit a module", 0.5f), full);
    const long fading = drawnNotice("Palm full - fit a module", 0.25f);
    EXPECT_LT(fading, full * 3 / 4);
    EXPECT_GT(fading, full / 4);
    EXPECT_LT(drawnNotice("Palm full - fit a module", 0.05f), fading);
}

TEST(Notice, DrawsItsOwnText)
{
    std::vector<std::uint8_t> a;
    std::vector<std::uint8_t> b;
    drawnNotice("Not enough VOX", 2.5f, &a);
    drawnNotice("Portal recharging", 2.5f, &b);
    EXPECT_NE(a, b);
}
