#pragma once
// Tests: one real client per test suite, created in test mode and arrived in its start World with
// the materialise already over. Suite is the fixture deriving from it, so each suite has its own.

#include "shell/Player.h"

#include <gtest/gtest.h>

namespace talq {

template <class Suite>
struct ArrivedPlayer : ::testing::Test {
    static inline Player* player = nullptr;
    static inline Vec3 spawn; // where the start World put the Traveller, facing open ground
    static inline float spawnYaw = 0.0f;
    static void SetUpTestSuite()
    {
        player = new Player;
        player->create(true);
        player->active = 1;
        player->enterStartWorld(true);
        player->gameState.materialiseTimer = 0.0f;
        spawn = player->gameState.position;
        spawnYaw = player->gameState.yaw;
    }
    static void TearDownTestSuite()
    {
        delete player;
        player = nullptr;
    }
};

} // namespace talq
