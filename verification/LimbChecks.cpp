// The limb chains, previews and motion stage of the general client checks: the arms keep their
// bone lengths through axe and pickaxe swings, the picture sheets of both Travellers (turnaround,
// held pickaxe, motion previews), a jump that blends into flight and lands before the knees give,
// movement that settles without drifting, and the legs of both models keeping their lengths with
// smooth, distance-matched footfalls in every direction, ending with the stride sheet.

#include "verification/ClientChecks.h"

#include "gameplay/Items.h"
#include "gameplay/Movement.h"
#include "gameplay/Portals.h"
#include "graphics/Images.h"
#include "shell/Player.h"
#include "traveller/MotionPose.h"
#include "traveller/OtherTravellers.h"
#include "traveller/Skeleton.h"
#include "traveller/TravellerModel.h"
#include "traveller/TravellerRecords.h"
#include "verification/RunFrame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace talq {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t femaleCode = 5868;
constexpr std::int32_t maleCode = 4428;

// One figure's tile; the sheet holds two side by side, 1860 by 1010 pixels.
constexpr PixelBlock turnaroundHalf{930, 1010};
constexpr PixelBlock strideTile{356, 494};
constexpr std::uint32_t turnaroundWidth = 2 * turnaroundHalf.width;
constexpr std::uint32_t strideWidth = 7 * strideTile.width;
constexpr std::uint32_t strideHeight = 2 * strideTile.height;

// The client at a size, overlay and back buffer together, as a window resize would leave it.
void resizeClient(Player& player, std::uint32_t width, std::uint32_t height)
{
    player.overlay.resize(static_cast<int>(width), static_cast<int>(height));
    player.graphics.resize(width, height);
}

// The appearance code 5868 on the Female (2) or Male (1) model.
std::int32_t plainCodeOn(std::int32_t model)
{
    // Decoding and encoding again changes the model alone, so both previews share the rest of the
    // look.
    Appearance appearance = decodeAppearance(femaleCode);
    appearance.model = model;
    return encodeAppearance(appearance);
}

// A preview avatar of the held-item and motion previews.
TravellerAvatar previewAvatar(bool female, float yaw, std::int32_t heldItem)
{
    TravellerAvatar avatar;
    avatar.walkPhase = 0.3f;
    avatar.yaw = yaw;
    avatar.traveller.appearanceCode = plainCodeOn(female ? 2 : 1);
    avatar.heldItem = heldItem;
    return avatar;
}

// Draws with the live game state, so the useRecover, summon and hand values the caller set
// beforehand go into the picture.
void capturePreview(Player& player, TravellerAvatar& avatar, const fs::path& file)
{
    player.graphics.drawTravellerPreview(avatar, true, &player.gameState, false);
    player.graphics.endUi();
    captureBackBuffer(player, file);
}

// Both Travellers side by side, turned by +a (Female) and -a (Male), cropped from the ID card
// figure's place at two pixels per overlay unit.
void capturePreviewPair(Player& player, std::vector<std::uint8_t>& sheet, const fs::path& file, float a, bool alternate)
{
    // The caller reuses one buffer for three sheets, so nothing of the previous one may remain.
    std::fill(sheet.begin(), sheet.end(), std::uint8_t{0});
    Graphics& graphics = player.graphics;
    for (std::uint32_t b = 0; b < 2; ++b) {
        TravellerAvatar avatar;
        avatar.heldItem = emptyHand;
        avatar.walkPhase = 0.43f;
        avatar.yaw = b == 0 ? a : -a;
        avatar.traveller.appearanceCode = b == 0 ? (alternate ? 6031 : femaleCode) : (alternate ? 4828 : maleCode);
        avatar.arrivalProgress = 1.0f; // fully present: a fresh avatar would still be materialising
        graphics.drawTravellerPreview(avatar, false, nullptr, false);
        graphics.endUi();
        const std::vector<std::uint8_t> frame = graphics.readBackBuffer();
        const PixelBlock from{graphics.clientWidth, graphics.clientHeight};
        // In a 2320 by 1620 client with a uiWidth of 1160 the column is (580 + 253) * 2 - 465 =
        // 1201 and the row 810 - 463 = 347, so the 930 by 1010 tile fits.
        const PixelPlace at{previewColumn(graphics.uiWidth, 2.0f, turnaroundHalf.width / 2),
                            static_cast<std::int64_t>(graphics.clientHeight / 2) - 463};
        copyPixelBlock(frame, from, at, turnaroundHalf, sheet, {turnaroundWidth, turnaroundHalf.height},
                       {b * turnaroundHalf.width, 0});
    }
    writeCapture(file, sheet, turnaroundWidth, turnaroundHalf.height);
}

