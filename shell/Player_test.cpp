/*
 * Checks the client from its small pure functions up to whole frames. Step lengths, window size
 * and command-line roles are tested with tables of inputs and results. The rendering tests create
 * a Player in test mode, set its game state directly, draw, and judge the bytes read from the back
 * buffer, which come as blue, green, red and alpha. The later scene tests share a helper that
 * places a free camera in a World and another that averages one colour channel over a rectangle.
 */
#include "shell/CommandLine.h"
#include "shell/Player.h"
#include "shell/WorldView.h"

#include "gameplay/Portals.h"

#include "traveller/Figure.h"
#include "traveller/TravellerModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <set>

#include <string>
#include <vector>

using namespace talq;

// The rows fit dt times 120 rounded up, with a minimum of 1. The float type matters: 0.1f is
// slightly more than 0.1, so in double the product is about 12.0000002 and would round up to 13,
// while in float it is exactly 12.
TEST(FrameSteps, SubstepsAreComputedInFloat)
{
    struct Case {
        float dt;
        int substeps;
    } cases[] = {
        {0.05f, 6}, {0.1f, 12}, {0.0f, 1}, {1.0f / 60.0f, 2}, {1.0f / 120.0f, 1}, {0.0001f, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(substepCount(c.dt), c.substeps) << c.dt;
}

// The flag selects the range: 0.0001 to 0.1 s when false, 0.001 to 0.15 s when true. A long frame
// with the flag off therefore costs 12 substeps at most.
TEST(FrameSteps, StepsAreClampedByWindowState)
{
    EXPECT_FLOAT_EQ(clampFrameStep(0.2f, false), 0.1f);
    EXPECT_FLOAT_EQ(clampFrameStep(0.0f, false), 0.0001f);
    EXPECT_FLOAT_EQ(clampFrameStep(0.2f, true), 0.15f);
    EXPECT_FLOAT_EQ(clampFrameStep(0.0f, true), 0.001f);
    EXPECT_EQ(substepCount(clampFrameStep(0.2f, false)), 12);
}

// The height is nine sixteenths of the width with the fraction dropped: 910 gives 511.875 and so
// 511, 1054 gives 592.875 and so 592.
TEST(Window, ClientSizeFollowsWorkArea)
{
    struct Case {
        int workW, workH, width, height;
    } cases[] = {
        {1920, 1040, 1600, 900},
        {1366, 728, 1054, 592},
        {1000, 2000, 910, 511},
    };
    for (const Case& c : cases) {
        int w = 0;
        int h = 0;
        clientSizeForWorkArea(c.workW, c.workH, w, h);
        EXPECT_EQ(w, c.width) << c.workW << "x" << c.workH;
        EXPECT_EQ(h, c.height) << c.workW << "x" << c.workH;
    }
}

namespace {

// Builds an argv with a program name in front. The pointers lead into args and program, which live
// until the call returns.
CommandLine lineOf(std::vector<std::string> args)
{
    std::vector<char*> argv;
    std::string program = "talq";
    argv.push_back(program.data());
    for (std::string& a : args)
        argv.push_back(a.data());
    return readCommandLine(static_cast<int>(argv.size()), argv.data());
}

} // namespace

TEST(CommandLine, FirstMatchingRoleWins)
{
    struct Case {
        std::vector<std::string> args;
        Role role;
    } cases[] = {
        {{}, Role::Client},
        {{"--second-client"}, Role::SecondClient},
        {{"--second-client", "x"}, Role::UnknownOption},
        {{"--replace-key", "a.talqkey"}, Role::ReplaceKey},
        {{"--replace-key"}, Role::UnknownOption},
        {{"--verify-next"}, Role::VerifyNext},
        {{"--verify-network"}, Role::VerifyNetwork},
        {{"--proof"}, Role::Proof},
        {{"--verify-starberry"}, Role::VerifyStarberry},
        {{"--verify-hospital"}, Role::VerifyHospital},
        {{"--verify-hospital", "b.talq"}, Role::VerifyHospital},
        {{"--verify-foundry"}, Role::VerifyFoundry},
        {{"--verify-market", "m.talq"}, Role::VerifyMarket},
        {{"--verify-market"}, Role::UnknownOption},
        {{"--verify"}, Role::ClientChecks},
        {{"--smoke"}, Role::ClientChecks},
        {{"--verify", "x"}, Role::UnknownOption},
        {{"--verify "}, Role::UnknownOption},
        {{"--verify-pier"}, Role::VerifyPier},
        {{"--verify-pier", "p.talq"}, Role::VerifyPierFile},
        {{"--verify-room", "r.talq"}, Role::VerifyRoom},
        {{"--bogus"}, Role::UnknownOption},
        {{"-"}, Role::ConstructFile},
        {{"a.talq", "b.talq"}, Role::TooManyFiles},
        {{"me.talqkey"}, Role::KeyFile},
        {{"me.TALQKEY"}, Role::ConstructFile},
        {{"world.talq"}, Role::ConstructFile},
    };
    for (const Case& c : cases) {
        CommandLine line = lineOf(c.args);
        EXPECT_EQ(chooseRole(line), c.role) << line.rawLine;
    }
}

// An option line goes to the log unless it is exactly the second-client option or begins with the
// replace-key text. That is why the longer "--replace-keyfile" is still false. Lines that do not
// start with an option are false too.
TEST(CommandLine, ReportPathDependsOnRawLine)
{
    EXPECT_TRUE(reportsToLog("--bogus"));
    EXPECT_TRUE(reportsToLog("--second-client x"));
    EXPECT_FALSE(reportsToLog("--second-client"));
    EXPECT_FALSE(reportsToLog("--replace-key"));
    EXPECT_FALSE(reportsToLog("--replace-keyfile"));
    EXPECT_FALSE(reportsToLog("a.talq b.talq"));
    EXPECT_FALSE(reportsToLog(""));
}

// Arguments must be valid UTF-8. 0xff can never occur in it, and 0xc3 needs a second byte, which
// the accepted example has. The raw line leaves out the program name and joins the arguments with
// one space.
TEST(CommandLine, UnreadableArgumentIsRefused)
{
    EXPECT_THROW(lineOf({"\xff"}), std::runtime_error);
    EXPECT_THROW(lineOf({"ab\xc3"}), std::runtime_error);
    EXPECT_EQ(lineOf({"caf\xc3\xa9", "x"}).rawLine, "caf\xc3\xa9 x");
}

TEST(Player, TestModeRendersIntoItsBackBufferWithoutDisplay)
{
    Player player;
    player.create(true);
    EXPECT_FALSE(player.loading);
    EXPECT_EQ(player.graphics.clientWidth, 1280u);
    EXPECT_EQ(player.graphics.clientHeight, 720u);
    EXPECT_FLOAT_EQ(player.graphics.uiWidth, 1440.0f);
    EXPECT_FLOAT_EQ(player.graphics.uiHeight, 810.0f);
    // One update and one render are enough for a finished frame.
    player.update(0.05f);
    player.render();
    std::vector<std::uint8_t> pixels = player.graphics.readBackBuffer();
    ASSERT_EQ(pixels.size(), 1280u * 720u * 4u);
    EXPECT_EQ(pixels[3], 255);
    // In play the HUD strip is drawn at the top centre of the overlay and nowhere near the bottom.
    cairo_surface_t* ui = player.overlay.target.surface.get();
    cairo_surface_flush(ui);
    const unsigned char* data = cairo_image_surface_get_data(ui);
    const int stride = cairo_image_surface_get_stride(ui);
    // Four bytes per pixel with alpha last: the first probe is at x 640, y 5, the second at x 5, y
    // 715.
    EXPECT_NE(data[5 * stride + 640 * 4 + 3], 0);
    EXPECT_EQ(data[715 * stride + 5 * 4 + 3], 0);
}

TEST(Player, StartsWithTheHandsAndBothTexturedModels)
{
    Player player;
    player.create(true);
    for (const HandModel& hand : player.graphics.hands)
        EXPECT_EQ(hand.indexCount, 96000u); // 32,000 triangles each
    EXPECT_NE(player.graphics.handProgram, 0u);
    for (std::size_t slot = 0; slot < 2; ++slot) {
        EXPECT_GT(travellerModels[slot].triangles.size(), 30000u);
        EXPECT_NE(player.graphics.travellerTextures[slot], 0u);
        for (const VertexList& face : travellerModels[slot].expressions)
            EXPECT_FALSE(face.empty());
    }
    EXPECT_EQ(travellerModels[0].female, 1);
    EXPECT_EQ(travellerModels[1].female, 0);
    // Female and Male figures are now built from the textured models, with their faces.
    for (std::int32_t code : {5868, 4428}) {
        const TravellerModel& model = travellerModels[code == 5868 ? 0 : 1];
        TravellerAvatar avatar;
        avatar.traveller.appearanceCode = code;
        VertexList figure;
        buildTraveller(figure, avatar, nullptr, {});
        // The face is a plain vertex list, three to a triangle, so its size is divided by 3 before
        // it is added to the body's triangles.
        const std::size_t face = model.expressions[static_cast<std::size_t>(decodeAppearance(code).face)].size() / 3;
        // A lower bound, because a figure may hold more than its body and face.
        EXPECT_GE(static_cast<std::size_t>(avatar.triangleCount), model.triangles.size() + face) << code;
    }
}

TEST(Player, ResizeAppliesAtTheNextRender)
{
    Player player;
    player.create(true);
    // The message only records the new size. The old width has to hold until a render applies it
    // and sets the pending width back to 0.
    player.handleMessage(WM_SIZE, 0, makeLParam(1024, 768));
    EXPECT_EQ(player.graphics.clientWidth, 1280u);
    player.render();
    EXPECT_EQ(player.graphics.clientWidth, 1024u);
    EXPECT_FLOAT_EQ(player.graphics.uiWidth, 1160.0f);
    EXPECT_FLOAT_EQ(player.graphics.uiHeight, 870.0f);
    EXPECT_EQ(player.pendingWidth, 0u);
}

TEST(Player, KeyTableIsBoundsChecked)
{
    // No create() here: key and close messages work on a Player that has no graphics yet.
    Player player;
    player.handleMessage(WM_KEYDOWN, 'W', 0);
    EXPECT_EQ(player.keyDown['W'], 1);
    // Virtual-key codes end at 255, so 300 must be ignored and not written past the table.
    player.handleMessage(WM_KEYDOWN, 300, 0);
    player.handleMessage(WM_KEYUP, 'W', 0);
    EXPECT_EQ(player.keyDown['W'], 0);
    player.handleMessage(WM_CLOSE, 0, 0);
    EXPECT_EQ(player.running, 0);
}

TEST(Player, RendersEveryBuiltInWorldFromItsSpawn)
{
    const char* captureDir = std::getenv("TALQ_WORLD_CAPTURES");
    Player player;
    player.create(true);
    for (int w = 0; w < 7; ++w) {
        const World world = static_cast<World>(w);
        ASSERT_EQ(player.graphics.prepare(w), 1) << w; // built inline in test mode
        enterWorld(player.gameState, world);
        // Clears the arrival effect, so the frame shows the World itself.
        player.gameState.materialiseTimer = 0.0f;
        player.render();
        std::vector<std::uint8_t> pixels = player.graphics.readBackBuffer();
        // A drawn World is not one flat colour: sky, ground and HUD differ.
        std::set<std::uint32_t> colours;
        // Looks at every 997th pixel, 925 of the 921,600. As 997 shares no factor with the width
        // of 1280, the samples wander over the columns and do not line up in a few of them.
        for (std::size_t i = 0; i < pixels.size(); i += 4 * 997)
            colours.insert(pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16);
        EXPECT_GT(colours.size(), 20u) << w;
        if (captureDir)
            player.graphics.captureFrame(std::string(captureDir) + "/world-" + std::to_string(w) + ".png");
    }
}

TEST(Player, ConnectionScreenNamesEachStatus)
{
    const char* captureDir = std::getenv("TALQ_WORLD_CAPTURES");
    Player player;
    player.create(true);
    player.session.profileApplied = true;
    // A set keeps equal frames once, so its size is the number of different pictures.
    std::set<std::vector<std::uint8_t>> frames;
    for (int status : {-4, -3, -2, -1, 55}) {
        player.session.status = status;
        // Put back for each status, so that drawing which depends on time is the same and only the
        // status can make frames differ.
        player.elapsed = 0.5f;
        player.update(0.016f);
        EXPECT_FALSE(player.loading);
        player.render();
        std::vector<std::uint8_t> pixels = player.graphics.readBackBuffer();
        frames.insert(pixels);
        if (captureDir)
            player.graphics.captureFrame(std::string(captureDir) + "/connection" + std::to_string(status) + ".png");
    }
    EXPECT_EQ(frames.size(), 5u); // each status shows its own line
    EXPECT_STREQ(connectionStatusText(-2), "Both places are taken. Waiting for a place...");
    // Status 55 has no text, yet its frame still has to differ from the other four.
    EXPECT_STREQ(connectionStatusText(55), "");
    player.session.profileApplied = false;
    player.session.status = 0;
}

namespace {

// Renders the World from eye toward target (World only, no overlay) and returns the RGBA pixels.
std::vector<std::uint8_t> viewOf(Player& player, World world, Vec3 eye, Vec3 target, float viewAngle)
{
    // The geometry has to be ready before the World is entered and drawn.
    EXPECT_EQ(player.graphics.prepare(static_cast<int>(world)), 1); // built inline in test mode
    GameState& game = player.gameState;
    enterWorld(game, world);
    game.materialiseTimer = 0.0f;
    const Vec3 d = target - eye;
    // Eye and target must differ, or the divisions below are by zero.
    const float length = vectorLength(d);
    game.cameraOverride = true;
    game.overrideCamera = Camera{};
    game.overrideCamera.eye = eye;
    // Yaw 0 looks along positive z and pitch is positive upward. From (-7, 1.6, -21) to (-7, 0.9,
    // -10) the offset is (0, -0.7, 11), which gives yaw 0 and a pitch of about -0.064 radians.
    game.overrideCamera.yaw = std::atan2(d.x / length, d.z / length);
    game.overrideCamera.pitch = std::asin(d.y / length);
    game.overrideCamera.viewAngle = viewAngle;
    // The view size is filled in by hand because this path calls drawWorld directly and not
    // render().
    game.viewWidth = player.graphics.uiWidth;
    game.viewHeight = player.graphics.uiHeight;
    player.graphics.drawWorld(sceneFromGame(game), true);
    player.graphics.endUi();
    // Hands the camera back to the game, so a later ordinary render of the same Player is not
    // stuck at this view.
    game.cameraOverride = false;
    return player.graphics.readBackBuffer();
}

// Mean of one channel (0 blue, 1 green, 2 red) over a pixel rectangle of a 1280-wide frame.
float meanChannel(const std::vector<std::uint8_t>& pixels, int channel, int x0, int y0, int x1, int y1)
{
    // The right and lower bounds are exclusive and the rectangle must not be empty, as its area is
    // the divisor. From 620, 340 to 660, 380 it covers 1600 pixels.
    float sum = 0.0f;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += pixels[(static_cast<std::size_t>(y) * 1280 + static_cast<std::size_t>(x)) * 4 +
                          static_cast<std::size_t>(channel)];
    return sum / static_cast<float>((x1 - x0) * (y1 - y0));
}

} // namespace

TEST(Player, StarberryFloorIsNotBurntOut)
{
    Player player;
    player.create(true);
    const std::vector<std::uint8_t> pixels =
        viewOf(player, World::StarberryWorks, {-7, 1.6f, -21}, {-7, 0.9f, -10}, 1.2f);
    std::size_t white = 0;
    // A pixel counts as white only when all three channels exceed 240, so a bright but coloured
    // one does not. The limit of 5 percent is 46,080 pixels of the frame.
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        white += pixels[i] > 240 && pixels[i + 1] > 240 && pixels[i + 2] > 240 ? 1 : 0;
    EXPECT_LT(static_cast<float>(white) / static_cast<float>(pixels.size() / 4), 0.05f);
}

TEST(Player, ControlsAndLandmarksAreInPlainSight)
{
    Player player;
    player.create(true);
    // Mean of red, green and blue over the 40 x 40 pixels at the frame's centre.
    auto centre = [](const std::vector<std::uint8_t>& p) {
        // Channels are asked for as 2, 1, 0 to turn the stored blue, green, red order into red,
        // green, blue. The camera aims at the target, so this patch lies on it.
        return std::array<float, 3>{meanChannel(p, 2, 620, 340, 660, 380), meanChannel(p, 1, 620, 340, 660, 380),
                                    meanChannel(p, 0, 620, 340, 660, 380)};
    };
    struct Case {
        const char* what;
        World world;
        Vec3 eye;
        Vec3 target;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        bool (*seen)(const std::array<float, 3>& rgb);
    };
    const Case cases[] = {
        // the glowing palm print of the middle pad, where a dark panel stood in front of it
        {"east lift button",
         World::BigMarket,
         {18.4f, 1.6f, 0},
         {20.42f, 1.17f, 0},
         [](const std::array<float, 3>& c) {
             // The darkest channel has to pass, so the patch must be light overall and not just
             // strong in one colour.
             return std::min({c[0], c[1], c[2]}) > 150.0f;
         }},
        {"west lift button",
         World::BigMarket,
         {-18.4f, 1.6f, 0},
         {-20.42f, 1.17f, 0},
         [](const std::array<float, 3>& c) {
             return std::min({c[0], c[1], c[2]}) > 150.0f;
         }},
        {"shuttle stop button",
         World::Schematic,
         {34.2f, 1.6f, 0},
         {36.84f, 1.17f, 0},
         [](const std::array<float, 3>& c) {
             return std::min({c[0], c[1], c[2]}) > 150.0f;
         }},
        // the open entrance gate glows in its own blue
        {"blue gate",
         World::CrownFoundry,
         {0, 2.4f, -38},
         {0, 2.4f, -46},
         [](const std::array<float, 3>& c) { return c[2] > 150.0f && c[2] > c[0] + 60.0f; }},
    };
    for (const Case& c : cases) {
        const std::array<float, 3> rgb = centre(viewOf(player, c.world, c.eye, c.target, 1.1f));
        EXPECT_TRUE(c.seen(rgb)) << c.what << ": " << rgb[0] << " " << rgb[1] << " " << rgb[2];
    }
}

TEST(Player, StarberryWheelsShowThroughTheKettleFrame)
{
    Player player;
    player.create(true);
    const std::vector<std::uint8_t> pixels = viewOf(player, World::StarberryWorks, {-14, 12.5f, -14}, {0, 26, 1}, 1.2f);
    // Berries and the wheels' glowing rims: strong reds the kettle's pale pink never gives.
    std::size_t red = 0;
    // Index 2 is red, 1 green and 0 blue. The cap on green is what turns pale pink away, since a
    // pale colour is high in all three channels.
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        red += pixels[i + 2] > 170 && pixels[i + 1] < 110 && pixels[i] > 90 ? 1 : 0;
    EXPECT_GT(red, 2000u);
}

TEST(Player, TiltedSignBoardsCarryNoWindowPanes)
{
    Player player;
    player.create(true);
    // The Berry hopper's hand pad, head-on: both sides of the dial are the board's dark face.
    const std::vector<std::uint8_t> pixels =
        viewOf(player, World::StarberryWorks, {-19.5f, 7.5f, 2}, {-21.726f, 7.08f, 2}, 1.1f);
    // The strips cover columns 550 to 589 and 690 to 729, about equally far either side of the
    // centre at 640, and so leave out the dial between them.
    for (int x0 : {550, 690}) {
        const float red = meanChannel(pixels, 2, x0, 320, x0 + 40, 400);
        EXPECT_LT(red, 90.0f) << x0;
    }
}
