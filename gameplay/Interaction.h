#pragma once
// Interaction targets and hold-to-use: the plates a Traveller operates, the aim test, the
// per-World target under the crosshair and the hold that runs a target's action.

#include "gameplay/GameState.h"
#include "gameplay/StepInput.h"

#include <cstdint>
#include <functional>
#include <string>

namespace talq {

bool isAimedAt(const InteractionTarget& target, const Camera& camera, float reach);
// The target under the crosshair now, or the empty target.
InteractionTarget findTarget(const GameState& game);
// The offer under the crosshair, or -1.
std::int32_t aimedOffer(const GameState& game);
bool canUseTarget(const GameState& game, const InteractionTarget& target);
// The Schematic shuttle sets off toward stop 0..2: sqrt(stops crossed) x the shuttle line's travel
// time per stop, the Traveller halted and any portal gone; the step carries it there.
void startShuttle(GameState& game, std::int32_t stop);
// The primary press: takes the target under the crosshair; true when the press was consumed.
bool beginInteraction(GameState& game);
// Once per substep, from the glove update.
void updateInteraction(GameState& game, float dt, const StepInput& input);
float reachWeight(const GameState& game);
// The eye pose bent toward the held target.
Camera leanToTarget(const GameState& game, const Camera& camera);
bool sameTarget(const InteractionTarget& a, const InteractionTarget& b);
// Forgets every interaction and glove state at once (World entry, portal crossing).
void clearInteraction(GameState& game);
// Drops a running hold without cost; the hand then retracts. Also what the Player calls when a
// button release or a lost capture cancels the hold.
void clearHoldState(GameState& game);
// A completed hold lets go: the hold state, the target and the reach are dropped; returns the
// target that was held.
InteractionTarget releaseTarget(GameState& game);

// Button b (0..2) of a panel: kind 2 Big Market lift car, 5 Crown Foundry cage, 6 shuttle; at
// base height h.
InteractionTarget liftButtonTarget(TargetKind kind, std::int32_t car, float h, std::int32_t button);
InteractionTarget buttonPanelTarget(const Camera& camera, TargetKind kind, std::int32_t car, float h);
InteractionTarget shopTarget(std::int32_t offer);
InteractionTarget leverTarget(std::int32_t lever);
InteractionTarget starberryStationTarget(std::int32_t station, float height);
InteractionTarget ballotBoardTarget(std::int32_t board);

using SignBuilder = std::function<void(const InteractionTarget&, const std::string&, const std::string&)>;

} // namespace talq
