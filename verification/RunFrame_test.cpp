/*
 * Checks the verification helpers at three levels: step arithmetic as lists of numbers, report and
 * file helpers by the text they leave behind, and input and captures on a real Player from the
 * RunFramePlayer fixture. Where the text of an expected failure matters, a try block catches it
 * and FAIL() marks the path on which nothing was thrown. Tests that write files make a
 * ScratchFolder first and then use relative paths. Captures share a record of the last frame
 * written, so their order within a test decides which ones are refused.
 */
#include "verification/ArrivedPlayer.h"
#include "verification/RunFrame.h"

#include "gameplay/GameState.h"
#include "graphics/Images.h"
#include "shell/CommandLine.h"
#include "shell/Player.h"
#include "verification/ScratchFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace talq;

namespace {

// Opens the file afresh, so text still held in a writer's buffer is not seen. A file that cannot
// be opened reads as an empty string.
std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keeps the step lengths in call order, so a case can check both how many updates a rule makes and
// how long each one is.
std::vector<float> stepsOf(StepRule rule, float seconds)
{
    std::vector<float> steps;
    forEachStep(rule, seconds, [&](float dt) { steps.push_back(dt); });
    return steps;
}

TEST(RunFrame, TimeStepRules)
{
    // Several cases sit on either side of a floor: Simulate makes no step of 0.0001 but one of
    // 0.00015, while SimulateFixed takes 0.00005 and makes nothing of 0.00001.
    struct Case {
        StepRule rule;
        float seconds;
        std::vector<float> steps;
    } cases[] = {
        {StepRule::Simulate, 0.02f, {0.016f, 0.004f}},
        {StepRule::Simulate, 0.0001f, {}},
        {StepRule::Simulate, 0.00015f, {0.00015f}},
        {StepRule::Simulate, 0.0f, {}},
        {StepRule::Simulate, 0.048f, {0.016f, 0.016f, 0.016f}},
        {StepRule::SimulateFixed, 0.00005f, {0.00005f}},
        {StepRule::SimulateFixed, 0.00001f, {}},
        {StepRule::SimulateSeconds, 0.05f, {0.0333f, 0.0167f}},
        {StepRule::SimulateSeconds, 0.0333f, {0.0333f}},
        {StepRule::SimulateFrames, 0.05f, {1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f}},
        {StepRule::SimulateFrames, 0.01f, {}},
        {StepRule::SimulateFrames, -1.0f, {}},
    };
    for (const Case& c : cases) {
        const std::vector<float> steps = stepsOf(c.rule, c.seconds);
        // ASSERT and not EXPECT, because the loop below indexes c.steps by the size of steps and
        // could read past its end.
        ASSERT_EQ(steps.size(), c.steps.size()) << static_cast<int>(c.rule) << " " << c.seconds;
        for (std::size_t i = 0; i < steps.size(); ++i)
            EXPECT_NEAR(steps[i], c.steps[i], 1e-6f) << static_cast<int>(c.rule) << " " << c.seconds << " step " << i;
    }
    // The step counts the runs' timings rest on.
    const std::vector<float> frames = stepsOf(StepRule::SimulateFrames, 0.99f);
    EXPECT_EQ(frames.size(), 59u);
    // 23 steps of 0.016 make 0.368, and a 24th takes the last 0.012.
    EXPECT_EQ(stepsOf(StepRule::Simulate, 0.38f).size(), 24u);
    // 30 steps of 0.0333 make 0.999; the 0.001 left is above the floor, so a 31st step follows.
    EXPECT_EQ(stepsOf(StepRule::SimulateSeconds, 1.0f).size(), 31u);
}

TEST(RunFrame, GameplayStepCounts)
{
    // 2.59 x 120 is 310.8 and rounds to 311, where plain truncation would give 310. -2 comes out
    // as -239 before it is turned into 0.
    struct Case {
        float seconds;
        int steps;
    } cases[] = {{0.004f, 0}, {0.005f, 1}, {0.0f, 0}, {-2.0f, 0}, {1.0f, 120}, {0.6f, 72}, {2.59f, 311}};
    for (const Case& c : cases)
        EXPECT_EQ(gameplayStepCount(c.seconds), c.steps) << c.seconds;
}

TEST(RunFrame, GameplayStepsAdvanceTheGameStateOnly)
{
    // A bare GameState is enough here: these helpers need no Player and no graphics.
    GameState game;
    stepGameplay(game, 0.5f);
    // 0.5 s is 60 steps of 1/120 s; the tolerance covers the rounding of adding them up in float.
    EXPECT_NEAR(game.totalTime, 0.5f, 1e-4f);
    placeInSchematic(game, {3.0f, 0.0f, -4.0f});
    EXPECT_EQ(game.world, World::Schematic);
    // placeInSchematic takes a step after setting the position, hence a tolerance and not
    // equality.
    EXPECT_NEAR(game.position.x, 3.0f, 0.01f);
    EXPECT_NEAR(game.position.z, -4.0f, 0.01f);
}

// A run whose third check fails: the lines so far stay, the log holds the failed text.
TEST(RunFrame, FailedCheckKeepsTheReportAndLogsTheError)
{
    ScratchFolder scratch("talq-run-frame-failure");
    // openReport creates no folders, so this one has to exist first.
    std::filesystem::create_directories("build");
    int exitCode = 0;
    try {
        // The stream belongs to the try block, so the exception closes it before the file is read
        // back.
        std::ofstream report = openReport("build/sample.md", "# Sample checks\n\n");
        writeCheck(report, true, "First holds.");
        writeCheckLine(report, true, "Second holds.");
        writeFoundryCheck(report, 1 + 1 == 3, "Third is false.");
        writeCheck(report, true, "Never reached.");
    } catch (const std::exception& e) {
        // Only the exception's text goes on from here, so the log is expected to hold the third
        // check and nothing of the two that passed.
        reportEntryError("--verify-foundry", e.what());
        exitCode = 1;
    }
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(readText("build/sample.md"),
              "# Sample checks\n\n- [x] First holds.\n- [x] Second holds.\n- [ ] Third is false.\n");
    EXPECT_EQ(readText("build/test.log"), "Error: Third is false.\n");
}

TEST(RunFrame, LinesAreOnDiskBeforeTheStreamCloses)
{
    ScratchFolder scratch("talq-run-frame-flush");
    std::ofstream report = openReport("report.md", "# Header\n\n");
    writeCheck(report, true, "Written.");
    writeReportText(report, "\nClosing line.\n");
    // The report is still open, so a line left in its buffer would be missing here.
    EXPECT_EQ(readText("report.md"), "# Header\n\n- [x] Written.\n\nClosing line.\n");
    // Opening an output stream can create a file but not the folder it belongs in.
    EXPECT_THROW(openReport("missing-folder/report.md", "# Header\n\n"), std::runtime_error);
}

TEST(RunFrame, PlaceSuffixNamesWorldPositionAndStage)
{
    std::ostringstream report;
    GameState game;
    // The 6 and the 2 in the expected text are the numeric values of this World and this care
    // stage. The height of 5 is left out, and the other two coordinates are rounded to two
    // decimals.
    game.world = World::Bounceback;
    game.position = {1.234f, 5.0f, -6.789f};
    game.care.careStage = CareStage::Called;
    try {
        writeCheckWithPlace(report, game, false, "Reached the desk");
        FAIL() << "passed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Reached the desk (world 6 at 1.23, -6.79, stage 2)");
    }
    EXPECT_EQ(report.str(), "- [ ] Reached the desk\n");
    // A failed check does not spoil the stream: the next one appends its line and, as it passes,
    // throws nothing.
    writeCheckWithPlace(report, game, true, "Fine");
    EXPECT_EQ(report.str(), "- [ ] Reached the desk\n- [x] Fine\n");
}

