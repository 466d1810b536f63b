// Cost of one gameplay substep in the busiest Worlds: the Crown Foundry's top floor with every
// bot awake (the Warden pulsing and lancing, the guards volleying), and a World whose drop list
// is full of settled coins hopping about.

#include "constructs/Tables.h"
#include "gameplay/Drops.h"
#include "gameplay/Foundry.h"
#include "gameplay/Step.h"
#include "gameplay/TestWorlds.h"

#include <benchmark/benchmark.h>

namespace {

using namespace talq;

// The built-in combat numbers over a three-floor arena with a few pillars.
void installArena()
{
    testing::installPlainWorlds();
    ConstructDefinition& def = testing::definitionFor(World::CrownFoundry);
    def.spawn = {0.0f, 0.0f, -40.0f};
    FoundryRules& f = def.foundry;
    f.types = {EnemyType{50, 1, 4.0f, 0.43f, 1.9f}, EnemyType{125, 2, 2.6f, 1.05f, 1.75f},
               EnemyType{600, 6, 3.2f, 1.5f, 6.6f}};
    f.attacks = {EnemyAttack{},
                 EnemyAttack{8, 0.8f, 18.0f, 1.6f},
                 EnemyAttack{10, 0.55f, 2.2f, 1.1f},
                 EnemyAttack{22, 1.1f, 10.0f, 1.3f},
                 EnemyAttack{16, 0.85f, 3.2f, 1.5f},
                 EnemyAttack{26, 1.0f, 6.0f, 1.8f},
                 EnemyAttack{30, 1.2f, 16.0f, 1.8f},
                 EnemyAttack{24, 1.0f, 12.0f, 1.8f}};
    // Every post on the top floor, so that all eight bots fight at once.
    f.posts = {FoundryPost{{-10.0f, 56.0f, 20.0f}, 0, 0.0f}, FoundryPost{{10.0f, 56.0f, 22.0f}, 1, 0.0f},
               FoundryPost{{0.0f, 56.0f, 30.0f}, 0, 0.0f},   FoundryPost{{-16.0f, 56.0f, 8.0f}, 1, 0.0f},
               FoundryPost{{16.0f, 56.0f, 8.0f}, 1, 0.0f},   FoundryPost{{-8.0f, 56.0f, 5.0f}, 0, 0.0f},
               FoundryPost{{8.0f, 56.0f, 5.0f}, 0, 0.0f},    FoundryPost{{0.0f, 56.0f, 12.0f}, 2, 3.14159f}};
    f.floors = {FoundryFloor{-48.0f, -48.0f, 48.0f, 48.0f, 0.0f, 0.0f, 0},
                FoundryFloor{-48.0f, 0.0f, 48.0f, 48.0f, 24.0f, 0.0f, 0},
                FoundryFloor{-48.0f, 0.0f, 48.0f, 48.0f, 56.0f, 0.0f, 0}};
    for (int i = 0; i < 12; ++i) {
        const float x = static_cast<float>(i % 4) * 12.0f - 18.0f;
        const float z = static_cast<float>(i / 4) * 10.0f + 4.0f;
        f.solids.push_back(FoundrySolid{x - 0.6f, z - 0.6f, x + 0.6f, z + 0.6f, 56.0f, 4.0f});
    }
    f.sitePositions = {Vec3{-10.0f, 0.0f, -30.0f}, Vec3{-30.0f, 24.0f, 10.0f}, Vec3{30.0f, 24.0f, 10.0f},
                       Vec3{28.0f, 0.0f, -17.0f},  Vec3{0.0f, 56.0f, 40.0f},   Vec3{0.0f, 56.0f, 12.0f}};
    f.combatRange = 19.0f;
    f.combatSecond = 0.6f;
    f.axeReach = 2.4f;
    f.axeValues = {25, 12, 50};
}

GameState fightOnTheTopFloor()
{
    GameState game;
    game.world = World::CrownFoundry;
    game.position = {0.0f, 56.0f, 16.0f};
    resetFoundryActors(game.foundry, definitionOf(World::CrownFoundry), game.position);
    game.foundry.topReached = true;
    game.foundry.leftStart = true;
    for (FoundryBot& bot : game.foundry.bots) {
        bot.active = true;
    }
    game.foundry.bots[wardenBot].phase = 2;
    game.foundry.bots[wardenBot].pulseReady = true;
    game.wallet.equipped = 16;
    game.wallet.weapons = 0xBF;
    game.wallet.cells[0] = 9999;
    return game;
}

// One substep of the Crown Foundry: the whole step, the Traveller strafing and firing.
void BM_FoundrySubstepAllBotsActive(benchmark::State& state)
{
    installArena();
    const GameState start = fightOnTheTopFloor();
    GameState game = start;
    const StepInput input{0.0f, 1.0f, 0, 0, 1};
    int turn = 0;
    double shots = 0.0;
    double attacking = 0.0;
    for (auto _ : state) {
        stepTraveller(game, 1.0f / 120.0f, input);
        shots += static_cast<double>(game.foundry.shots.size());
        for (const FoundryBot& bot : game.foundry.bots) {
            attacking += bot.attack > 0 ? 1.0 : 0.0;
        }
        game.yaw += 0.02f;
        game.health = 100; // the fight goes on: a shatter would leave the World
        if (++turn == 1200) {
            turn = 0;
            state.PauseTiming();
            game = start;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(game.foundry.shots.data());
    }
    // How busy the fight was: shots in flight and bots in an attack, per substep.
    state.counters["shots"] = benchmark::Counter(shots, benchmark::Counter::kAvgIterations);
    state.counters["attacking"] = benchmark::Counter(attacking, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FoundrySubstepAllBotsActive);

// The Foundry rules alone (bots, shots, pulse), without the rest of the step.
void BM_FoundryTickAllBotsActive(benchmark::State& state)
{
    installArena();
    const GameState start = fightOnTheTopFloor();
    GameState game = start;
    int turn = 0;
    for (auto _ : state) {
        tickFoundry(game, 1.0f / 120.0f, game.position);
        game.health = 100;
        if (++turn == 1200) {
            turn = 0;
            state.PauseTiming();
            game = start;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(game.foundry.bots.data());
    }
}
BENCHMARK(BM_FoundryTickAllBotsActive);

// Drops of 32 settled coins each in one World, hopping: a harvested field (16) and a full
// drop list (256).
void BM_DropsSettledCoins(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    testing::installPlainWorlds();
    GameState game;
    game.world = World::Timberfall;
    game.position = {0.0f, 0.0f, -45.0f};
    for (std::size_t i = 0; i < count; ++i) {
        Drop drop;
        drop.constructId = constructIds[worldIndex(World::Timberfall)];
        drop.position = {static_cast<float>(i % 16) * 5.0f - 40.0f, 0.0f, static_cast<float>(i / 16) * 5.0f - 40.0f};
        drop.amount = 100;
        game.wallet.drops.push_back(drop);
    }
    for (auto _ : state) {
        updateDrops(game, 1.0f / 120.0f);
        benchmark::DoNotOptimize(game.wallet.drops.data());
    }
}
BENCHMARK(BM_DropsSettledCoins)->Arg(16)->Arg(256);

} // namespace
