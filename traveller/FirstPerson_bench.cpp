// Cost of one first-person frame's list: quiet hands, a raised weapon, a full portal summon, and
// the palm inventory with the own figure; and of one remote figure followed from frame to frame.

#include "traveller/FirstPerson.h"
#include "traveller/OtherTravellers.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace talq;

// The game is taken by value, so the loop can advance its clock without touching the caller's
// state.
void runFrame(benchmark::State& state, GameState game)
{
    TravellerAvatar avatar;
    avatar.traveller.appearanceCode = 5868;
    FirstPersonInput input;
    input.game = &game;
    input.camera.eye = {0.0f, 1.6f, 0.0f};
    input.camera.viewAngle = 1.19f;
    input.tanHalfFov = std::tan(0.595f);
    input.ownAvatar = &avatar;
    // List, points and frame live outside the loop and are reused from frame to frame.
    VertexList list;
    PalmPoints points{};
    FirstPersonFrame frame;
    for (auto _ : state) {
        buildFirstPersonView(list, points, frame, input);
        // Moves the animations on by a sixtieth of a second. Other timers stand still, so each
        // scene remains in its phase.
        game.totalTime += 1.0f / 60.0f;
        // Keeps the compiler from dropping the build as unused work.
        benchmark::DoNotOptimize(list.data());
    }
    // Size of the last frame's list, to set against the time.
    state.counters["vertices"] = static_cast<double>(list.size());
}

void BM_FirstPersonQuiet(benchmark::State& state)
{
    GameState game;
    game.shownItem = -1;
    runFrame(state, game);
}

void BM_FirstPersonWeapon(benchmark::State& state)
{
    GameState game;
    game.shownItem = 16;
    game.itemRaise = 1.0f;
    runFrame(state, game);
}

void BM_FirstPersonSummon(benchmark::State& state)
{
    GameState game;
    game.summoning = true;
    // Short of the full 0.65 seconds, so the palm rings are drawn and the streams are well on
    // their way.
    game.summonTime = 0.6f;
    game.portal.position = {0.0f, 0.0f, 4.0f};
    runFrame(state, game);
}

void BM_FirstPersonPalmInventory(benchmark::State& state)
{
    GameState game;
    game.openPanel = OpenPanel::Palm;
    runFrame(state, game);
}

void BM_RemoteTravellerFollowed(benchmark::State& state)
{
    RemoteTraveller r;
    r.world = 0;
    r.appearanceCode = 4428;
    r.movement = 1;
    float now = 0.0f;
    VertexList out;
    for (auto _ : state) {
        out.clear();
        now += 0.05f;
        // Walks 0.07 m per 0.05 seconds, or 1.4 m/s. The same traveller is kept throughout.
        r.position.z += 0.07f;
        addRemoteTraveller(out, r, now);
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_FirstPersonQuiet);
BENCHMARK(BM_FirstPersonWeapon);
BENCHMARK(BM_FirstPersonSummon);
BENCHMARK(BM_FirstPersonPalmInventory);
BENCHMARK(BM_RemoteTravellerFollowed);

} // namespace
