// Cost of one gameplay substep in The Schematic with decks, the busiest World for the
// movement queries: a walking, sprinting Traveller over a dense deck field with garden posts.

#include "gameplay/Step.h"
#include "gameplay/TestWorlds.h"

#include <benchmark/benchmark.h>

namespace {

void installBusySchematic()
{
    using namespace talq;
    testing::installPlainWorlds();
    DeckLayout& layout = testing::definitionFor(World::Schematic).deckLayout;
    testing::installSchematicDecks(0.0f);
    layout.deckTriangles.clear();
    for (int x = -16; x < 16; ++x) {
        for (int z = -16; z < 16; ++z) {
            const float h = static_cast<float>((x + z) & 1) * 0.1f;
            testing::addDeckSquare(layout, x * 2.0f, x * 2.0f + 2.0f, z * 2.0f, z * 2.0f + 2.0f, h);
        }
    }
    for (int i = 0; i < 64; ++i) {
        layout.gardenPosts.push_back(
            {{static_cast<float>(i % 8) * 4.0f - 14.0f, 0.0f, static_cast<float>(i / 8) * 4.0f - 14.0f}, 0.2f, 2.5f});
    }
    buildDeckGrid(layout);
}

void BM_SubstepInTheSchematic(benchmark::State& state)
{
    installBusySchematic();
    talq::GameState game;
    const talq::StepInput input{1.0f, 0.3f, 1, 0, 0};
    int turn = 0;
    for (auto _ : state) {
        talq::stepTraveller(game, 1.0f / 120.0f, input);
        game.yaw += 0.01f;
        if (++turn == 2000) {
            turn = 0;
            game.position = {};
        }
        benchmark::DoNotOptimize(game.position);
    }
}
BENCHMARK(BM_SubstepInTheSchematic);

} // namespace
