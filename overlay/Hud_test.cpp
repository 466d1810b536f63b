/*
 * Checks the counter text, the dimmed digit count and the meter maxima as plain function results,
 * and checks the drawing code by rendering into an overlay that startTestFrame has prepared. The
 * drawing cases compare snapshots or single pixels with one another or with zero alpha, so they
 * pin relations between pictures and not exact artwork.
 */
#include "overlay/Hud.h"
#include "overlay/OverlayTestSupport.h"

#include "gameplay/GameState.h"
#include "gameplay/Items.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace talq;

TEST(Hud, VoxTextIsThirteenClampedDigits)
{
    struct Case {
        std::int64_t vox;
        const char* text;
        // Zero and 7 both give 12 because the last digit stays lit; 1234 gives 13 - 4 = 9.
        int dimmed;
    } cases[] = {
        {0, "0000000000000", 12},
        {1234, "0000000001234", 9},
        {-5, "0000000000000", 12},
        {10000000000000, "9999999999999", 0},
        {9999999999999, "9999999999999", 0},
        {7, "0000000000007", 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(voxText(c.vox), c.text) << c.vox;
        EXPECT_EQ(dimmedVoxDigits(c.vox), c.dimmed) << c.vox;
    }
}

TEST(Hud, MeterMaximaFollowFittedModules)
{
    GameState game;
    EXPECT_FLOAT_EQ(meterMaximum(game, 0), 100.0f);
    EXPECT_FLOAT_EQ(meterMaximum(game, 1), 100.0f);
    EXPECT_FLOAT_EQ(meterMaximum(game, 2), 100.0f);
    // Owned and fitted get the same bits, so this case does not show which of the two masks
    // decides the maximum.
    game.wallet.ownedModules = game.wallet.fittedModules =
        (1u << shellArmour) | (1u << shieldCoil) | (1u << energyPack);
    EXPECT_FLOAT_EQ(meterMaximum(game, 0), 125.0f);
    EXPECT_FLOAT_EQ(meterMaximum(game, 1), 125.0f);
    EXPECT_FLOAT_EQ(meterMaximum(game, 2), 140.0f);
}

TEST(Hud, MeterFillIsClampedToTheTrack)
{
    auto draw = [](float fraction) {
        Overlay overlay;
        startTestFrame(overlay);
        overlay.drawMeter(100, 100, 0, fraction);
        return snapshot(overlay);
    };
    EXPECT_EQ(draw(2.0f), draw(1.0f));
    EXPECT_EQ(draw(-1.0f), draw(0.0f));
    // These two checks prove that the snapshot reacts to the fraction, so the equalities above
    // cannot be met by identical blank frames.
    EXPECT_NE(draw(0.5f), draw(0.0f));
    EXPECT_NE(draw(0.5f), draw(1.0f));
}

TEST(Hud, EmblemAtRestDiffersFromItsReaction)
{
    auto draw = [](float time) {
        Overlay overlay;
        startTestFrame(overlay);
        overlay.drawVoxEmblem(100, 100, 40, time);
        return snapshot(overlay);
    };
    EXPECT_EQ(draw(0.0f), draw(0.0f));
    EXPECT_NE(draw(0.0f), draw(0.5f)); // mid-reaction the eyes close and the mouth opens
}

TEST(Hud, DrawsForEveryWorld)
{
    // With the variable unset getenv gives null and no PNG files are written; the checks run
    // either way.
    const char* captureDir = std::getenv("TALQ_HUD_CAPTURES");
    for (int w = 0; w < 7; ++w) {
        GameState game;
        game.world = static_cast<World>(w);
        game.wallet.vox = 1234;
        game.health = 70;
        game.shield = 40.0f;
        game.energy = 90.0f;
        Overlay overlay;
        startTestFrame(overlay);
        overlay.drawHudPanel(game);
        EXPECT_NO_THROW(overlay.endDraw()) << w;
        // The strip's shade reaches the top centre, never the bottom corners.
        EXPECT_NE(pixelAt(overlay, 720, 5).a, 0) << w;
        EXPECT_EQ(pixelAt(overlay, 5, 800).a, 0) << w;
        if (captureDir)
            cairo_surface_write_to_png(overlay.target.surface.get(),
                                       (std::string(captureDir) + "/hud-" + std::to_string(w) + ".png").c_str());
    }
}