TEST(RunFrame, ProfileFoldersCarryProcessAndTick)
{
    const std::string name = profileFolder("star-test-%lu-%llu", "build").string();
    // The tick count cannot be known beforehand, so any digits will do, while the process id must
    // be this one.
    EXPECT_TRUE(std::regex_match(name, std::regex("build/star-test-" + std::to_string(getpid()) + "-[0-9]+"))) << name;
    const std::string pier = profileFolder("profile-%lu-%llu", "build/pier/check").string();
    // rfind starting at position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(pier.rfind("build/pier/check/profile-", 0), 0u) << pier;
}

TEST(RunFrame, CreateFolderNamesTheCallOnFailure)
{
    ScratchFolder scratch("talq-run-frame-folder");
    // The temporary stream closes at the end of the statement and leaves a plain file where
    // createFolder needs a folder.
    std::ofstream("blocked") << "a file";
    try {
        createFolder("blocked/captures");
        FAIL() << "created";
    } catch (const std::runtime_error& e) {
        // Only the prefix is compared, because the reason after it is worded by the platform.
        EXPECT_EQ(std::string(e.what()).rfind("create_directories: ", 0), 0u) << e.what();
    }
    // This test has made neither level yet, so the creation of parents is covered too.
    createFolder("captures/foundry");
    EXPECT_TRUE(std::filesystem::is_directory("captures/foundry"));
}

