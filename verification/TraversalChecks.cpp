// The Schematic traversal, last stage of the general client checks: the deck layout walked as a
// Traveller walks it, on a game state of the stage's own stepped directly (stairs and spirals
// both ways, approaches, drops, the shuttle, void and edge recovery, portals at every deck, a
// flood-filled walk per level, jump shortcuts, lane clearance), then fifteen camera views.

#include "verification/ClientChecks.h"

#include "constructs/SpatialQueries.h"
#include "constructs/Tables.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/Portals.h"
#include "gameplay/Step.h"
#include "shell/Player.h"
#include "verification/RunFrame.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <vector>

namespace talq {
namespace {

// Steps a private game state through scripted walks at 120 steps a second and writes one report
// line per route. Traversal holds that state, the deck heights and a sticky pass flag; its helpers
// steer by setting yaw and forward input, and the free functions feed them coordinates. A failed
// route is recorded and the run goes on, because each group places the Traveller afresh. The flag
// becomes a single check at the end, after the real player has been used for the pictures.
constexpr float stepSeconds = 1.0f / 120.0f;
// One entry per flight between neighbouring decks, giving the z where its slope ends. Flight 1
// runs from z -10 to 11, and its route turns at 11 + 3 = 14.
constexpr std::array<float, 6> stairOffsets = {11.0f, 20.0f, 7.0f, 14.0f, 22.0f, 9.0f};
// Cells are 0.5 m apart and numbered row by row along x, so indices 0 to 200 cover -50 to 50 m.
// The seed, 14492 = 72 * 201 + 20, is x (20 - 100) / 2 = -40 and z (72 - 100) / 2 = -14.
constexpr int fillSide = 201;
constexpr int fillCells = fillSide * fillSide;
constexpr int fillSeed = 14492; // x -40, z -14
constexpr int fillFar = 20242;  // x 21, z 0

// State and pass flag for the whole traversal. The state carries over between routes, so a route
// has to place the Traveller before it relies on position or ground contact.
struct Traversal {
    std::ostream& report;
    const DeckLayout& decks = definitionOf(World::Schematic).deckLayout;
    GameState state;
    bool passed = true;

    float h(std::size_t k) const { return decks.heights[k]; }

    void step(StepInput input = {}) { stepTraveller(state, stepSeconds, input); }
    void steps(int count, StepInput input = {})
    {
        for (int i = 0; i < count; ++i)
            step(input);
    }
    // The step must follow the position change: dropAndWalk reads grounded and height straight
    // after this call, and they have to belong to the new spot.
    void start(Vec3 point)
    {
        enterWorld(state, World::Schematic);
        state.position = point;
        step();
    }

    // Does not stop on failure. It adds the current position to the line and clears passed for
    // good, so callers should leave state.position where the trouble was.
    void record(const std::string& text, bool result)
    {
        std::ostringstream line;
        line << (result ? "- [x] " : "- [ ] ") << text;
        if (!result)
            line << " at " << state.position.x << ", " << state.position.y << ", " << state.position.z;
        writeReportText(report, line.str() + "\n");
        passed = passed && result;
    }

    // Steers afresh on each step until the point is within 0.12 m horizontally. Height is ignored,
    // so callers that care about the deck must test y themselves. Returns false on a put-back, on
    // lost ground when needGround is set, or when the time runs out.
    bool walkToward(Vec3 point, bool needGround, bool sprint = false)
    {
        const float distance = std::hypot(point.x - state.position.x, point.z - state.position.z);
        // Allows 0.28 s per metre plus one second: 10 m gives 3.8 s, about 456 steps. A Traveller
        // stuck against something therefore fails instead of looping forever.
        int budget = static_cast<int>((0.28f * distance + 1.0f) * 120.0f);
        for (; budget > 0; --budget) {
            const float dx = point.x - state.position.x;
            const float dz = point.z - state.position.z;
            if (std::hypot(dx, dz) < 0.12f)
                return true;
            state.yaw = std::atan2(dx, dz);
            StepInput input;
            input.forward = 1.0f;
            input.sprint = sprint ? 1 : 0;
            // A put-back onto a safe spot restarts the transition flash; a crossing's flash left
            // over from an earlier route only counts down.
            const float flash = state.transitionFlash;
            step(input);
            if (state.transitionFlash > flash || (needGround && !state.grounded))
                return false;
        }
        // The last step in the budget may have arrived, and the loop has no pass left to notice
        // it.
        return std::hypot(point.x - state.position.x, point.z - state.position.z) < 0.12f;
    }

