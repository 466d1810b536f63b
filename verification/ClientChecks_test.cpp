#include "verification/ClientChecks.h"

#include "constructs/Tables.h"
#include "gameplay/Interaction.h"
#include "gameplay/Portals.h"
#include "overlay/IdCard.h"
#include "overlay/Overlay.h"
#include "shell/Player.h"
#include "verification/RunFrame.h"

#include <gtest/gtest.h>

#include <numbers>
#include <sstream>
#include <stdexcept>

using namespace talq;

namespace {

TEST(ClientChecks, HandFramesNeedTheirHandednessAndOneWrist)
{
    const GameState game;
    struct Case {
        const char* label;
        std::int32_t hand;
        bool mirror;      // flip joint 1's x axis
        float wristShift; // moves the forearm's origin along x, hand-model units
        bool agrees;
    } cases[] = {
        {"left as posed", 0, false, 0.0f, true},
        {"right as posed", 1, false, 0.0f, true},
        {"left mirrored", 0, true, 0.0f, false},
        {"right with a proper rotation", 1, true, 0.0f, false},
        {"wrist 0.01 mm apart", 0, false, 0.00004f, true},
        {"wrist 0.2 mm apart", 1, false, 0.0008f, false},
    };
    for (const Case& c : cases) {
        HandPose pose = handPose(game, c.hand, 1.7777778f, runViewTangent());
        ASSERT_NEAR(pose.scale, 0.25f, 0.00001f) << c.label;
        if (c.mirror)
            pose.joints[1].x = -1.0f * pose.joints[1].x;
        pose.joints[0].origin.x += c.wristShift;
        EXPECT_EQ(handFramesAgree(pose, c.hand, 0.001f), c.agrees) << c.label;
    }
}

TEST(ClientChecks, FingerWrapBoundsAreStrict)
{
    struct Case {
        std::array<float, 5> distances;
        bool wraps;
    } cases[] = {
        {{0.02125f, 0.02125f, 0.02125f, 0.02125f, 0.02125f}, true},
        {{0.0181f, 0.0244f, 0.021f, 0.021f, 0.021f}, true},
        {{0.021f, 0.021f, 0.018f, 0.021f, 0.021f}, false},  // touches the solid core
        {{0.021f, 0.021f, 0.021f, 0.0245f, 0.021f}, false}, // only grazes the wrap
        {{0.021f, 0.021f, 0.021f, 0.021f, 1.0f}, false},    // a digit no vertex reaches
    };
    for (const Case& c : cases)
        EXPECT_EQ(fingersWrapHandle(c.distances), c.wraps) << c.distances[0] << " " << c.distances[4];
}

// The shared steps on the real client in the Big Market.
struct MarketSteps : ::testing::Test {
    static Player* player;
    static void SetUpTestSuite()
    {
        player = new Player;
        player->create(true);
        player->active = 1;
        arriveInWorld(player->gameState, World::BigMarket);
        player->setUiMode(0);
    }
    static void TearDownTestSuite()
    {
        delete player;
        player = nullptr;
    }
};
Player* MarketSteps::player = nullptr;

TEST_F(MarketSteps, BatchIsAwaitedAndChecked)
{
    std::ostringstream report;
    ClientRun run{*player, report, {}, true};
    awaitWorldBatch(run, World::BigMarket);
    EXPECT_EQ(report.str(), "- [x] Loaded Big Market\n");
}

TEST_F(MarketSteps, OffersAreInspectedFromTheirShopSide)
{
    struct Case {
        std::int32_t offer;
        const char* line; // the inspect line
        float yaw;        // toward the shelf: +z at a +z shop, -z at a -z shop
    } cases[] = {
        {0, "- [x] Inspect Survey visor at Outfitter\n", pi},
        {8, "- [x] Inspect Glide hoverbike at Slipstream\n", 0.0f},
        {29, "- [x] Inspect Scattergun at Quartermaster\n", pi},
    };
    for (const Case& c : cases) {
        std::ostringstream report;
        ClientRun run{*player, report, {}, true};
        inspectOffer(run, c.offer);
        EXPECT_EQ(report.str(), std::string("- [x] Target the reader on the glass\n") + c.line) << c.offer;
        const GameState& game = player->gameState;
        EXPECT_NEAR(std::cos(game.yaw - c.yaw), 1.0f, 0.2f) << c.offer;
        EXPECT_EQ(aimedOffer(game), c.offer);
    }
}

TEST_F(MarketSteps, TurningToYawZeroLooksAwayFromTheFirstOffer)
{
    std::ostringstream report;
    ClientRun run{*player, report, {}, true};
    inspectOffer(run, 0);
    player->gameState.yaw = 0.0f;
    EXPECT_EQ(findTarget(player->gameState).kind, TargetKind::None);
}

TEST_F(MarketSteps, AimingAtATargetOutOfReachFailsItsLine)
{
    std::ostringstream report;
    ClientRun run{*player, report, {}, true};
    placeTraveller(*player, definitionOf(World::BigMarket).spawn, 0.0f, 0.0f);
    try {
        aimAtTarget(run, shopTarget(8));
        FAIL() << "a shelf across the hall was found";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Target the reader on the glass");
    }
    EXPECT_EQ(report.str(), "- [ ] Target the reader on the glass\n");
    // Outside a lift car there is no button to press.
    std::ostringstream second;
    ClientRun again{*player, second, {}, true};
    EXPECT_THROW(pressLiftButton(again, 0), std::runtime_error);
    EXPECT_EQ(second.str(), "- [ ] Target the reader on the glass\n");
}


// The portal and ID card steps on a client that has arrived in The Schematic.
struct HubSteps : ::testing::Test {
    static Player* player;
    static void SetUpTestSuite()
    {
        player = new Player;
        player->create(true);
        player->active = 1;
        player->enterStartWorld(true);
        player->gameState.materialiseTimer = 0.0f;
    }
    static void TearDownTestSuite()
    {
        delete player;
        player = nullptr;
    }
};
Player* HubSteps::player = nullptr;

TEST_F(HubSteps, PortalIsSummonedWatchedAndCrossed)
{
    std::ostringstream report;
    ClientRun run{*player, report, {}, false};
    summonPortalTo(run, World::StarberryWorks);
    EXPECT_EQ(report.str(), "- [x] Loaded Starberry Works\n- [x] Palm charges before construction\n"
                            "- [x] Open Starberry Works\n");
    report.str("");
    walkThroughPortal(run, World::StarberryWorks);
    EXPECT_EQ(report.str(), "- [x] Walk through in first person to Starberry Works\n");
    // Walking on from there crosses nothing.
    report.str("");
    EXPECT_THROW(walkThroughPortal(run, World::Schematic), std::runtime_error);
    EXPECT_EQ(report.str(), "- [ ] Walk through in first person to The Schematic\n");
}

TEST_F(HubSteps, IdControlsAreClickedFromTheLastCard)
{
    std::ostringstream report;
    ClientRun run{*player, report, {}, false};
    player->setUiMode(uiModeIdCard);
    player->overlay.idCardRegions.clear();
    try {
        clickIdControl(run, cardVoxEmblem);
        FAIL() << "clicked a card that was never drawn";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Missing ID control 9");
    }
    player->render();
    player->editedAvatar.cardEmblemTimer = 0.0f;
    clickIdControl(run, cardVoxEmblem);
    EXPECT_GT(player->editedAvatar.cardEmblemTimer, 0.0f);
    EXPECT_THROW(clickIdControl(run, 999), std::runtime_error);
    player->setUiMode(uiModePlay);
}

} // namespace