TEST(RunFrame, FailureCaptureErrorsDoNotHideTheCheck)
{
    bool ran = false;
    // tryFailureCapture is noexcept, so an exception that got out would end the whole test
    // process. The flag shows that the capture was really called.
    tryFailureCapture([&] {
        ran = true;
        throw std::runtime_error("D3D failed (0x80004005)");
    });
    EXPECT_TRUE(ran);
}

// The frame on the real client: created in test mode, driven through its window messages.
struct RunFramePlayer : ArrivedPlayer<RunFramePlayer> {};

TEST_F(RunFramePlayer, ControlPointIsTheRegionCentreInClientPixels)
{
    // The expected pixels hold only for this client size, so the test stops if it differs.
    ASSERT_EQ(player->graphics.clientWidth, 1280u);
    ASSERT_EQ(player->graphics.clientHeight, 720u);
    // The scale is 1280 / 1440 = 720 / 810 = 8/9. The first centre, (120, 210), becomes (106.67,
    // 186.67) and is truncated to (106, 186); the third, (1420, 800), becomes (1262.2, 711.1). A
    // region without size gives its own corner.
    struct Case {
        HitRegion region;
        int x;
        int y;
    } cases[] = {
        {{100.0f, 200.0f, 40.0f, 20.0f, 1}, 106, 186},
        {{0.0f, 0.0f, 0.0f, 0.0f, 2}, 0, 0},
        {{1400.0f, 790.0f, 40.0f, 20.0f, 3}, 1262, 711},
    };
    const float uiWidth = player->graphics.uiWidth;
    const float uiHeight = player->graphics.uiHeight;
    EXPECT_FLOAT_EQ(uiWidth, 1440.0f);
    EXPECT_FLOAT_EQ(uiHeight, 810.0f);
    for (const Case& c : cases) {
        const LPARAM point = controlPoint(*player, c.region);
        EXPECT_EQ(lparamX(point), c.x) << c.region.id;
        EXPECT_EQ(lparamY(point), c.y) << c.region.id;
    }
}

