/*
 * Walks the Traveller to a goal inside the hospital, asking the route planner for the next
 * waypoint before each step so that a door opening or shutting on the way can change the path, and
 * reports a walk that ends too far from it.
 */
#include "verification/HospitalWalk.h"

#include "constructs/Tables.h"
#include "scenery/HospitalLayout.h"
#include "shell/Player.h"
#include "verification/RunFrame.h"

#include <cmath>
#include <cstdio>

namespace talq {
namespace {

// True within 2.12 of one of the three discharge arches.
bool nearReturnArch(Vec3 p)
{
    for (const float x : {-22.0f, 0.0f, 22.0f}) {
        if (hypotDistance(p, {x, 0.0f, 34.0f}) <= 2.12f) {
            return true;
        }
    }
    return false;
}

Vec3 planStep(HospitalWalk& walk, Vec3 goal)
{
    const GameState& game = walk.player.gameState;
    return planHospitalStep(walk.route, careStateOf(game), definitionOf(World::Bounceback).care, game.position, goal);
}

} // namespace

void followHospitalRoute(HospitalWalk& walk, Vec3 goal, bool waitAtReturn)
{
    Player& player = walk.player;
    GameState& game = player.gameState;
    auto inHospital = [&] { return game.world == World::Bounceback; };

    sendWindowMessage(player, WM_KEYDOWN, 'W', 0);
    for (int i = 0; i < 2500 && inHospital() && hypotDistance(game.position, goal) >= 0.232f; ++i) {
        const Vec3 w = planStep(walk, goal);
        game.yaw = std::atan2(w.x - game.position.x, w.z - game.position.z);
        player.update(0.014f);
    }
    sendWindowMessage(player, WM_KEYUP, 'W', 0);
    simulateFixed(player, 0.27f);

    if (waitAtReturn) {
        // Nothing is reported on this path, so the caller must check which world the Traveller is
        // in.
        for (int i = 0; i < 1800 && inHospital() && nearReturnArch(game.position); ++i)
            player.update(0.016f);
        return;
    }
    // The limit is wider than the 0.232 stop radius because the Traveller may still move after W
    // is released.
    if (inHospital() && hypotDistance(game.position, goal) <= 0.42f) {
        return;
    }
    const Vec3 w = planStep(walk, goal);
    char text[1024] = {};
    std::snprintf(text, sizeof text, "Follow to %.1f,%.1f via %.2f,%.2f", static_cast<double>(goal.x),
                  static_cast<double>(goal.z), static_cast<double>(w.x), static_cast<double>(w.z));
    writeCheckWithPlace(walk.report, game, false, text);
}

} // namespace talq
