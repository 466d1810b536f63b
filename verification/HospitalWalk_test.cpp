#include "verification/HospitalWalk.h"

#include "gameplay/Portals.h"
#include "shell/Player.h"
#include "verification/ArrivedPlayer.h"
#include "verification/RunFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

namespace talq {
namespace {

// The real client in the built-in hospital, walked by the route follower.
struct HospitalWalkPlayer : ArrivedPlayer<HospitalWalkPlayer> {
    // In the hospital's front hall below the Echo Room's door, with the visit at `stage`.
    void standInFrontHall(CareStage stage)
    {
        arriveInWorld(player->gameState, World::Bounceback);
        player->gameState.care.careStage = stage;
        player->gameState.care.calledRoom = 0;
        placeTraveller(*player, {-8.0f, 0.0f, -20.0f}, 0.0f, 0.0f);
    }
};

TEST_F(HospitalWalkPlayer, ShutDoorEndsTheWalkWithItsFollowText)
{
    standInFrontHall(CareStage::None);
    std::ostringstream report;
    HospitalWalk walk{*player, report, {}};
    try {
        followHospitalRoute(walk, {-8.0f, 0.0f, -12.0f}, false);
        FAIL() << "walked through a shut door";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Follow to -8.0,-12.0 via -8.00,-12.00 (world 6 at ", 0), 0u) << e.what();
    }
    EXPECT_EQ(report.str(), "- [ ] Follow to -8.0,-12.0 via -8.00,-12.00\n");
    EXPECT_LT(player->gameState.position.z, -14.0f);
}

TEST_F(HospitalWalkPlayer, CalledRoomsDoorLetsTheWalkIntoTheRoom)
{
    standInFrontHall(CareStage::Called);
    std::ostringstream report;
    HospitalWalk walk{*player, report, {}};
    // From the west of the hall the straight line to the room meets the wall beside the door.
    placeTraveller(*player, {-18.0f, 0.0f, -20.0f}, 0.0f, 0.0f);
    followHospitalRoute(walk, {-8.0f, 0.0f, -11.5f}, false);
    const Vec3 p = player->gameState.position;
    EXPECT_LE(std::hypot(p.x + 8.0f, p.z + 11.5f), 0.42f);
    EXPECT_TRUE(report.str().empty());
}

} // namespace
} // namespace talq
