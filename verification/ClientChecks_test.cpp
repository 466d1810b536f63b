/*
 * Tests the shared verification steps in three layers: geometry and pixel helpers on hand-built
 * input, single steps on a live client, and whole stages run to their end. A step gets a ClientRun
 * that ties the player to a string stream, so its report text can be compared: a passed line
 * starts with "- [x] ", a failed one with "- [ ] " and comes with a std::runtime_error. The market
 * tests share one player, so the state one test leaves is where the next begins. The stage tests
 * build their own player and a captures folder for the pictures.
 */
#include "verification/ClientChecks.h"

#include "constructs/SpatialQueries.h"
#include "constructs/Tables.h"
#include "gameplay/Interaction.h"
#include "gameplay/Portals.h"
#include "overlay/IdCard.h"
#include "overlay/Overlay.h"
#include "shell/Player.h"
#include "graphics/Images.h"
#include "traveller/Skeleton.h"
#include "verification/ArrivedPlayer.h"
#include "verification/RunFrame.h"
#include "verification/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <stdexcept>

using namespace talq;

namespace {

// The pose comes from handPose and at most one thing is changed in a case, so a wrong answer
// points to either the handedness or the wrist test. A left hand agrees with a proper frame, a
// right hand with a mirrored one.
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
        {"left as posed", 0, false, 0.0f, true},           {"right as posed", 1, false, 0.0f, true},
        {"left mirrored", 0, true, 0.0f, false},           {"right with a proper rotation", 1, true, 0.0f, false},
        {"wrist 0.01 mm apart", 0, false, 0.00004f, true}, {"wrist 0.2 mm apart", 1, false, 0.0008f, false},
    };
    for (const Case& c : cases) {
        HandPose pose = handPose(game, c.hand, 1.7777778f, runViewTangent());
        // The shift is in hand-model units, and only a scale of 0.25 turns it into the distances
        // of the labels: 0.00004 x 0.25 is 0.00001 m, or 0.01 mm, and 0.0008 x 0.25 is 0.0002 m,
        // or 0.2 mm. With another scale the cases would test something else, so the test stops
        // here.
        ASSERT_NEAR(pose.scale, 0.25f, 0.00001f) << c.label;
        if (c.mirror)
            pose.joints[1].x = -1.0f * pose.joints[1].x;
        pose.joints[0].origin.x += c.wristShift;
        EXPECT_EQ(handFramesAgree(pose, c.hand, 0.001f), c.agrees) << c.label;
    }
}

TEST(ClientChecks, FingerWrapBoundsAreStrict)
{
    const std::array<float, 5> closed = {0.02125f, 0.02125f, 0.02125f, 0.02125f, 0.02125f};
    struct Case {
        const char* what;
        std::array<float, 5> tip;
        std::array<float, 5> whole;
        bool wraps;
    } cases[] = {
        {"closed", closed, closed, true},
        {"near both bounds", {0.0181f, 0.0244f, 0.021f, 0.021f, 0.021f}, closed, true},
        {"a tip touches the solid core", {0.021f, 0.021f, 0.018f, 0.021f, 0.021f}, closed, false},
        {"a tip only grazes the wrap", {0.021f, 0.021f, 0.021f, 0.0245f, 0.021f}, closed, false},
        {"a tip no vertex reaches", {0.021f, 0.021f, 0.021f, 0.021f, 1.0f}, closed, false},
        {"a straight finger, its root on the wrap", {0.064f, 0.021f, 0.021f, 0.021f, 0.021f}, closed, false},
        {"a root inside the core", closed, {0.021f, 0.0179f, 0.021f, 0.021f, 0.021f}, false},
    };
    // FingerWrap takes the whole finger first and the tip second, the reverse of the order in
    // Case. Swapped, the straight finger and the root inside the core would be tested through the
    // wrong array.
    for (const Case& c : cases)
        EXPECT_EQ(fingersWrapHandle(FingerWrap{c.whole, c.tip}), c.wraps) << c.what;
}