    // Takes the points by value because it reverses them for the second pass, which is also the
    // sprinting one. Only the first point's height places the Traveller and only the last one's is
    // tested; heights in between have no effect. The second pass starts from its own end, so it
    // runs even if the first one failed.
    void walkRouteBothWays(std::vector<Vec3> points, const std::string& name)
    {
        for (const bool down : {false, true}) {
            start(points.front());
            bool reached = true;
            for (const Vec3& p : points)
                reached = reached && walkToward(p, true, down);
            steps(36);
            record(name + (down ? " down" : " up"),
                   reached && state.grounded && std::fabs(state.position.y - points.back().y) <= 0.24f);
            std::reverse(points.begin(), points.end());
        }
    }

    // Walks off an edge and steers toward the landing point, so ground contact is not required on
    // the way. The walk may end in mid-air because it measures horizontal distance only; the extra
    // time lets the fall finish. The final distance includes height, which catches landing on a
    // deck in between, and health must still be full.
    void dropAndWalk(Vec3 from, Vec3 to, const std::string& text)
    {
        start(from);
        bool walked = false;
        if (state.grounded && std::fabs(state.position.y - from.y) <= 0.1f)
            walked = walkToward(to, false);
        stepGameplay(state, 4.25f);
        const int full = isUpgradeInstalled(state.wallet, shellArmour) ? 125 : 100;
        record(text, walked && state.grounded && vectorLength(state.position - to) < 0.86f && state.health == full);
    }

    static Vec3 cellPosition(int cell, float height)
    {
        return {static_cast<float>(cell % fillSide - 100) * 0.5f, height,
                static_cast<float>(cell / fillSide - 100) * 0.5f};
    }

    bool levelFloor(Vec3 p, float height) const { return std::fabs(groundHeightAt(p, 0.32f) - height) <= 0.11f; }

    // Grid values are -1 for unseen, -2 for rejected and otherwise the parent cell. Marking -2
    // before the probes means a cell is tested once, whichever neighbour asks first. A cell needs
    // room for a body and level floor at its centre and half a metre out on four sides, which
    // keeps paths away from edges.
    void visit(std::vector<int>& grid, std::vector<int>& queue, int cell, int parent, float height)
    {
        if (grid[static_cast<std::size_t>(cell)] != -1)
            return;
        grid[static_cast<std::size_t>(cell)] = -2;
        const Vec3 p = cellPosition(cell, height);
        const bool walkable =
            schematicSpotFree(p, 0.49f, 1.8f) && levelFloor(p, height) &&
            levelFloor(p + Vec3{0.5f, 0.0f, 0.0f}, height) && levelFloor(p + Vec3{0.0f, 0.0f, 0.5f}, height) &&
            levelFloor(p + Vec3{-0.5f, 0.0f, 0.0f}, height) && levelFloor(p + Vec3{0.0f, 0.0f, -0.5f}, height);
        if (walkable) {
            grid[static_cast<std::size_t>(cell)] = parent;
            queue.push_back(cell);
        }
    }

    void eastWestWalk(float height)
    {
        std::vector<int> grid(fillCells, -1);
        std::vector<int> queue;
        // The queue grows while it is being read, hence the loop by index. A cell enters at most
        // once, so this reserve is enough for the whole fill.
        queue.reserve(fillCells);
        visit(grid, queue, fillSeed, fillSeed, height);
        for (std::size_t q = 0; q < queue.size(); ++q) {
            const int c = queue[q];
            for (const int offset : {-1, 1, fillSide, -fillSide}) {
                const int next = c + offset;
                if (next >= 0 && next < fillCells)
                    visit(grid, queue, next, c, height);
            }
        }
        start({21.0f, height, 0.0f});
        const bool reached = grid[fillFar] >= 0;
        bool walked = reached;
        int cell = fillFar;
        // Parents lead back toward the seed, so the Traveller walks from the far cell in the east
        // to the seed in the west. The height test is needed because walkToward would accept the
        // right x and z on another deck.
        for (int guard = 0; walked && cell != fillSeed && guard < fillCells; ++guard) {
            cell = grid[static_cast<std::size_t>(cell)];
            walked = walkToward(cellPosition(cell, height), true) && std::fabs(state.position.y - height) <= 0.22f;
        }
        record("Full east-west walk at " + std::to_string(static_cast<int>(height)) + " m",
               reached && walked && cell == fillSeed);
    }