TEST_F(RunFramePlayer, TabPanelClickSummonsThroughWindowMessages)
{
    Player& p = *player;
    placeTraveller(p, spawn, spawnYaw, 0.0f);
    // Leaves the panel open but not drawn, since holdKey runs updates and no render.
    holdKey(p, VK_TAB, 0.05f);
    ASSERT_EQ(p.overlay.uiMode, UiMode::Destinations);
    // The panel's regions exist only once a render drew them.
    const int starberryCard = worldCardControl(World::StarberryWorks);
    try {
        clickControl(p, starberryCard);
        FAIL() << "clicked before the panel was drawn";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Missing projection " + std::to_string(starberryCard));
    }
    simulate(p, 0.6f);
    // Fills hitRegions with the seven World cards and the logout card, eight in all.
    p.render();
    EXPECT_EQ(p.overlay.hitRegions.size(), 8u);
    EXPECT_TRUE(listsEveryDestination(p));
    // Eight regions are not enough: one card carrying another's id is not the whole panel.
    HitRegion& card = p.overlay.hitRegions.front();
    // card refers into the live list, so its id has to be put back before the clicks below search
    // that list.
    const int id = card.id;
    card.id = idCardButton;
    EXPECT_FALSE(listsEveryDestination(p));
    card.id = id;
    try {
        // The panel is drawn this time, so the throw comes from an id that no region carries and
        // not from an undrawn panel.
        clickControl(p, 99);
        FAIL() << "clicked a control that is not drawn";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Missing projection 99");
    }
    clickControl(p, starberryCard);
    // No update runs between the click and these checks: handling the messages is enough to close
    // the panel and start the summons.
    EXPECT_EQ(p.overlay.uiMode, UiMode::Play);
    EXPECT_TRUE(p.gameState.summoning);
    EXPECT_EQ(p.gameState.portal.destination, World::StarberryWorks);
    // Standing the Traveller elsewhere drops the portal and the motion.
    simulate(p, 0.3f);
    // One unit away from spawn, far more than the 0.01 tolerance, so the checks can tell the two
    // places apart.
    const Vec3 elsewhere = spawn + Vec3{1.0f, 0.0f, 0.0f};
    placeTraveller(p, elsewhere, 1.0f, -0.2f);
    EXPECT_FALSE(p.gameState.portal.open);
    EXPECT_NEAR(p.gameState.position.x, elsewhere.x, 0.01f);
    EXPECT_NEAR(p.gameState.position.z, elsewhere.z, 0.01f);
    EXPECT_FLOAT_EQ(p.gameState.yaw, 1.0f);
}

TEST_F(RunFramePlayer, HeldKeyWalksAndHeldButtonIsReleased)
{
    Player& p = *player;
    placeTraveller(p, spawn, spawnYaw, 0.0f);
    holdKey(p, 'W', 0.5f);
    // Half a unit of travel shows that updates ran while the key was down; the next check shows
    // that the release arrived as well.
    EXPECT_GT(vectorLength(p.gameState.position - spawn), 0.5f);
    EXPECT_EQ(p.keyDown['W'], 0);
    holdButton(p, false, 0.1f);
    EXPECT_EQ(p.primaryHeld, 0);
}

TEST_F(RunFramePlayer, CapturesAreWrittenAtTheClientSize)
{
    ScratchFolder scratch("talq-run-frame-captures");
    createFolder("captures/foundry");
    // Needed by the failing check at the end: without this folder Failure.png could not be
    // written, and tryFailureCapture would drop the error.
    createFolder("captures/starberry");
    Player& p = *player;
    captureNamed(p, "plain");
    placeTraveller(p, spawn, spawnYaw + 1.0f, 0.0f); // a new frame: the same one again is refused
    captureFoundry(p, "01-Test");
    captureSchematic(p, "view", {0.0f, 20.0f, -30.0f}, {0.0f, 0.0f, 0.0f}, 0.9f);
    // The FixedView inside captureSchematic is gone once the call returns, and the override with
    // it.
    EXPECT_FALSE(p.gameState.cameraOverride);
    for (const char* file : {"captures/plain.png", "captures/foundry/01-Test.png", "captures/schematic-view.png"}) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Decoding shows the size stored in the PNG itself, which the mere existence of the file
        // would not.
        DecodedImage image = decodeImage(bytes, false);
        EXPECT_EQ(image.width, 1280u) << file;
        EXPECT_EQ(image.height, 720u) << file;
    }
    // A failing Starberry check captures "Failure" first and names the place in its text.
    std::ostringstream report;
    try {
        requireCheck(report, p, false, "Reached the mixer.");
        FAIL() << "passed";
    } catch (const std::runtime_error& e) {
        // Reading the position after the throw is valid because requireCheck renders but makes no
        // update call.
        const GameState& g = p.gameState;
        char expected[128];
        std::snprintf(expected, sizeof expected, "Reached the mixer. at %.2f %.2f %.2f stage 0",
                      static_cast<double>(g.position.x), static_cast<double>(g.position.y),
                      static_cast<double>(g.position.z));
        EXPECT_STREQ(e.what(), expected);
    }
    EXPECT_EQ(report.str(), "- [ ] Reached the mixer.\n");
    EXPECT_TRUE(std::filesystem::exists("captures/starberry/Failure.png"));
}

