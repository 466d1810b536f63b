// What the runs query every frame or step: clearance probes on the Orbit Pier's
// built-in landscape and the hospital planner's field build and step on the built-in clinic.
#include "constructs/Install.h"
#include "constructs/Tables.h"
#include "verification/ClearanceGrid.h"
#include "verification/HospitalAutopilot.h"

#include <benchmark/benchmark.h>

namespace talq {
namespace {

const ClearanceGrid& pierGrid()
{
    static const ClearanceGrid grid = [] {
        loadWorld(World::OrbitPier);
        return buildClearanceGrid(assetTable()[worldIndex(World::OrbitPier)].landscape.build());
    }();
    return grid;
}

void buildPierGrid(benchmark::State& state)
{
    loadWorld(World::OrbitPier);
    const VertexList landscape = assetTable()[worldIndex(World::OrbitPier)].landscape.build();
    for (auto _ : state) {
        benchmark::DoNotOptimize(buildClearanceGrid(landscape));
    }
    state.counters["triangles"] = static_cast<double>(landscape.size() / 3);
}
BENCHMARK(buildPierGrid)->Unit(benchmark::kMillisecond);

// Probes along the ride track, six per row, as the run's track pass makes them.
void probeTrack(benchmark::State& state)
{
    const ClearanceGrid& grid = pierGrid();
    const auto& track = definitionOf(World::OrbitPier).track;
    for (auto _ : state) {
        float lowest = 1.0f;
        for (const TrackPoint& row : track) {
            const Vec3 side = cross(row.up, row.tangent);
            for (const float lateral : {-0.94f, 0.0f, 0.94f}) {
                for (const float height : {0.82f, 2.19f}) {
                    lowest = std::min(lowest, clearanceAt(grid, row.position + side * lateral + row.up * height));
                }
            }
        }
        benchmark::DoNotOptimize(lowest);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(track.size()) *
                            6);
}
BENCHMARK(probeTrack)->Unit(benchmark::kMillisecond);

const CareRules& clinic()
{
    static const bool loaded = (loadWorld(World::Bounceback), true);
    (void)loaded;
    return definitionOf(World::Bounceback).care;
}

// A new goal every time: the field is rebuilt for each step.
void buildHospitalField(benchmark::State& state)
{
    const CareRules& rules = clinic();
    HospitalRoute route;
    CareState care;
    float z = 34.0f;
    for (auto _ : state) {
        z = z == 34.0f ? 33.5f : 34.0f;
        benchmark::DoNotOptimize(planHospitalStep(route, care, rules, {0.0f, 0.0f, -26.0f}, {0.0f, 0.0f, z}));
    }
}
BENCHMARK(buildHospitalField)->Unit(benchmark::kMillisecond);

// The same goal: only the step query and its straight-line tests.
void stepHospitalRoute(benchmark::State& state)
{
    const CareRules& rules = clinic();
    HospitalRoute route;
    CareState care;
    care.careStage = 6;
    care.treatment = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(planHospitalStep(route, care, rules, {-8.0f, 0.0f, -20.0f}, {0.0f, 0.0f, 34.0f}));
    }
}
BENCHMARK(stepHospitalRoute)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace talq
