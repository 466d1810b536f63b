/*
 * Drives a real Player, or a bare GameState, through scripted time and window messages, and
 * records the outcome as report lines and PNG captures. Time reaches the Player through
 * forEachStep, which splits seconds into update calls; the hold helpers send a press, run updates
 * so that it can take effect, then send the release. Clicks look up the hit regions left by the
 * last render, so a panel has to be rendered before it is clicked. Captures end in writeCapture,
 * which compares each frame with one process-wide record of the last frame written.
 */
#include "verification/RunFrame.h"

#include "constructs/Tables.h"
#include "gameplay/Portals.h"
#include "gameplay/Step.h"
#include "gameplay/StepInput.h"
#include "geometry/Format.h"
#include "graphics/Images.h"
#include "platform/System.h"
#include "shell/Player.h"
#include "shell/WorldView.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <stdexcept>

namespace talq {
namespace {

// std::endl flushes before the stream state is tested, so a write error shows up here and not at
// close. That error is thrown before the caller looks at the result, so it wins over a failed
// check.
void writeMarkedLine(std::ostream& report, bool result, const std::string& text)
{
    report << (result ? "- [x] " : "- [ ] ") << text << std::endl;
    if (!report.good())
        throw std::runtime_error("Cannot write the report");
}

void checkOrThrow(std::ostream& report, bool result, const std::string& text)
{
    writeMarkedLine(report, result, text);
    if (!result)
        throw std::runtime_error(text);
}

std::string titleOf(World world) { return definitionOf(world).title; }

// The last capture the process wrote, for the repeat guard.
struct PreviousCapture {
    // Empty until the first capture is written, which tells the guard that there is nothing to
    // compare with yet.
    std::filesystem::path file;
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
// Lives as long as the process, so the first capture of a test is compared with the last one of
// whatever ran before it.
PreviousCapture previousCapture;

} // namespace

std::ofstream openReport(const std::filesystem::path& path, std::string_view header)
{
    // Binary mode keeps each line feed a single byte on Windows too.
    std::ofstream report(path, std::ios::out | std::ios::trunc | std::ios::binary);
    report << header;
    report.flush();
    // One test covers both failures: a file that did not open leaves the stream failed, and the
    // flush brings out a header that could not be written. Parent folders are not created here.
    if (!report.good())
        throw std::runtime_error("Cannot write " + path.string());
    return report;
}

void writeReportText(std::ostream& report, std::string_view text)
{
    report << text;
    report.flush();
    if (!report.good())
        throw std::runtime_error("Cannot write the report");
}

void writeCheck(std::ostream& report, bool result, const std::string& text) { checkOrThrow(report, result, text); }

void writeCheckLine(std::ostream& report, bool result, const std::string& text) { checkOrThrow(report, result, text); }

void writeFoundryCheck(std::ostream& report, bool result, const std::string& text)
{
    checkOrThrow(report, result, text);
}

void writeCheckWithPlace(std::ostream& report, const GameState& game, bool result, const std::string& text)
{
    // Not checkOrThrow, because the two texts differ: the report gets the plain line and only the
    // exception gets the place.
    writeMarkedLine(report, result, text);
    if (!result)
        throw std::runtime_error(text + formatIntFloatPairInt(" (world %d at %.2f, %.2f, stage %d)",
                                                              static_cast<std::int32_t>(game.world), game.position.x,
                                                              game.position.z,
                                                              static_cast<std::int32_t>(game.care.careStage)));
}

void requireCheck(std::ostream& report, Player& player, bool result, const std::string& text)
{
    writeMarkedLine(report, result, text);
    if (result)
        return;
    // The failing moment may look just like the previous capture, and a refused repeat would lose
    // the picture, hence Repeat::Expected.
    tryFailureCapture([&] { captureTo(player, "captures/starberry/Failure.png", Repeat::Expected); });
    const GameState& game = player.gameState;
    throw std::runtime_error(text + formatFloatTripleInt(" at %.2f %.2f %.2f stage %d", game.position.x,
                                                         game.position.y, game.position.z, game.starberry.orderStage));
}

void tryFailureCapture(const std::function<void()>& capture) noexcept
{
    try {
        capture();
    } catch (...) {
    }
}

// The process id separates runs that go on at the same time, the tick count later calls from
// earlier ones. The pattern must take them in that order.
std::filesystem::path profileFolder(const char* pattern, const std::filesystem::path& parent)
{
    return parent / formatUintUlong(pattern, processId(), tickCount());
}

void createFolder(const std::filesystem::path& folder)
{
    try {
        std::filesystem::create_directories(folder);
    } catch (const std::filesystem::filesystem_error& e) {
        // Rebuilt from the error code because the wording of a filesystem_error's what() varies
        // between standard libraries. A folder that already exists is no error and does not come
        // here.
        throw std::runtime_error(std::string("create_directories: ") + e.code().message() + ": \"" + folder.string() +
                                 "\"");
    }
}

void forEachStep(StepRule rule, float seconds, const std::function<void(float)>& update)
{
    switch (rule) {
    case StepRule::Simulate:
    case StepRule::SimulateFixed: {
        // The floor drops what float rounding leaves over: 0.048 takes three steps of 0.016 and no
        // tiny fourth one. A request of 0.00005 makes no step under Simulate and one under
        // SimulateFixed.
        const float floor = rule == StepRule::Simulate ? 0.0001f : 0.00001f;
        // left falls by the full 0.016 even when the step was shorter, which ends the loop: 0.02
        // gives 0.016, then 0.004, and left is about -0.012.
        for (float left = seconds; left > floor; left -= 0.016f)
            update(std::min(0.016f, left));
        break;
    }
    case StepRule::SimulateSeconds:
        for (float left = seconds; left > 0.00001f;) {
            const float step = std::min(0.0333f, left);
            update(step);
            left -= step;
        }
        break;
    case StepRule::SimulateFrames: {
        // The cast truncates, so a part frame is dropped: 0.99 s is 59.4 frames and runs 59. A
        // negative time gives a negative count and no update.
        const int frames = static_cast<int>(seconds * 60.0f);
        for (int i = 0; i < frames; ++i)
            update(1.0f / 60.0f);
        break;
    }
    }
}

int gameplayStepCount(float seconds)
{
    // Adding 0.5 rounds to the nearest step: 0.005 s is 0.6 steps and becomes 1, 0.004 s is 0.48
    // and becomes 0.
    const int steps = static_cast<int>(seconds * 120.0f + 0.5f);
    return steps < 1 ? 0 : steps;
}

void simulate(Player& player, float seconds)
{
    forEachStep(StepRule::Simulate, seconds, [&](float dt) { player.update(dt); });
}

void simulateFixed(Player& player, float seconds)
{
    forEachStep(StepRule::SimulateFixed, seconds, [&](float dt) { player.update(dt); });
}

void simulateSeconds(Player& player, float seconds)
{
    forEachStep(StepRule::SimulateSeconds, seconds, [&](float dt) { player.update(dt); });
}

void simulateFrames(Player& player, float seconds)
{
    forEachStep(StepRule::SimulateFrames, seconds, [&](float dt) { player.update(dt); });
}

void stepGameplay(GameState& game, float seconds)
{
    const int steps = gameplayStepCount(seconds);
    for (int i = 0; i < steps; ++i)
        stepTraveller(game, 1.0f / 120.0f, StepInput{});
}

void placeInSchematic(GameState& game, Vec3 point)
{
    enterWorld(game, World::Schematic);
    // Set after enterWorld, so that nothing done to the position on entering can replace the
    // point.
    game.position = point;
    stepTraveller(game, 1.0f / 120.0f, StepInput{});
}

void sendWindowMessage(Player& player, std::uint32_t message, WPARAM wParam, LPARAM lParam)
{
    player.handleMessage(message, wParam, lParam);
}

void holdKey(Player& player, std::uint32_t key, float seconds)
{
    sendWindowMessage(player, WM_KEYDOWN, key, 0);
    // The updates run while the key is down. A time too short for a step sends press and release
    // with no update between them.
    simulate(player, seconds);
    sendWindowMessage(player, WM_KEYUP, key, 0);
}

void holdButton(Player& player, bool right, float seconds)
{
    sendWindowMessage(player, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, 0, 0);
    simulate(player, seconds);
    sendWindowMessage(player, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, 0);
}

void turnWheel(Player& player, int delta)
{
    // Going through 16 unsigned bits keeps the sign out of the upper bits: -120 becomes 0xFF88 and
    // wParam 0xFF880000. Widening the signed value directly would set the bits above the wheel
    // word in a 64-bit WPARAM.
    const WPARAM high = static_cast<WPARAM>(static_cast<std::uint16_t>(static_cast<std::int16_t>(delta)));
    sendWindowMessage(player, WM_MOUSEWHEEL, high << 16, 0);
    simulate(player, 0.38f);
}

LPARAM controlPoint(const Player& player, const HitRegion& region)
{
    const Graphics& g = player.graphics;
    const int x = static_cast<int>((region.x + region.width * 0.5f) * static_cast<float>(g.clientWidth) / g.uiWidth);
    const int y = static_cast<int>((region.y + region.height * 0.5f) * static_cast<float>(g.clientHeight) / g.uiHeight);
    return makeLParam(x, y);
}

bool panelListsExactly(const Player& player, std::vector<int> controls)
{
    std::vector<int> ids;
    for (const HitRegion& region : player.overlay.hitRegions)
        ids.push_back(region.id);
    // Sorting both lists makes draw order irrelevant while repeats still count: ids 1, 1, 2 do not
    // equal 1, 2, 2. controls is a copy, so the caller's list keeps its order.
    std::sort(ids.begin(), ids.end());
    std::sort(controls.begin(), controls.end());
    return ids == controls;
}

bool listsEveryDestination(const Player& player)
{
    std::vector<int> controls{idCardButton};
    for (std::size_t w = 0; w < worldCount; ++w)
        controls.push_back(worldCardControl(static_cast<World>(w)));
    return panelListsExactly(player, controls);
}

void clickControl(Player& player, int controlId)
{
    const auto& regions = player.overlay.hitRegions;
    const auto found =
        std::find_if(regions.begin(), regions.end(), [&](const HitRegion& r) { return r.id == controlId; });
    if (found == regions.end())
        throw std::runtime_error("Missing projection " + std::to_string(controlId));
    // Worked out before any message is sent, because handling one may change hitRegions and leave
    // found dangling.
    const LPARAM point = controlPoint(player, *found);
    sendWindowMessage(player, WM_MOUSEMOVE, 0, point);
    sendWindowMessage(player, WM_LBUTTONDOWN, MK_LBUTTON, point);
    sendWindowMessage(player, WM_LBUTTONUP, 0, point);
}

void placeTraveller(Player& player, Vec3 point, float yaw, float pitch)
{
    GameState& game = player.gameState;
    game.position = point;
    game.yaw = yaw;
    game.pitch = pitch;
    // From here on, leftover motion, portal and pulse state is cleared before the updates below,
    // which would otherwise carry it on from the new spot.
    game.push = {};
    game.velocity = {};
    game.grounded = true;
    game.stepPhase = 0.0f;
    game.walkBlend = 0.0f;
    game.sprintBlend = 0.0f;
    game.portal = Portal{};
    game.voxPulseTimer = 0.0f;
    game.voxPulseCount = 0;
    simulate(player, 0.38f);
}

void writeCapture(const std::filesystem::path& file, const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                  std::uint32_t height, Repeat repeat)
{
    PreviousCapture& previous = previousCapture;
    // Size counts as well as bytes, because a 2x2 and a 4x1 frame hold equally many. Only the last
    // written capture is compared; a frame from two captures ago passes.
    if (repeat == Repeat::Refused && !previous.file.empty() && previous.width == width && previous.height == height &&
        previous.pixels == pixels)
        throw std::runtime_error("Capture " + file.generic_string() + " repeats the frame of " +
                                 previous.file.generic_string());
    // The record changes only after the PNG is written, so a refused or failed capture leaves the
    // older one to compare with. An expected repeat does replace it.
    writePng(file, pixels, width, height, pngFastCompression);
    previous.file = file;
    previous.pixels = pixels;
    previous.width = width;
    previous.height = height;
}

void captureBackBuffer(Player& player, const std::filesystem::path& file, Repeat repeat)
{
    const Graphics& g = player.graphics;
    writeCapture(file, g.readBackBuffer(), g.clientWidth, g.clientHeight, repeat);
}

void captureTo(Player& player, const std::filesystem::path& file, Repeat repeat)
{
    // Without this the back buffer would still hold the frame drawn before the latest updates.
    player.render();
    captureBackBuffer(player, file, repeat);
}

void captureNamed(Player& player, const std::string& name, Repeat repeat)
{
    captureTo(player, std::filesystem::path("captures") / (name + ".png"), repeat);
}

void captureStarberry(Player& player, const std::string& name)
{
    captureTo(player, std::filesystem::path("captures/starberry") / (name + ".png"));
}

void captureFoundry(Player& player, const std::string& name)
{
    captureTo(player, std::filesystem::path("captures/foundry") / (name + ".png"));
}

void capturePier(Player& player, const std::filesystem::path& folder, const std::string& name)
{
    captureTo(player, folder / (name + ".png"));
}

void lookFrom(Vec3 eye, Vec3 target, float& yaw, float& pitch)
{
    const Vec3 d = target - eye;
    // The lower bound avoids a division by zero when eye and target coincide; both angles then
    // come out as 0.
    const float length = std::max(vectorLength(d), 0.00001f);
    // Yaw is 0 along +z and grows toward +x; pitch is positive upward. From (0, 20, -30) to the
    // origin, d is (0, -20, 30) and the length about 36.06, so yaw is 0 and pitch about -0.588.
    yaw = std::atan2(d.x / length, d.z / length);
    pitch = std::asin(d.y / length);
}

FixedView::FixedView(GameState& game, Vec3 eye, Vec3 target, float viewAngle) : game(game)
{
    game.cameraOverride = true;
    game.overrideCamera = Camera{};
    game.overrideCamera.eye = eye;
    lookFrom(eye, target, game.overrideCamera.yaw, game.overrideCamera.pitch);
    game.overrideCamera.viewAngle = viewAngle;
}

// Clears the flag without restoring an earlier value, so views must not be nested: the inner one
// would end the outer.
FixedView::~FixedView() { game.cameraOverride = false; }

void captureSchematic(Player& player, const std::string& name, Vec3 eye, Vec3 target, float viewAngle)
{
    GameState& game = player.gameState;
    // Has to live until the scene is drawn, since the override counts only while it is on. The
    // destructor also ends it when the capture throws.
    const FixedView view(game, eye, target, viewAngle);
    game.viewWidth = player.graphics.uiWidth;
    game.viewHeight = player.graphics.uiHeight;
    player.graphics.drawWorld(sceneFromGame(game), true);
    player.graphics.endUi();
    // captureTo would render the ordinary frame over this view, so the back buffer is saved as it
    // stands.
    captureBackBuffer(player, std::filesystem::path("captures") / ("schematic-" + name + ".png"));
}

void captureHospital(std::ostream& report, Player& player, const std::string& name, bool hideHud)
{
    const World world = player.gameState.world;
    // isBuiltInWorld is tested first because the World then becomes an index into batches.
    if (isBuiltInWorld(world) && player.graphics.batches[worldIndex(world)].count == 0)
        prepareWorldForCapture(report, player, world);
    struct HudBack {
        Overlay& overlay;
        // A destructor brings the HUD back even when the capture throws. It sets false whatever
        // the flag was before.
        ~HudBack() { overlay.hudHidden = false; }
    } back{player.overlay};
    player.overlay.hudHidden = hideHud;
    captureTo(player, std::filesystem::path("captures") / ("hospital-" + name + ".png"));
}

int prepareWorld(Player& player, World world)
{
    assert(player.graphics.inlineTasks && "prepareWorld needs a test-mode Player: its Worlds build inline");
    return player.graphics.prepare(static_cast<int>(world));
}

void prepareWorldForCapture(std::ostream& report, Player& player, World world)
{
    const int result = prepareWorld(player, world);
    // A result of 1 is not enough: a World whose batch is empty fails the check too.
    const bool ready = result == 1 && isBuiltInWorld(world) && player.graphics.batches[worldIndex(world)].count > 0;
    writeCheckWithPlace(report, player.gameState, ready, "Prepared " + titleOf(world));
}

} // namespace talq