// Poses a copy of the Player's own avatar at 33 points of each swing and checks both arms. One bad
// pose keeps the result false to the end.
void armChainChecks(ClientRun& run)
{
    Player& player = run.player;
    GameState& game = player.gameState;
    game.itemRaise = 1.0f;
    bool kept = true;
    VertexList mesh;
    for (const std::int32_t item : {axeItem, pickaxeItem}) {
        for (int i = 0; i <= 32; ++i) {
            game.shownItem = item;
            // Runs the swing down to rest: 0.52 at i = 0, 0.26 at i = 16 and 0 at i = 32.
            game.useRecover = (1.0f - static_cast<float>(i) / 32.0f) * 0.52f;
            TravellerAvatar copy = copyTravellerAvatar(player.ownAvatar);
            copy.heldItem = item;
            copy.heldItemValue = game.useRecover;
            copy.walkPhase = 0.16f;
            mesh.clear();
            // Rebuilding the mesh poses the copy's skeleton for the values set above, so the
            // joints are read after it.
            rebuildTravellerMesh(mesh, copy, &game);
            const Skeleton& skeleton = copy.traveller.skeleton;
            // Chain 3 covers joints 3, 4 and 5, chain 9 joints 9, 10 and 11.
            kept = kept && chainKeepsLengths(skeleton, 3) && chainKeepsLengths(skeleton, 9);
        }
    }
    writeCheck(run.report, kept, "Both wrist and elbow chains maintain length through axe and pickaxe swings");
    game.useRecover = 0.0f;
}

void turnaroundSheets(Player& player)
{
    resizeClient(player, 2320, 1620);
    std::vector<std::uint8_t> sheet(static_cast<std::size_t>(turnaroundWidth) * turnaroundHalf.height * 4);
    capturePreviewPair(player, sheet, "captures/travellers.png", 0.075f, false);
    capturePreviewPair(player, sheet, "captures/alternate.png", -0.52f, true);
    // This angle is pi - 0.35, which turns the figures almost right round.
    capturePreviewPair(player, sheet, "captures/reverse.png", 2.7915928f, false);
}

void heldItemPreviews(Player& player)
{
    GameState& game = player.gameState;
    resizeClient(player, 820, 1280);
    for (const bool female : {true, false}) {
        TravellerAvatar avatar = previewAvatar(female, 1.18f, pickaxeItem);
        game.useRecover = female ? 0.0f : 0.328f;
        capturePreview(player, avatar, female ? "captures/pickaxe-carry.png" : "captures/pickaxe-contact.png");
    }

    struct Motion {
        float yaw;
        std::int32_t item;
        float swing;
        bool summoning; // with the summon time and both left palm blends at 1
    };
    // Rows come in pairs because even entries are drawn on the Female and odd ones on the Male;
    // dropping a single row would swap the models for those after it.
    constexpr std::array<Motion, 6> motions = {{
        {1.18f, axeItem, 0.0f, false},
        {1.18f, axeItem, 0.0f, false},
        {1.18f, axeItem, 0.328f, false},
        {1.18f, axeItem, 0.328f, false},
        {-0.94f, emptyHand, 0.0f, true},
        {-0.94f, emptyHand, 0.0f, true},
    }};
    for (std::size_t n = 0; n < motions.size(); ++n) {
        const Motion& motion = motions[n];
        TravellerAvatar avatar = previewAvatar(n % 2 == 0, motion.yaw, motion.item);
        // Each round writes all of these values, zeros included, so no pose carries over from the
        // picture before.
        game.useRecover = motion.swing;
        game.summoning = motion.summoning;
        const float summon = motion.summoning ? 1.0f : 0.0f;
        game.summonTime = summon;
        game.hands.summonBlend = summon; // left palm out
        game.hands.offerBlend = summon;  // left palm up
        char name[32];
        std::snprintf(name, sizeof name, "motion-%d.png", static_cast<int>(n));
        capturePreview(player, avatar, fs::path("captures") / name);
    }
}

