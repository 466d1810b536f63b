// Frame cost of the real client over the built-in Worlds on the software rasteriser: each World
// from its spawn at four headings, alone and with a portal open in front of the Traveller. Each
// World and the portal's destination are prepared before every measured frame (a frame releases
// the batches of the other Worlds), and a figure counts only when the frame drew their geometry.
// Reports wall and CPU milliseconds per frame (mean, and the median CPU time over the views); CPU
// time counts every thread of the process, the rasteriser's included, and is the steadier figure
// on a busy machine. A further profiled frame of each view splits CPU time by pass (pass_* in ms
// per frame, portal_* for the portal's view) and gives the Lit pass's share of the frame.
#include "gameplay/Portals.h"
#include "shell/Player.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace talq {
namespace {

double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

Player& sharedPlayer()
{
    static Player* player = [] {
        auto* p = new Player;
        p->create(true);
        // Every World built (inline in test mode) and drawn a few times, so the first benchmark pays
        // no first-frame costs of its own.
        for (int w = 0; w < 7; ++w) {
            p->graphics.prepare(w);
            arriveInWorld(p->gameState, static_cast<World>(w));
            for (int frame = 0; frame < 3; ++frame)
                p->render();
        }
        glFinish();
        return p;
    }();
    return *player;
}

void WorldFrame(benchmark::State& run)
{
    const auto world = static_cast<World>(run.range(0));
    const bool portal = run.range(1) != 0;
    Player& player = sharedPlayer();
    double wall = 0.0;
    double cpu = 0.0;
    int frames = 0;
    std::vector<double> frameCpu;
    const World destination = world == World::Schematic ? World::Timberfall : World::Schematic;
    Graphics& graphics = player.graphics;
    double worldVertices = 0.0;
    double portalVertices = 0.0;
    PassProfile profile;
    for (auto _ : run) {
        for (int heading = 0; heading < 4; ++heading) {
            run.PauseTiming();
            arriveInWorld(player.gameState, world); // as a Traveller arrives: only its own item shown
            player.gameState.materialiseTimer = 0.0f;
            player.gameState.yaw = 1.5707964f * static_cast<float>(heading);
            graphics.prepare(static_cast<int>(world));
            if (portal) {
                GameState& game = player.gameState;
                graphics.prepare(static_cast<int>(destination));
                placePortal(game, destination, false);
                for (int i = 0; i < 100 && !game.portal.open; ++i) {
                    game.summonTime += 0.05f;
                    updatePortalOpening(game);
                }
                game.portalOpenTime = 2.0f;
            }
            player.render(); // shaders of this view compiled, batches bound
            glFinish();
            run.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = processSeconds();
            player.render();
            glFinish();
            frameCpu.push_back(processSeconds() - cpuStart);
            cpu += frameCpu.back();
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++frames;
            run.PauseTiming();
            // The frame showed the World's own geometry, and the destination's in the portal.
            const DrawCount& main = graphics.worldDrawn[0];
            const DrawCount& through = graphics.worldDrawn[1];
            if (graphics.batches[static_cast<std::size_t>(world)].count == 0 || main.draws == 0 || main.vertices == 0) {
                run.SkipWithError("the frame drew none of the World's geometry");
                return;
            }
            if (portal && (graphics.batches[static_cast<std::size_t>(destination)].count == 0 || through.draws == 0 ||
                           through.vertices == 0)) {
                run.SkipWithError("the portal view drew none of the destination's geometry");
                return;
            }
            worldVertices += static_cast<double>(main.vertices);
            portalVertices += static_cast<double>(through.vertices);
            player.graphics.passProfile = &profile;
            player.render();
            player.graphics.passProfile = nullptr;
            run.ResumeTiming();
        }
    }
    std::nth_element(frameCpu.begin(), frameCpu.begin() + frames / 2, frameCpu.end());
    run.counters["wall_ms"] = 1000.0 * wall / frames;
    run.counters["cpu_ms"] = 1000.0 * cpu / frames;
    run.counters["cpu_median_ms"] = 1000.0 * frameCpu[static_cast<std::size_t>(frames / 2)];
    double profiled = 0.0;
    for (int view = 0; view < 2; ++view)
        for (int pass = 0; pass < PassProfile::Count; ++pass) {
            const double seconds = profile.seconds[view][pass];
            profiled += seconds;
            if (seconds > 0.0)
                run.counters[std::string(view ? "portal_" : "pass_") + PassProfile::names[pass]] =
                    1000.0 * seconds / frames;
        }
    run.counters["lit_share"] = profile.seconds[0][PassProfile::Lit] / profiled;
    run.counters["world_vertices"] = worldVertices / frames;
    if (portal)
        run.counters["portal_vertices"] = portalVertices / frames;
}
BENCHMARK(WorldFrame)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1}})
    ->ArgNames({"world", "portal"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Warm start: the client created in test mode (device, shaders, the hands and both body models,
// the seven Worlds) up to its first finished frame, which must show The Schematic's geometry.
void StartToFirstFrame(benchmark::State& run)
{
    double wall = 0.0;
    int starts = 0;
    for (auto _ : run) {
        const auto start = std::chrono::steady_clock::now();
        {
            Player player;
            player.create(true);
            player.render();
            glFinish();
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (player.graphics.worldDrawn[0].vertices == 0) {
                run.SkipWithError("the first frame drew none of The Schematic's geometry");
                break;
            }
        }
        ++starts;
    }
    run.counters["first_frame_s"] = wall / starts;
}
BENCHMARK(StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace talq
