// Cost of posing figures: the pose-kind skeleton of a Classic figure, the state-driven legs and
// arms of a textured figure (with and without its nine-pose swing trail, hands and item left to
// a no-op builder so only posing and the item mesh are measured), the two first-person hands, and
// the pose work of 32 remote figures in one frame.

#include "traveller/ArmPose.h"
#include "traveller/HandPose.h"
#include "traveller/MotionPose.h"
#include "traveller/Skeleton.h"

#include <benchmark/benchmark.h>

namespace {

using namespace talq;

GameState walkingState(std::int32_t item, float useRecover)
{
    GameState game;
    game.walkBlend = 1.0f;
    game.sprintBlend = 0.4f;
    game.lean = {0.9f, 0.2f};
    game.shownItem = item;
    game.itemRaise = 1.0f;
    game.useRecover = useRecover;
    return game;
}

void BM_AnimateSkeleton(benchmark::State& state)
{
    Skeleton s;
    float phase = 0.0f;
    for (auto _ : state) {
        animateSkeleton(s, poseRun, phase, 1.0f, 0.8f, 0.3f, true);
        phase += 0.01f;
        if (phase > 1.0f)
            phase -= 1.0f;
        benchmark::DoNotOptimize(s.joints[8]);
    }
}
BENCHMARK(BM_AnimateSkeleton);

void BM_PoseFromMotion(benchmark::State& state)
{
    GameState game = walkingState(-1, 0.0f);
    Skeleton s;
    for (auto _ : state) {
        poseFromMotion(s, game, true);
        game.stepPhase += 0.05f;
        benchmark::DoNotOptimize(s.joints[8]);
    }
}
BENCHMARK(BM_PoseFromMotion);

// Legs and arms of one textured figure; range(0) = 1 swings an axe in its strike (trail on).
void BM_PoseTexturedFigure(benchmark::State& state)
{
    const bool trail = state.range(0) != 0;
    GameState game = walkingState(trail ? 0 : -1, trail ? 0.32f : 0.0f);
    TravellerAvatar avatar;
    avatar.heldItem = game.shownItem;
    VertexList list;
    const ArmHandBuilder noHands;
    for (auto _ : state) {
        list.clear();
        poseFromMotion(avatar.traveller.skeleton, game, true);
        poseArmsAndTrail(avatar, &game, 2, list, noHands);
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["vertices"] = static_cast<double>(list.size());
}
BENCHMARK(BM_PoseTexturedFigure)->Arg(0)->Arg(1);

void BM_FirstPersonHands(benchmark::State& state)
{
    GameState game = walkingState(0, 0.3f);
    game.hands.gloveActiveBlend = 0.4f;
    for (auto _ : state) {
        HandPose left = handPose(game, 0, 16.0f / 9.0f, 0.6f);
        HandPose right = handPose(game, 1, 16.0f / 9.0f, 0.6f);
        benchmark::DoNotOptimize(left.offset);
        benchmark::DoNotOptimize(right.offset);
        game.totalTime += 0.016f;
    }
}
BENCHMARK(BM_FirstPersonHands);

// One frame of 32 remote figures walking, a quarter of them swinging an axe through its strike.
void BM_Pose32RemoteFigures(benchmark::State& state)
{
    std::vector<GameState> games;
    std::vector<TravellerAvatar> avatars(32);
    for (int i = 0; i < 32; ++i) {
        games.push_back(walkingState(i % 4 == 0 ? 0 : -1, 0.32f));
        games.back().stepPhase = 0.2f * static_cast<float>(i);
        avatars[static_cast<std::size_t>(i)].heldItem = games.back().shownItem;
    }
    VertexList list;
    const ArmHandBuilder noHands;
    for (auto _ : state) {
        list.clear();
        for (std::size_t i = 0; i < 32; ++i) {
            poseFromMotion(avatars[i].traveller.skeleton, games[i], (i & 1) != 0);
            poseArmsAndTrail(avatars[i], &games[i], 2, list, noHands);
        }
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_Pose32RemoteFigures)->Unit(benchmark::kMicrosecond);

} // namespace