// Plays one running jump through key messages. The times build on each other: the landing picture
// comes 0.24 + 0.49 + 0.19 = 0.92 s after Space goes down, so a change to the jump's height or
// fall needs new times.
void jumpChecks(ClientRun& run)
{
    Player& player = run.player;
    GameState& game = player.gameState;
    std::ostream& report = run.report;

    enterWorld(game, World::Schematic);
    // armChainChecks() left the pickaxe shown and raised, so the hands are emptied before the run.
    game.shownItem = emptyHand;
    game.itemRaise = 0.0f;
    game.useRecover = 0.0f;
    sendWindowMessage(player, WM_KEYDOWN, 'W', 0);
    sendWindowMessage(player, WM_KEYDOWN, VK_SHIFT, 0);
    simulate(player, 0.37f);
    captureNamed(player, "running");
    sendWindowMessage(player, WM_KEYDOWN, VK_SPACE, 0);
    simulate(player, 0.24f);
    sendWindowMessage(player, WM_KEYUP, VK_SPACE, 0);
    captureNamed(player, "takeoff");
    writeCheck(report, !game.grounded && game.airBlend > 0.99f && game.position.y > 0.8f,
               "Vertical takeoff blends into flight");

    simulate(player, 0.49f);
    captureNamed(player, "descent");
    simulate(player, 0.19f);
    captureNamed(player, "landing");
    sendWindowMessage(player, WM_KEYUP, 'W', 0);
    sendWindowMessage(player, WM_KEYUP, VK_SHIFT, 0);
    // Both must hold at the same moment: a deep dip counts as a landing once the feet are down.
    writeCheck(report, game.grounded && landingDip(game) > 0.57f, "Feet return to the ground before knee compression");

    simulate(player, 0.41f);
    writeCheck(report, landingDip(game) == 0.0f && game.walkBlend < 0.03f, "Movement returns to idle without drifting");
}

// The stride rules for one model on the live game state, then its two checks.
void strideChecks(ClientRun& run, TravellerAvatar& avatar, const TravellerModel& model, const char* prefix)
{
    GameState& game = run.player.gameState;
    Skeleton& skeleton = avatar.traveller.skeleton;
    // The avatar is fresh and not yet drawn, so the rest joints that chainKeepsLengths() compares
    // with are put in from the model here.
    skeleton.bindJoints = model.bindJoints;
    const bool female = model.female != 0;
    bool lengths = true;
    bool feet = true;
    std::array<Vec3, skeletonJointCount> previous{};
    for (const float runBlend : {0.0f, 0.5f, 1.0f}) {
        // These angles give a lean of (1, 0), about (0, 1), about (-1, 0) and the diagonal (0.71,
        // -0.70).
        for (const float theta : {0.0f, 1.57f, 3.14f, -0.78f}) {
            game.sprintBlend = runBlend;
            game.lean = {std::cos(theta), std::sin(theta)};
            game.walkBlend = 1.0f;
            previous.fill(Vec3{});
            // Ground covered in one of 160 steps: a stride is 2.62 long walking and 4.40 running,
            // so a step is about 0.0164 or 0.0275.
            const float contactStep = (1.78f * runBlend + 2.62f) / 160.0f;
            for (int s = 0; s <= 160; ++s) {
                game.stepPhase = static_cast<float>(s) * fullTurn / 160.0f;
                poseFromMotion(skeleton, game, female);
                lengths = lengths && chainKeepsLengths(skeleton, 6) && chainKeepsLengths(skeleton, 12);
                // Step 0 has no pose before it; previous is still all zero there and would look
                // like a jump.
                if (s >= 1) {
                    // Joints 8 and 14 end the chains that start at 6 and 12. Neither may move
                    // 0.065 or more in one step, which catches a foot that snaps.
                    feet = feet && vectorLength(skeleton.joints[8] - previous[8]) < 0.065f &&
                           vectorLength(skeleton.joints[14] - previous[14]) < 0.065f;
                    // In the first ten steps of the forward stride joint 8 must move along z as
                    // far as contactStep, to within 0.0001, or the planted foot would slide.
                    if (theta == 0.0f && s <= 10)
                        feet = feet && std::fabs(skeleton.joints[8].z - previous[8].z - contactStep) <= 0.0001f;
                }
                previous = skeleton.joints;
            }
        }
    }
    writeCheck(run.report, lengths,
               std::string(prefix) + "thigh and shin lengths through forward, reverse and lateral strides");
    writeCheck(run.report, feet, std::string(prefix) + "smooth foot arcs and distance-matched ground contact");
}