    // Each value in gaps is a take-off x, reached on foot from the last landing. Yaw pi / 2 faces
    // +x; jump is pressed for one step and must lift the Traveller at once. Forward is then held
    // for up to 145 steps, about 1.2 s, and the landing must be within 0.1 m of the level.
    void jumpShortcut(float level, float z, float startX, std::initializer_list<float> gaps)
    {
        start({startX, level, z});
        bool ok = true;
        for (const float x : gaps) {
            ok = ok && walkToward({x, level, z}, true) && state.grounded;
            if (!ok)
                break;
            state.yaw = pi / 2.0f;
            StepInput jump;
            jump.forward = 1.0f;
            jump.jump = 1;
            step(jump);
            ok = !state.grounded;
            StepInput forward;
            forward.forward = 1.0f;
            bool landed = false;
            for (int i = 0; ok && i < 145 && !landed; ++i) {
                step(forward);
                landed = state.grounded;
            }
            ok = ok && landed && std::fabs(state.position.y - level) <= 0.1f;
            if (!ok)
                break;
        }
        record("Jump shortcut at " + std::to_string(static_cast<int>(level)) + " m with base movement", ok);
    }

    bool laneClear(Vec3 p)
    {
        const bool clear = schematicSpotFree(p, 0.32f, 1.8f) && std::fabs(groundHeightAt(p, 0.32f) - p.y) <= 0.12f;
        return clear;
    }
};

void routes(Traversal& t)
{
    for (std::size_t k = 0; k < 6; ++k) {
        const std::string n = std::to_string(k + 1);
        const float zk = stairOffsets[k];
        // Out along x -44, across, and back along x -37.2. The turn really lies halfway up, but
        // the heights given there are not tested.
        t.walkRouteBothWays({{-44.0f, t.h(k), -14.0f},
                             {-44.0f, t.h(k), zk + 3.0f},
                             {-37.2f, t.h(k + 1), zk + 3.0f},
                             {-37.2f, t.h(k + 1), -14.0f}},
                            "Stairs " + n);
        std::vector<Vec3> spiral;
        for (int i = 0; i <= 64; ++i) {
            const float a = static_cast<float>(i) * 2.0f * pi / 64.0f;
            // The circle closes, so the first and last points share x 22 and z 0 and differ only
            // in height. Steps of about 1.18 m keep each next point outside the 0.12 m arrival
            // radius, forcing a full turn.
            spiral.push_back({34.0f - 12.0f * std::cos(a), i == 0 ? t.h(k) : t.h(k + 1), -12.0f * std::sin(a)});
        }
        t.walkRouteBothWays(spiral, "Spiral " + n);
    }
    t.walkRouteBothWays(
        {{-26.0f, -12.0f, -22.0f}, {-26.0f, -6.0f, -42.56f}, {-3.5f, 0.0f, -42.56f}, {-3.5f, 0.0f, -38.0f}},
        "South approach");
    t.walkRouteBothWays({{-16.0f, 0.0f, 31.2f}, {-16.0f, 4.7f, 44.69f}, {12.7f, 12.0f, 44.69f}, {12.7f, 12.0f, 35.0f}},
                        "Orchard climb");
    t.walkRouteBothWays({{-28.0f, 0.0f, 16.0f}, {-22.0f, 0.0f, 16.0f}, {-16.0f, 0.0f, 16.0f}}, "West pond skylight");

    bool ring = true;
    for (int i = 0; i < 24; ++i) {
        const float a = static_cast<float>(i) * 2.0f * pi / 24.0f;
        const Vec3 p{3.2f * std::sin(a), 41.0f, 3.2f * std::cos(a)};
        // Looking down from y 41, the ground found must be the lowest deck, so a floor anywhere in
        // between fails the ring.
        ring = ring && std::fabs(groundHeightAt(p, 0.32f) - t.h(0)) <= 0.03f;
    }
    t.record("Unobstructed descent between both pavilion falls", ring);

    t.dropAndWalk({0.0f, 42.0f, -9.0f}, {0.0f, -42.0f, 0.0f}, "Pavilion to mirror basin, 84 m");
    t.dropAndWalk({-19.0f, 27.0f, 11.0f}, {-19.0f, 0.0f, 6.0f}, "Cloud grove to pond garden, 27 m");
    t.dropAndWalk({9.0f, -12.0f, -17.0f}, {4.0f, -42.0f, -17.0f}, "Root terrace to basin rim, 30 m");
}

void shuttleAndRecovery(Traversal& t)
{
    GameState& s = t.state;
    placeInSchematic(s, {22.0f, -42.0f, 0.0f});
    bool ok = t.walkToward({34.0f, -42.0f, 0.0f}, true);
    const std::array<float, 3> stopHeights = {t.h(0), t.h(3), t.h(6)};
    // From the lowest stop this goes up twice and down twice, covering both directions.
    for (const int stop : {1, 2, 1, 0}) {
        const InteractionTarget button = liftButtonTarget(TargetKind::ShuttleButton, 0, s.position.y, stop);
        const Vec3 d = button.position - (s.position + Vec3{0.0f, 1.57f, 0.0f});
        // The lower limit avoids dividing by zero if the eye is at the button, and the clamp below
        // keeps rounding from pushing asin out of its range.
        const float length = std::max(vectorLength(d), 0.00001f);
        s.yaw = std::atan2(d.x, d.z);
        s.pitch = std::asin(std::clamp(d.y / length, -1.0f, 1.0f));
        ok = ok && beginInteraction(s);
        t.steps(115);
        ok = ok && s.world == World::Schematic && t.decks.present && s.shuttle.stopTarget >= 0;
        t.steps(static_cast<int>(std::lround(t.decks.shuttleSizes[2] * 120.0f)));
        // The script sends no release, so the hold and panel fields are cleared by hand before the
        // next press.
        s.holding = false;
        s.glove.gloveArmed = false;
        s.glove.gloveHolding = false;
        s.holdProgress = 0.0f;
        s.market.selectedOffer = -1;
        s.foundry.leverShown = -1;
        ok = ok && s.grounded && std::fabs(s.position.y - stopHeights[static_cast<std::size_t>(stop)]) <= 0.03f;
    }
    ok = ok && t.walkToward({22.0f, -42.0f, 0.0f}, true) && s.grounded;
    t.record("Board, ride all stops in both directions and disembark", ok);

    placeInSchematic(s, {0.0f, -42.0f, -34.0f});
    const std::int64_t vox = s.wallet.vox;
    // The result is ignored on purpose: stepping into the void ends in a put-back, which
    // walkToward reports as false. The checks after the wait decide.
    t.walkToward({0.0f, -42.0f, -42.0f}, false);
    stepGameplay(s, 1.44f);
    t.record("Void returns to the last safe spot with no momentum or loss",
             s.grounded && portalGroundClear(s.position) && s.position.y < -41.0f && vectorLength(s.velocity) < 0.02f &&
                 s.wallet.vox == vox);

    enterWorld(s, World::Schematic);
    // Set directly, without start, so that no step touches ground before the edge is met. The spot
    // is 0.15 m inside the 50 m half-width, and one step must bring the Traveller back to spawn.
    s.position = {49.85f, 6.0f, 1.0f};
    s.grounded = false;
    t.step();
    t.record("Outer edge returns to arrival without an anchor",
             vectorLength(s.position - spawnPoint(World::Schematic)) <= 0.1f);

    for (std::size_t i = 0; i < 7; ++i) {
        const float hi = t.h(i);
        placeInSchematic(s, {-40.0f, hi, -14.0f});
        s.yaw = 1.57f;
        const bool accepted = placePortal(s, World::Timberfall, false);
        stepGameplay(s, 1.6f);
        const bool counted = accepted && s.portal.open && std::fabs(s.portal.position.y - hi) <= 0.1f;
        if (counted) {
            StepInput forward;
            forward.forward = 1.0f;
            // Walks +x into the portal for at most 180 steps, 1.5 s, and stops as soon as the
            // world changes.
            for (int n = 0; n < 180 && s.world == World::Schematic; ++n)
                t.step(forward);
        }
        t.record("Portal across seam from elevation " + std::to_string(static_cast<int>(hi)),
                 counted && s.world == World::Timberfall);
    }
}

void lanesAndDetails(Traversal& t)
{
    GameState& s = t.state;
    for (std::size_t i = 0; i < 7; ++i)
        t.eastWestWalk(t.h(i));
    t.jumpShortcut(-27.0f, -11.0f, -23.0f, {-20.1f, -14.4f, -7.4f, -0.4f, 6.6f});
    t.jumpShortcut(12.0f, -12.0f, -9.0f, {-4.3f, 0.58f});

    for (std::size_t n = 1; n <= 6; ++n) {
        const std::size_t k = n - 1;
        const float low = t.h(k);
        const float d = t.h(k + 1) - low;
        const float Z = stairOffsets[k] + 10.0f;
        bool clear = true;
        // Checks lanes 1.92 m either side of the centre line; on the spiral these are radii 10.08
        // and 13.92 m.
        for (const float o : {-1.92f, 1.92f}) {
            for (int j = 0; j <= 256 && clear; ++j) {
                const float u = static_cast<float>(j) / 256.0f;
                // The spiral is flat for the first and last 6/128 of its turn and climbs evenly
                // between: u 0.5 gives 58 / 116 = 0.5, while u 1 gives 122 / 116, clamped to 1.
                const float sr = std::clamp((128.0f * u - 6.0f) / 116.0f, 0.0f, 1.0f);
                // One point each on the spiral, the lower flight and the upper flight. At u 1 both
                // flights are at half the rise, where they meet.
                const Vec3 points[] = {
                    {34.0f - (12.0f + o) * std::cos(2.0f * pi * u), low + sr * d,
                     -(12.0f + o) * std::sin(2.0f * pi * u)},
                    {o - 44.0f, low + 0.5f * u * d, Z * u - 10.0f},
                    {o - 37.2f, low + (1.0f - 0.5f * u) * d, Z * u - 10.0f},
                };
                for (const Vec3& p : points) {
                    if (clear && !t.laneClear(p)) {
                        clear = false;
                        // Moves the state only so that record prints the first blocked point.
                        s.position = p;
                    }
                }
            }
        }
        t.record("Inner and outer lane clearance " + std::to_string(n), clear);
    }

    enterWorld(s, World::Schematic);
    s.position = {5.53f, 3.0f, -25.0f};
    t.step();
    s.grounded = false;
    stepGameplay(s, 1.0f);
    const bool landed = s.grounded;
    t.record("Walk away after dropping onto a court light", landed && t.walkToward({2.0f, 0.0f, -25.0f}, true));

    enterWorld(s, World::Schematic);
    s.position = {34.0f, 0.0f, 0.0f};
    t.step();
    stepGameplay(s, 4.0f);
    // Height is compared exactly, so even a slight movement of the shuttle under the Traveller
    // fails.
    t.record("Idle shuttle waits for hand contact", s.grounded && s.position.y == 0.0f);
}

// Rows are filled by position, so the field order must match the table below.
struct View {
    const char* name;
    Vec3 eye;
    Vec3 target;
    float angle;
};

constexpr View views[] = {
    {"overview", {75, 21, -119}, {0, 0, 0}, 0.87f},  {"well", {0.4f, 44, -4}, {0, -42, 0}, 1.5f},
    {"pavilion", {3, 46, -14}, {0, 42, 23}, 1.05f},  {"crossing", {-11, 6, -15}, {12, 5, 9}, 1.12f},
    {"groves", {10, 35, -14}, {-10, 26, 21}, 1.05f}, {"fans", {-13, 19, -36}, {-5, 11, -10}, 1.16f},
    {"roots", {0, -3, -5}, {-20, -10, 14}, 1.1f},    {"falls", {0, 2, -11}, {0, 4, 4}, 1.22f},
    {"pond", {-31, 4, 6}, {-22, 6, 16}, 1.18f},      {"skylight", {-20, -10, 14}, {-22, 0, 16}, 1.25f},
    {"fountain", {21, 30, 17}, {14, 28, 21}, 1.08f}, {"reeds", {3, -18, -19}, {-5, -25, 8}, 1.18f},
    {"basin", {-10, -31, -27}, {2, -41, 6}, 1.19f},  {"stair", {-42, 3, -16}, {-40, 6, 15}, 1.26f},
    {"lift", {16, 4, 4}, {36, 0, 0}, 1.25f},
};

} // namespace

void runTraversalChecks(ClientRun& run)
{
    const ConstructDefinition& schematic = definitionOf(World::Schematic);
    // Without a deck layout the stage ends quietly, with no report line and no failure.
    if (!schematic.deckLayout.present)
        return;
    // The grid's -50 to 50 range and the outer edge spot are written for this exact size, so it is
    // confirmed before any route runs.
    writeCheck(run.report,
               static_cast<float>(schematic.bounds) / 2.0f == 50.0f && portalGroundClear(spawnPoint(World::Schematic)),
               "100 m cube and safe central arrival court");
    Traversal traversal{run.report};
    routes(traversal);
    shuttleAndRecovery(traversal);
    lanesAndDetails(traversal);

    Player& player = run.player;
    player.graphics.resize(1440, 900);
    enterWorld(player.gameState, World::Schematic);
    for (const View& v : views)
        captureSchematic(player, v.name, v.eye, v.target, v.angle);
    // Comes after the captures so that the pictures exist even when a route has failed.
    writeCheck(run.report, traversal.passed, "Schematic traversal");
}

} // namespace talq
