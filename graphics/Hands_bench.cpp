// Start-up costs of the first-person hands and the textured body models on the software
// rasteriser: the hand pipeline (shader, both meshes, six textures) and both body models (read,
// skin binding, the twenty faces projected on each visor, two textures).
#include "graphics/Graphics.h"
#include "platform/Window.h"
#include "traveller/TravellerModel.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <future>

namespace talq {
namespace {

template <class Step>
void onContext(benchmark::State& run, Step step)
{
    NativeWindow* context = createHeadlessContext();
    {
        Graphics graphics;
        graphics.initialise(context, 320, 180, false, true, nullptr);
        for (auto _ : run) {
            step(graphics);
            glFinish();
        }
        makeCurrent(context);
        graphics.release();
    }
    destroyWindow(context);
}

void CreateHands(benchmark::State& run)
{
    onContext(run, [](Graphics& graphics) { graphics.createHands(); });
}
BENCHMARK(CreateHands)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void LoadTravellerModels(benchmark::State& run)
{
    onContext(run, [](Graphics& graphics) { loadTravellerModels(graphics); });
}
BENCHMARK(LoadTravellerModels)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// As the renderer starts: the bodies prepared on a worker while the hands are made.
void HandsAndModelsTogether(benchmark::State& run)
{
    onContext(run, [](Graphics& graphics) {
        auto bodies = std::async(std::launch::async, prepareTravellerModels, false);
        graphics.createHands();
        installTravellerModels(graphics, bodies.get());
    });
}
BENCHMARK(HandsAndModelsTogether)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One textured figure per frame: every model vertex skinned and the triangles appended.
void SkinOneTravellerFigure(benchmark::State& run)
{
    NativeWindow* context = createHeadlessContext();
    {
        Graphics graphics;
        graphics.initialise(context, 320, 180, false, true, nullptr);
        loadTravellerModels(graphics);
        const TravellerModel& model = travellerModels[0];
        Skeleton skeleton;
        skeleton.bindJoints = model.bindJoints;
        skeleton.joints = model.bindJoints;
        Appearance look = decodeAppearance(defaultAppearance);
        VertexList out;
        for (auto _ : run) {
            out.clear();
            skinTravellerModel(model, out, skeleton, look, 2);
            benchmark::DoNotOptimize(out.data());
        }
        run.counters["vertices"] = static_cast<double>(out.size());
        makeCurrent(context);
        graphics.release();
    }
    destroyWindow(context);
}
BENCHMARK(SkinOneTravellerFigure)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
} // namespace talq