// Seven tiles of one model's stride on row m of the sheet.
void strideRows(Player& player, TravellerAvatar& avatar, std::uint32_t m, std::vector<std::uint8_t>& sheet)
{
    struct Row {
        float runBlend;
        float walkPhase; // radians
        float airTime;
        float airBlend;
        float verticalVelocity;
        float sinceLanding;
        std::int32_t kind;
    };
    // Two walking poses, two running ones, a rise at 3, a fall at -1.35 and a landing.
    // sinceLanding is 1 except in the last row, where 0.075 puts the figure just after touchdown.
    constexpr std::array<Row, 7> rows = {{
        {0.0f, 0.6283185f, 0.0f, 0.0f, 0.0f, 1.0f, poseWalk},
        {0.0f, 1.6336281f, 0.0f, 0.0f, 0.0f, 1.0f, poseWalk},
        {1.0f, 1.1309734f, 0.0f, 0.0f, 0.0f, 1.0f, poseRun},
        {1.0f, 2.2619469f, 0.0f, 0.0f, 0.0f, 1.0f, poseRun},
        {1.0f, 0.0f, 0.22f, 1.0f, 3.0f, 1.0f, poseAirborne},
        {1.0f, 0.0f, 0.54f, 1.0f, -1.35f, 1.0f, poseAirborne},
        {1.0f, 6.0569906f, 0.0f, 0.0f, 0.0f, 0.075f, poseRun},
    }};
    GameState& game = player.gameState;
    Graphics& graphics = player.graphics;
    game.lean = {1.0f, 0.0f};
    game.stepSign = 1.0f;
    for (std::uint32_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        game.walkBlend = 1.0f;
        game.sprintBlend = row.runBlend;
        game.stepPhase = row.walkPhase;
        game.airTime = row.airTime;
        game.airBlend = row.airBlend;
        game.velocity = {0.0f, row.verticalVelocity, 5.2f};
        game.landTime = row.sinceLanding;
        game.landStrength = 1.0f;
        avatar.yaw = 1.33f;
        // The avatar counts its phase in turns and the game state in radians: 0.6283185 becomes
        // 0.1.
        avatar.walkPhase = row.walkPhase / fullTurn;
        avatar.animKind = row.kind;
        graphics.drawTravellerPreview(avatar, false, &game, false);
        graphics.endUi();
        const std::vector<std::uint8_t> frame = graphics.readBackBuffer();
        // Worked out from the client here, not fixed at 2 as in capturePreviewPair(), because this
        // stage runs in a smaller client.
        const float pixelsPerUnit = static_cast<float>(graphics.clientWidth) / graphics.uiWidth;
        const PixelPlace at{previewColumn(graphics.uiWidth, pixelsPerUnit, strideTile.width / 2),
                            static_cast<std::int64_t>(graphics.clientHeight / 2) - 223};
        copyPixelBlock(frame, {graphics.clientWidth, graphics.clientHeight}, at, strideTile, sheet,
                       {strideWidth, strideHeight}, {r * strideTile.width, m * strideTile.height});
    }
    // The Male's stride checks pose from this same state, so the Female's landing row must not
    // linger in it.
    game.landStrength = 0.0f;
    game.airBlend = 0.0f;
}

