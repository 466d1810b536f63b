/*
 * Appends the moving parts of the Crown Foundry to a vertex list: machines, gates, levers with
 * turbines, barrier beams, the lift cage, shots and bots. buildFoundryDynamics first settles which
 * FoundryState to show, the live one or a freshly reset one for a preview, and the helpers read
 * that state without changing it. Colours report progress, since levers, landings and beams take
 * theirs from relays, bot health and the warden's defeat. The clouds of arriving and dying bots
 * are the one thing kept between calls.
 */
#include "scenery/Scenery.h"

#include "constructs/Tables.h"
#include "gameplay/CameraPose.h"
#include "gameplay/Foundry.h"
#include "gameplay/Items.h"
#include "scenery/FoundryScenery.h"
#include "scenery/Materialise.h"
#include "scenery/SceneryInternal.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace talq {

namespace {

// Places in the botParts array of the Foundry's assets, which holds these two models as well.
constexpr std::size_t cageModel = 12;
constexpr std::size_t turbineModel = 13;
constexpr std::uint32_t blue = 0x28e4ff;
constexpr std::uint32_t gold = 0xffb43b;
constexpr std::uint32_t red = 0xff4224;

std::int32_t postKind(const ConstructDefinition& foundry, std::size_t i)
{
    // The type comes from the tables and is used as an index into foundry.types, so it is held to
    // 0, 1 or 2.
    return std::clamp(foundry.foundry.posts[i].type, 0, 2);
}

void addLevers(VertexList& list, const Camera& camera, const ConstructDefinition& foundry, const FoundryState& state,
               float t)
{
    const auto& parts = assetTable()[worldIndex(World::CrownFoundry)].botParts;
    for (int i = 0; i < 3; ++i) {
        const Vec3 p = foundry.foundry.sitePositions[static_cast<std::size_t>(i)];
        // Lever 0 is the coolant; levers 1 and 2 read relay bits 0 and 1. The shift binds tighter
        // than the &, so lever 2 tests (relays >> 1) & 1.
        const bool on = i == 0 ? state.coolantOn : (state.relays >> (i - 1) & 1u) != 0;
        std::uint32_t colour = 0x4affaa;
        if (!on) {
            // A relay lever that is off stays red while its bot has health, bot 3 for lever 1 and
            // bot 4 for lever 2, and turns gold once that bot is down.
            colour = i == 0 ? blue : (state.bots[static_cast<std::size_t>(i) + 2].health != 0 ? red : gold);
        }
        addBox(list, p + Vec3{0.0f, 1.95f, 0.0f}, {0.71f, 0.0f, 0.0f}, {0.0f, 0.195f, 0.0f}, {0.0f, 0.0f, 0.535f},
               colour, 4);
        for (float s : {-1.0f, 1.0f}) {
            addTube(list, p + Vec3{0.87f * s, 2.26f, 0.0f}, p + Vec3{0.87f * s, 3.5f, 0.0f}, 0.115f, 0.115f, 10,
                    0x39485a, material::metal, 0.0f, true);
            // The coloured sleeve is wider but shorter than the metal post, so it covers the post
            // and leaves both ends bare.
            addTube(list, p + Vec3{0.87f * s, 2.39f, 0.0f}, p + Vec3{0.87f * s, 3.38f, 0.0f}, 0.133f, 0.133f, 10,
                    colour, 4, 0.0f, true);
        }
        // A lever that is on is fully down whatever leverShown says; only one still off follows
        // the progress of the pull.
        float pulled = 0.0f;
        if (on) {
            pulled = 1.0f;
        } else if (state.leverShown == i) {
            pulled = smoothstep01(std::clamp(state.leverShownProgress, 0.0f, 1.0f));
        }
        const float a = 2.3f * pulled;
        const Vec3 swing = i == 0 ? Vec3{1.0f, 0.0f, 0.0f} : Vec3{0.0f, 0.0f, 1.0f};
        const Vec3 crossbar = i == 0 ? Vec3{0.0f, 0.0f, 1.0f} : Vec3{1.0f, 0.0f, 0.0f};
        const Vec3 pivot = p + Vec3{0.0f, 2.24f, 0.0f};
        // At rest the tip is 0.75 straight above the pivot. Fully pulled, a = 2.3 and cos(a) is
        // about -0.67, so the tip ends some 0.5 below the pivot and 0.56 to the negative side of
        // swing.
        const Vec3 tip = pivot + 0.75f * Vec3{0.0f, std::cos(a), 0.0f} - 0.75f * std::sin(a) * swing;
        addTube(list, pivot, tip, 0.082f, 0.074f, 8, 0xbd8651, material::metal, 0.0f, true);
        addTube(list, tip - 0.41f * crossbar, tip + 0.41f * crossbar, 0.105f, 0.105f, 10, colour, 3, 0.0f, true);

        if (camera.eye.y < 56.0f) {
            // All three turbines follow the Turbine relay.
            const float speed = (state.relays & 2u) != 0 ? 2.7f : 0.45f;
            // The loop index also serves as the turbine number: the turbines stand 8 apart along x
            // and start 2 radians apart, so their blades do not line up.
            const float b = speed * t + 2.0f * static_cast<float>(i);
            Basis frame;
            frame.rows[0] = {std::cos(b), std::sin(b), 0.0f};
            frame.rows[1] = {-std::sin(b), std::cos(b), 0.0f};
            appendTransformed(list, parts[turbineModel], {25.0f + 8.0f * static_cast<float>(i), 27.45f, 27.36f}, frame,
                              1.0f);
        }
    }
}

void addBarrierBeams(VertexList& list, const FoundryState& state)
{
    // Only health counts here, so the beams go out as soon as the last of the first three bots
    // reaches zero, even while its death is still being drawn.
    if (state.bots[0].health == 0 && state.bots[1].health == 0 && state.bots[2].health == 0) {
        return;
    }
    for (float x : {-37.0f, 37.0f}) {
        for (int k = 0; k < 5; ++k) {
            addBox(list, {x, 0.31f + 0.48f * static_cast<float>(k), -12.14f}, {2.0f, 0.0f, 0.0f}, {0.0f, 0.0355f, 0.0f},
                   {0.0f, 0.0f, 0.047f}, red, 4);
        }
    }
}

void addCageAndLandings(VertexList& list, const GameState& game, const ConstructDefinition& foundry,
                        const FoundryState& state)
{
    const Vec3 shaft = foundry.foundry.sitePositions[3];
    const float y = sharedLiftHeight(game, static_cast<std::int32_t>(World::CrownFoundry), 0, state.cageStartY);
    appendTransformed(list, assetTable()[worldIndex(World::CrownFoundry)].botParts[cageModel], {shaft.x, y, shaft.z},
                      Basis{}, 1.0f);
    // A cage under way counts only when the player is in the Foundry; seen from another world the
    // landing bars stay drawn.
    const bool travelling = game.world == World::CrownFoundry && state.cageTarget != -1;
    for (float h : {0.0f, 24.0f, 56.0f}) {
        // Both relays must be on, which makes relays 3, and the landing at 56 also needs the
        // warden defeated. The exact comparison of h is sound because it holds the same literal.
        const std::uint32_t colour = state.relays == 3 && (h != 56.0f || state.wardenDefeated) ? blue : gold;
        addArc(list, {24.0f, h + 0.053f, -17.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 1.68f, 0.103f, 8, colour, 4,
               fullTurn, 0.0f);
        // The three bars across each landing disappear at all landings while the cage is under
        // way.
        if (!travelling) {
            for (int k = 0; k < 3; ++k) {
                addBox(list, {25.98f, h + 0.34f + 0.44f * static_cast<float>(k), -17.0f}, {0.065f, 0.0f, 0.0f},
                       {0.0f, 0.034f, 0.0f}, {0.0f, 0.0f, 0.330625f}, colour, 3);
            }
        }
        for (float z : {-19.37f, -14.63f}) {
            addBox(list, {25.86f, h + 1.28f, z}, {0.14f, 0.0f, 0.0f}, {0.0f, 1.3f, 0.0f}, {0.0f, 0.0f, 0.115f}, colour,
                   4);
        }
    }
}

void addShotsAndRings(VertexList& list, const Camera& camera, const FoundryState& state)
{
    const Vec3 right = cameraRight(camera);
    const Vec3 up = cameraUp(camera);
    for (const FoundryShot& shot : state.shots) {
        // The streak trails behind the shot by 0.032 of its velocity, so a faster shot is longer:
        // at speed 30 it measures 0.96.
        addBar(list, shot.position - 0.032f * shot.velocity, shot.position, 0.095f, blue, 4, 0.0f);
        addPanel(list, shot.position, right, up, 0.21f, 0x88ffff, material::brightGlow);
    }
    // A negative radius means there is no pulse. A pulse that has just begun at 0 is drawn with
    // radius 0.18, so the rings never shrink to a point.
    if (state.pulseRadius >= 0.0f) {
        for (float k : {0.08f, 0.23f, 0.417f}) {
            addArc(list, state.pulseCentre + Vec3{0.0f, k, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f},
                   std::max(state.pulseRadius, 0.18f), 0.135f, 96, red, 4, fullTurn, 0.0f);
        }
    }
}

// The materialise cloud of one bot and whether it was built for its destruction. Slots outlive
// frames and belong to the thread that builds them.
struct BotMaterialiseSlot {
    MaterialiseCloud cloud;
    bool dying = false;
};

std::array<BotMaterialiseSlot, foundryBotCount>& botMaterialiseSlots()
{
    // Each thread has its own array, so no lock is needed, and the reference stays valid for as
    // long as the thread runs. A new thread starts with no clouds and builds them when first
    // needed.
    thread_local std::array<BotMaterialiseSlot, foundryBotCount> slots;
    return slots;
}

void addBots(VertexList& list, const Camera& camera, const ConstructDefinition& foundry, const FoundryState& state,
             float t, bool preview)
{
    const Vec3 forward = cameraForward(camera);
    for (std::size_t i = 0; i < foundryBotCount; ++i) {
        const FoundryBot& bot = state.bots[i];
        const std::int32_t kind = postKind(foundry, i);
        const EnemyType& type = foundry.foundry.types[static_cast<std::size_t>(kind)];
        // A bot without health is still drawn while its death timer runs, and after that it is
        // skipped.
        if (bot.health == 0 && !(bot.deathTimer > 0.0f)) {
            continue;
        }
        // The bot is dropped only when it is further behind the eye than its radius and height
        // together, so none of it is cut while partly in view.
        if (dot(forward, bot.position - camera.eye) < -(type.radius + type.height)) {
            continue;
        }
        // With x first and z second, a bot facing +z has heading 0 and one facing +x a quarter
        // turn.
        const float heading = std::atan2(bot.facing.x, bot.facing.z);
        if (bot.health > 0) {
            addTube(list, bot.position + Vec3{0.0f, 0.021f, 0.0f}, bot.position + Vec3{0.0f, 0.029f, 0.0f},
                    0.98f * type.radius, 0.98f * type.radius, 18, 0x101820, material::unlitTranslucent, 0.0f, true);
            if (bot.active) {
                buildFoundryShots(list, bot, kind, t, camera);
            }
        }
        const bool dying = bot.deathTimer > 0.0f;
        // A preview draws the plain figure and never touches the slots, so a portal picture cannot
        // disturb the clouds of the live fight.
        if (preview || (!dying && !(bot.introTimer > 0.0f))) {
            buildFoundryFigure(list, i, kind, bot, t, bot.position, heading, true);
            continue;
        }
        // Arriving or dying: the figure as a materialise cloud, built once per change of state.
        BotMaterialiseSlot& slot = botMaterialiseSlots()[i];
        // The flag catches a bot that dies after arriving: its arrival cloud is still marked built
        // but has to be replaced by one of the dying figure.
        if (!slot.cloud.built || slot.dying != dying) {
            slot.cloud.mesh.clear();
            // Built at the origin with heading 0, because drawMaterialise is given the position
            // and heading on each call. A moving bot therefore needs no rebuild.
            buildFoundryFigure(slot.cloud.mesh, i, kind, bot, t, {}, 0.0f, false);
            buildMaterialiseCloud(slot.cloud, type.height, kind == 2 ? 5100u : 2300u, kind == 0 ? blue : gold);
            slot.dying = dying;
        }
        // Death starts at 0 with the timer at 2.42 and reaches 1 with 2.42 - 2.2022 = 0.2178 still
        // left. Arrival is a plain share of 1.16, so a timer of 0.58 gives 0.5.
        const float progress = dying ? (2.42f - bot.deathTimer) / 2.2022f : bot.introTimer / 1.16f;
        drawMaterialise(slot.cloud, list, bot.position, heading, progress, !dying);
    }
}

} // namespace

void buildFoundryDynamics(VertexList& list, const GameState& game, const Camera& camera, bool preview)
{
    const ConstructDefinition& foundry = definitionOf(World::CrownFoundry);
    // Declared outside the if because state may refer to it until the end of the function.
    FoundryState standing;
    if (preview) {
        // The portal picture shows the Foundry as a fresh visit finds it, not the live fight.
        resetFoundryActors(standing, foundry, foundry.spawn);
    }
    // Both choices are existing objects, so this binds a reference and the live state is not
    // copied.
    const FoundryState& state = preview ? standing : game.foundry;
    const float t = game.totalTime;

    buildFoundryMachines(list, camera, foundry, state, t);
    const GateContext gates{&list, t, camera};
    // An empty site list falls back to the origin instead of reading a missing first entry.
    const Vec3 blueGate = foundry.sites.empty() ? Vec3{} : foundry.sites[0].position;
    buildFoundryStructure(gates, blueGate, blue, true);
    // The gold structure's flag follows wardenDefeated, while the blue one is given true in any
    // state.
    buildFoundryStructure(gates, foundry.foundry.sitePositions[4], gold, state.wardenDefeated);

    addLevers(list, camera, foundry, state, t);
    addBarrierBeams(list, state);
    addCageAndLandings(list, game, foundry, state);
    addShotsAndRings(list, camera, state);
    addBots(list, camera, foundry, state, t, preview);
}

} // namespace talq
