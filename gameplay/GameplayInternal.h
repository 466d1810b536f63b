#pragma once
// What only gameplay/ files include: the one dispatch point between the core rules and each
// World's own rules, and the helpers they share. Other folders include gameplay/Gameplay.h.
//
// The core (movement, portals, camera, items, interaction and the step) asks a World's row of
// hooks; a World's rules fill their row in their own file and build on the core. An empty hook
// keeps the core's behaviour.

#include "gameplay/GameState.h"
#include "gameplay/StepInput.h"

#include <cstdint>
#include <optional>

namespace talq {

struct WorldRules {
    // Standing and floor.
    // The World's own standing rule, after the shared ones (portal frame, collision boxes).
    bool (*standingRule)(const GameState& game, Vec3 point) = nullptr;
    // False while a circle at the point touches one of the World's props (Timberfall's trees).
    bool (*propsClear)(const GameState& game, Vec3 point, float radius) = nullptr;
    // False while a circle at the point stands in a doorway that is not open enough.
    bool (*doorsClear)(const GameState& game, Vec3 point, float radius) = nullptr;
    // The Traveller is inside the World's hall: the hands stay empty, a portal opens at the
    // Traveller's height and keeps off the hall's stairs and lifts.
    bool (*inHall)(const GameState& game) = nullptr;
    // Why no portal may be placed now: nullptr when it may, "" to refuse without a notice, else
    // the notice text.
    const char* (*portalRefusal)(const GameState& game) = nullptr;
    // A portal's walk line may cross the probe point (the hall's stairs and lifts refuse it).
    bool (*portalPathClear)(const GameState& game, Vec3 probe) = nullptr;
    // The own Traveller is aboard the World's shared lift car (for another Traveller's height).
    bool (*aboardLift)(const GameState& game, std::int32_t car) = nullptr;

    // Targets.
    // The World's target under the crosshair of the camera, or the empty target.
    InteractionTarget (*findTarget)(const GameState& game, const Camera& camera) = nullptr;
    // Whether a target of one of the World's kinds can be used now.
    bool (*targetUsable)(const GameState& game, const InteractionTarget& target) = nullptr;
    // Seconds a hold on the target takes once the hand has reached it; empty: 0.42 s.
    float (*holdSeconds)(const InteractionTarget& target) = nullptr;
    // The hold on the target in game.target is complete (releaseTarget drops it first).
    void (*completeHold)(GameState& game) = nullptr;
    // A grabbed part is being pulled after its hold: the press is taken.
    bool (*pulling)(const GameState& game) = nullptr;
    // Each substep while pulling.
    void (*pull)(GameState& game, float dt) = nullptr;

    // Camera.
    // Replaces the plain camera pose while the World owns it (a ride seat).
    std::optional<Camera> (*camera)(const GameState& game) = nullptr;
    // Replaces the eye pose while a scene of the World owns the view.
    std::optional<Camera> (*sceneCamera)(const GameState& game) = nullptr;

    // The step.
    // First thing in a substep; true while the World owns the Traveller.
    bool (*ride)(GameState& game, float dt, StepInput& input) = nullptr;
    // The World's gates on the substep's input.
    void (*gateInput)(GameState& game, StepInput& input) = nullptr;
    // Lift and cage travel; true while it owns the substep.
    bool (*travel)(GameState& game, float dt) = nullptr;
    // A landed swing of the axe or the pickaxe.
    void (*toolLands)(GameState& game) = nullptr;
    // A landed offline use of a weapon or tool, after the spent cell.
    void (*useLands)(GameState& game) = nullptr;
    // Once per substep after the move; true when the substep ends here (the World was left).
    bool (*tick)(GameState& game, float dt, Vec3 previousPosition) = nullptr;
    // Fresh vitals: the World's actors back at their posts (called for every World).
    void (*resetVitals)(GameState& game) = nullptr;
};

// The row of a World; an empty row for a World without rules of its own.
const WorldRules& worldRules(World world);
// The row of the World that owns a target kind; nullptr for the core's own kinds.
const WorldRules* targetRules(TargetKind kind);

// The shared clearance tests through the current World's row.
inline bool propsClear(const GameState& game, Vec3 point, float radius)
{
    const auto hook = worldRules(game.world).propsClear;
    return hook == nullptr || hook(game, point, radius);
}

inline bool doorsClear(const GameState& game, Vec3 point, float radius)
{
    const auto hook = worldRules(game.world).doorsClear;
    return hook == nullptr || hook(game, point, radius);
}

inline bool inHall(const GameState& game)
{
    const auto hook = worldRules(game.world).inHall;
    return hook != nullptr && hook(game);
}

// The World is The Schematic and its decks are loaded.
bool schematicDecks(World world);

// The rows, each defined in its World's rules file.
extern const WorldRules bigMarketRules;
extern const WorldRules timberfallRules;
extern const WorldRules orbitPierRules;
extern const WorldRules foundryRules;
extern const WorldRules starberryRules;
extern const WorldRules bouncebackRules;

} // namespace talq