void strideStage(ClientRun& run)
{
    Player& player = run.player;
    GameState& game = player.gameState;
    enterWorld(game, World::Schematic);
    game.shownItem = emptyHand;
    game.itemRaise = 0.0f;
    game.useRecover = 0.0f;
    resizeClient(player, 1160, 810);
    std::vector<std::uint8_t> sheet(static_cast<std::size_t>(strideWidth) * strideHeight * 4, 0);
    for (std::uint32_t m = 0; m < 2; ++m) {
        TravellerAvatar avatar;
        avatar.heldItem = emptyHand;
        avatar.traveller.appearanceCode = m == 0 ? femaleCode : maleCode;
        strideChecks(run, avatar, travellerModels[m], m == 0 ? "Female " : "Male ");
        strideRows(player, avatar, m, sheet);
    }
    writeCapture("captures/stride.png", sheet, strideWidth, strideHeight);
}

} // namespace

// Compares the two bones between joints start and start + 2 with their rest lengths, so start + 2
// must be a valid joint.
bool chainKeepsLengths(const Skeleton& skeleton, std::size_t start)
{
    for (std::size_t s = start; s < start + 2; ++s) {
        const float posed = vectorLength(skeleton.joints[s + 1] - skeleton.joints[s]);
        const float rest = vectorLength(skeleton.bindJoints[s + 1] - skeleton.bindJoints[s]);
        // Written as a negated less-than so that a NaN length fails as well.
        if (!(std::fabs(posed - rest) < 0.0001f))
            return false;
    }
    return true;
}

// Left edge of a tile centred 253 overlay units right of the middle. The result can be negative
// when the client is small; copyPixelBlock() then refuses it.
std::int64_t previewColumn(float uiWidth, float pixelsPerUnit, std::uint32_t halfWidth)
{
    return static_cast<std::int64_t>((uiWidth * 0.5f + 253.0f) * pixelsPerUnit) - halfWidth;
}

// Copies a block of four-byte pixels row by row between two images. Both buffers and both places
// are checked before the first byte is written, so a tile that does not fit throws and leaves the
// target unchanged.
void copyPixelBlock(const std::vector<std::uint8_t>& from, PixelBlock fromSize, PixelPlace at, PixelBlock block,
                    std::vector<std::uint8_t>& to, PixelBlock toSize, PixelPlace into)
{
    const auto fits = [](PixelPlace p, PixelBlock b, PixelBlock area) {
        return p.x >= 0 && p.y >= 0 && p.x + b.width <= area.width && p.y + b.height <= area.height;
    };
    if (from.size() < static_cast<std::size_t>(fromSize.width) * fromSize.height * 4 ||
        to.size() < static_cast<std::size_t>(toSize.width) * toSize.height * 4 || !fits(at, block, fromSize) ||
        !fits(into, block, toSize))
        throw std::runtime_error("Preview tile outside its frame or sheet");
    const std::size_t row = static_cast<std::size_t>(block.width) * 4;
    for (std::uint32_t y = 0; y < block.height; ++y) {
        // Pixel (1201, 347) of a frame 2320 wide is number 347 * 2320 + 1201 = 806241 and starts
        // at byte 3224964.
        const std::size_t source = ((static_cast<std::size_t>(at.y) + y) * fromSize.width + at.x) * 4;
        const std::size_t target = ((static_cast<std::size_t>(into.y) + y) * toSize.width + into.x) * 4;
        std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(source), row,
                    to.begin() + static_cast<std::ptrdiff_t>(target));
    }
}

// jumpChecks() does not set a client size and runs at the 820 by 1280 that heldItemPreviews()
// left, so moving it can change the size of its pictures.
void runLimbChecks(ClientRun& run)
{
    armChainChecks(run);
    turnaroundSheets(run.player);
    heldItemPreviews(run.player);
    jumpChecks(run);
    strideStage(run);
}

} // namespace talq
