#pragma once
// What every verification run shares: the report and its check lines, the disposable profile
// folder, the time-step functions, simulated window input, captures and World preparation.
// Everything drives the real Player through its own entry points; nothing here keeps a second
// copy of input or stepping rules. A failed check throws std::runtime_error after its line is
// written and flushed, so the report keeps every line up to the failure.

#include "geometry/Maths.h"
#include "geometry/World.h"
#include "overlay/Controls.h"
#include "platform/WinTypes.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace talq {

struct GameState;
struct HitRegion;
struct Player;

/* Report and check lines */

// Opens a report for writing with truncation and writes its header (for example
// "# Crown Foundry test\n\n"); throws "Cannot write " + path when it cannot.
std::ofstream openReport(const std::filesystem::path& path, std::string_view header);
// A free text line (a closing line, a section line, a measured value), flushed.
void writeReportText(std::ostream& report, std::string_view text);
// "- [x] " or "- [ ] ", the text and a line feed, flushed. A failed check then throws the text.
void writeCheck(std::ostream& report, bool result, const std::string& text);
void writeCheckLine(std::ostream& report, bool result, const std::string& text);
void writeFoundryCheck(std::ostream& report, bool result, const std::string& text);
// As writeCheck; the thrown text ends " (world %d at %.2f, %.2f, stage %d)" with the World, the
// Traveller's x and z and the care stage.
void writeCheckWithPlace(std::ostream& report, const GameState& game, bool result, const std::string& text);
// As writeCheck; a failure first tries the "Failure" capture of captures/starberry, then throws
// the text + " at %.2f %.2f %.2f stage %d" with the Traveller's x, y, z and its order stage. A
// capture that fails does not hide the check.
void requireCheck(std::ostream& report, Player& player, bool result, const std::string& text);
// Runs a capture taken on the way to a failed check; its own error is dropped so the check's
// text is what the run reports.
void tryFailureCapture(const std::function<void()>& capture) noexcept;

/* Profiles */

// parent / pattern formatted with the process id ("%lu") and the tick count ("%llu").
std::filesystem::path profileFolder(const char* pattern, const std::filesystem::path& parent);
// Creates a folder and its parents; throws "create_directories: <reason>: \"<path>\"".
void createFolder(const std::filesystem::path& folder);

/* Time steps */

enum class StepRule {
    Simulate,        // min(0.016, left) while left > 0.0001; left falls by 0.016 each step
    SimulateFixed,   // as Simulate, while left > 0.00001
    SimulateSeconds, // min(0.0333, left) while left > 0.00001; left falls by the step
    SimulateFrames,  // int(seconds x 60) steps of 1/60 s
};
// Calls `update` with each step the rule makes of `seconds`, in order.
void forEachStep(StepRule rule, float seconds, const std::function<void(float)>& update);
// Number of 1/120 s gameplay steps in `seconds`: int(seconds x 120 + 0.5), none below 1.
int gameplayStepCount(float seconds);

void simulate(Player& player, float seconds);
void simulateFixed(Player& player, float seconds);
void simulateSeconds(Player& player, float seconds);
void simulateFrames(Player& player, float seconds);
// stepTraveller of 1/120 s with an empty StepInput, gameplayStepCount(seconds) times.
void stepGameplay(GameState& game, float seconds);
// Enters The Schematic, stands at the point and takes one empty 1/120 s step.
void placeInSchematic(GameState& game, Vec3 point);

/* Simulated input: the window messages a desktop sends, handled before each call returns */

void sendWindowMessage(Player& player, std::uint32_t message, WPARAM wParam, LPARAM lParam);
// Key down (lParam 0), simulate(seconds), key up.
void holdKey(Player& player, std::uint32_t key, float seconds);
// Left (or right) button down with wParam and lParam 0, simulate(seconds), button up.
void holdButton(Player& player, bool right, float seconds);
// WM_MOUSEWHEEL with the signed delta in the high word of wParam, then simulate(0.38).
void turnWheel(Player& player, int delta);
// The client point (lParam) of a region's centre, from overlay units to pixels.
LPARAM controlPoint(const Player& player, const HitRegion& region);
// Whether the last render's panel list holds exactly these controls, once each, in any order.
bool panelListsExactly(const Player& player, std::vector<int> controls);
// The same for the whole destinations panel: the seven World cards and the logout card.
bool listsEveryDestination(const Player& player);
// Moves to, presses and releases the first region of the last render's panel list carrying the
// id; throws "Missing projection <id>" when that list has none.
void clickControl(Player& player, int controlId);
// Stands the Traveller at a point with a yaw and pitch: still, on the floor, no walk cycle, no
// portal and no VOX pulse; then simulate(0.38).
void placeTraveller(Player& player, Vec3 point, float yaw, float pitch);

/* Captures: render and write a PNG; the run creates the folders first */

// Whether a capture may show exactly the frame of the capture before it: a step that changes
// what is drawn refuses the repeat (a stale frame), a step that shows the same moment again says
// so.
enum class Repeat { Refused, Expected };
// Writes a capture's pixels (B, G, R, A, top row first) as a PNG. A frame of the same size and
// pixels as the previous capture of the process throws "Capture <file> repeats the frame of
// <previous file>" and writes nothing, unless the repeat is expected.
void writeCapture(const std::filesystem::path& file, const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                  std::uint32_t height, Repeat repeat = Repeat::Refused);
// Writes the back buffer as it stands through writeCapture.
void captureBackBuffer(Player& player, const std::filesystem::path& file, Repeat repeat = Repeat::Refused);

void captureTo(Player& player, const std::filesystem::path& file, Repeat repeat = Repeat::Refused);
void captureNamed(Player& player, const std::string& name, Repeat repeat = Repeat::Refused); // captures/<name>.png
void captureStarberry(Player& player, const std::string& name); // captures/starberry/<name>.png
void captureFoundry(Player& player, const std::string& name);   // captures/foundry/<name>.png
void capturePier(Player& player, const std::filesystem::path& folder, const std::string& name);
// A World view from the eye toward the target with the view angle (radians), without the
// first-person view and the overlay: captures/schematic-<name>.png.
void captureSchematic(Player& player, const std::string& name, Vec3 eye, Vec3 target, float viewAngle);
// captures/hospital-<name>.png, with the HUD hidden when asked; prepares the World first when its
// batch is still empty (checked into the report).
void captureHospital(std::ostream& report, Player& player, const std::string& name, bool hideHud);

/* Distances */

// The ground-plane distance as std::hypot rounds it: the walks and their thresholds were tuned
// with it, and geometry's horizontalDistance may differ from it in the last bit.
inline float hypotDistance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

/* Worlds */

// Graphics::prepare for the World of a test-mode Player, whose Worlds build inline: -1 or 1,
// never 0, and no waiting.
int prepareWorld(Player& player, World world);
// Prepares the World and checks "Prepared " + the World's title: the result was 1 and the
// World's batch has vertices.
void prepareWorldForCapture(std::ostream& report, Player& player, World world);

// The yaw and pitch that look from eye toward target.
void lookFrom(Vec3 eye, Vec3 target, float& yaw, float& pitch);

// Holds the camera override at eye, looking at target, while it lives.
struct FixedView {
    FixedView(GameState& game, Vec3 eye, Vec3 target, float viewAngle);
    ~FixedView();
    FixedView(const FixedView&) = delete;
    FixedView& operator=(const FixedView&) = delete;
    GameState& game;
};

} // namespace talq