TEST(ClientChecks, ChainsKeepTheirLengthsWithinATenthOfAMillimetre)
{
    Skeleton skeleton;
    skeleton.bindJoints = defaultSkeleton();
    // A rigid turn of the whole arm about its shoulder keeps both segments.
    const Basis turn = multiply(rotationX(0.7f), yawMatrix(-0.4f));
    skeleton.joints = skeleton.bindJoints;
    // The turn is applied to offsets from the shoulder, joint 3. Turning absolute positions would
    // swing the joints about the origin and change the distance from shoulder to elbow.
    for (std::size_t j = 4; j <= 5; ++j)
        skeleton.joints[j] = skeleton.joints[3] + applyRows(turn, skeleton.bindJoints[j] - skeleton.bindJoints[3]);
    EXPECT_TRUE(chainKeepsLengths(skeleton, 3));
    struct Case {
        std::size_t joint; // moved along its own segment, with everything below it
        float stretch;     // metres
        bool kept;
    } cases[] = {
        {4, 0.00005f, true},
        {4, 0.0002f, false},  // the upper arm
        {5, -0.0002f, false}, // the forearm shortened
    };
    for (const Case& c : cases) {
        Skeleton posed = skeleton;
        const Vec3 d = posed.joints[c.joint] - posed.joints[c.joint - 1];
        const Vec3 shift = d * (c.stretch / vectorLength(d));
        // The joints below take the same shift, so one segment changes and the other keeps its
        // length. If joint 4 moved alone, the forearm would change too and the case wouldn't
        // isolate the upper arm.
        for (std::size_t j = c.joint; j <= 5; ++j)
            posed.joints[j] = posed.joints[j] + shift;
        EXPECT_EQ(chainKeepsLengths(posed, 3), c.kept) << c.joint << " " << c.stretch;
    }
}

TEST(ClientChecks, PreviewTilesAreCutAroundTheCardFigure)
{
    // Two pixels per overlay unit at 2320 x 1620, one at 1160 x 810.
    EXPECT_EQ(previewColumn(1160.0f, 2.0f, 465), 1201);
    // The expected columns fit a figure 253 overlay units right of the middle: 1160 / 2 + 253 is
    // 833, and 833 x 1 - 178 is 655. At scale 2 it is 1666 - 465, or 1201.
    EXPECT_EQ(previewColumn(1160.0f, 1.0f, 178), 655);
    // The product is 864.9 and is cut to 864 before the subtraction; rounding would give 687.
    EXPECT_EQ(previewColumn(1440.0f, 1280.0f / 1440.0f, 178), 686); // int(973 x 0.888...) - 178

    // A 2 x 2 block of a 3 x 2 frame into a 4 x 2 sheet at column 2.
    std::vector<std::uint8_t> frame(3 * 2 * 4);
    // Bytes hold their own offset, so an expected value names its source byte: pixel (1, 1) of a
    // frame 3 wide starts at (1 x 3 + 1) x 4 = 16.
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i);
    std::vector<std::uint8_t> sheet(4 * 2 * 4, 0);
    copyPixelBlock(frame, {3, 2}, {1, 0}, {2, 2}, sheet, {4, 2}, {2, 0});
    EXPECT_EQ(sheet[8], 4);   // frame pixel (1, 0)
    EXPECT_EQ(sheet[15], 11); // frame pixel (2, 0), alpha
    EXPECT_EQ(sheet[24], 16); // frame pixel (1, 1)
    EXPECT_EQ(sheet[0], 0);
    EXPECT_EQ(sheet[16], 0);

    // The 2 x 2 block overruns differently in the four cases: frame column 2 + 2 is past 3, row -1
    // is above the frame, sheet column 3 + 2 is past 4, and sheet row 1 + 2 is past 2.
    struct Case {
        PixelPlace at;
        PixelPlace into;
    } outside[] = {{{2, 0}, {0, 0}}, {{0, -1}, {0, 0}}, {{0, 0}, {3, 0}}, {{0, 0}, {0, 1}}};
    for (const Case& c : outside) {
        // The bounds have to be tested before the first byte is copied, or a refused block would
        // leave a half-written sheet and fail the comparison with this copy.
        const std::vector<std::uint8_t> before = sheet;
        EXPECT_THROW(copyPixelBlock(frame, {3, 2}, c.at, {2, 2}, sheet, {4, 2}, c.into), std::runtime_error);
        EXPECT_EQ(sheet, before);
    }
    // A frame shorter than its size says.
    frame.resize(8);
    // Eight bytes do hold the single pixel asked for, but a 3 x 2 frame needs 24. The length is
    // checked against the whole frame, not just the block.
    EXPECT_THROW(copyPixelBlock(frame, {3, 2}, {0, 0}, {1, 1}, sheet, {4, 2}, {0, 0}), std::runtime_error);
}

