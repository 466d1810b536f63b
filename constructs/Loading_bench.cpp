// Throughput of a whole World load (digest, unpack, parse, checks, model builds and clips) over a
// large valid package whose landscape is close to its 2,500,000-vertex limit.

#include <benchmark/benchmark.h>

#include <chrono>

#include "constructs/Install.h"
#include "constructs/Loading.h"
#include "constructs/PackageBuilder_test.h"
#include "constructs/XpressTestStreams.h"

namespace talq {
namespace {

using namespace packagetest;

// 69,000 boxes of 36 counted vertices: 2,484,000 vertices in 5.8 MB of Shapes.
Bytes largeLandscape()
{
    std::vector<Shape> shapes(69000);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        Shape& s = shapes[i];
        s.kind = static_cast<std::uint32_t>(ShapeKind::box);
        s.material = static_cast<std::uint32_t>(i % 25);
        s.colour = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
        s.p0 = {static_cast<float>(i % 263) - 131.0f, static_cast<float>(i % 7), static_cast<float>(i / 263) - 131.0f};
        s.p1 = {0.4f, 0.0f, 0.0f};
        s.p2 = {0.0f, 0.2f + 0.01f * static_cast<float>(i % 11), 0.0f};
        s.p3 = {0.0f, 0.0f, 0.4f};
    }
    return recordBytes(shapes);
}

const Bytes& largePackage(bool compressed)
{
    static const Bytes packages[2] = {[] {
                                          TestPackage p = validPackage(World::Timberfall);
                                          p.set("models/landscape", largeLandscape());
                                          return p.seal();
                                      }(),
                                      [] {
                                          TestPackage p = validPackage(World::Timberfall);
                                          p.set("models/landscape", largeLandscape());
                                          Entry& landscape = p.at("models/landscape");
                                          landscape.stored = testing::compressBuffer(landscape.content);
                                          return p.seal();
                                      }()};
    return packages[compressed ? 1 : 0];
}

void BM_LoadLargeTimberfall(benchmark::State& state)
{
    const Bytes& package = largePackage(state.range(0) != 0);
    for (auto _ : state) {
        WorldAssets out;
        loadConstruct(out, package, World::Timberfall);
        benchmark::DoNotOptimize(out.landscape.vertexCount);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * package.size()));
    state.counters["package_MB"] = static_cast<double>(package.size()) / 1e6;
}
BENCHMARK(BM_LoadLargeTimberfall)->Arg(0)->Arg(1)->ArgName("compressed")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace talq

namespace talq {
namespace {

// Each built-in package: a whole load (its digest computed on a worker meanwhile) against SHA-256
// over the same bytes, timed in turn in every iteration so that the ratio holds on a busy machine.
void BM_LoadBuiltInPackage(benchmark::State& state)
{
    const World world = static_cast<World>(state.range(0));
    const std::span<const std::uint8_t> package = embeddedPackage(world);
    double loadSeconds = 0.0;
    double hashSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        WorldAssets out;
        loadConstruct(out, package, world);
        benchmark::DoNotOptimize(out.landscape.vertexCount);
        const auto loaded = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(sha256Hex(package.subspan(72)));
        const auto hashed = std::chrono::steady_clock::now();
        loadSeconds += std::chrono::duration<double>(loaded - start).count();
        hashSeconds += std::chrono::duration<double>(hashed - loaded).count();
    }
    state.counters["load_per_sha"] = loadSeconds / hashSeconds;
    state.SetLabel(std::string(worldFileNames[worldIndex(world)]));
}
BENCHMARK(BM_LoadBuiltInPackage)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace talq
