// ShapeList::build on a landscape-sized list (about 2.5 million vertices).

#include <benchmark/benchmark.h>

#include "geometry/Shape.h"

namespace talq {
namespace {

// Starts from a constant state, so every run measures the same list. vertexCount grows with each
// Shape through shapeVertexCount, because build sizes its one allocation by that sum.
ShapeList landscape()
{
    ShapeList list;
    list.smoothNormals = true;
    std::uint32_t state = 1;
    auto unit = [&] {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, so the result is at least 0 and strictly below 1.
        return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
    };
    while (list.vertexCount < 2500000) {
        Shape s;
        // Braces evaluate their elements from left to right, which fixes which unit() call gives
        // x, y and z.
        s.p0 = {unit() * 400 - 200, unit() * 20, unit() * 400 - 200};
        s.colour = state & 0xffffff;
        s.material = state % 25;
        // Colour, material and kind all read the state left by the last unit() call. Its top three
        // bits give 0 to 7, so default is the arc at 7.
        switch (state >> 29) {
        case 0: // ground quads
            s.kind = static_cast<std::uint32_t>(ShapeKind::quad);
            s.p1 = s.p0 + Vec3{2, 0, 0};
            s.p2 = s.p0 + Vec3{2, 0.1f, 2};
            s.p3 = s.p0 + Vec3{0, 0.1f, 2};
            break;
        case 1:
        case 2: // boxes and bars
            s.kind = static_cast<std::uint32_t>(ShapeKind::box);
            s.p1 = {1, 0, 0};
            s.p2 = {0, 2, 0};
            s.p3 = {0, 0, 0.5f};
            break;
        case 3:
            s.kind = static_cast<std::uint32_t>(ShapeKind::bar);
            s.p1 = s.p0 + Vec3{3, 1, 0};
            s.param[0] = 0.2f;
            break;
        case 4:
        case 5: // tapered trunks with smooth sides
            s.kind = static_cast<std::uint32_t>(ShapeKind::tube);
            s.p1 = s.p0 + Vec3{0, 4, 0};
            s.param[0] = 0.4f;
            s.param[1] = 0.25f;
            s.param[2] = 12;
            s.param[4] = 1;
            break;
        case 6: // rocks and crowns
            s.kind = static_cast<std::uint32_t>(ShapeKind::blob);
            s.p1 = {1.5f, 1, 1.2f};
            s.param[0] = 10;
            s.param[1] = 6;
            s.param[2] = 0.2f;
            break;
        default:
            s.kind = static_cast<std::uint32_t>(ShapeKind::arc);
            s.p1 = {1, 0, 0};
            s.p2 = {0, 0, 1};
            s.param[0] = 3;
            s.param[1] = 0.3f;
            s.param[2] = 24;
            s.param[3] = 3;
            break;
        }
        list.shapes.push_back(s);
        list.vertexCount += shapeVertexCount(s);
    }
    return list;
}

void BM_ShapeListBuildLandscape(benchmark::State& state)
{
    // Static, because the library may call this function several times with different iteration
    // counts and the list should be made once.
    static const ShapeList list = landscape();
    std::size_t built = 0;
    for (auto _ : state) {
        VertexList vertices = list.build();
        built = vertices.size();
        // Makes the data count as used, so the optimiser cannot drop the build.
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["vertices"] = static_cast<double>(built);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * built)); // vertices per second
}

BENCHMARK(BM_ShapeListBuildLandscape)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace talq