TEST_F(RunFramePlayer, CaptureOfAnUnchangedFrameIsRefusedUnlessExpected)
{
    ScratchFolder scratch("talq-run-frame-repeats");
    createFolder("captures");
    Player& p = *player;
    placeTraveller(p, spawn, spawnYaw, 0.0f);
    captureNamed(p, "before");
    try {
        // Nothing updates the Player between the two captures, so the second render gives the same
        // pixels.
        captureNamed(p, "stale");
        FAIL() << "wrote the previous frame again";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Capture captures/stale.png repeats the frame of captures/before.png");
    }
    EXPECT_FALSE(std::filesystem::exists("captures/stale.png"));
    // This capture becomes the new record, so the turned frame below is compared with again.png.
    captureNamed(p, "again", Repeat::Expected);
    EXPECT_TRUE(std::filesystem::exists("captures/again.png"));
    placeTraveller(p, spawn, spawnYaw + 0.5f, 0.0f);
    captureNamed(p, "turned");
    EXPECT_TRUE(std::filesystem::exists("captures/turned.png"));
}

TEST(RunFrame, RepeatGuardComparesTheSizeAndEveryPixel)
{
    ScratchFolder scratch("talq-run-frame-repeat-pixels");
    const std::vector<std::uint8_t> frame = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
    std::vector<std::uint8_t> oneChannel = frame;
    // Flips the lowest bit of one byte: the second byte of the third pixel goes from 8 to 9.
    oneChannel[9] ^= 1;
    writeCapture("first.png", frame, 2, 2);
    // The cases depend on their order, because each written capture becomes the one the next is
    // compared with and a refused one does not. channel.png is therefore compared with wide.png.
    // At four bytes a pixel the 16 bytes fit both 2x2 and 4x1.
    struct Case {
        const char* file;
        const std::vector<std::uint8_t>& pixels;
        std::uint32_t width;
        std::uint32_t height;
        bool written;
    } cases[] = {
        {"same.png", frame, 2, 2, false},        // the stale frame
        {"wide.png", frame, 4, 1, true},         // the same bytes in another shape
        {"same-wide.png", frame, 4, 1, false},   // ... and that shape again
        {"channel.png", oneChannel, 4, 1, true}, // one channel of one pixel differs
    };
    for (const Case& c : cases) {
        bool refused = false;
        try {
            writeCapture(c.file, c.pixels, c.width, c.height);
        } catch (const std::runtime_error&) {
            refused = true;
        }
        EXPECT_EQ(refused, !c.written) << c.file;
        // A refusal must come before the file is created, so that no stale picture is left behind.
        EXPECT_EQ(std::filesystem::exists(c.file), c.written) << c.file;
    }
}

TEST_F(RunFramePlayer, PreparedWorldIsChecked)
{
    std::ostringstream report;
    prepareWorldForCapture(report, *player, World::CrownFoundry);
    EXPECT_EQ(report.str(), "- [x] Prepared Crown Foundry\n");
    // The World is built inline, so its batch can be read straight after the call.
    EXPECT_GT(player->graphics.batches[worldIndex(World::CrownFoundry)].count, 0u);
    // 9 lies outside the seven Worlds. prepareWorld hands the -1 back without throwing; it is
    // prepareWorldForCapture that turns such a result into a failed check.
    EXPECT_EQ(prepareWorld(*player, static_cast<World>(9)), -1);
}

} // namespace
