// Cost of one overlay frame at 1280 x 720: the loading screen, the dissolve (the heaviest frame),
// and a panel-like mix of text, layout plans and icons.
#include "constructs/LayoutPlan.h"
#include "overlay/Controls.h"
#include "overlay/Icons.h"
#include "overlay/LoadingScreen.h"

#include <benchmark/benchmark.h>

using namespace talq;

namespace {

// Draws without calling beginDraw first, unlike the two benchmarks below, so each measured pass is
// drawLoadingScreen plus endDraw.
void BM_LoadingScreen(benchmark::State& state)
{
    Overlay overlay;
    overlay.resize(1280, 720);
    float clock = 0.0f;
    for (auto _ : state) {
        overlay.drawLoadingScreen(0.6f, clock, 1.0f, 0.4f, "Connection lost. Reconnecting...");
        overlay.endDraw();
        // Moves the clock on by a sixtieth per pass, so successive frames are drawn with different
        // clock values.
        clock += 1.0f / 60.0f;
    }
}
BENCHMARK(BM_LoadingScreen)->Unit(benchmark::kMillisecond);

// Holds the dissolve at 0.55 in each pass, so the passes time the same picture again and again.
void BM_ScreenDissolve(benchmark::State& state)
{
    Overlay overlay;
    overlay.resize(1280, 720);
    for (auto _ : state) {
        overlay.beginDraw();
        drawScreenDissolve(overlay, 0.55f);
        overlay.endDraw();
    }
}
BENCHMARK(BM_ScreenDissolve)->Unit(benchmark::kMillisecond);

void BM_TextPlansAndIcons(benchmark::State& state)
{
    Overlay overlay;
    overlay.resize(1280, 720);
    const float cx = overlay.target.uiWidth / 2.0f;
    for (auto _ : state) {
        overlay.beginDraw();
        // The loop below appends nine regions per frame; clearing here leaves hitTest with just
        // this frame's nine to search.
        overlay.hitRegions.clear();
        overlay.drawSpacedText("The Schematic", {cx - 190, 15, 380, 31}, 16.6f, 0xFFE6A9, 1, 0.3f, 1);
        overlay.drawLine(cx - 232, 30, cx - 150, 30, 0xE6BD72, 1, 0.54f);
        const float offsets[4] = {0, 43, 98, 172};
        for (int i = 0; i < 4; ++i)
            drawLayoutPlan(overlay, cachedLayoutPlan(0, i, 1), cx - 220 + offsets[i] * 1.02f, 70, i < 2 ? 22 : 21,
                           1.02f * 0.887f, 0x081526, 0xFFEDC7);
        for (int k = 0; k < 9; ++k) {
            drawItemIcon(overlay, 16 + k, 300 + 80 * k, 600, 20, 0x65E5F4);
            overlay.hitRegions.push_back({280.0f + 80 * k, 580, 40, 40, itemControl(16 + k)});
        }
        overlay.drawText("Pulse pistol    \xC2\xB7    Equipped    \xC2\xB7    12 cells", {0, 650, 1440, 39}, 16,
                         0xF1F6F5, 500, 1, 1, false);
        // The point lies in the first icon's region (x 280 to 320, y 580 to 620). hitTest searches
        // from the last region back, so it passes the other eight first. DoNotOptimize keeps the
        // unused result from being optimised away.
        benchmark::DoNotOptimize(overlay.hitTest(300, 600));
        overlay.endDraw();
    }
}
BENCHMARK(BM_TextPlansAndIcons)->Unit(benchmark::kMillisecond);

} // namespace