// The shared steps on the real client in the Big Market.
struct MarketSteps : ::testing::Test {
    // One client for the whole suite, owned here from set-up to tear-down. A test that depends on
    // a position or view has to set it, as the aiming test does with placeTraveller.
    static Player* player;
    static void SetUpTestSuite()
    {
        player = new Player;
        player->create(true);
        player->active = 1;
        arriveInWorld(player->gameState, World::BigMarket);
        player->setUiMode(UiMode::Play);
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
        // The cosine compares directions without the jump between pi and -pi: yaws of 3.1 and -3.1
        // give about 1. Within 0.2 of 1 means within about 37 degrees.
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
        // This has to throw. If it returns instead, FAIL records the failure and leaves the test.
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
struct HubSteps : ArrivedPlayer<HubSteps> {};

TEST_F(HubSteps, PortalIsSummonedWatchedAndCrossed)
{
    std::ostringstream report;
    ClientRun run{*player, report, {}, false};
    summonPortalTo(run, World::StarberryWorks);
    EXPECT_EQ(report.str(),
              "- [x] Loaded Starberry Works\n- [x] Palm charges before construction\n"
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
    player->setUiMode(UiMode::IdCard);
    // Clearing the regions stands for a card that hasn't been drawn. Clicks are resolved against
    // the regions of the last render, so the same click works after the render below.
    player->overlay.idCardRegions.clear();
    try {
        clickIdControl(run, cardVoxEmblem);
        FAIL() << "clicked a card that was never drawn";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Missing ID control 9");
    }
    player->render();
    // Zeroed first, so that a positive timer afterwards comes from the click.
    player->editedAvatar.cardEmblemTimer = 0.0f;
    clickIdControl(run, cardVoxEmblem);
    EXPECT_GT(player->editedAvatar.cardEmblemTimer, 0.0f);
    EXPECT_THROW(clickIdControl(run, 999), std::runtime_error);
    player->setUiMode(UiMode::Play);
}

// The limb stage on a client left as the second Traveller stage leaves it: a Male Traveller in
// The Schematic with the empty hand, at 1440 x 720.
TEST(ClientChecks, LimbStageChecksPosesAndWritesEveryPicture)
{
    // Declared before the player, so it is destroyed after it, when the client is gone.
    ScratchFolder scratch("talq-limb-stage");
    createFolder("captures");
    Player player;
    player.create(true);
    player.active = 1;
    player.ownAvatar.traveller.appearanceCode = 4428;
    arriveInWorld(player.gameState, World::Schematic);
    player.setUiMode(UiMode::Play);
    player.gameState.shownItem = -1;
    player.gameState.itemRaise = 0.0f;
    // Different from the 1160 x 810 expected at the end, so the later size check shows that the
    // stage set its own size.
    player.pendingWidth = 1440;
    player.pendingHeight = 720;
    player.render();

    std::ostringstream report;
    ClientRun run{player, report, {}, false};
    runLimbChecks(run);
    EXPECT_EQ(report.str(),
              "- [x] Both wrist and elbow chains maintain length through axe and pickaxe swings\n"
              "- [x] Vertical takeoff blends into flight\n"
              "- [x] Feet return to the ground before knee compression\n"
              "- [x] Movement returns to idle without drifting\n"
              "- [x] Female thigh and shin lengths through forward, reverse and lateral strides\n"
              "- [x] Female smooth foot arcs and distance-matched ground contact\n"
              "- [x] Male thigh and shin lengths through forward, reverse and lateral strides\n"
              "- [x] Male smooth foot arcs and distance-matched ground contact\n");
    EXPECT_EQ(player.gameState.world, World::Schematic);
    EXPECT_EQ(player.graphics.clientWidth, 1160u);
    EXPECT_EQ(player.graphics.clientHeight, 810u);
    struct Capture {
        const char* file;
        std::uint32_t width;
        std::uint32_t height;
    } captures[] = {
        {"travellers", 1860, 1010},   {"alternate", 1860, 1010},      {"reverse", 1860, 1010},
        {"pickaxe-carry", 820, 1280}, {"pickaxe-contact", 820, 1280}, {"motion-0", 820, 1280},
        {"motion-5", 820, 1280},      {"running", 820, 1280},         {"takeoff", 820, 1280},
        {"descent", 820, 1280},       {"landing", 820, 1280},         {"stride", 2492, 988},
    };
    for (const Capture& c : captures) {
        std::ifstream in(std::string("captures/") + c.file + ".png", std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << c.file;
        const DecodedImage image = decodeImage(bytes, false);
        EXPECT_EQ(image.width, c.width) << c.file;
        EXPECT_EQ(image.height, c.height) << c.file;
    }
}

// The harvest stage on a client standing at the Timberfall spawn point with the empty hand, as
// the glove stage leaves it. The felled pine's coin flies into the Traveller's hand before the
// stage looks, so the yield must be read from what the felling added, not from a lying drop.
TEST(HarvestStage, PassesWhenTheFelledPinesCoinIsCaughtInFlight)
{
    const ScratchFolder scratch("talq-harvest-stage");
    createFolder("captures");
    Player player;
    player.create(true);
    player.active = 1;
    GameState& game = player.gameState;
    arriveInWorld(game, World::Timberfall);
    player.setUiMode(UiMode::Play);
    game.materialiseTimer = 0.0f;
    game.position = spawnPoint(World::Timberfall);
    std::ostringstream report;
    ClientRun run{player, report, {}, false};
    // The exception of a failed line is caught so that the report is still examined and printed
    // below.
    try {
        runHarvestChecks(run);
    } catch (const std::runtime_error& e) {
        ADD_FAILURE() << e.what();
    }
    const std::string lines = report.str();
    EXPECT_EQ(lines.find("- [ ] "), std::string::npos) << lines;
    EXPECT_NE(lines.find("- [x] Yield follows the packaged harvest rules\n"), std::string::npos);
    EXPECT_NE(lines.find("- [x] The ore replenishes on the harvest timer\n"), std::string::npos);
    // The stage has to put away whatever it equipped; -1 is the empty hand.
    EXPECT_EQ(game.wallet.equipped, -1);
}

// The traversal stage on a client that has arrived in The Schematic: every route of the
// packaged deck layout is walked, ridden and cleared, and the fifteen views are written.
TEST(TraversalStage, EveryRouteOfThePackagedDecksPasses)
{
    const ScratchFolder scratch("talq-traversal-stage");
    createFolder("captures");
    Player player;
    player.create(true);
    player.active = 1;
    player.enterStartWorld(true);
    player.gameState.materialiseTimer = 0.0f;
    std::ostringstream report;
    ClientRun run{player, report, {}, false};
    try {
        runTraversalChecks(run);
    } catch (const std::runtime_error& e) {
        ADD_FAILURE() << e.what();
    }
    const std::string lines = report.str();
    EXPECT_EQ(lines.find("- [ ] "), std::string::npos) << lines;
    EXPECT_NE(lines.find("- [x] Board, ride all stops in both directions and disembark\n"), std::string::npos);
    // Being last, this line shows that the stage ran to its end and didn't merely stop without a
    // failed line.
    EXPECT_TRUE(lines.ends_with("- [x] Schematic traversal\n"));
    EXPECT_TRUE(std::filesystem::is_regular_file("captures/schematic-lift.png"));
}

} // namespace
