// Building Traveller figures from nothing, as every frame does: the own figure driven by a game
// state, and a frame of 32 other Travellers.

#include <benchmark/benchmark.h>

#include "gameplay/GameState.h"
#include "traveller/Figure.h"

namespace talq {
namespace {

// The index varies hair, step phase and yaw, so a row of walkers doesn't repeat one identical
// figure.
TravellerAvatar walker(std::int32_t code, int i)
{
    TravellerAvatar avatar;
    avatar.traveller.appearanceCode = code;
    avatar.traveller.hairStyle = i % 6;
    avatar.traveller.hairColour = i % 8;
    avatar.animKind = 1;
    avatar.walkPhase = 0.031f * static_cast<float>(i);
    avatar.yaw = 0.2f * static_cast<float>(i);
    return avatar;
}

void BM_OwnPosedFigure(benchmark::State& bench)
{
    GameState state;
    state.walkBlend = 0.8f;
    // Moving partly sideways gives both the forward and the lateral part of the walk a value to
    // work with.
    state.velocity = {1.0f, 0.0f, 2.0f};
    state.pitch = 0.3f;
    state.totalTime = 12.5f;
    TravellerAvatar avatar = walker(5868, 3);
    VertexList list;
    for (auto _ : bench) {
        // Clearing keeps the capacity, so once the list has grown, later rounds time the building
        // and not its memory growth.
        list.clear();
        buildTraveller(list, avatar, &state, {1.0f, 0.0f, 2.0f});
        benchmark::DoNotOptimize(list.data());
    }
    // Holds the size of the last round; a changed count explains a changed time.
    bench.counters["vertices"] = static_cast<double>(list.size());
}
BENCHMARK(BM_OwnPosedFigure)->Unit(benchmark::kMicrosecond);

void BM_ThirtyTwoRemoteFigures(benchmark::State& bench)
{
    std::vector<TravellerAvatar> avatars;
    for (int i = 0; i < 32; ++i)
        avatars.push_back(walker(36 + 131 * i, i)); // Classic codes of every digit and face
    // Each avatar has a state at the same index, with its own clock, so the time-driven sways
    // differ between figures.
    std::vector<GameState> proxies(32);
    for (int i = 0; i < 32; ++i) {
        proxies[static_cast<std::size_t>(i)].walkBlend = 1.0f;
        proxies[static_cast<std::size_t>(i)].velocity = {0.0f, 0.0f, 1.5f};
        proxies[static_cast<std::size_t>(i)].totalTime = 3.0f + static_cast<float>(i);
    }
    VertexList list;
    for (auto _ : bench) {
        list.clear();
        // All 32 figures share one list, so the final placement must leave the earlier figures'
        // vertices alone.
        for (int i = 0; i < 32; ++i)
            buildTraveller(list, avatars[static_cast<std::size_t>(i)], &proxies[static_cast<std::size_t>(i)],
                           {static_cast<float>(i), 0.0f, 0.0f});
        benchmark::DoNotOptimize(list.data());
    }
    bench.counters["vertices"] = static_cast<double>(list.size());
}
BENCHMARK(BM_ThirtyTwoRemoteFigures)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace talq
