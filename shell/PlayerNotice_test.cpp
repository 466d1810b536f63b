/*
 * Renders the overlay before, during and after a notice and compares the summed alpha of the band
 * where it appears.
 */
#include "shell/Player.h"

#include "gameplay/Items.h"

#include <gtest/gtest.h>

using namespace talq;

namespace {

long noticeBandCoverage(Player& player)
{
    cairo_surface_t* ui = player.overlay.target.surface.get();
    // Cairo needs pending drawing flushed before the pixels are read directly.
    cairo_surface_flush(ui);
    const unsigned char* data = cairo_image_surface_get_data(ui);
    const int stride = cairo_image_surface_get_stride(ui);
    long sum = 0;
    // 1280 x 720 pixels for 1440 x 810 units: the band under the HUD strip.
    for (int y = 134; y < 160; ++y)
        for (int x = 440; x < 840; ++x)
            sum += data[y * stride + x * 4 + 3];
    return sum;
}

} // namespace

TEST(PlayerNotice, AGameNoticeIsDrawnUntilItsTimerEnds)
{
    Player player;
    player.create(true);
    player.update(0.05f);
    player.render();
    const long quiet = noticeBandCoverage(player);

    showNotice(player.gameState, "Portal recharging", 2.5f);
    player.update(0.05f);
    player.render();
    // The margin equals about 78 fully opaque pixels out of the band's 10400.
    EXPECT_GT(noticeBandCoverage(player), quiet + 20000);

    // Thirty steps of 0.1 s make 3 s, past the notice's 2.5 s.
    for (int i = 0; i < 30; ++i)
        player.update(0.1f);
    player.render();
    EXPECT_EQ(noticeBandCoverage(player), quiet);
}
