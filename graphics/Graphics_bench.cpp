// Renderer costs on the software rasteriser: a 1280 x 720 frame of a Schematic-sized scene,
// and the time from start to the first finished frame, shader compilation included.
#include "graphics/Graphics.h"
#include "graphics/SampleScene.h"
#include "platform/Window.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>

namespace talq {
namespace {

// Cold starts: no shader binaries from an earlier run.
const bool coldShaderCache = setenv("MESA_SHADER_CACHE_DISABLE", "true", 1) == 0;

// About the size of a built-in World: a landscape and 169 district chunks, 1.1 M vertices.
constexpr std::size_t schematicVertices = 450000;
// Asked for per district: 169 x 4,000 = 676,000 vertices, which with the landscape's 450,000 makes
// 1,126,000.
constexpr std::size_t districtVertices = 4000;

// A 13 x 13 grid 40 m apart, from -220 m to 260 m on both axes, so some districts lie beyond the
// 173 m drawing distance and the frame includes their culling.
std::vector<Vec3> districtPositions()
{
    std::vector<Vec3> positions;
    for (int i = -6; i <= 6; ++i)
        for (int j = -6; j <= 6; ++j)
            positions.push_back({static_cast<float>(i) * 40.0f + 20.0f, 0.0f, static_cast<float>(j) * 40.0f + 20.0f});
    return positions;
}

// Must run before initialise. The district builder makes the position list again for each index,
// so it captures nothing that could be gone when a worker calls it.
void useSampleWorlds(Graphics& graphics)
{
    graphics.worldSource.landscape = [](int w) { return sample::landscape(w, schematicVertices); };
    graphics.worldSource.districts = districtPositions;
    graphics.worldSource.district = [](std::size_t i) {
        return sample::district(districtPositions()[i], districtVertices);
    };
}

// The open portal 7 m ahead makes each frame draw two views: World 0 and, through the portal,
// World 2.
SceneState schematicView()
{
    SceneState state;
    state.world = 0;
    state.camera.eye = {0.0f, 1.62f, 0.0f};
    state.camera.pitch = 0.05f;
    state.totalTime = 20.0f;
    state.portal.open = true;
    state.portal.world = 2;
    state.portal.base = {1.5f, 0.0f, 7.0f};
    state.portal.openFade = 1.0f;
    state.buildDynamicGeometry = [](std::vector<Vertex>& list, int, const ViewCamera&, bool portalView) {
        if (portalView)
            return;
        Vec3 b{1.5f, 0.0f, 7.0f};
        sample::quad(list, b + Vec3{-1.16f, 0, 0}, b + Vec3{-1.16f, 3.24f, 0}, b + Vec3{1.16f, 3.24f, 0},
                     b + Vec3{1.16f, 0, 0}, 0, 9.0f);
        // 20 columns by 20 rows: the integer division k / 20 picks the row, so k = 399 lands at x
        // = 9, z = 39.
        for (int k = 0; k < 400; ++k)
            sample::box(list, {static_cast<float>(k % 20) - 10.0f, 0.0f, 20.0f + static_cast<float>(k / 20)},
                        {0.3f, 0.3f, 0.3f}, 0xFFD070, 24.0f, 24.0f);
    };
    return state;
}

// initialise is called with deviceOnly, which stops before the Worlds, so the looks and the two
// batches the view needs are put in here.
void prepareSchematic(Graphics& graphics)
{
    for (int w = 0; w < 7; ++w)
        graphics.worlds[static_cast<std::size_t>(w)].look = sample::look(w);
    graphics.uploadWorldNow(0, nullptr);
    graphics.uploadWorldNow(2, nullptr);
}

void SchematicFrame1280x720(benchmark::State& run)
{
    NativeWindow* context = createHeadlessContext();
    {
        Graphics graphics;
        useSampleWorlds(graphics);
        graphics.initialise(context, 1280, 720, false, true, nullptr);
        prepareSchematic(graphics);
        SceneState state = schematicView();
        // An untimed frame first: programs and textures made on first use would otherwise count in
        // the first iteration.
        graphics.drawWorld(state, true);
        glFinish();
        for (auto _ : run) {
            state.totalTime += 1.0f / 60.0f;
            graphics.drawWorld(state, true);
            // Waits for the rasteriser, so that the iteration holds the whole frame and not just
            // its submission.
            glFinish();
        }
        run.counters["software"] = graphics.software ? 1 : 0;
        // release deletes GL objects and needs their context current; the window is destroyed only
        // after the inner block has ended the Graphics.
        makeCurrent(context);
        graphics.release();
    }
    destroyWindow(context);
}
BENCHMARK(SchematicFrame1280x720)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void StartToFirstFrame(benchmark::State& run)
{
    for (auto _ : run) {
        auto start = std::chrono::steady_clock::now();
        NativeWindow* context = createHeadlessContext();
        {
            Graphics graphics;
            useSampleWorlds(graphics);
            graphics.initialise(context, 1280, 720, false, true, nullptr);
            auto compiled = std::chrono::steady_clock::now();
            prepareSchematic(graphics);
            // No glFinish comes before this mark, so upload work the driver puts off is counted in
            // first_frame_s.
            auto uploaded = std::chrono::steady_clock::now();
            graphics.drawWorld(schematicView(), true);
            glFinish();
            auto drawn = std::chrono::steady_clock::now();
            run.counters["device_and_shaders_s"] = std::chrono::duration<double>(compiled - start).count();
            run.counters["build_and_upload_s"] = std::chrono::duration<double>(uploaded - compiled).count();
            run.counters["first_frame_s"] = std::chrono::duration<double>(drawn - uploaded).count();
            makeCurrent(context);
            graphics.release();
        }
        destroyWindow(context);
    }
}
// The counters are assigned rather than summed, so they describe a single start.
BENCHMARK(StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace talq
